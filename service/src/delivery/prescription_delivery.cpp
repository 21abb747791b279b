/*
 * Sends prescriptions and carries each state change first into the store and then to the clinic's
 * hub topic. WhatsApp starts in startWhatsApp and moves on through later channel reports; mail
 * reports back while sendEmail is still running. What is published is built from the state the
 * store returns, not from the report itself.
 */
#include "delivery/prescription_delivery.hpp"

#include <iostream>

#include "pdf/consultation_document.hpp"
#include "routes/practice_caller.hpp"

namespace halvora::service {

PrescriptionDelivery::PrescriptionDelivery(Database& db, PracticeStore& practice, Hub& hub,
                                           Outbox& outbox, Scheduler& scheduler,
                                           std::function<std::int64_t()> now,
                                           std::function<std::string()> linkOrigin)
    : db_(db),
      practice_(practice),
      hub_(hub),
      now_(std::move(now)),
      linkOrigin_(std::move(linkOrigin)),
      store_(db),
      credits_(db),
      whatsapp_(scheduler, [this](const ChannelReport& r) { onWhatsAppReport(r); }),
      email_(outbox, [this](const ChannelReport& r) {
        publishEmail(store_.setEmail(r.clinicId, r.consultationId, r.status, r.error, now_()));
      }) {}

OutgoingPrescription PrescriptionDelivery::message(const Consultation& c, const std::string& to) {
  auto clinic = practice_.clinicHeader(c.clinicId);
  auto patient = practice_.patientSummary(c.clinicId, c.patientId);
  return {c.clinicId,
          c.id,
          to,
          patient ? patient->name : "Patient",
          clinic.name,
          formatDoctorName(c.doctorName),
          [this, c] {
            // Runs only when a channel asks for the PDF, so it works on its own copy of the
            // consultation and asks for the link address then. WhatsApp never asks.
            return renderPrescriptionPdf(consultationDocument(db_, practice_, c, linkOrigin_()));
          }};
}

DeliveryState PrescriptionDelivery::sendWhatsApp(const Consultation& c) {
  // A first send is expected to have a state, even when refused; only a retry may come back empty.
  return *startWhatsApp(c, false);
}

std::optional<DeliveryState> PrescriptionDelivery::retryWhatsApp(const Consultation& c) {
  return startWhatsApp(c, true);
}

std::optional<DeliveryState> PrescriptionDelivery::startWhatsApp(const Consultation& c,
                                                                 bool retry) {
  auto patient = practice_.patientSummary(c.clinicId, c.patientId);
  auto phone = patient ? patient->phone : std::string();
  auto refusal = [&]() -> SendRefusal {
    // The number is checked before the credit, so a patient without one costs nothing.
    if (phone.empty()) return {"The patient has no mobile number", false};
    if (!credits_.spendOneInTransaction(c.clinicId, c.id, now_())) return {kNoCreditsError, true};
    return {};
  };
  auto state = retry ? store_.retryWhatsApp(c.clinicId, c.id, refusal, now_())
                     : std::optional(store_.beginWhatsApp(c.clinicId, c.id, refusal, now_()));
  if (!state) return state;
  // Only a pending delivery is handed over; a refused one skips the channel but is still
  // published, so the clinic sees the reason.
  if (state->whatsappStatus == "pending") whatsapp_.send(message(c, phone));
  publishWhatsApp(*state);
  return state;
}

DeliveryState PrescriptionDelivery::sendEmail(const Consultation& c, const std::string& address) {
  // Pending is stored and published before sending, because the channel reports "sent" from inside
  // send and a later pending would overwrite it.
  auto state = store_.setEmail(c.clinicId, c.id, "pending", std::nullopt, now_());
  publishEmail(state);
  try {
    email_.send(message(c, address));
    // The channel's report has already changed the store, so the state is read again; the local
    // one still says pending.
    return *store_.find(c.clinicId, c.id);
  } catch (const std::exception& e) {
    std::cerr << "halvora-service: prescription mail failed: " << e.what() << "\n";
    // Building the message, rendering the PDF and writing the mail all run inside the try, so a
    // std::exception from one of them becomes a failed delivery.
    state = store_.setEmail(c.clinicId, c.id, "failed", "The email could not be sent", now_());
    publishEmail(state);
    return state;
  }
}

void PrescriptionDelivery::failInterrupted() {
  store_.failInterrupted("Delivery was interrupted by a service restart", now_());
}

void PrescriptionDelivery::onWhatsAppReport(const ChannelReport& report) {
  // The store decides whether a report changes anything; without a change nothing is published.
  if (auto changed =
          store_.reportWhatsApp(report.consultationId, report.status, report.error, now_()))
    publishWhatsApp(*changed);
}

void PrescriptionDelivery::publishWhatsApp(const DeliveryState& d) {
  nlohmann::json payload = {{"consultationId", d.consultationId},
                            {"status", d.whatsappStatus},
                            {"noCredits", d.noCredits}};
  if (d.whatsappError) payload["error"] = *d.whatsappError;
  hub_.publish("clinic:" + d.clinicId, "whatsappStatus", payload);
}

void PrescriptionDelivery::publishEmail(const DeliveryState& d) {
  // A delivery without a mail status has nothing to tell.
  if (!d.emailStatus) return;
  nlohmann::json payload = {{"consultationId", d.consultationId}, {"status", *d.emailStatus}};
  if (d.emailSentAt) payload["sentAt"] = isoUtc(*d.emailSentAt);
  if (d.emailError) payload["error"] = *d.emailError;
  hub_.publish("clinic:" + d.clinicId, "emailStatus", payload);
}

}  // namespace halvora::service
