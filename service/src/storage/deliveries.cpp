/*
 * Keeps one row per consultation with the state of its prescription's WhatsApp message and e-mail,
 * and decides which status changes the row accepts. A send starts in beginWhatsApp or
 * retryWhatsApp, which store "pending" or "failed"; reportWhatsApp then moves that status on as
 * reports come in, and setEmail writes the e-mail columns separately. The methods that change a
 * row do so inside a transaction, so the status they check cannot change before they write.
 * failInterrupted closes sends still pending, after which they can be retried.
 */
#include "storage/deliveries.hpp"

#include "storage/practice.hpp"

namespace halvora::service {

namespace {

// readRow picks these columns by position, so a change in their order or number has to be made
// there too.
constexpr const char* kColumns =
    "SELECT consultation_id, clinic_id, whatsapp_status, whatsapp_error, no_credits, "
    "email_status, email_sent_at, email_error FROM prescription_deliveries ";

DeliveryState readRow(Statement& s) {
  DeliveryState d;
  d.consultationId = s.text(0);
  d.clinicId = s.text(1);
  d.whatsappStatus = s.text(2);
  d.whatsappError = s.optionalText(3);
  d.noCredits = s.integer(4) != 0;
  d.emailStatus = s.optionalText(5);
  d.emailSentAt = s.optionalInteger(6);
  d.emailError = s.optionalText(7);
  return d;
}

// Ranks the stages of a message that went out. "pending", "failed" and unknown texts share 0, so
// whatsappStatusAdvances treats "failed" separately.
int sentRank(const std::string& status) {
  if (status == "sent") return 1;
  if (status == "delivered") return 2;
  if (status == "read") return 3;
  return 0;
}

}  // namespace

// Absent optionals leave their key out instead of writing null; status and noCredits are present
// in each record.
nlohmann::json deliveryRecord(const DeliveryState& d) {
  nlohmann::json j = {{"status", d.whatsappStatus}, {"noCredits", d.noCredits}};
  if (d.whatsappError) j["error"] = *d.whatsappError;
  if (d.emailStatus) j["emailStatus"] = *d.emailStatus;
  if (d.emailSentAt) j["emailSentAt"] = isoUtc(*d.emailSentAt);
  if (d.emailError) j["emailError"] = *d.emailError;
  return j;
}

// Reports may come late or twice. With current "read" (3), a late "delivered" (2) is refused; from
// "sent" (1) it is accepted. A repeat of the same status changes nothing, so a second "failed"
// keeps the first error text.
bool whatsappStatusAdvances(const std::string& current, const std::string& next) {
  if (next == current) return false;
  if (next == "failed") return true;
  if (sentRank(current) > 0) return sentRank(next) > sentRank(current);
  // A failed message only leaves "failed" through a new start, never through a late report.
  return current != "failed";
}

// A send begins: pending, or failed at once when the channel refused it.
void DeliveryStore::recordAttempt(const std::string& clinicId, const std::string& consultationId,
                                  const SendRefusal& refused, std::int64_t now) {
  // One upsert serves first sends and retries. On an existing row it leaves clinic_id and the
  // e-mail columns alone, and an empty refused.error binds NULL, which clears the error of the
  // attempt before.
  db_.prepare(
         "INSERT INTO prescription_deliveries (consultation_id, clinic_id, whatsapp_status, "
         "whatsapp_error, no_credits, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
         "ON CONFLICT (consultation_id) DO UPDATE SET whatsapp_status = ?3, whatsapp_error = "
         "?4, no_credits = ?5, updated_at = ?6")
      .bindAll(consultationId, clinicId, refused.error ? "failed" : "pending", refused.error,
               refused.noCredits, now)
      .run();
}

// Callers hold the write lease, so prepare runs on the writer and sees the rows their open
// transaction has just written.
std::optional<DeliveryState> DeliveryStore::findLocked(const std::string& consultationId) {
  auto s = db_.prepare(std::string(kColumns) + "WHERE consultation_id = ?1");
  s.bind(1, consultationId);
  if (!s.step()) return std::nullopt;
  return readRow(s);
}

std::optional<DeliveryState> DeliveryStore::find(const std::string& clinicId,
                                                 const std::string& consultationId) {
  auto guard = db_.lock();
  auto d = findLocked(consultationId);
  // Another clinic's consultation gives the same answer as one with no row.
  if (d && d->clinicId != clinicId) return std::nullopt;
  return d;
}

DeliveryState DeliveryStore::beginWhatsApp(const std::string& clinicId,
                                           const std::string& consultationId,
                                           const std::function<SendRefusal()>& refusal,
                                           std::int64_t now) {
  DeliveryState out;
  db_.transaction([&] {
    // refusal() runs inside the transaction: what it writes through this database on this thread
    // is rolled back if recording the attempt throws. The write lock is held meanwhile, so it
    // should be quick.
    recordAttempt(clinicId, consultationId, refusal(), now);
    out = *findLocked(consultationId);
  });
  return out;
}

std::optional<DeliveryState> DeliveryStore::retryWhatsApp(
    const std::string& clinicId, const std::string& consultationId,
    const std::function<SendRefusal()>& refusal, std::int64_t now) {
  std::optional<DeliveryState> out;
  db_.transaction([&] {
    // The update is the claim: of two racing retries, the second finds "pending" and changes no
    // row.
    auto claim = db_.prepare(
        "UPDATE prescription_deliveries SET whatsapp_status = 'pending', updated_at = ?3 WHERE "
        "consultation_id = ?1 AND clinic_id = ?2 AND whatsapp_status = 'failed'");
    claim.bindAll(consultationId, clinicId, now).run();
    // No row claimed but one present means it isn't "failed" or belongs to another clinic, so the
    // result is nullopt. With no row at all, the retry goes on as a first send.
    if (claim.changes() == 0 && findLocked(consultationId)) return;
    recordAttempt(clinicId, consultationId, refusal(), now);
    // The returned state can be "failed" again when refusal() gave an error.
    out = findLocked(consultationId);
  });
  return out;
}

std::optional<DeliveryState> DeliveryStore::reportWhatsApp(const std::string& consultationId,
                                                           const std::string& status,
                                                           const std::optional<std::string>& error,
                                                           std::int64_t now) {
  std::optional<DeliveryState> out;
  db_.transaction([&] {
    auto current = findLocked(consultationId);
    // An unknown consultation and a report that doesn't advance the status both return nullopt,
    // telling the caller that nothing changed.
    if (!current || !whatsappStatusAdvances(current->whatsappStatus, status)) return;
    db_.prepare(
           "UPDATE prescription_deliveries SET whatsapp_status = ?2, whatsapp_error = ?3, "
           "updated_at = ?4 WHERE consultation_id = ?1")
        .bindAll(consultationId, status, error, now)
        .run();
    out = findLocked(consultationId);
  });
  return out;
}

DeliveryState DeliveryStore::setEmail(const std::string& clinicId,
                                      const std::string& consultationId, const std::string& status,
                                      const std::optional<std::string>& error, std::int64_t now) {
  DeliveryState out;
  db_.transaction([&] {
    // A consultation saved before deliveries were kept has no row yet: its WhatsApp message was
    // never sent, which the row says.
    db_.prepare(
           "INSERT INTO prescription_deliveries (consultation_id, clinic_id, whatsapp_status, "
           "whatsapp_error, updated_at) VALUES (?1, ?2, 'failed', 'Not sent by WhatsApp', ?3) "
           "ON CONFLICT (consultation_id) DO NOTHING")
        .bindAll(consultationId, clinicId, now)
        .run();
    // Any status but "sent" leaves this empty, so the update also clears the time of an earlier
    // e-mail.
    std::optional<std::int64_t> sentAt;
    if (status == "sent") sentAt = now;
    db_.prepare(
           "UPDATE prescription_deliveries SET email_status = ?2, email_error = ?3, "
           "email_sent_at = ?4, "
           "updated_at = ?5 WHERE consultation_id = ?1")
        .bindAll(consultationId, status, error, sentAt, now)
        .run();
    out = *findLocked(consultationId);
  });
  return out;
}

// Call it while no send is under way: it can't tell an abandoned "pending" from a live one and
// fails both.
std::vector<DeliveryState> DeliveryStore::failInterrupted(const std::string& error,
                                                          std::int64_t now) {
  std::vector<DeliveryState> out;
  db_.transaction([&] {
    // The rows are collected before the update, since afterwards nothing would tell them from
    // older failures. Consultations where just the e-mail was pending are not returned.
    auto s = db_.prepare(std::string(kColumns) + "WHERE whatsapp_status = 'pending'");
    while (s.step()) out.push_back(readRow(s));
    db_.prepare(
           "UPDATE prescription_deliveries SET whatsapp_status = 'failed', whatsapp_error = ?1, "
           "updated_at = ?2 WHERE whatsapp_status = 'pending'")
        .bindAll(error, now)
        .run();
    // An e-mail is written in one step, so one left pending never finished.
    db_.prepare(
           "UPDATE prescription_deliveries SET email_status = 'failed', email_error = ?1, "
           "updated_at = ?2 WHERE email_status = 'pending'")
        .bindAll(error, now)
        .run();
  });
  // The copies were read while still pending, so the new WhatsApp status and error are repeated on
  // them here.
  for (auto& d : out) {
    d.whatsappStatus = "failed";
    d.whatsappError = error;
  }
  return out;
}

}  // namespace halvora::service
