// The ways a prescription leaves the service. Each channel takes a message and reports what
// became of it later; the local implementations really run (timers, the outbox), and a real
// provider is one more implementation behind the same interface.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "outbox.hpp"
#include "scheduler.hpp"

namespace halvora::service {

struct OutgoingPrescription {
  std::string clinicId;
  std::string consultationId;
  std::string to;  // a mobile number or an e-mail address
  std::string patientName;
  std::string clinicName;
  std::string doctorName;
  std::function<std::string()> pdf;  // rendered only by channels that carry the document
};

struct ChannelReport {
  std::string clinicId;
  std::string consultationId;
  std::string status;  // "sent", "delivered", "read" or "failed"
  std::optional<std::string> error;
};
using ReportSink = std::function<void(const ChannelReport&)>;

class DeliveryChannel {
 public:
  virtual ~DeliveryChannel() = default;
  // Hands the message over; its later states come through the channel's report sink.
  virtual void send(const OutgoingPrescription& message) = 0;
};

// WhatsApp as a simulation: a message is sent, delivered and read one step apart on the
// service's scheduler. Told to fail (a test switch), it reports each new message failed.
class LocalWhatsAppChannel : public DeliveryChannel {
 public:
  LocalWhatsAppChannel(Scheduler& scheduler, ReportSink report, std::int64_t stepMillis = 1500)
      : scheduler_(scheduler), report_(std::move(report)), stepMillis_(stepMillis) {}
  void send(const OutgoingPrescription& message) override;
  void setFailing(bool failing) { failing_ = failing; }

 private:
  Scheduler& scheduler_;
  ReportSink report_;
  std::int64_t stepMillis_;
  std::atomic<bool> failing_{false};
};

// E-mail into the development outbox, with the prescription attached as a PDF.
class OutboxEmailChannel : public DeliveryChannel {
 public:
  OutboxEmailChannel(Outbox& outbox, ReportSink report)
      : outbox_(outbox), report_(std::move(report)) {}
  void send(const OutgoingPrescription& message) override;

 private:
  Outbox& outbox_;
  ReportSink report_;
};

}  // namespace halvora::service
