/*
 * Keeps a clinic's presence, registration switches, chat and consultations in SQL tables and
 * shapes chat messages and consultations as JSON records. A consultation is written by
 * insertConsultation and read back through one shared column list and readConsultation, which must
 * agree position by position. Medicines, lists and free-form parts are stored as JSON text, and
 * the C++ readers turn unparsable JSON into an empty or absent value, so one damaged JSON cell
 * does not fail the whole read. The PracticeStore methods take the database guard themselves and
 * filter by clinic, whereas insertConsultation leaves locking to its caller.
 */
#include "storage/practice.hpp"

#include <algorithm>
#include <ctime>

#include "crypto/random.hpp"
#include "storage/clinic_time.hpp"

namespace halvora::service {

// Expects seconds, not milliseconds: 0 gives "1970-01-01T00:00:00Z". That text is 20 characters,
// so the 32-byte buffer has room to spare. gmtime_r fills the local tm, which keeps concurrent
// calls from sharing a result.
std::string isoUtc(std::int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// sentAt is in milliseconds, so it goes through isoTimestamp; isoUtc takes seconds and would give
// a date far in the future.
nlohmann::json chatMessageRecord(const ChatMessage& m) {
  return {{"id", m.id},
          {"senderId", m.senderId},
          {"senderName", m.senderName},
          {"senderRole", m.senderRole},
          {"message", m.message},
          {"sentAt", isoTimestamp(m.sentAt)},
          {"seenBy", m.seenBy}};
}

nlohmann::json medicinesJson(const std::vector<PrescribedMedicine>& medicines) {
  auto list = nlohmann::json::array();
  for (const auto& m : medicines)
    list.push_back({{"name", m.name},
                    {"dosage", m.dosage},
                    {"frequency", m.frequency},
                    {"duration", m.duration},
                    {"instructions", m.instructions}});
  return list;
}

// Counterpart of medicinesJson. The last argument of parse turns exceptions off, so broken text
// becomes a discarded value, which is not an array and yields no rows.
std::vector<PrescribedMedicine> medicinesFromJson(const std::string& text) {
  std::vector<PrescribedMedicine> out;
  auto list = nlohmann::json::parse(text, nullptr, false);
  if (!list.is_array()) return out;
  // A missing key or a non-string value becomes an empty text: {"name": "A", "dosage": 5} keeps
  // its row, with name "A" and a blank dosage.
  auto field = [](const nlohmann::json& m, const char* key) {
    auto it = m.find(key);
    return it != m.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  for (const auto& m : list)
    if (m.is_object())
      out.push_back({field(m, "name"), field(m, "dosage"), field(m, "frequency"),
                     field(m, "duration"), field(m, "instructions")});
  return out;
}

namespace {

// The order here is the contract with readConsultation, which reads columns 0 to 31 by number; a
// new column must go at the same place in both. The two COALESCE calls turn NULL into '' because
// clinicDay and bodyHash are plain strings. The trailing space lets callers append their WHERE,
// and pendingPayments searches for the exact text of the FROM clause.
constexpr const char* kSelectConsultation =
    "SELECT id, clinic_id, patient_id, doctor_id, doctor_name, diagnosis, medicines, "
    "prescription_text, advice, notes, consultation_fee, follow_up_date, created_at, "
    "COALESCE(clinic_day, ''), queue_entry_id, token_number, visit_number, is_follow_up, "
    "presenting_symptoms, language, vitals, examination, investigations, payment_notes, "
    "ai_chat_history, ai_confidence, ai_warnings, payment_status, payment_method, "
    "payment_amount, payment_collected_at, COALESCE(body_hash, '') "
    "FROM consultations ";

// SQL NULL and unparsable text both answer nullopt. A stored JSON null is different: it parses, so
// the caller gets a value that holds null.
std::optional<nlohmann::json> jsonColumn(Statement& s, int column) {
  auto text = s.optionalText(column);
  if (!text) return std::nullopt;
  auto value = nlohmann::json::parse(*text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// Reverses listJson in insertConsultation: NULL comes back as an empty list. Elements that are not
// strings are dropped one by one and the rest are kept.
std::vector<std::string> stringsColumn(Statement& s, int column) {
  std::vector<std::string> out;
  if (auto list = jsonColumn(s, column); list && list->is_array())
    for (const auto& v : *list)
      if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

// Reads the row the statement currently stands on, so step() must have returned true first.
Consultation readConsultation(Statement& s) {
  Consultation c;
  c.id = s.text(0);
  c.clinicId = s.text(1);
  c.patientId = s.text(2);
  c.doctorId = s.optionalText(3);
  c.doctorName = s.text(4);
  c.diagnosis = s.text(5);
  c.medicines = medicinesFromJson(s.text(6));
  c.prescriptionText = s.text(7);
  c.advice = s.text(8);
  c.notes = s.text(9);
  // The fee is written as text by std::to_string, so 500 is stored from "500.000000". std::stod
  // throws when the text does not start with a number, so the column must hold a numeric value.
  c.consultationFee = std::stod(s.text(10));
  c.followUpDate = s.optionalText(11);
  c.createdAt = s.integer(12);
  c.clinicDay = s.text(13);
  c.queueEntryId = s.optionalText(14);
  if (auto t = s.optionalInteger(15)) c.tokenNumber = static_cast<int>(*t);
  c.visitNumber = static_cast<int>(s.integer(16));
  c.isFollowUp = s.integer(17) != 0;
  c.presentingSymptoms = s.text(18);
  c.language = s.text(19);
  c.vitals = jsonColumn(s, 20);
  c.examination = s.optionalText(21);
  c.investigations = stringsColumn(s, 22);
  c.paymentNotes = s.optionalText(23);
  c.aiChatHistory = jsonColumn(s, 24);
  // The null check keeps "no confidence given" apart from a real confidence of 0; paymentAmount
  // below is treated the same way.
  if (!s.isNull(25)) c.aiConfidence = s.real(25);
  c.aiWarnings = stringsColumn(s, 26);
  c.paymentStatus = s.text(27);
  c.paymentMethod = s.optionalText(28);
  if (!s.isNull(29)) c.paymentAmount = s.real(29);
  c.paymentCollectedAt = s.optionalInteger(30);
  c.bodyHash = s.text(31);
  return c;
}
}  // namespace

// For example, name "Paracetamol", dosage "500 mg", frequency "twice daily", duration "3 days" and
// instructions "after food" give "Paracetamol 500 mg - twice daily for 3 days (after food)".
std::vector<std::string> prescriptionLines(const std::vector<PrescribedMedicine>& medicines) {
  std::vector<std::string> lines;
  for (const auto& m : medicines) {
    auto first = m.name.find_first_not_of(" \t\r\n");
    // A name made only of spaces, tabs or line breaks counts as blank too. Other names are printed
    // as typed, without trimming.
    if (first == std::string::npos) continue;
    auto line = m.name + " " + m.dosage + " - " + m.frequency + " for " + m.duration;
    if (!m.instructions.empty()) line += " (" + m.instructions + ")";
    lines.push_back(std::move(line));
  }
  return lines;
}

// followUpDate is present in each record, as null when there is none, unlike the optional parts
// added further down, whose keys are left out. The clinic, doctor and queue entry ids, the clinic
// day, the presenting symptoms and the body hash are not part of the record.
nlohmann::json consultationRecord(const Consultation& c) {
  nlohmann::json j = {
      {"id", c.id},
      {"patientId", c.patientId},
      {"diagnosis", c.diagnosis},
      {"medicines", medicinesJson(c.medicines)},
      {"prescriptionText", c.prescriptionText},
      {"advice", c.advice},
      {"notes", c.notes},
      {"consultationFee", c.consultationFee},
      {"followUpDate", c.followUpDate ? nlohmann::json(*c.followUpDate) : nlohmann::json()},
      {"createdAt", isoUtc(c.createdAt)},
      {"doctorName", c.doctorName},
      {"doctor", {{"name", c.doctorName}}},
      {"visitNumber", c.visitNumber},
      {"isFollowUp", c.isFollowUp},
      {"language", c.language},
      {"paymentStatus", c.paymentStatus}};
  // Optional parts are sent only when the doctor gave them.
  if (c.vitals) j["vitals"] = *c.vitals;
  if (c.examination) j["examination"] = *c.examination;
  // For the two lists, empty means not given: insertConsultation stores an empty list as NULL, so
  // the two cases cannot be told apart after a read.
  if (!c.investigations.empty()) j["investigations"] = c.investigations;
  if (c.paymentNotes) j["paymentNotes"] = *c.paymentNotes;
  if (c.aiChatHistory) j["aiChatHistory"] = *c.aiChatHistory;
  if (c.aiConfidence) j["aiConfidence"] = *c.aiConfidence;
  if (!c.aiWarnings.empty()) j["aiWarnings"] = c.aiWarnings;
  if (c.tokenNumber) j["tokenNumber"] = *c.tokenNumber;
  if (c.paymentMethod) j["paymentMethod"] = *c.paymentMethod;
  if (c.paymentAmount) j["paymentAmount"] = *c.paymentAmount;
  if (c.paymentCollectedAt) j["paymentCollectedAt"] = isoUtc(*c.paymentCollectedAt);
  return j;
}

// One row per clinic and member. The update part leaves first_seen alone, so a member keeps the
// same place in the list that online() returns, however many beats follow.
void PracticeStore::heartbeat(const std::string& clinicId, const std::string& memberKey,
                              const std::string& role, const std::string& name, std::int64_t now) {
  auto guard = db_.lock();
  db_.prepare(
         "INSERT INTO clinic_presence (clinic_id, member_key, role, name, first_seen, last_seen) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?5) ON CONFLICT (clinic_id, member_key) DO UPDATE SET "
         "role = excluded.role, name = excluded.name, last_seen = excluded.last_seen")
      .bindAll(clinicId, memberKey, role, name, now)
      .run();
}

std::vector<PresenceMember> PracticeStore::online(const std::string& clinicId, std::int64_t now) {
  auto guard = db_.read();
  auto s = db_.prepare(
      "SELECT role, name FROM clinic_presence WHERE clinic_id = ?1 AND last_seen > ?2 "
      "ORDER BY first_seen, member_key");
  // The comparison is strict: a beat at 1000 still counts at 1044, where the cutoff is 999, but
  // not at 1045, where it is 1000.
  s.bindAll(clinicId, now - kPresenceTtlSeconds);
  std::vector<PresenceMember> out;
  while (s.step()) out.push_back({s.text(0), s.text(1)});
  return out;
}

bool PracticeStore::registrationClosed(const std::string& clinicId, const std::string& doctorId) {
  auto guard = db_.read();
  auto s =
      db_.prepare("SELECT closed FROM doctor_registration WHERE clinic_id = ?1 AND doctor_id = ?2");
  s.bindAll(clinicId, doctorId);
  // No row means the switch was never set, which reads as open.
  return s.step() && s.integer(0) != 0;
}

void PracticeStore::setRegistrationClosed(const std::string& clinicId, const std::string& doctorId,
                                          bool closed, std::int64_t now) {
  auto guard = db_.lock();
  db_.prepare(
         "INSERT INTO doctor_registration (clinic_id, doctor_id, closed, updated_at) "
         "VALUES (?1, ?2, ?3, ?4) ON CONFLICT (clinic_id, doctor_id) DO UPDATE SET "
         "closed = excluded.closed, updated_at = excluded.updated_at")
      .bindAll(clinicId, doctorId, closed, now)
      .run();
}

ChatMessage PracticeStore::addChatMessage(const std::string& clinicId, const std::string& senderId,
                                          const std::string& senderName,
                                          const std::string& senderRole, const std::string& message,
                                          std::int64_t nowMillis) {
  // The sender is in seenBy from the start, so markChatSeen has nothing to add for them. The
  // returned message carries the same id, time and list as the stored row.
  ChatMessage m{randomHex(12), senderId, senderName, senderRole, message, nowMillis, {senderId}};
  auto guard = db_.lock();
  db_.prepare(
         "INSERT INTO chat_messages (id, clinic_id, sender_id, sender_name, sender_role, message, "
         "sent_at, seen_by) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
      .bindAll(m.id, clinicId, senderId, senderName, senderRole, message, nowMillis,
               nlohmann::json(m.seenBy).dump())
      .run();
  return m;
}

namespace {
// Unreadable text counts as seen by nobody, and the next markChatSeen on that message then writes
// a fresh list.
std::vector<std::string> seenList(const std::string& text) {
  auto j = nlohmann::json::parse(text, nullptr, false);
  std::vector<std::string> out;
  if (j.is_array())
    for (const auto& v : j)
      if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}
}  // namespace

std::vector<ChatMessage> PracticeStore::chatMessages(const std::string& clinicId,
                                                     std::optional<std::int64_t> sinceMillis,
                                                     int limit) {
  auto guard = db_.read();
  // rowid breaks ties between messages stamped in the same millisecond.
  auto s = db_.prepare(
      sinceMillis ? "SELECT id, sender_id, sender_name, sender_role, message, sent_at, seen_by "
                    "FROM chat_messages WHERE clinic_id = ?1 AND sent_at >= ?2 "
                    "ORDER BY sent_at, rowid LIMIT ?3"
                  : "SELECT id, sender_id, sender_name, sender_role, message, sent_at, seen_by "
                    "FROM chat_messages WHERE clinic_id = ?1 AND ?2 IS NULL "
                    "ORDER BY sent_at DESC, rowid DESC LIMIT ?3");
  // Both queries take the same three parameters. Without a start time ?2 is bound as NULL, and the
  // "?2 IS NULL" condition is simply true, there to keep the numbering equal.
  s.bindAll(clinicId, sinceMillis, limit);
  std::vector<ChatMessage> out;
  while (s.step())
    out.push_back(
        {s.text(0), s.text(1), s.text(2), s.text(3), s.text(4), s.integer(5), seenList(s.text(6))});
  // The newest messages must be picked in descending order for LIMIT to keep the right ones, then
  // turned round. With messages 1 to 5 and a limit of 2, the query yields 5, 4 and the caller gets
  // 4, 5.
  if (!sinceMillis) std::reverse(out.begin(), out.end());
  return out;
}

int PracticeStore::unseenChatCount(const std::string& clinicId, const std::string& userId) {
  auto guard = db_.read();
  // json_each unfolds the seen_by array into rows, so the user is matched as a whole element and
  // not as part of a longer id. It needs valid JSON in the column, as SQLite raises an error on
  // malformed text.
  auto s = db_.prepare(
      "SELECT count(*) FROM chat_messages WHERE clinic_id = ?1 AND sender_id <> ?2 "
      "AND NOT EXISTS (SELECT 1 FROM json_each(seen_by) WHERE value = ?2)");
  s.bindAll(clinicId, userId);
  return s.step() ? static_cast<int>(s.integer(0)) : 0;
}

std::vector<std::string> PracticeStore::markChatSeen(const std::string& clinicId,
                                                     const std::string& userId,
                                                     const std::vector<std::string>& ids) {
  // Held across the loop, so no other writer using this lock can change a list between its read
  // and its update and lose a reader.
  auto guard = db_.lock();
  std::vector<std::string> changed;
  for (const auto& id : ids) {
    auto s = db_.prepare("SELECT seen_by FROM chat_messages WHERE clinic_id = ?1 AND id = ?2");
    s.bindAll(clinicId, id);
    // An id that is unknown or belongs to another clinic is passed over silently.
    if (!s.step()) continue;
    auto seen = seenList(s.text(0));
    // Already seen means no write and no entry in the answer, so an id listed twice is reported
    // once.
    if (std::find(seen.begin(), seen.end(), userId) != seen.end()) continue;
    seen.push_back(userId);
    db_.prepare("UPDATE chat_messages SET seen_by = ?1 WHERE clinic_id = ?2 AND id = ?3")
        .bindAll(nlohmann::json(seen).dump(), clinicId, id)
        .run();
    changed.push_back(id);
  }
  return changed;
}

// Takes the lock that insertConsultation expects to be held already.
std::string PracticeStore::addConsultation(const Consultation& c) {
  auto guard = db_.lock();
  return insertConsultation(db_, c);
}

std::string insertConsultation(Database& db, const Consultation& c) {
  // A caller that needs to know the id beforehand sets it; otherwise one is drawn here.
  auto id = c.id.empty() ? randomHex(12) : c.id;
  // An absent part is stored as NULL and not as the text "null", so jsonColumn reads it back as
  // absent.
  auto optJson = [](const std::optional<nlohmann::json>& v) -> std::optional<std::string> {
    return v ? std::optional(v->dump()) : std::nullopt;
  };
  auto listJson = [](const std::vector<std::string>& v) -> std::optional<std::string> {
    return v.empty() ? std::nullopt : std::optional(nlohmann::json(v).dump());
  };
  // Column names, placeholders ?1 to ?32 and the bindAll arguments must stay in step. This order
  // starts with the same columns as kSelectConsultation and ends with the body hash, which is
  // stored as NULL when empty.
  db.prepare(
        "INSERT INTO consultations (id, clinic_id, patient_id, doctor_id, doctor_name, diagnosis, "
        "medicines, prescription_text, advice, notes, consultation_fee, follow_up_date, "
        "created_at, clinic_day, queue_entry_id, token_number, visit_number, is_follow_up, "
        "presenting_symptoms, language, vitals, examination, investigations, payment_notes, "
        "ai_chat_history, ai_confidence, ai_warnings, payment_status, payment_method, "
        "payment_amount, payment_collected_at, body_hash) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
        "?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, "
        "?25, ?26, ?27, ?28, ?29, ?30, ?31, ?32)")
      .bindAll(id, c.clinicId, c.patientId, c.doctorId, c.doctorName, c.diagnosis,
               medicinesJson(c.medicines).dump(), c.prescriptionText, c.advice, c.notes,
               std::to_string(c.consultationFee), c.followUpDate, c.createdAt, c.clinicDay,
               c.queueEntryId, c.tokenNumber, c.visitNumber, c.isFollowUp, c.presentingSymptoms,
               c.language, optJson(c.vitals), c.examination, listJson(c.investigations),
               c.paymentNotes, optJson(c.aiChatHistory), c.aiConfidence, listJson(c.aiWarnings),
               c.paymentStatus, c.paymentMethod, c.paymentAmount, c.paymentCollectedAt,
               c.bodyHash.empty() ? std::nullopt : std::optional(c.bodyHash))
      .run();
  return id;
}

std::vector<Consultation> PracticeStore::consultationsOf(const std::string& clinicId,
                                                         const std::string& patientId) {
  auto guard = db_.lock();
  // rowid settles the order of consultations saved in the same second, the later insert first.
  auto s =
      db_.prepare(std::string(kSelectConsultation) +
                  "WHERE clinic_id = ?1 AND patient_id = ?2 ORDER BY created_at DESC, rowid DESC");
  s.bindAll(clinicId, patientId);
  std::vector<Consultation> out;
  while (s.step()) out.push_back(readConsultation(s));
  return out;
}

// The clinic is part of the condition, so an id from another clinic answers nullopt, just like an
// unknown one.
std::optional<Consultation> PracticeStore::consultation(const std::string& clinicId,
                                                        const std::string& id) {
  auto guard = db_.lock();
  auto s = db_.prepare(std::string(kSelectConsultation) + "WHERE clinic_id = ?1 AND id = ?2");
  s.bindAll(clinicId, id);
  if (!s.step()) return std::nullopt;
  return readConsultation(s);
}

std::vector<std::pair<Consultation, std::string>> PracticeStore::pendingPayments(
    const std::string& clinicId, const std::string& clinicDay) {
  auto guard = db_.read();
  // The edit below replaces exactly the 20 characters of " FROM consultations ", both spaces
  // included, putting the name subquery after the existing columns. These fill 0 to 31, so the
  // name is column 32. If the FROM text in kSelectConsultation changed, find would return npos and
  // replace would throw. A patient without a row or name is shown as "Patient".
  std::string select = kSelectConsultation;
  // Every consultation column, then the patient's name.
  select.replace(select.find(" FROM consultations "), 20,
                 ", (SELECT name FROM patients p WHERE p.id = consultations.patient_id) "
                 "FROM consultations ");
  auto s = db_.prepare(select +
                       "WHERE clinic_id = ?1 AND clinic_day = ?2 AND payment_status = 'pending' "
                       "ORDER BY created_at, rowid");
  s.bindAll(clinicId, clinicDay);
  std::vector<std::pair<Consultation, std::string>> out;
  while (s.step()) out.emplace_back(readConsultation(s), s.optionalText(32).value_or("Patient"));
  return out;
}

ClinicHeader PracticeStore::clinicHeader(const std::string& clinicId) {
  auto guard = db_.read();
  auto s = db_.prepare("SELECT name, city, state, time_zone FROM clinics WHERE id = ?1");
  s.bind(1, clinicId);
  ClinicHeader h;
  // An unknown clinic gives a header with all texts empty, not an error.
  if (!s.step()) return h;
  h.name = s.text(0);
  // The comma is added only once something precedes it, so a clinic with no city and the state
  // "Maharashtra" gets "Maharashtra" with no leading comma.
  for (auto part : {s.optionalText(1), s.optionalText(2)})
    if (part && !part->empty()) h.place += (h.place.empty() ? "" : ", ") + *part;
  h.timeZone = s.text(3);
  return h;
}

// A patient id from another clinic answers nullopt, as both ids must match.
std::optional<PatientSummary> PracticeStore::patientSummary(const std::string& clinicId,
                                                            const std::string& patientId) {
  auto guard = db_.read();
  auto s =
      db_.prepare("SELECT name, age, gender, phone FROM patients WHERE clinic_id = ?1 AND id = ?2");
  s.bindAll(clinicId, patientId);
  if (!s.step()) return std::nullopt;
  return PatientSummary{s.text(0), static_cast<int>(s.integer(1)), s.text(2), s.text(3)};
}

}  // namespace halvora::service
