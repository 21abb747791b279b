/*
 * Changes a clinic's credit row and writes a ledger entry for each gift or spend made here. A gift
 * opens its own transaction, while a spend runs in the caller's and applies the monthly grant
 * first. Both update the balance and then add the ledger entry.
 */
#include "storage/whatsapp_credits.hpp"

#include "crypto/random.hpp"
#include "storage/credit_packs.hpp"

namespace halvora::service {

CreditBalance WhatsAppCredits::balance(const std::string& clinicId) {
  // Reads only: callers that show the balance give the month's free credits first
  // (applyMonthlyAllotment).
  CreditBalance b;
  auto guard = db_.read();
  auto s = db_.prepare(
      "SELECT free_allocated, free_balance, paid_balance FROM whatsapp_credits WHERE clinic_id = "
      "?1");
  s.bind(1, clinicId);
  // A clinic without a row keeps the struct's defaults and so reads as zero credits.
  if (s.step()) b = {s.integer(0), s.integer(1), s.integer(2)};
  return b;
}

void WhatsAppCredits::add(const std::string& clinicId, std::int64_t credits, bool free,
                          const std::string& txType, std::int64_t now) {
  db_.transaction([&] {
    // One of ?2 and ?3 is always 0, so a gift touches one kind only: 30 free credits on a row of
    // 30, 4 and 10 make it 60, 34 and 10.
    db_.prepare(
           "INSERT INTO whatsapp_credits (clinic_id, free_allocated, free_balance, paid_balance, "
           "updated_at) VALUES (?1, ?2, ?2, ?3, ?4) ON CONFLICT (clinic_id) DO UPDATE SET "
           "free_allocated = free_allocated + ?2, free_balance = free_balance + ?2, "
           "paid_balance = paid_balance + ?3, updated_at = ?4")
        .bindAll(clinicId, free ? credits : 0, free ? 0 : credits, now)
        .run();
    // Free credits given by hand count as the month's: the monthly grant does not expire them.
    if (free)
      db_.prepare(
             "UPDATE whatsapp_credits SET free_month = ?2 WHERE clinic_id = ?1 AND "
             "(free_month IS NULL OR free_month < ?2)")
          .bindAll(clinicId, clinicMonth(db_, clinicId, now))
          .run();
    record(clinicId, txType, credits, std::nullopt, now);
  });
}

bool WhatsAppCredits::spendOneInTransaction(const std::string& clinicId,
                                            const std::string& consultationId, std::int64_t now) {
  // Comes before the UPDATE, which must see a new month's free credits to spend them.
  applyMonthlyAllotment(db_, clinicId, now);
  // One statement decides which balance pays, so two sends can never both take the last credit.
  auto spend = db_.prepare(
      "UPDATE whatsapp_credits SET free_balance = free_balance - (free_balance > 0), "
      "paid_balance = paid_balance - (free_balance = 0), updated_at = ?2 "
      "WHERE clinic_id = ?1 AND free_balance + paid_balance > 0");
  // Each comparison counts as 1 or 0: 2 free and 5 paid become 1 and 5, while 0 and 5 become 0 and
  // 4.
  spend.bindAll(clinicId, now).run();
  // No changed row means no credit or no row for the clinic, and the ledger then stays as it was.
  if (spend.changes() == 0) return false;
  record(clinicId, "debit", -1, consultationId, now);
  return true;
}

void WhatsAppCredits::record(const std::string& clinicId, const std::string& txType,
                             std::int64_t amount, const std::optional<std::string>& consultationId,
                             std::int64_t now) {
  db_.prepare(
         "INSERT INTO whatsapp_credit_transactions (id, clinic_id, tx_type, amount, "
         "consultation_id, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
      .bindAll(randomHex(12), clinicId, txType, amount, consultationId, now)
      .run();
}

}  // namespace halvora::service
