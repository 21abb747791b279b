// The WhatsApp credit packs on sale and the orders clinics place for them. An order keeps what
// the pack was when it was ordered (name, credits, price and its build-up in paise), so that a
// pack edited or disabled while the buyer pays changes nothing about what the payment buys.
// An order is "created", then "paid" once its payment is verified and its credits given, or
// "failed" when a payment for it was refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/database.hpp"

namespace halvora::service {

struct CreditPack {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::int64_t credits = 0;
  std::int64_t pricePaise = 0;  // before GST and the platform fee
  std::int64_t sortOrder = 0;
  bool isActive = true;
};

// GST (18%) and the platform fee (2%) of a price, each rounded to a whole rupee, halves up.
struct PriceBuildUp {
  std::int64_t pricePaise = 0, gstPaise = 0, feePaise = 0;
  std::int64_t totalPaise() const { return pricePaise + gstPaise + feePaise; }
};
PriceBuildUp priceBuildUp(std::int64_t pricePaise);

struct CreditOrder {
  std::string id;
  std::string clinicId;
  std::string packId;
  std::string packName;
  std::int64_t credits = 0;
  PriceBuildUp price;
  std::string status;  // "created", "paid" or "failed"
  std::optional<std::string> paymentId;
  std::int64_t createdAt = 0;
};

enum class PaymentOutcome {
  Credited,         // this call gave the credits
  AlreadyCredited,  // the same payment was credited before: nothing more is given
  OtherPayment,     // the order was paid by another payment
  UnknownOrder,     // no such order of this clinic
};

struct CreditTransaction {
  std::string id;
  std::string txType;
  std::int64_t amount = 0;
  std::int64_t createdAt = 0;
  std::optional<std::string> patientName;  // debits: whose message it paid for
  std::optional<std::string> packName;     // purchases: the pack as it was ordered
};

struct OrganisationCredits {
  std::string orgId;
  std::optional<std::string> orgName;
  std::int64_t free = 0, freeAllocated = 0, paid = 0;
};

// Free credits a clinic gets each clinic month (100 unless set).
void setMonthlyFreeCredits(std::int64_t credits);
std::int64_t monthlyFreeCredits();

// At the first read or spend in a new clinic month: expires the unused free credits
// ("free_reset") and grants the month's ("free_allocation"). One conditional update on the
// balance row's month key gives the grant once, however many callers race.
void applyMonthlyAllotment(Database& db, const std::string& clinicId, std::int64_t now);

// The clinic month (YYYY-MM) of an instant; empty for an unknown clinic.
std::string clinicMonth(Database& db, const std::string& clinicId, std::int64_t now);

// Newest first, at most `limit`.
std::vector<CreditTransaction> creditTransactions(Database& db, const std::string& clinicId,
                                                  int limit);
// Every organisation with a balance row, the most credits first.
std::vector<OrganisationCredits> creditUsageByOrganisation(Database& db);

class CreditPacks {
 public:
  explicit CreditPacks(Database& db) : db_(db) {}

  // In display order (sort order, then name).
  std::vector<CreditPack> list(bool activeOnly);
  std::optional<CreditPack> find(const std::string& id);
  // Adds a pack (no id) or replaces the one with the id; false when that id is unknown.
  bool save(CreditPack& pack, std::int64_t now);
  bool setActive(const std::string& id, bool active, std::int64_t now);

  // An order for an active pack at its price now; nullopt for a pack unknown or disabled.
  std::optional<CreditOrder> createOrder(const std::string& clinicId, const std::string& packId,
                                         std::int64_t now);
  // The clinic's own order only.
  std::optional<CreditOrder> findOrder(const std::string& clinicId, const std::string& orderId);
  // Marks the order paid and gives its credits, with its "topup_purchase" ledger row, in one
  // transaction: the check and the credit are one conditional update, so an order is credited
  // once however many verifications race.
  PaymentOutcome markPaid(const std::string& clinicId, const std::string& orderId,
                          const std::string& paymentId, std::int64_t now);
  // A payment refused for an order not yet paid.
  void markFailed(const std::string& clinicId, const std::string& orderId, std::int64_t now);

 private:
  Database& db_;
};

}  // namespace halvora::service
