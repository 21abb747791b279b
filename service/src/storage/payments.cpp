#include "storage/payments.hpp"

#include <cmath>

#include "storage/clinic_time.hpp"

namespace halvora::service {

namespace {

// Fees are whole rupees or paise; anything closer than half a paisa is the same amount.
bool sameAmount(double a, double b) { return std::fabs(a - b) < 0.005; }

}  // namespace

bool isPaymentMethod(const std::string& method) {
  return method == "cash" || method == "upi" || method == "card" || method == "free_waived";
}

CollectOutcome PaymentStore::collect(const std::string& clinicId, const std::string& consultationId,
                                     const std::string& method, std::optional<double> amount,
                                     std::int64_t now) {
  CollectOutcome out;
  db_.transaction([&] {
    auto s = db_.prepare(
        "SELECT consultation_fee, payment_status FROM consultations WHERE clinic_id = ?1 AND "
        "id = ?2");
    s.bindAll(clinicId, consultationId);
    if (!s.step()) {
      out.refusal = CollectRefusal::NotFound;
      return;
    }
    out.amount = s.real(0);
    if (s.text(1) != "pending") {
      out.refusal = CollectRefusal::AlreadySettled;
      return;
    }
    if (amount && !sameAmount(*amount, out.amount)) {
      out.refusal = CollectRefusal::AmountDiffers;
      return;
    }
    out.paymentStatus = method == "free_waived" ? "waived" : "paid";
    // The status condition repeats the check above so that the row can only ever leave
    // "pending" once, even if this ran outside the transaction.
    auto update = db_.prepare(
        "UPDATE consultations SET payment_status = ?1, payment_method = ?2, payment_amount = ?3, "
        "payment_collected_at = ?4 WHERE clinic_id = ?5 AND id = ?6 AND payment_status = "
        "'pending'");
    update.bindAll(out.paymentStatus, method, out.amount, now, clinicId, consultationId).run();
    if (update.changes() == 0) out.refusal = CollectRefusal::AlreadySettled;
  });
  return out;
}

DaySummary PaymentStore::summary(const std::string& clinicId, const std::string& timeZone,
                                 const std::string& day) {
  DaySummary out;
  // The clinic's day lies within a day and a half of UTC midnight of the same date in every
  // zone; the rows of that window are then sorted by their clinic-local date.
  auto midnightUtc = daysFromDate(day) * 86400;
  auto guard = db_.read();
  auto s = db_.prepare(
      "SELECT c.id, COALESCE(p.name, 'Patient'), c.payment_status, c.payment_method, "
      "c.payment_amount, c.consultation_fee, c.payment_collected_at FROM consultations c LEFT "
      "JOIN patients p ON p.id = c.patient_id AND p.clinic_id = c.clinic_id WHERE c.rowid IN ("
      // Two index ranges rather than one OR, which would read every consultation of the clinic.
      "SELECT rowid FROM consultations WHERE clinic_id = ?1 AND payment_collected_at BETWEEN ?2 "
      "AND ?3 AND payment_status <> 'pending' UNION ALL SELECT rowid FROM consultations WHERE "
      "clinic_id = ?1 AND payment_status = 'pending' AND clinic_day = ?4) ORDER BY "
      "c.payment_status = "
      "'pending', c.payment_collected_at, c.created_at, c.rowid");
  s.bindAll(clinicId, midnightUtc - 14 * 3600, midnightUtc + 38 * 3600, day);
  while (s.step()) {
    DayPayment p{s.text(0),
                 s.text(1),
                 s.text(2),
                 s.optionalText(3),
                 s.isNull(4) ? std::nullopt : std::optional(s.real(4)),
                 s.real(5),
                 s.optionalInteger(6)};
    if (p.paymentStatus == "pending") {
      out.countPending++;
      out.totalPending += p.consultationFee;
    } else {
      if (!p.paymentCollectedAt || clinicDay(timeZone, *p.paymentCollectedAt) != day) continue;
      double amount = p.paymentAmount.value_or(p.consultationFee);
      auto method = p.paymentMethod.value_or("");
      if (p.paymentStatus == "waived") {
        out.countWaived++;
        out.freeWaived += amount;
      } else {
        out.countPaid++;
        out.totalCollected += amount;
        if (method == "cash") out.cash += amount;
        if (method == "upi") out.upi += amount;
        if (method == "card") out.card += amount;
      }
    }
    out.payments.push_back(std::move(p));
  }
  return out;
}

}  // namespace halvora::service
