// A self-registered clinic's first set-up, for its administrator.
//
//   GET   /api/onboarding/status        -> {steps: {termsAccepted, clinicDetails},
//                                           clinicDetails: {address?, pincode?, phone?,
//                                             consultationFee?, language?, announcementLanguage?,
//                                             voiceGender?},
//                                           teamMembers: [{name, email, role}], loginUrl}
//   POST  /api/onboarding/accept-terms  {termsVersion: "2.0", aiDisclaimerAccepted: true}
//   PATCH /api/onboarding/clinic        {the profile fields} -> {message}
//   POST  /api/onboarding/complete      -> {onboardingComplete: true}
// The team step invites through POST /api/auth/invite (users.cpp). Doctors and staff are
// refused: they join a clinic that is already set up.
#include <initializer_list>

#include "http/json_body.hpp"
#include "routes/clinic_caller.hpp"
#include "routes/clinic_fields.hpp"
#include "storage/clinics.hpp"
#include "storage/onboarding.hpp"

namespace halvora::service {

namespace {

// The terms the wizard shows; an acceptance of any other text would record a promise nobody
// read.
constexpr const char* kTermsVersion = "2.0";

// The fields the details step edits, by their names on the wire.
constexpr std::initializer_list<ClinicField> kDetailFields = {
    ClinicField::Address,  ClinicField::Pincode,
    ClinicField::Phone,    ClinicField::ConsultationFee,
    ClinicField::Language, ClinicField::AnnouncementLanguage,
    ClinicField::VoiceGender,
};

ClinicCaller requireClinicOwner(App& app, const Request& req) {
  auto caller = requireClinicCaller(app, req);
  if (caller.user.role != "admin")
    throw ApiError{403, "Only the clinic administrator can set up the clinic", "FORBIDDEN", {}};
  return caller;
}

Response status(App& app, Request& req) {
  auto caller = requireClinicOwner(app, req);
  OnboardingStore store(app.db());
  auto progress = store.progress(caller.clinicId);
  auto record = ClinicStore(app.db()).record(caller.clinicId).value_or(nlohmann::json::object());
  auto details = nlohmann::json::object();
  for (auto field : kDetailFields) {
    auto name = clinicFieldName(field);
    if (auto it = record.find(name); it != record.end() && !it->is_null()) details[name] = *it;
  }
  auto team = nlohmann::json::array();
  for (const auto& m : store.team(caller.clinicId))
    team.push_back({{"name", m.name}, {"email", m.email}, {"role", m.role}});
  return Response::json(200, {{"steps",
                               {{"termsAccepted", progress.termsAccepted},
                                {"clinicDetails", progress.clinicDetails}}},
                              {"clinicDetails", details},
                              {"teamMembers", team},
                              {"loginUrl", app.linkOrigin(req) + "/login"}});
}

Response acceptTerms(App& app, Request& req) {
  auto caller = requireClinicOwner(app, req);
  auto body = parseJsonObject(req.body);
  auto version = body.find("termsVersion");
  if (version == body.end() || !version->is_string() || *version != kTermsVersion)
    invalidField(std::string("Accept the current terms (version ") + kTermsVersion + ")");
  if (optionalBool(body, "aiDisclaimerAccepted") != true)
    invalidField("Accept the AI disclaimer to continue");
  OnboardingStore(app.db()).acceptTerms(caller.clinicId, kTermsVersion, caller.user.id, app.now());
  return Response::json(200, {{"message", "Terms accepted"}});
}

Response saveClinic(App& app, Request& req) {
  auto caller = requireClinicOwner(app, req);
  auto body = parseJsonObject(req.body);
  // Every field is checked before anything is written: one bad field stores none of them.
  auto changes = clinicChanges(body, kDetailFields);
  saveAndPublish(app, caller.clinicId, changes);
  OnboardingStore(app.db()).recordDetailsSaved(caller.clinicId, app.now());
  return Response::json(200, {{"message", "Clinic details saved"}});
}

Response complete(App& app, Request& req) {
  auto caller = requireClinicOwner(app, req);
  if (!OnboardingStore(app.db()).progress(caller.clinicId).termsAccepted)
    throw ApiError{409, "Accept the terms before finishing the set-up", "TERMS_NOT_ACCEPTED", {}};
  app.users().setOnboardingComplete(caller.user.id, true);
  return Response::json(200, {{"onboardingComplete", true}});
}

}  // namespace

void registerOnboardingRoutes(App& app) {
  auto& r = app.router();
  auto bind = [&app](Response (*f)(App&, Request&)) {
    return [&app, f](Request& req) { return f(app, req); };
  };
  r.add("GET", "/api/onboarding/status", bind(status));
  r.add("POST", "/api/onboarding/accept-terms", bind(acceptTerms));
  r.add("PATCH", "/api/onboarding/clinic", bind(saveClinic));
  r.add("POST", "/api/onboarding/complete", bind(complete));
}

}  // namespace halvora::service
