// Fees the front desk still has to collect.
//
//   GET /api/consultations/payments/pending -> [{consultationId, tokenNumber, patientName,
//        doctorName, isFollowUp, visitNumber, consultationFee, paymentNotes?, createdAt}]
// The list holds today's consultations of the caller's clinic whose fee is neither paid nor
// waived, oldest first.
//
//   POST /api/consultations/{id}/collect-payment {method, amount?}
//        -> {consultationId, paymentStatus, paymentMethod, paymentAmount, paymentCollectedAt}
// Records the fee the doctor stored. An `amount` other than that fee is refused (400); a fee
// already paid or waived answers 409 and stays as it was. Who settled it, and when, is kept and
// shown in the day's list. "paymentUpdated" goes to the clinic.
//
//   GET /api/consultations/payments/summary?date=YYYY-MM-DD  (the clinic's today when absent)
//        -> {totalCollected, totalPending, countPaid, countPending, countWaived,
//            byMethod {cash, upi, card, free_waived}, payments [...]}
// The day is the clinic's local calendar day; a waived fee is counted under free_waived and
// never in totalCollected.
#include "routes/payments.hpp"

#include "http/json_body.hpp"
#include "routes/clinic_caller.hpp"
#include "storage/clinic_time.hpp"
#include "storage/payments.hpp"

namespace halvora::service {

nlohmann::json pendingPaymentItem(const Consultation& c, const std::string& patientName) {
  nlohmann::json item = {{"consultationId", c.id},
                         {"tokenNumber", c.tokenNumber ? nlohmann::json(*c.tokenNumber) : nullptr},
                         {"patientName", patientName},
                         {"doctorName", c.doctorName},
                         {"isFollowUp", c.isFollowUp},
                         {"visitNumber", c.visitNumber},
                         {"consultationFee", c.consultationFee},
                         {"createdAt", isoTimestamp(c.createdAt * 1000)}};
  if (c.paymentNotes) item["paymentNotes"] = *c.paymentNotes;
  return item;
}

namespace {

Response pendingPayments(App& app, Request& req) {
  auto caller = requireClinicCaller(app, req);
  auto out = nlohmann::json::array();
  for (const auto& [c, name] : app.practice().pendingPayments(caller.clinicId, caller.today))
    out.push_back(pendingPaymentItem(c, name));
  return Response::json(200, out);
}

Response collectPayment(App& app, Request& req) {
  auto caller = requireClinicCaller(app, req);
  auto body = parseJsonObject(req.body);
  auto method = body.find("method");
  if (method == body.end() || !method->is_string() || !isPaymentMethod(method->get<std::string>()))
    throw ApiError{
        400, "Choose a payment method: cash, upi, card or free_waived", "VALIDATION_ERROR", {}};
  std::optional<double> amount;
  if (auto a = body.find("amount"); a != body.end() && !a->is_null()) {
    if (!a->is_number()) throw ApiError{400, "Amount must be a number", "VALIDATION_ERROR", {}};
    amount = a->get<double>();
  }
  const auto& id = req.params["consultationId"];
  auto now = app.now();
  auto outcome =
      PaymentStore(app.db()).collect(caller.clinicId, id, method->get<std::string>(), amount,
                                     caller.user.id, now);
  switch (outcome.refusal) {
    case CollectRefusal::NotFound:
      throw ApiError{404, "Consultation not found", "NOT_FOUND", {}};
    case CollectRefusal::AmountDiffers:
      throw ApiError{400, "The amount must be the fee set by the doctor", "AMOUNT_MISMATCH", {}};
    case CollectRefusal::AlreadySettled:
      throw ApiError{409, "This payment has already been collected", "ALREADY_COLLECTED", {}};
    case CollectRefusal::None:
      break;
  }
  nlohmann::json view = {{"consultationId", id},
                         {"paymentStatus", outcome.paymentStatus},
                         {"paymentMethod", method->get<std::string>()},
                         {"paymentAmount", outcome.amount},
                         {"paymentCollectedAt", isoTimestamp(now * 1000)},
                         {"collectedBy", {{"id", caller.user.id}, {"name", caller.user.name}}}};
  app.hub().publish("clinic:" + caller.clinicId, "paymentUpdated", view);
  return Response::json(200, view);
}

Response paymentSummary(App& app, Request& req) {
  auto caller = requireClinicCaller(app, req);
  auto day = req.queryValue("date").value_or(caller.today);
  if (!isDateText(day))
    throw ApiError{400, "Date must be a date (YYYY-MM-DD)", "VALIDATION_ERROR", {}};
  auto s = PaymentStore(app.db()).summary(caller.clinicId, caller.timeZone, day);
  auto payments = nlohmann::json::array();
  for (const auto& p : s.payments) {
    nlohmann::json item = {{"id", p.id},
                           {"patientName", p.patientName},
                           {"paymentStatus", p.paymentStatus},
                           {"paymentMethod", p.paymentMethod ? nlohmann::json(*p.paymentMethod)
                                                             : nlohmann::json(nullptr)},
                           {"paymentAmount", p.paymentAmount ? nlohmann::json(*p.paymentAmount)
                                                             : nlohmann::json(nullptr)},
                           {"consultationFee", p.consultationFee},
                           {"paymentCollectedAt", nullptr}};
    if (p.paymentCollectedAt)
      item["paymentCollectedAt"] = isoTimestamp(*p.paymentCollectedAt * 1000);
    item["collectedBy"] = p.collectedById ? nlohmann::json{{"id", *p.collectedById},
                                                           {"name", p.collectedByName.value_or("")}}
                                          : nlohmann::json(nullptr);
    payments.push_back(std::move(item));
  }
  return Response::json(
      200, {{"date", day},
            {"totalCollected", s.totalCollected},
            {"totalPending", s.totalPending},
            {"countPaid", s.countPaid},
            {"countPending", s.countPending},
            {"countWaived", s.countWaived},
            {"byMethod",
             {{"cash", s.cash}, {"upi", s.upi}, {"card", s.card}, {"free_waived", s.freeWaived}}},
            {"payments", payments}});
}

}  // namespace

void registerPaymentRoutes(App& app) {
  auto& r = app.router();
  r.add("GET", "/api/consultations/payments/pending",
        [&app](Request& req) { return pendingPayments(app, req); });
  r.add("GET", "/api/consultations/payments/summary",
        [&app](Request& req) { return paymentSummary(app, req); });
  r.add("POST", "/api/consultations/:consultationId/collect-payment",
        [&app](Request& req) { return collectPayment(app, req); });
}

}  // namespace halvora::service
