// How a saved prescription reaches the patient.
//
//   GET  /api/consultations/{id}/whatsapp-status -> {status, error?, noCredits, emailStatus?,
//                                                    emailSentAt?, emailError?}
//   POST /api/consultations/{id}/whatsapp-retry  -> 202 {status}; 402 WHATSAPP_NO_CREDITS
//   POST /api/consultations/{id}/send-email      -> 202 {emailStatus}
// Changes are published to the clinic as "whatsappStatus" and "emailStatus".
#include "routes/practice_caller.hpp"

namespace halvora::service {

namespace {

// Shared by the three handlers, which sign the caller in first and pass the user on so that the
// lookup is tied to that clinic. The record is returned by value, so it outlives the local result.
Consultation consultationOf(App& app, Request& req, const User& user) {
  auto c = app.practice().consultation(*user.clinicId, req.params["id"]);
  if (!c) throw ApiError{404, "Consultation not found", "NOT_FOUND", {}};
  return *c;
}

Response whatsappStatus(App& app, Request& req) {
  auto user = requirePracticeCaller(app, req);
  auto c = consultationOf(app, req, user);
  auto state = app.deliveries().store().find(c.clinicId, c.id);
  // Consultations from before deliveries were kept never went out by WhatsApp.
  if (!state) return Response::json(200, {{"status", "failed"}, {"error", "Not sent by WhatsApp"}});
  return Response::json(200, deliveryRecord(*state));
}

// An empty result means a message is still under way and gives 409. Otherwise the state after the
// retry decides the answer.
Response retryWhatsApp(App& app, Request& req) {
  auto user = requirePracticeCaller(app, req);
  auto c = consultationOf(app, req, user);
  auto retried = app.deliveries().retryWhatsApp(c);
  if (!retried)
    throw ApiError{409, "The WhatsApp message is already on its way", "DELIVERY_IN_PROGRESS", {}};
  const auto& state = *retried;
  // Tested before the failed status, so a state that is both out of credits and failed answers 402
  // and not 422.
  if (state.noCredits) throw ApiError{402, kNoCreditsError, "WHATSAPP_NO_CREDITS", {}};
  if (state.whatsappStatus == "failed")
    throw ApiError{422, state.whatsappError.value_or("Retry failed"), "DELIVERY_FAILED", {}};
  return Response::json(202, {{"status", state.whatsappStatus}});
}

Response sendEmail(App& app, Request& req) {
  auto user = requirePracticeCaller(app, req);
  auto c = consultationOf(app, req, user);
  auto patient = app.patients().find(c.clinicId, c.patientId);
  // The order matters: the patient must exist before the address is read, and the address must be
  // set before it is tested for being empty.
  if (!patient || !patient->email || patient->email->empty())
    throw ApiError{400, "The patient has no email address", "NO_EMAIL", {}};
  auto state = app.deliveries().sendEmail(c, *patient->email);
  // An unset emailStatus does not equal "failed", so it passes this test and is reported as
  // "pending" below.
  if (state.emailStatus == "failed")
    throw ApiError{502, state.emailError.value_or("Failed to send email"), "EMAIL_FAILED", {}};
  return Response::json(202, {{"emailStatus", state.emailStatus.value_or("pending")}});
}

}  // namespace

// The two POST routes start a delivery, while the GET route only reads the stored state, so a page
// can ask repeatedly without sending anything.
void registerDeliveryRoutes(App& app) {
  auto& r = app.router();
  r.add("GET", "/api/consultations/:id/whatsapp-status",
        [&app](Request& req) { return whatsappStatus(app, req); });
  r.add("POST", "/api/consultations/:id/whatsapp-retry",
        [&app](Request& req) { return retryWhatsApp(app, req); });
  r.add("POST", "/api/consultations/:id/send-email",
        [&app](Request& req) { return sendEmail(app, req); });
}

}  // namespace halvora::service
