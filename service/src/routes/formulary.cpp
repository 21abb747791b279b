// The signed-in doctor's formulary.
//
//   GET    /api/formulary                      -> {medicines, templates}
//   GET    /api/formulary/drugs/search?q=      -> [{id, name, composition1, composition2,
//                                                  manufacturerName, packSizeLabel}]
//   POST   /api/formulary/medicines            {name, composition, defaultDosage,
//                                                defaultFrequency, defaultDuration,
//                                                defaultInstructions} -> 201
//   DELETE /api/formulary/medicines/{name}     the name percent-encoded (it may hold "/")
//   POST   /api/formulary/templates            {name, condition, conditionKeywords, medicines,
//                                                advice?} -> 201 the template
//   DELETE /api/formulary/templates/{id}
// Names are compared trimmed and ignoring case and spacing, so adding a known name updates it.
#include "storage/formulary.hpp"

#include "http/json_body.hpp"
#include "routes/practice_caller.hpp"
#include "storage/medicines.hpp"

namespace halvora::service {

namespace {

// Limits a medicine added on its own and a template's name. A medicine inside a template is held
// to kMaxField instead, so its name may run to 200.
constexpr std::size_t kMaxName = 120;
constexpr std::size_t kMaxField = 200;
constexpr std::size_t kMaxAdvice = 2000;
// The error texts in keywordsOf and templateMedicines spell out 30 and 50, so change them together
// with these two limits.
constexpr std::size_t kMaxKeywords = 30;
constexpr std::size_t kMaxMedicines = 50;
constexpr std::size_t kMaxQuery = 100;
constexpr int kDrugResults = 20;

// Strips spaces, tabs and line ends from both ends and keeps inner spacing. For " Dolo 650 " the
// first kept index is 1 and the last is 8, so 8 - 1 + 1 = 8 characters remain. Blank text must
// return early, because substr would throw on npos.
std::string trim(const std::string& s) {
  auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// An optional text field, trimmed; `what` names it in the error.
std::string field(const nlohmann::json& body, const char* key, std::size_t max,
                  const std::string& what) {
  // Absent, null and blank all come back as "", so a caller that requires the field tests for
  // empty. The length is taken after trimming, so surrounding blanks don't count against the
  // limit.
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return "";
  if (!it->is_string()) invalidField(what + " must be text");
  auto value = trim(it->get<std::string>());
  if (utf8Length(value) > max) invalidField(what + " is too long");
  return value;
}

// usageCount and addedManually only go out: addMedicine never reads them from a request.
nlohmann::json medicineRecord(const FormularyMedicine& m) {
  return {{"name", m.name},
          {"composition", m.composition},
          {"defaultDosage", m.defaultDosage},
          {"defaultFrequency", m.defaultFrequency},
          {"defaultDuration", m.defaultDuration},
          {"defaultInstructions", m.defaultInstructions},
          {"usageCount", m.usageCount},
          {"addedManually", m.addedManually}};
}

nlohmann::json templateRecord(const FormularyTemplate& t) {
  nlohmann::json out = {{"id", t.id},
                        {"name", t.name},
                        {"condition", t.condition},
                        {"conditionKeywords", t.conditionKeywords},
                        {"medicines", medicinesJson(t.medicines)},
                        {"usageCount", t.usageCount}};
  // Without advice the key is left out altogether rather than sent as null.
  if (t.advice) out["advice"] = *t.advice;
  return out;
}

// Both lists start as JSON arrays, so a doctor with nothing stored gets [] and not null.
Response getFormulary(App& app, Request& req) {
  auto doctor = requireQueueOwner(app, req);
  FormularyStore store(app.db());
  auto medicines = nlohmann::json::array();
  for (const auto& m : store.medicines(doctor.id)) medicines.push_back(medicineRecord(m));
  auto templates = nlohmann::json::array();
  for (const auto& t : store.templates(doctor.id)) templates.push_back(templateRecord(t));
  return Response::json(200, {{"medicines", medicines}, {"templates", templates}});
}

Response searchDrugs(App& app, Request& req) {
  // Called only for its access check: the search itself does not depend on which doctor asks.
  requireQueueOwner(app, req);
  auto q = trim(withoutControlCharacters(req.queryValue("q").value_or("")));
  auto out = nlohmann::json::array();
  // A missing, too short or too long query is answered with an empty list, not an error. The upper
  // limit counts bytes: Devanagari letters take three each in UTF-8, so 33 of them (99 bytes) pass
  // and 34 (102) do not.
  if (utf8Length(q) < 2 || q.size() > kMaxQuery) return Response::json(200, out);
  for (const auto& m : MedicineStore(app.db()).search(q, kDrugResults)) {
    auto d = drugEntry(m);
    // The numeric id is sent as text, 42 as "42".
    out.push_back({{"id", std::to_string(d.id)},
                   {"name", d.name},
                   {"composition1", d.composition1},
                   {"composition2", d.composition2},
                   {"manufacturerName", d.manufacturerName},
                   {"packSizeLabel", d.packSizeLabel}});
  }
  return Response::json(200, out);
}

// Every field is checked before the store is touched, so a refused request leaves the formulary
// unchanged. Only the name is required; the other fields are stored as "" when not given.
Response addMedicine(App& app, Request& req) {
  auto doctor = requireQueueOwner(app, req);
  auto body = parseJsonObject(req.body);
  FormularyMedicine m;
  m.name = field(body, "name", kMaxName, "The medicine name");
  if (m.name.empty()) invalidField("Medicine name is required");
  m.composition = field(body, "composition", kMaxField, "The composition");
  m.defaultDosage = field(body, "defaultDosage", kMaxField, "The default dosage");
  m.defaultFrequency = field(body, "defaultFrequency", kMaxField, "The default frequency");
  m.defaultDuration = field(body, "defaultDuration", kMaxField, "The default duration");
  m.defaultInstructions = field(body, "defaultInstructions", kMaxField, "The default instructions");
  FormularyStore(app.db()).addMedicine(doctor.id, m, app.now());
  return Response::json(201, {{"ok", true}});
}

Response removeMedicine(App& app, Request& req) {
  auto doctor = requireQueueOwner(app, req);
  // The doctor's own id goes with the name, and a false result from the store becomes the 404.
  if (!FormularyStore(app.db()).removeMedicine(doctor.id, req.params["name"]))
    throw ApiError{404, "Medicine not found in your formulary", "NOT_FOUND", {}};
  return Response::json(200, {{"ok", true}});
}

// Blank keywords are dropped, while repeated ones are kept in the order given. No list at all
// means no keywords.
std::vector<std::string> keywordsOf(const nlohmann::json& body) {
  std::vector<std::string> out;
  auto it = body.find("conditionKeywords");
  if (it == body.end() || it->is_null()) return out;
  // The count is taken before blanks are dropped, so 31 entries are refused even if one of them is
  // blank.
  if (!it->is_array() || it->size() > kMaxKeywords)
    invalidField("Trigger keywords must be a list of at most 30");
  for (const auto& k : *it) {
    if (!k.is_string()) invalidField("Each trigger keyword must be text");
    auto word = trim(k.get<std::string>());
    if (utf8Length(word) > kMaxField) invalidField("A trigger keyword is too long");
    if (!word.empty()) out.push_back(word);
  }
  return out;
}

// Reads the rows through field(), so each value is trimmed and may be absent. A template with no
// medicines is accepted.
std::vector<PrescribedMedicine> templateMedicines(const nlohmann::json& body) {
  std::vector<PrescribedMedicine> out;
  auto it = body.find("medicines");
  if (it == body.end() || it->is_null()) return out;
  if (!it->is_array() || it->size() > kMaxMedicines)
    invalidField("The template's medicines must be a list of at most 50");
  for (const auto& m : *it) {
    if (!m.is_object()) invalidField("Each medicine must be a record");
    auto f = [&](const char* key) {
      // The key becomes part of the error, as in "A medicine's dosage is too long".
      return field(m, key, kMaxField, "A medicine's " + std::string(key));
    };
    // The values are matched by position, so their order must follow PrescribedMedicine. All five
    // are checked before the name is looked at: a nameless row with an overlong dosage still
    // refuses the whole template.
    PrescribedMedicine p{f("name"), f("dosage"), f("frequency"), f("duration"), f("instructions")};
    // A row without a name is an unused row of the form.
    if (!p.name.empty()) out.push_back(std::move(p));
  }
  return out;
}

// Name and condition are required; keywords, medicines and advice may be missing. Nothing is
// stored until all of them have passed.
Response addTemplate(App& app, Request& req) {
  auto doctor = requireQueueOwner(app, req);
  auto body = parseJsonObject(req.body);
  FormularyTemplate t;
  t.name = field(body, "name", kMaxName, "The template name");
  if (t.name.empty()) invalidField("Template name is required");
  t.condition = field(body, "condition", kMaxField, "The condition");
  if (t.condition.empty()) invalidField("Condition is required");
  t.conditionKeywords = keywordsOf(body);
  t.medicines = templateMedicines(body);
  // Blank advice leaves t.advice unset, so templateRecord omits it from the reply.
  if (auto advice = field(body, "advice", kMaxAdvice, "The advice"); !advice.empty())
    t.advice = advice;
  t.createdAt = app.now();
  // The reply is built from what the store returns, since t has no id set here.
  auto stored = FormularyStore(app.db()).addTemplate(*doctor.clinicId, doctor.id, t);
  return Response::json(201, templateRecord(stored));
}

Response removeTemplate(App& app, Request& req) {
  auto doctor = requireQueueOwner(app, req);
  if (!FormularyStore(app.db()).removeTemplate(doctor.id, req.params["templateId"]))
    throw ApiError{404, "Template not found", "NOT_FOUND", {}};
  return Response::json(200, {{"ok", true}});
}

}  // namespace

// The handlers hold app by reference, so it must outlive the router's use of them. The names after
// the colons are the keys that removeMedicine and removeTemplate read from req.params.
void registerFormularyRoutes(App& app) {
  auto& r = app.router();
  r.add("GET", "/api/formulary", [&app](Request& req) { return getFormulary(app, req); });
  r.add("GET", "/api/formulary/drugs/search",
        [&app](Request& req) { return searchDrugs(app, req); });
  r.add("POST", "/api/formulary/medicines", [&app](Request& req) { return addMedicine(app, req); });
  r.add("DELETE", "/api/formulary/medicines/:name",
        [&app](Request& req) { return removeMedicine(app, req); });
  r.add("POST", "/api/formulary/templates", [&app](Request& req) { return addTemplate(app, req); });
  r.add("DELETE", "/api/formulary/templates/:templateId",
        [&app](Request& req) { return removeTemplate(app, req); });
}

}  // namespace halvora::service
