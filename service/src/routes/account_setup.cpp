// Invited users set up their account from the link in their invitation mail.
//
//   POST /api/auth/validate-setup-token {token} -> {valid, expired, name?, role?}
//   POST /api/auth/setup-account {token, password, qualification?, degree?,
//                                 registrationNumber?} -> {message}
// A link works once and for 72 hours. Setting the password does not sign the user in.
#include "crypto/passwords.hpp"
#include "http/json_body.hpp"
#include "routes/clinic_caller.hpp"
#include "routes/preference_rules.hpp"
#include "storage/preferences.hpp"

namespace halvora::service {

namespace {

Response validate(App& app, Request& req) {
  auto body = parseJsonObject(req.body);
  auto check = app.authStore().checkSetupToken(requireString(body, "token"), app.now());
  auto user = check.kind == AuthStore::SetupCheck::Invalid ? std::nullopt
                                                           : app.users().findById(check.userId);
  if (!user || user->removed) return Response::json(200, {{"valid", false}, {"expired", false}});
  if (check.kind == AuthStore::SetupCheck::Expired)
    return Response::json(200, {{"valid", false}, {"expired", true}});
  return Response::json(
      200, {{"valid", true}, {"expired", false}, {"name", user->name}, {"role", user->role}});
}

// The doctor's details for prescriptions, kept with their preferences and checked by the same
// rules as the settings page saves them, so a set-up never stores what the settings would then
// refuse to save again.
nlohmann::json doctorDetails(const nlohmann::json& body) {
  nlohmann::json given = nlohmann::json::object();
  for (const char* key : {"qualification", "degree", "registrationNumber"})
    if (auto value = optionalString(body, key); value && !value->empty()) given[key] = *value;
  auto details = nlohmann::json::object();
  auto checked = storedChanges(given);
  for (auto& [key, value] : checked.items())
    if (!value.is_null()) details[key] = value;
  return details;
}

Response setup(App& app, Request& req) {
  auto body = parseJsonObject(req.body);
  auto token = requireString(body, "token");
  auto password = requireString(body, "password");
  // Checked before the link is spent, so the invitee can correct and send again.
  if (password.size() < 8)
    throw ApiError{400, "Password must be at least 8 characters", "VALIDATION_ERROR", {}};
  if (password.size() > 128)
    throw ApiError{400, "Password must be at most 128 characters", "VALIDATION_ERROR", {}};
  auto details = doctorDetails(body);
  auto refused = [] {
    return ApiError{400,
                    "This setup link has expired or was already used. Please ask your admin to "
                    "resend the invitation.",
                    "INVALID_SETUP_TOKEN",
                    {}};
  };
  // The link is looked at before the password is hashed: made-up links cost a look-up, not a
  // place in the hashing queue every clinic's sign-in waits in. It is spent only after hashing,
  // so two requests with one link still set one password.
  auto check = app.authStore().checkSetupToken(token, app.now());
  if (check.kind != AuthStore::SetupCheck::Valid) throw refused();
  auto hash = hashPassword(password);
  auto userId = app.authStore().consumeSetupToken(token, app.now());
  auto user = userId ? app.users().findById(*userId) : std::nullopt;
  if (!user || user->removed) throw refused();
  app.users().setPassword(user->id, hash, false);
  if (user->role == "doctor" && !details.empty()) {
    PreferenceStore(app.db()).merge(user->id, details, app.now());
  }
  if (user->clinicId)
    app.hub().publish("clinic:" + *user->clinicId, "usersUpdated", {{"clinicId", *user->clinicId}});
  return Response::json(200, {{"message", "Your account is ready. Please sign in."}});
}

}  // namespace

void registerAccountSetupRoutes(App& app) {
  auto& r = app.router();
  r.add("POST", "/api/auth/validate-setup-token",
        [&app](Request& req) { return validate(app, req); });
  r.add("POST", "/api/auth/setup-account", [&app](Request& req) { return setup(app, req); });
}

}  // namespace halvora::service
