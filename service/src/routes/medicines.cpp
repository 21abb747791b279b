// The medicine catalogue doctors prescribe from.
//
//   GET /api/medicines/search?q=  -> [{name, category, dosages, frequencies, manufacturer}]
//   GET /api/medicines/manufacturers?q= -> ["Cipla", ...]
// Up to 10 medicines (20 makers), best matches first; fewer than 2 characters answer an empty
// list. The caller's own formulary comes first, its usual dosage and frequency leading the lists;
// in a sponsored clinic the partner's own medicines follow it, before the rest of the catalogue.
#include "storage/medicines.hpp"

#include <algorithm>

#include "http/json_body.hpp"
#include "routes/practice_caller.hpp"
#include "storage/formulary.hpp"
#include "storage/pharma.hpp"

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
  // The sponsor's medicines, while the clinic is sponsored (its pharma_id follows the open
  // sponsorship) and the partner is active.
  if (caller.pharmaSponsored && caller.pharmaId) {
    PharmaStore partners(app.db());
    auto company = partners.find(*caller.pharmaId);
    if (company && company->isActive) {
      for (const auto& p : partners.matchingMedicines(company->id, q, kResults)) {
        if (static_cast<int>(found.size()) >= kResults) break;
        auto key = formularyKey(p.name);
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
        auto m = catalogue.find(p.name).value_or(MedicineSuggestion{});
        m.name = p.name;
        if (m.manufacturer.empty()) m.manufacturer = company->details.name;
        if (m.composition.empty()) m.composition = p.composition;
        found.push_back(std::move(m));
        keys.push_back(key);
      }
    }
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
