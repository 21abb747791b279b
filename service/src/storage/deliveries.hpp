// Where each saved prescription stands on its way to the patient: the WhatsApp message (pending,
// then sent, delivered and read, or failed) and the e-mail (pending, then sent or failed).
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "storage/database.hpp"

namespace halvora::service {

struct DeliveryState {
  std::string consultationId;
  std::string clinicId;
  std::string whatsappStatus = "pending";
  std::optional<std::string> whatsappError;
  bool noCredits = false;
  std::optional<std::string> emailStatus;
  std::optional<std::int64_t> emailSentAt;  // unix seconds
  std::optional<std::string> emailError;
};

struct SendRefusal {
  std::optional<std::string> error;  // none: the message may go
  bool noCredits = false;
};

// The answer of GET .../whatsapp-status.
nlohmann::json deliveryRecord(const DeliveryState& d);

// Whether a WhatsApp status may replace the current one: "failed" always may; within sent,
// delivered, read a status only moves forward, and nothing moves a sent message back to pending.
bool whatsappStatusAdvances(const std::string& current, const std::string& next);

class DeliveryStore {
 public:
  explicit DeliveryStore(Database& db) : db_(db) {}

  std::optional<DeliveryState> find(const std::string& clinicId, const std::string& consultationId);

  // Starts (or restarts after a failure) the WhatsApp message in one transaction: `refusal`
  // runs inside it (spending the credit when the message may go) and says why not otherwise.
  // Returns the stored state: "pending" when accepted, else "failed" with the refusal.
  DeliveryState beginWhatsApp(const std::string& clinicId, const std::string& consultationId,
                              const std::function<SendRefusal()>& refusal, std::int64_t now);
  // The same for a retry, which may start only a message that failed (or never started): one
  // conditional update claims it, so of two retries at once only one spends a credit. nullopt
  // when the message is already on its way.
  std::optional<DeliveryState> retryWhatsApp(const std::string& clinicId,
                                             const std::string& consultationId,
                                             const std::function<SendRefusal()>& refusal,
                                             std::int64_t now);
  // Applies a channel's report under the advance rule; the new state when it changed anything.
  std::optional<DeliveryState> reportWhatsApp(const std::string& consultationId,
                                              const std::string& status,
                                              const std::optional<std::string>& error,
                                              std::int64_t now);
  DeliveryState setEmail(const std::string& clinicId, const std::string& consultationId,
                         const std::string& status, const std::optional<std::string>& error,
                         std::int64_t now);

  // A message still pending when the service starts has no channel behind it any more: it is
  // marked failed, so that nobody waits for it. Returns the ones marked.
  std::vector<DeliveryState> failInterrupted(const std::string& error, std::int64_t now);

 private:
  std::optional<DeliveryState> findLocked(const std::string& consultationId);
  void recordAttempt(const std::string& clinicId, const std::string& consultationId,
                     const SendRefusal& refused, std::int64_t now);
  Database& db_;
};

}  // namespace halvora::service
