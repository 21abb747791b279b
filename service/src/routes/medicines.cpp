// The medicine catalogue doctors prescribe from.
//
//   GET /api/medicines/search?q=  -> [{name, category, dosages, frequencies, manufacturer}]
//   GET /api/medicines/manufacturers?q= -> ["Cipla", ...]
// Up to 10 medicines (20 makers), best matches first; fewer than 2 characters answer an empty
// list. The caller's own formulary comes first, its usual dosage and frequency leading the lists.
#include "storage/medicines.hpp"

#include <algorithm>

#include "http/json_body.hpp"
#include "routes/practice_caller.hpp"
#include "storage/formulary.hpp"

namespace halvora::service {

namespace {

constexpr std::size_t kMaxQuery = 100;
constexpr int kResults = 10;

// A formulary entry as a search row: the catalogue's row of that name when there is one, with
// the doctor's defaults put first.
MedicineSuggestion fromFormulary(MedicineStore& catalogue, const FormularyMedicine& f) {
  auto m = catalogue.find(f.name).value_or(MedicineSuggestion{});
  m.name = f.name;
  auto lead = [](std::vector<std::string>& list, const std::string& usual) {
    if (usual.empty()) return;
    std::erase(list, usual);
    list.insert(list.begin(), usual);
  };
  lead(m.dosages, f.defaultDosage);
  lead(m.frequencies, f.defaultFrequency);
  return m;
}

Response searchMedicines(App& app, Request& req) {
  auto caller = requirePracticeCaller(app, req);
  auto q = withoutControlCharacters(req.query.count("q") ? req.query.at("q") : std::string());
  auto out = nlohmann::json::array();
  if (utf8Length(q) < 2 || q.size() > kMaxQuery) return Response::json(200, out);
  MedicineStore catalogue(app.db());
  std::vector<MedicineSuggestion> found;
  std::vector<std::string> keys;
  for (const auto& f : FormularyStore(app.db()).matching(caller.id, q, kResults)) {
    found.push_back(fromFormulary(catalogue, f));
    keys.push_back(formularyKey(f.name));
  }
  for (auto& m : catalogue.search(q, kResults)) {
    if (static_cast<int>(found.size()) >= kResults) break;
    if (std::find(keys.begin(), keys.end(), formularyKey(m.name)) == keys.end())
      found.push_back(std::move(m));
  }
  for (const auto& m : found)
    out.push_back({{"name", m.name},
                   {"category", m.category},
                   {"dosages", m.dosages},
                   {"frequencies", m.frequencies},
                   {"manufacturer", m.manufacturer}});
  return Response::json(200, out);
}

Response searchManufacturers(App& app, Request& req) {
  requirePracticeCaller(app, req);
  auto q = withoutControlCharacters(req.query.count("q") ? req.query.at("q") : std::string());
  auto out = nlohmann::json::array();
  if (utf8Length(q) < 2 || q.size() > kMaxQuery) return Response::json(200, out);
  for (auto& name : MedicineStore(app.db()).manufacturers(q)) out.push_back(std::move(name));
  return Response::json(200, out);
}

}  // namespace

void registerMedicineRoutes(App& app) {
  app.router().add("GET", "/api/medicines/search",
                   [&app](Request& req) { return searchMedicines(app, req); });
  app.router().add("GET", "/api/medicines/manufacturers",
                   [&app](Request& req) { return searchManufacturers(app, req); });
}

}  // namespace halvora::service
