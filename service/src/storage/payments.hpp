// Collecting a consultation's fee at the desk, and the day's takings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/database.hpp"

namespace halvora::service {

// The method ids the desk offers; "free_waived" settles the fee without money.
bool isPaymentMethod(const std::string& method);

enum class CollectRefusal { None, NotFound, AmountDiffers, AlreadySettled };

struct CollectOutcome {
  CollectRefusal refusal = CollectRefusal::None;
  std::string paymentStatus;  // "paid" or "waived"
  double amount = 0;          // the fee stored with the consultation
};

struct DayPayment {
  std::string id;
  std::string patientName;
  std::string paymentStatus;
  std::optional<std::string> paymentMethod;
  std::optional<double> paymentAmount;
  double consultationFee = 0;
  std::optional<std::int64_t> paymentCollectedAt;
  std::optional<std::string> collectedById, collectedByName;  // who settled it
};

struct DaySummary {
  double totalCollected = 0;  // paid only: a waiver brings in no money
  double totalPending = 0;
  int countPaid = 0, countPending = 0, countWaived = 0;
  double cash = 0, upi = 0, card = 0, freeWaived = 0;
  std::vector<DayPayment> payments;  // settled ones by collection time, then the pending ones
};

class PaymentStore {
 public:
  explicit PaymentStore(Database& db) : db_(db) {}

  // Records the fee as collected once: the amount is always the fee the doctor stored, and an
  // `amount` that differs from it is refused rather than silently replaced. A consultation
  // already paid or waived is left as it is. `collectedBy` is the user who took or waived it.
  CollectOutcome collect(const std::string& clinicId, const std::string& consultationId,
                         const std::string& method, std::optional<double> amount,
                         const std::string& collectedBy, std::int64_t now);

  // The clinic-local day `day` (YYYY-MM-DD): fees settled during that day, whatever day their
  // consultation was, and the fees of that day's consultations still pending.
  DaySummary summary(const std::string& clinicId, const std::string& timeZone,
                     const std::string& day);

 private:
  Database& db_;
};

}  // namespace halvora::service
