// A doctor's prescription templates.
//
//   GET    /api/saved-prescriptions          -> [{id, name, diagnosis, medicines, notes}]
//   POST   /api/saved-prescriptions {name, diagnosis, medicines, notes} -> 201 the template
//   DELETE /api/saved-prescriptions/{id}     -> {ok}; another doctor's template is 404
#include "storage/saved_prescriptions.hpp"

#include "http/json_body.hpp"
#include "routes/practice_caller.hpp"

namespace halvora::service {

namespace {

constexpr std::size_t kMaxName = 100;
constexpr std::size_t kMaxText = 5000;
constexpr std::size_t kMaxMedicines = 50;
// Bounds each of a medicine's five fields, its name included; kMaxName is for the template's own
// name. All the text limits count characters, not bytes.
constexpr std::size_t kMaxField = 200;

// An absent or null key reads as empty text, so a caller that needs a value has to check for it;
// any other non-string is refused. The text comes back untrimmed.
std::string textField(const nlohmann::json& body, const char* key, std::size_t max) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return "";
  if (!it->is_string()) invalidField(std::string("The template's ") + key + " must be text");
  auto value = it->get<std::string>();
  if (utf8Length(value) > max) invalidField(std::string("The template's ") + key + " is too long");
  return value;
}

// Both the list and the answer to a new template are built here, so the two keep one shape.
nlohmann::json record(const SavedPrescription& p) {
  return {{"id", p.id},
          {"name", p.name},
          {"diagnosis", p.diagnosis},
          {"medicines", medicinesJson(p.medicines)},
          {"notes", p.notes}};
}

Response list(App& app, Request& req) {
  auto doctor = requireQueueOwner(app, req);
  auto out = nlohmann::json::array();
  for (const auto& p : SavedPrescriptionStore(app.db()).list(doctor.id)) out.push_back(record(p));
  return Response::json(200, out);
}

Response add(App& app, Request& req) {
  auto doctor = requireQueueOwner(app, req);
  auto body = parseJsonObject(req.body);
  SavedPrescription p;
  p.name = textField(body, "name", kMaxName);
  // Catches a missing or null name as well as a blank one, since textField turns those into "".
  if (p.name.find_first_not_of(" \t\r\n") == std::string::npos)
    invalidField("Template name is required");
  p.diagnosis = textField(body, "diagnosis", kMaxText);
  p.notes = textField(body, "notes", kMaxText);
  auto medicines = body.find("medicines");
  if (medicines != body.end() && !medicines->is_null()) {
    // Counts the rows as sent, before nameless ones are dropped: 51 rows are refused even if two
    // are blank. The message spells out the 50, so change it together with kMaxMedicines.
    if (!medicines->is_array() || medicines->size() > kMaxMedicines)
      invalidField("The template's medicines must be a list of at most 50");
    for (const auto& m : *medicines) {
      // Without this check a bare string in the list would look like a record with no keys and be
      // dropped silently as nameless.
      if (!m.is_object()) invalidField("Each medicine must be a record");
      PrescribedMedicine row{textField(m, "name", kMaxField), textField(m, "dosage", kMaxField),
                             textField(m, "frequency", kMaxField),
                             textField(m, "duration", kMaxField),
                             textField(m, "instructions", kMaxField)};
      // A row without a name is left out, not refused, even when its dosage is filled in. Its
      // fields have been checked by then, so an overlong one still fails the whole request.
      if (row.name.find_first_not_of(" \t\r\n") != std::string::npos)
        p.medicines.push_back(std::move(row));
    }
  }
  p.createdAt = app.now();
  // The answer is made from what the store returns, as p has been moved from.
  auto stored = SavedPrescriptionStore(app.db()).add(*doctor.clinicId, doctor.id, std::move(p));
  return Response::json(201, record(stored));
}

Response remove(App& app, Request& req) {
  auto doctor = requireQueueOwner(app, req);
  if (!SavedPrescriptionStore(app.db()).remove(doctor.id, req.params["id"]))
    throw ApiError{404, "Template not found", "NOT_FOUND", {}};
  return Response::json(200, {{"ok", true}});
}

}  // namespace

void registerSavedPrescriptionRoutes(App& app) {
  auto& r = app.router();
  r.add("GET", "/api/saved-prescriptions", [&app](Request& req) { return list(app, req); });
  r.add("POST", "/api/saved-prescriptions", [&app](Request& req) { return add(app, req); });
  r.add("DELETE", "/api/saved-prescriptions/:id",
        [&app](Request& req) { return remove(app, req); });
}

}  // namespace halvora::service
