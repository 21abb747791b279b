// The places the registration page and the other address forms offer. Open to all, with no
// session: a clinic that signs itself up has none yet.
//
//   GET /api/locations/states                      -> {states, statesWithData}
//   GET /api/locations/:state/districts            -> {districts}
//   GET /api/locations/:state/:district/talukas    -> {talukas}
// A state or district without details answers an empty list (the page then takes free text);
// a name the table does not know answers 404.
#include "app.hpp"
#include "locations.hpp"

namespace halvora::service {

namespace {

[[noreturn]] void unknownPlace(const char* what) {
  throw ApiError{404, std::string("Unknown ") + what, "NOT_FOUND", {}};
}

}  // namespace

void registerLocationRoutes(App& app) {
  auto& r = app.router();
  r.add("GET", "/api/locations/states", [](Request&) {
    const auto& table = Locations::shipped();
    return Response::json(200,
                          {{"states", table.states()}, {"statesWithData", table.statesWithData()}});
  });
  r.add("GET", "/api/locations/:state/districts", [](Request& req) {
    auto districts = Locations::shipped().districts(req.params.at("state"));
    if (!districts) unknownPlace("state");
    return Response::json(200, {{"districts", *districts}});
  });
  r.add("GET", "/api/locations/:state/:district/talukas", [](Request& req) {
    const auto& table = Locations::shipped();
    const auto& state = req.params.at("state");
    if (!table.districts(state)) unknownPlace("state");
    auto talukas = table.talukas(state, req.params.at("district"));
    if (!talukas) unknownPlace("district");
    return Response::json(200, {{"talukas", *talukas}});
  });
}

}  // namespace halvora::service
