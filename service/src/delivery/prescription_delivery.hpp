// Sends saved prescriptions to patients and keeps everyone told: WhatsApp on its own after a
// save (one credit per message, spent in the send's transaction), e-mail when the doctor asks.
// Every change is stored and published to the clinic as "whatsappStatus" or "emailStatus".
#pragma once

#include <functional>

#include "delivery/channels.hpp"
#include "realtime/hub.hpp"
#include "storage/deliveries.hpp"
#include "storage/practice.hpp"
#include "storage/whatsapp_credits.hpp"

namespace halvora::service {

inline constexpr const char* kNoCreditsError = "No WhatsApp credits remaining";

class PrescriptionDelivery {
 public:
  // `linkOrigin` answers the service's public address, which printed prescriptions link to.
  PrescriptionDelivery(Database& db, PracticeStore& practice, Hub& hub, Outbox& outbox,
                       Scheduler& scheduler, std::function<std::int64_t()> now,
                       std::function<std::string()> linkOrigin);

  // Sends the prescription by WhatsApp to the patient's mobile number. Without a credit the
  // delivery fails at once with noCredits set.
  DeliveryState sendWhatsApp(const Consultation& c);
  // Sends it again after a failure; nullopt (nothing spent) when it is already on its way.
  std::optional<DeliveryState> retryWhatsApp(const Consultation& c);
  // Writes the mail with the PDF attached; the state says "sent" or "failed".
  DeliveryState sendEmail(const Consultation& c, const std::string& address);

  // Marks the messages a previous run left pending as failed (they have no timer any more).
  void failInterrupted();

  DeliveryStore& store() { return store_; }
  WhatsAppCredits& credits() { return credits_; }
  LocalWhatsAppChannel& whatsapp() { return whatsapp_; }

 private:
  OutgoingPrescription message(const Consultation& c, const std::string& to);
  std::optional<DeliveryState> startWhatsApp(const Consultation& c, bool retry);
  void onWhatsAppReport(const ChannelReport& report);
  void publishWhatsApp(const DeliveryState& d);
  void publishEmail(const DeliveryState& d);

  Database& db_;
  PracticeStore& practice_;
  Hub& hub_;
  std::function<std::int64_t()> now_;
  std::function<std::string()> linkOrigin_;
  DeliveryStore store_;
  WhatsAppCredits credits_;
  LocalWhatsAppChannel whatsapp_;
  OutboxEmailChannel email_;
};

}  // namespace halvora::service
