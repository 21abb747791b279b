// The medicine catalogue doctors prescribe from.
//
//   GET /api/medicines/search?q=  -> [{name, category, dosages, frequencies, manufacturer}]
//   GET /api/medicines/manufacturers?q= -> ["Cipla", ...]
// Up to 10 medicines (20 makers), best matches first; fewer than 2 characters answer an empty
// list.
#include "storage/medicines.hpp"

#include "routes/practice_caller.hpp"

namespace halvora::service {

namespace {

constexpr std::size_t kMaxQuery = 100;

Response searchMedicines(App& app, Request& req) {
  requirePracticeCaller(app, req);
  auto q = req.query.count("q") ? req.query.at("q") : std::string();
  auto out = nlohmann::json::array();
  if (utf8Length(q) < 2 || q.size() > kMaxQuery) return Response::json(200, out);
  for (const auto& m : MedicineStore(app.db()).search(q))
    out.push_back({{"name", m.name},
                   {"category", m.category},
                   {"dosages", m.dosages},
                   {"frequencies", m.frequencies},
                   {"manufacturer", m.manufacturer}});
  return Response::json(200, out);
}

Response searchManufacturers(App& app, Request& req) {
  requirePracticeCaller(app, req);
  auto q = req.query.count("q") ? req.query.at("q") : std::string();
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
