// The doctor's side of the clinic day: who is online (heartbeats with a time-to-live), each
// doctor's registration switch, the clinic chat's messages, and consultations with their
// prescriptions. Every call names the clinic it acts for; nothing crosses clinics.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "storage/database.hpp"

namespace halvora::service {

// A heartbeat keeps its sender online this long: three missed 15-second beats mean gone.
inline constexpr std::int64_t kPresenceTtlSeconds = 45;

struct PresenceMember {
  std::string role;  // "doctor", "staff", "admin" or "kiosk"
  std::string name;
};

struct ChatMessage {
  std::string id;
  std::string senderId;
  std::string senderName;
  std::string senderRole;
  std::string message;
  std::int64_t sentAt = 0;  // unix milliseconds
  std::vector<std::string> seenBy;
};
nlohmann::json chatMessageRecord(const ChatMessage& m);

struct PrescribedMedicine {
  std::string name, dosage, frequency, duration, instructions;
};

struct Consultation {
  std::string id;
  std::string clinicId;
  std::string patientId;
  std::optional<std::string> doctorId;
  std::string doctorName;
  std::string diagnosis;
  std::vector<PrescribedMedicine> medicines;
  std::string prescriptionText;
  std::string advice;
  std::string notes;
  double consultationFee = 0;
  std::optional<std::string> followUpDate;
  std::int64_t createdAt = 0;
  std::string clinicDay;  // the clinic's calendar day of the visit
  std::optional<std::string> queueEntryId;
  std::optional<int> tokenNumber;
  int visitNumber = 1;
  bool isFollowUp = false;
  std::string presentingSymptoms;  // printed as the chief complaints
  std::string language = "en";
  std::optional<nlohmann::json> vitals;  // the six texts as typed
  std::optional<std::string> examination;
  std::vector<std::string> investigations;
  std::optional<std::string> paymentNotes;
  std::optional<nlohmann::json> aiChatHistory;
  std::optional<double> aiConfidence;
  std::vector<std::string> aiWarnings;
  std::string paymentStatus = "pending";  // "pending", "paid" or "waived"
  std::optional<std::string> paymentMethod;
  std::optional<double> paymentAmount;
  std::optional<std::int64_t> paymentCollectedAt;
  std::string bodyHash;  // recognises the same save sent twice
};
nlohmann::json consultationRecord(const Consultation& c);

// Medicine rows as stored (a JSON array of the five texts); unreadable text reads as no rows.
nlohmann::json medicinesJson(const std::vector<PrescribedMedicine>& medicines);
std::vector<PrescribedMedicine> medicinesFromJson(const std::string& text);

// The medicine lines as a prescription prints them: "{name} {dosage} - {frequency} for
// {duration}" with " ({instructions})" when there are instructions; blank names are skipped.
std::vector<std::string> prescriptionLines(const std::vector<PrescribedMedicine>& medicines);

// Stores a consultation inside the caller's lock or transaction; answers its id.
std::string insertConsultation(Database& db, const Consultation& c);

// ISO-8601 UTC text of seconds since 1970 ("2026-12-15T05:30:00Z").
std::string isoUtc(std::int64_t seconds);

struct ClinicHeader {
  std::string name;
  std::string place;  // "Pune, Maharashtra", or empty
  std::string timeZone;
};

struct PatientSummary {
  std::string name;
  int age = 0;
  std::string gender;
  std::string phone;
};

class PracticeStore {
 public:
  explicit PracticeStore(Database& db) : db_(db) {}

  // `memberKey` identifies the sender: a user id, or "kiosk:<clinicId>" for the clinic's kiosk.
  void heartbeat(const std::string& clinicId, const std::string& memberKey, const std::string& role,
                 const std::string& name, std::int64_t now);
  // Members whose last heartbeat is younger than the time-to-live, oldest first.
  std::vector<PresenceMember> online(const std::string& clinicId, std::int64_t now);

  bool registrationClosed(const std::string& clinicId, const std::string& doctorId);
  void setRegistrationClosed(const std::string& clinicId, const std::string& doctorId, bool closed,
                             std::int64_t now);

  ChatMessage addChatMessage(const std::string& clinicId, const std::string& senderId,
                             const std::string& senderName, const std::string& senderRole,
                             const std::string& message, std::int64_t nowMillis);
  // Without `sinceMillis`: the newest `limit` messages. With it: the first `limit` messages
  // stamped at or after it, so one sent in the same millisecond as the last one seen is not
  // lost (the reader drops the copy it already has). Both in the order they were sent.
  std::vector<ChatMessage> chatMessages(const std::string& clinicId,
                                        std::optional<std::int64_t> sinceMillis, int limit);
  // Messages of others the user has not seen yet.
  int unseenChatCount(const std::string& clinicId, const std::string& userId);
  // Adds the user to `seenBy` of the listed messages of the clinic; answers the ids that changed.
  std::vector<std::string> markChatSeen(const std::string& clinicId, const std::string& userId,
                                        const std::vector<std::string>& ids);

  std::string addConsultation(const Consultation& c);
  // A patient's consultations at the clinic, newest first.
  std::vector<Consultation> consultationsOf(const std::string& clinicId,
                                            const std::string& patientId);
  std::optional<Consultation> consultation(const std::string& clinicId, const std::string& id);
  // The day's consultations whose fee is still to collect, oldest first, with the patient's name.
  std::vector<std::pair<Consultation, std::string>> pendingPayments(const std::string& clinicId,
                                                                    const std::string& clinicDay);

  ClinicHeader clinicHeader(const std::string& clinicId);
  std::optional<PatientSummary> patientSummary(const std::string& clinicId,
                                               const std::string& patientId);

 private:
  Database& db_;
};

}  // namespace halvora::service
