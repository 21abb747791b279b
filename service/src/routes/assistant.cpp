// The clinical assistant of the consultation.
//
//   POST /api/ai/suggest  {symptoms, patientAge, patientGender, language, history?, forceRefresh,
//                          currentDiagnosis?, allergies?, currentMedications?}
//                         -> {diagnosis, medicines[], advice, notes, confidence, warnings[]}
//   POST /api/ai/chat     {messages: [{role, content, timestamp}], patientContext: {...}}
//                         -> {reply}  (Markdown)
//   POST /api/ai/allergy-check {medicines: [name], allergies: [text]}
//                         -> {conflicts: [{medicine, allergy, group}]}  (group empty: the names
//                            hold one another; else the allergy group of the knowledge tables)
// For doctors and administrators of a clinic. Empty symptoms (or a chat without a question)
// answer 400. The answers depend only on the request and the shipped knowledge tables.
#include <algorithm>
#include <chrono>
#include <thread>

#include "assistant/clinical_assistant.hpp"
#include "http/json_body.hpp"
#include "routes/practice_caller.hpp"
#include "storage/formulary.hpp"
#include "storage/medicines.hpp"
#include "storage/pharma.hpp"

namespace halvora::service {

namespace {

using nlohmann::json;

constexpr std::size_t kMaxText = 4000;
constexpr std::size_t kMaxListItems = 50;
constexpr std::size_t kMaxMessages = 60;

std::string boundedText(const json& body, const char* field) {
  auto text = optionalString(body, field).value_or("");
  if (text.size() > kMaxText)
    throw ApiError{400, std::string(field) + " is too long", "VALIDATION_ERROR", {}};
  return text;
}

std::vector<std::string> textList(const json& body, const char* field) {
  std::vector<std::string> out;
  auto it = body.find(field);
  if (it == body.end() || it->is_null()) return out;
  if (!it->is_array() || it->size() > kMaxListItems)
    throw ApiError{400, std::string(field) + " must be a list of texts", "VALIDATION_ERROR", {}};
  for (const auto& v : *it) {
    if (!v.is_string() || v.get_ref<const std::string&>().size() > kMaxText)
      throw ApiError{400, std::string(field) + " must be a list of texts", "VALIDATION_ERROR", {}};
    out.push_back(v.get<std::string>());
  }
  return out;
}

std::optional<int> age(const json& body, const char* field) {
  auto it = body.find(field);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_number() || it->get<double>() < 0 || it->get<double>() > 150)
    throw ApiError{400, std::string(field) + " must be an age in years", "VALIDATION_ERROR", {}};
  return static_cast<int>(it->get<double>());
}

// The switches end-to-end tests use to reach the time-out and failure paths.
void applyTestSwitches(App& app) {
  auto s = app.assistantTestSwitches().current();
  if (s.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(s.delayMs));
  if (s.status != 0)
    throw ApiError{s.status, s.error.empty() ? "Assistant failed" : s.error, {}, {}};
}

// The active ingredients of a composition or a generic's name, without strengths and dosage forms:
// "Ibuprofen 400mg + Paracetamol 325mg" and "Paracetamol + Ibuprofen Tablet" both give
// {"ibuprofen", "paracetamol"}.
std::vector<std::string> ingredientsOf(const std::string& text) {
  static const char* kForms[] = {"tablet",     "tablets", "capsule",   "capsules", "syrup",
                                 "suspension", "drops",   "injection", "cream",    "gel",
                                 "ointment",   "sachet",  "spray",     "inhaler",  "solution",
                                 "lotion",     "powder",  "strip"};
  std::vector<std::string> out;
  std::string part, word;
  auto endWord = [&] {
    bool hasDigit =
        std::any_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
    bool isForm = std::find(std::begin(kForms), std::end(kForms), word) != std::end(kForms);
    if (!word.empty() && !hasDigit && !isForm) {
      if (!part.empty()) part += ' ';
      part += word;
    }
    word.clear();
  };
  auto endPart = [&] {
    endWord();
    if (!part.empty()) out.push_back(part);
    part.clear();
  };
  for (char c : text) {
    if (c == '+' || c == ',') {
      endPart();
    } else if (c == ' ' || c == '\t' || c == '(' || c == ')') {
      endWord();
    } else {
      word += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
  endPart();
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// A sponsored clinic's partner medicine of the same composition as each proposed one, named in the
// notes as an alternative. The proposal itself is never changed: the rules chose it, and the
// partner's medicine is only offered beside it.
void notePartnerAlternatives(App& app, const User& caller, Suggestion& s) {
  if (!caller.pharmaSponsored || !caller.pharmaId) return;
  PharmaStore partners(app.db());
  auto company = partners.find(*caller.pharmaId);
  if (!company || !company->isActive) return;
  auto own = partners.medicines(company->id);
  if (own.empty()) return;
  MedicineStore catalogue(app.db());
  for (const auto& m : s.medicines) {
    auto row = catalogue.find(m.name);
    auto wanted = ingredientsOf(row && !row->composition.empty() ? row->composition : m.name);
    if (wanted.empty()) continue;
    for (const auto& p : own) {
      if (formularyKey(p.name) == formularyKey(m.name) || ingredientsOf(p.composition) != wanted)
        continue;
      if (!s.notes.empty()) s.notes += ' ';
      s.notes.append("Partner alternative from ")
          .append(company->details.brandName)
          .append(": ")
          .append(p.name)
          .append(" (")
          .append(p.composition)
          .append("), the same composition as ")
          .append(m.name)
          .append(".");
      break;
    }
  }
}

Response suggest(App& app, Request& req) {
  auto caller = requireQueueOwner(app, req);
  auto body = parseJsonObject(req.body);
  SuggestRequest r;
  r.symptoms = boundedText(body, "symptoms");
  r.age = age(body, "patientAge");
  r.gender = boundedText(body, "patientGender");
  r.language = boundedText(body, "language");
  r.history = boundedText(body, "history");
  r.forceRefresh = optionalBool(body, "forceRefresh").value_or(false);
  r.currentDiagnosis = boundedText(body, "currentDiagnosis");
  r.allergies = textList(body, "allergies");
  r.currentMedications = textList(body, "currentMedications");
  applyTestSwitches(app);
  Suggestion s;
  try {
    s = app.assistant().suggest(r);
  } catch (const std::invalid_argument& e) {
    throw ApiError{400, e.what(), "VALIDATION_ERROR", {}};
  }
  notePartnerAlternatives(app, caller, s);
  auto medicines = json::array();
  for (const auto& m : s.medicines)
    medicines.push_back({{"name", m.name},
                         {"dosage", m.dosage},
                         {"frequency", m.frequency},
                         {"duration", m.duration},
                         {"instructions", m.instructions}});
  return Response::json(200, {{"diagnosis", s.diagnosis},
                              {"medicines", medicines},
                              {"advice", s.advice},
                              {"notes", s.notes},
                              {"confidence", s.confidence},
                              {"warnings", s.warnings}});
}

Response chat(App& app, Request& req) {
  requireQueueOwner(app, req);
  auto body = parseJsonObject(req.body);
  auto messages = body.find("messages");
  if (messages == body.end() || !messages->is_array() || messages->empty() ||
      messages->size() > kMaxMessages)
    throw ApiError{400, "messages must be a list of 1 to 60 messages", "VALIDATION_ERROR", {}};
  std::vector<ChatTurn> turns;
  for (const auto& m : *messages) {
    if (!m.is_object())
      throw ApiError{400, "Each message needs a role and content", "VALIDATION_ERROR", {}};
    auto role = requireString(m, "role");
    if (role != "user" && role != "assistant")
      throw ApiError{400, "A message role is user or assistant", "VALIDATION_ERROR", {}};
    turns.push_back({role, boundedText(m, "content")});
  }
  if (turns.back().role != "user" || turns.back().content.empty())
    throw ApiError{400, "The last message must be the doctor's question", "VALIDATION_ERROR", {}};
  auto context = body.value("patientContext", json::object());
  if (!context.is_object())
    throw ApiError{400, "patientContext must be an object", "VALIDATION_ERROR", {}};
  PatientContext p;
  p.symptoms = boundedText(context, "symptoms");
  p.age = age(context, "age");
  p.gender = boundedText(context, "gender");
  if (auto w = context.find("weight"); w != context.end() && w->is_number() && w->get<double>() > 0)
    p.weight = w->get<double>();
  p.diagnosis = boundedText(context, "diagnosis");
  p.allergies = textList(context, "allergies");
  p.currentMedications = textList(context, "currentMedications");
  p.history = boundedText(context, "history");
  p.recentReports = textList(context, "recentReports");
  applyTestSwitches(app);
  return Response::json(200, {{"reply", app.assistant().chat(turns, p)}});
}

// The save's allergy question asks here, so that a medicine of an allergy's class (Amoxicillin
// for a Penicillin allergy) is caught as well as a name that holds the allergy's.
Response allergyCheck(App& app, Request& req) {
  requireQueueOwner(app, req);
  auto body = parseJsonObject(req.body);
  auto medicines = textList(body, "medicines");
  auto allergies = textList(body, "allergies");
  auto conflicts = json::array();
  for (const auto& c : app.assistant().allergyConflicts(medicines, allergies))
    conflicts.push_back({{"medicine", c.medicine}, {"allergy", c.allergy}, {"group", c.group}});
  return Response::json(200, {{"conflicts", conflicts}});
}

}  // namespace

AssistantTestSwitches::State AssistantTestSwitches::current() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void AssistantTestSwitches::set(State state) {
  std::lock_guard lock(mutex_);
  state_ = std::move(state);
}

void registerAssistantRoutes(App& app) {
  app.router().add("POST", "/api/ai/suggest", [&app](Request& req) { return suggest(app, req); });
  app.router().add("POST", "/api/ai/chat", [&app](Request& req) { return chat(app, req); });
  app.router().add("POST", "/api/ai/allergy-check",
                   [&app](Request& req) { return allergyCheck(app, req); });
}

}  // namespace halvora::service
