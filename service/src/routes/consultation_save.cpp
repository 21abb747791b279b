// Ending a visit with its consultation.
//
//   POST /api/consultations {patientId, diagnosis, prescriptionText, medicines, notes, advice,
//        consultationFee, followUpDate, vitals?, examination?, investigations?, paymentNotes?,
//        aiChatHistory?, aiConfidence?, aiWarnings?}    -> 201 {id} (200 {id} for a repeat)
//   GET  /api/consultations/visit-info/{patientId}   -> {isFollowUp, suggestedFee, visitNumber}
// A save completes the patient's entry of the day, asks the front desk for the fee and sends the
// prescription by WhatsApp: "queueUpdated", "paymentRequested" and "whatsappStatus" go to the
// caller's clinic.
#include "storage/consultation_save.hpp"

#include <cmath>

#include "crypto/random.hpp"
#include "http/json_body.hpp"
#include "routes/clinic_caller.hpp"
#include "routes/payments.hpp"
#include "routes/practice_caller.hpp"
#include "storage/formulary.hpp"
#include "storage/preferences.hpp"

namespace halvora::service {

namespace {

// Text limits are compared with utf8Length and list limits with the number of entries. A value
// exactly at its limit passes.
constexpr std::size_t kMaxDiagnosis = 2000;
constexpr std::size_t kMaxText = 5000;
constexpr std::size_t kMaxPrescriptionText = 20000;
constexpr std::size_t kMaxMedicines = 50;
constexpr std::size_t kMaxMedicineField = 200;
constexpr std::size_t kMaxVital = 20;
constexpr std::size_t kMaxList = 30;
constexpr std::size_t kMaxListItem = 200;
constexpr std::size_t kMaxStaffNote = 500;
constexpr std::size_t kMaxChatMessages = 200;
constexpr std::size_t kMaxChatMessage = 20000;
constexpr double kMaxFee = 1'000'000;

// An empty string counts as blank too, since the search then finds nothing.
bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

// The early return is needed: with nothing but blanks, substr would get npos as its start and
// throw.
std::string trim(const std::string& s) {
  auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// A text field: absent or null reads as "", anything but a string is refused.
std::string text(const nlohmann::json& body, const char* field, std::size_t max,
                 const char* label) {
  auto it = body.find(field);
  if (it == body.end() || it->is_null()) return "";
  if (!it->is_string()) invalidField(std::string(label) + " must be text");
  auto value = it->get<std::string>();
  // The length is taken before any trimming, and the value is returned as sent. Callers that want
  // it trimmed do so themselves.
  if (utf8Length(value) > max) invalidField(std::string(label) + " is too long");
  return value;
}

// Blank entries are dropped and the rest trimmed, so ["  CBC ", " "] becomes ["CBC"]. Dropped
// entries still count towards kMaxList, and an entry's length is measured with its surrounding
// blanks.
std::vector<std::string> textList(const nlohmann::json& body, const char* field,
                                  const char* label) {
  std::vector<std::string> out;
  auto it = body.find(field);
  if (it == body.end() || it->is_null()) return out;
  if (!it->is_array() || it->size() > kMaxList) invalidField(std::string(label) + " are not valid");
  for (const auto& v : *it) {
    if (!v.is_string() || utf8Length(v.get<std::string>()) > kMaxListItem)
      invalidField(std::string(label) + " are not valid");
    if (!blank(v.get<std::string>())) out.push_back(trim(v.get<std::string>()));
  }
  return out;
}

bool isCalendarDate(const std::string& s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  // Only digits may reach std::stoi below, which throws on text it cannot read. For "2025-13-01"
  // the shape passes, month becomes 13 and the date is refused.
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (s[i] < '0' || s[i] > '9') return false;
  int month = std::stoi(s.substr(5, 2)), day = std::stoi(s.substr(8, 2));
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Turns the request's medicine rows into records, keeping their order. A row without a name is
// skipped even if its other fields are filled, but it counts towards the limit and its fields must
// still be text of valid length.
std::vector<PrescribedMedicine> medicinesOf(const nlohmann::json& body) {
  std::vector<PrescribedMedicine> out;
  auto it = body.find("medicines");
  if (it == body.end() || it->is_null()) return out;
  if (!it->is_array()) invalidField("Medicines must be a list");
  // The message spells out the number, so it has to change together with kMaxMedicines.
  if (it->size() > kMaxMedicines) invalidField("A prescription holds at most 50 medicines");
  for (const auto& m : *it) {
    if (!m.is_object()) invalidField("Each medicine must be a record");
    auto field = [&](const char* key) { return text(m, key, kMaxMedicineField, "A medicine"); };
    // The values are matched by position, so their order must follow the members of
    // PrescribedMedicine. Instructions are the one field besides the name that the check below
    // does not demand, because an empty name skips the row.
    PrescribedMedicine p{field("name"), field("dosage"), field("frequency"), field("duration"),
                         field("instructions")};
    if (blank(p.name)) continue;
    if (blank(p.dosage) || blank(p.frequency) || blank(p.duration))
      invalidField("Each medicine needs a dosage, frequency and duration: " + p.name);
    out.push_back(std::move(p));
  }
  return out;
}

// The result is either nothing or a record with all six keys, the missing ones as "". A body with
// just bp "120/80" gives bp and five empty strings. If all six are blank the result is the same as
// for no vitals, so an untouched form does not change the digest in saveConsultation.
std::optional<nlohmann::json> vitalsOf(const nlohmann::json& body) {
  auto it = body.find("vitals");
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_object()) invalidField("Vital signs must be a record");
  nlohmann::json vitals = nlohmann::json::object();
  bool any = false;
  for (const char* key : {"bp", "pulse", "temp", "spo2", "weight", "height"}) {
    auto value = text(*it, key, kMaxVital, "A vital sign");
    any = any || !blank(value);
    vitals[key] = value;
  }
  if (!any) return std::nullopt;
  return vitals;
}

// Copies role, content and timestamp of each message and leaves other keys behind, so they reach
// neither the record nor the digest. A missing role reads as "" and is refused. An empty
// conversation is treated like an absent one.
std::optional<nlohmann::json> chatOf(const nlohmann::json& body) {
  auto it = body.find("aiChatHistory");
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_array() || it->size() > kMaxChatMessages)
    invalidField("The assistant conversation is not valid");
  auto out = nlohmann::json::array();
  for (const auto& m : *it) {
    if (!m.is_object()) invalidField("The assistant conversation is not valid");
    auto role = text(m, "role", 20, "A message's role");
    if (role != "user" && role != "assistant")
      invalidField("The assistant conversation is not valid");
    out.push_back({{"role", role},
                   {"content", text(m, "content", kMaxChatMessage, "A message")},
                   {"timestamp", text(m, "timestamp", 40, "A message's time")}});
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// Reads and checks every field into one Consultation, derives its digest, stores it, and only then
// tells others. A field refused on the way ends the request before ConsultationSave runs, so new
// checks belong above that call.
Response saveConsultation(App& app, Request& req) {
  auto caller = requireClinicCaller(app, req);
  if (caller.user.role != "doctor" && caller.user.role != "admin")
    throw ApiError{403, "Only doctors can save consultations", "FORBIDDEN", {}};
  auto body = parseJsonObject(req.body);

  Consultation c;
  c.clinicId = caller.clinicId;
  c.clinicDay = caller.today;
  c.createdAt = app.now();
  c.doctorId = caller.user.id;
  c.doctorName = caller.user.name;
  c.patientId = requireString(body, "patientId");
  c.diagnosis = text(body, "diagnosis", kMaxDiagnosis, "Diagnosis");
  if (blank(c.diagnosis)) invalidField("Diagnosis is required");
  auto fee = body.find("consultationFee");
  // The type is tested first because get<double>() throws on a value that is not a number. Zero is
  // refused, while exactly 1,000,000 is accepted.
  if (fee == body.end() || !fee->is_number() || !std::isfinite(fee->get<double>()) ||
      fee->get<double>() <= 0 || fee->get<double>() > kMaxFee)
    invalidField("Please enter a valid consultation fee");
  c.consultationFee = fee->get<double>();
  c.medicines = medicinesOf(body);
  c.prescriptionText = text(body, "prescriptionText", kMaxPrescriptionText, "Prescription");
  c.notes = text(body, "notes", kMaxText, "Notes");
  c.advice = text(body, "advice", kMaxText, "Advice");
  // Ten is the length of YYYY-MM-DD. An empty string means no follow-up and leaves the date unset,
  // whereas a string of spaces goes on to the date check and is refused.
  auto followUp = text(body, "followUpDate", 10, "Follow-up date");
  if (!followUp.empty()) {
    if (!isCalendarDate(followUp)) invalidField("Follow-up date must be a date (YYYY-MM-DD)");
    c.followUpDate = followUp;
  }
  c.vitals = vitalsOf(body);
  // Text of only blanks leaves the field unset, so it enters the digest as null, just like an
  // absent field.
  if (auto exam = trim(text(body, "examination", kMaxText, "Examination")); !exam.empty())
    c.examination = exam;
  c.investigations = textList(body, "investigations", "Investigations");
  if (auto note = trim(text(body, "paymentNotes", kMaxStaffNote, "Notes for staff")); !note.empty())
    c.paymentNotes = note;
  c.aiChatHistory = chatOf(body);
  // A confidence of 0 is kept as a value and stays distinct from none given, which is null in the
  // digest.
  if (auto conf = body.find("aiConfidence"); conf != body.end() && !conf->is_null()) {
    if (!conf->is_number() || conf->get<double>() < 0 || conf->get<double>() > 100)
      invalidField("The suggestion's confidence must be a number from 0 to 100");
    c.aiConfidence = conf->get<double>();
  }
  c.aiWarnings = textList(body, "aiWarnings", "Suggestion warnings");
  // Used twice: for the fallback language here and for the clinic's own fee, which goes to the
  // save beside the fee the doctor entered.
  auto settings = clinicSettings(app, caller.clinicId);
  // Written in the doctor's prescription language, else the clinic's.
  auto own = PreferenceStore(app.db())
                 .read(caller.user.id)
                 .value("prescriptionLanguage", nlohmann::json());
  c.language = own.is_string() ? own.get<std::string>() : settings.prescriptionLanguage;
  // The same consultation from the same doctor for the same patient is one save, however often
  // sent. The key is built from the checked fields only: what else the body carries neither
  // makes another save nor gets printed.
  nlohmann::json saved = {
      {"patientId", c.patientId},
      {"diagnosis", c.diagnosis},
      {"consultationFee", c.consultationFee},
      {"medicines", medicinesJson(c.medicines)},
      {"prescriptionText", c.prescriptionText},
      {"notes", c.notes},
      {"advice", c.advice},
      {"followUpDate", c.followUpDate ? nlohmann::json(*c.followUpDate) : nlohmann::json()},
      {"vitals", c.vitals ? *c.vitals : nlohmann::json()},
      {"examination", c.examination ? nlohmann::json(*c.examination) : nlohmann::json()},
      {"investigations", c.investigations},
      {"paymentNotes", c.paymentNotes ? nlohmann::json(*c.paymentNotes) : nlohmann::json()},
      {"aiChatHistory", c.aiChatHistory ? *c.aiChatHistory : nlohmann::json()},
      {"aiConfidence", c.aiConfidence ? nlohmann::json(*c.aiConfidence) : nlohmann::json()},
      {"aiWarnings", c.aiWarnings},
  };
  // nlohmann::json sorts object keys, so the order the client sent them in does not matter, and a
  // fee of 500 or 500.0 gives the same digest. Clinic, doctor and language are not part of it. A
  // new field of the consultation must be added to the object above, or two saves differing only
  // there share a digest.
  c.bodyHash = keyedDigest("consultation", saved.dump());

  // Refusals are handled before the consultation in the outcome is read. Both answer 404 with the
  // same code, so only the message tells them apart.
  auto outcome = ConsultationSave(app.db()).save(c, settings.consultationFee);
  if (outcome.refusal == SaveRefusal::PatientNotFound)
    throw ApiError{404, "Patient not found", "NOT_FOUND", {}};
  if (outcome.refusal == SaveRefusal::EntryHeldByAnother)
    throw ApiError{404, "This patient is in consultation with another doctor", "NOT_FOUND", {}};
  // A repeat stops here with the id of the stored consultation, so sending the form twice does not
  // ask for the fee again or send a second WhatsApp message.
  if (!outcome.created) return Response::json(200, {{"id", outcome.consultation.id}});

  // From here on the steps use the consultation returned by the save, not the one built from the
  // request.
  FormularyStore(app.db()).learn(caller.user.id, outcome.consultation.medicines, app.now());
  if (outcome.entryCompleted) publishQueue(app, caller);
  app.hub().publish("clinic:" + caller.clinicId, "paymentRequested",
                    pendingPaymentItem(outcome.consultation, outcome.patientName));
  // The answer does not depend on how the sending goes; the page learns that from the
  // whatsapp-status route or the published event.
  app.deliveries().sendWhatsApp(outcome.consultation);
  return Response::json(201, {{"id", outcome.consultation.id}});
}

// Open to any role that passes requireClinicCaller, unlike the save. The patient is looked up
// under the caller's clinic first, and the clinic's usual fee is handed over as the basis for the
// suggestion.
Response visitInfo(App& app, Request& req) {
  auto caller = requireClinicCaller(app, req);
  const auto& patientId = req.params["patientId"];
  if (!app.patients().find(caller.clinicId, patientId))
    throw ApiError{404, "Patient not found", "NOT_FOUND", {}};
  auto info = ConsultationSave(app.db()).visitInfo(
      caller.clinicId, patientId, app.now(), clinicSettings(app, caller.clinicId).consultationFee);
  return Response::json(200, {{"isFollowUp", info.isFollowUp},
                              {"suggestedFee", info.suggestedFee},
                              {"visitNumber", info.visitNumber}});
}

}  // namespace

// The handlers keep a reference to app, so it must outlive the router. The name after the colon is
// the key the handler reads from req.params.
void registerConsultationSaveRoutes(App& app) {
  auto& r = app.router();
  r.add("POST", "/api/consultations", [&app](Request& req) { return saveConsultation(app, req); });
  r.add("GET", "/api/consultations/visit-info/:patientId",
        [&app](Request& req) { return visitInfo(app, req); });
}

}  // namespace halvora::service
