// The signed-in user's own preferences.
//
//   GET /api/users/me/preferences -> {name, email, phone, ...stored preferences}
// Keys never stored answer null (or their documented default), so every screen can read the
// record without checks.
#include "app.hpp"

namespace halvora::service {

namespace {

const nlohmann::json& defaults() {
  static const nlohmann::json d = {{"announcementLanguage", nullptr},
                                   {"voiceGender", nullptr},
                                   {"announcementTemplate", nullptr},
                                   {"nextPatientTemplate", nullptr},
                                   {"prescriptionLanguage", nullptr},
                                   {"qualification", nullptr},
                                   {"degree", nullptr},
                                   {"specialization", nullptr},
                                   {"registrationNumber", nullptr},
                                   {"signatureData", nullptr},
                                   {"profilePhotoUrl", nullptr},
                                   {"followUpEnabled", true},
                                   {"symptomInputMode", "both"},
                                   {"symptomChecklist", nullptr},
                                   {"customSymptoms", nullptr},
                                   {"preferredManufacturers", nullptr}};
  return d;
}

Response myPreferences(App& app, Request& req) {
  auto user = app.requireUser(req);
  auto out = defaults();
  auto guard = app.db().lock();
  auto s = app.db().prepare("SELECT preferences FROM user_preferences WHERE user_id = ?1");
  s.bind(1, user.id);
  if (s.step()) {
    auto stored = nlohmann::json::parse(s.text(0), nullptr, false);
    if (stored.is_object()) out.update(stored);
  }
  out["name"] = user.name;
  out["email"] = user.email;
  out["phone"] = user.phone ? nlohmann::json(*user.phone) : nlohmann::json();
  return Response::json(200, out);
}

}  // namespace

void registerPreferenceRoutes(App& app) {
  app.router().add("GET", "/api/users/me/preferences",
                   [&app](Request& req) { return myPreferences(app, req); });
}

}  // namespace halvora::service
