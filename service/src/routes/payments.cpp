// Fees the front desk still has to collect.
//
//   GET /api/consultations/payments/pending -> [{consultationId, tokenNumber, patientName,
//        doctorName, isFollowUp, visitNumber, consultationFee, paymentNotes?, createdAt}]
// The list holds today's consultations of the caller's clinic whose fee is neither paid nor
// waived, oldest first.
#include "routes/payments.hpp"

#include "routes/clinic_caller.hpp"
#include "storage/clinic_time.hpp"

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

}  // namespace

void registerPaymentRoutes(App& app) {
  app.router().add("GET", "/api/consultations/payments/pending",
                   [&app](Request& req) { return pendingPayments(app, req); });
}

}  // namespace halvora::service
