/*
 * Turns an outgoing prescription into status reports: WhatsApp messages through timers, mail
 * within send itself. The timers hold the channel's address, so it must outlive them.
 */
#include "delivery/channels.hpp"

namespace halvora::service {

void LocalWhatsAppChannel::send(const OutgoingPrescription& message) {
  // Copies, because the timers may fire when message is gone.
  auto clinic = message.clinicId, id = message.consultationId;
  if (failing_) {
    scheduler_.after(stepMillis_, [this, clinic, id] {
      report_({clinic, id, "failed", "WhatsApp could not deliver the message to this number"});
    });
    return;
  }
  const char* steps[] = {"sent", "delivered", "read"};
  // With the default step of 1500 ms the reports are due at 1500, 3000 and 4500 ms.
  for (int i = 0; i < 3; ++i)
    scheduler_.after(stepMillis_ * (i + 1), [this, clinic, id, status = steps[i]] {
      report_({clinic, id, status, std::nullopt});
    });
}

void OutboxEmailChannel::send(const OutgoingPrescription& message) {
  Mail mail;
  mail.to = message.to;
  mail.subject = "Your prescription from " + message.clinicName;
  mail.text = "Dear " + message.patientName + ",\n\nPlease find attached your prescription from " +
              message.doctorName + " at " + message.clinicName +
              ".\n\nWishing you a speedy recovery.\n" + message.clinicName + "\n";
  // The PDF is rendered here; if rendering or the outbox throws, no report is made and the caller
  // gets the exception.
  outbox_.send(mail, {{"prescription-" + message.consultationId + ".pdf", "application/pdf",
                       message.pdf()}});
  report_({message.clinicId, message.consultationId, "sent", std::nullopt});
}

}  // namespace halvora::service
