// The kiosk's sign-in and its event stream.
//
//   POST /api/kiosk/login {email, password} -> {token} (a kiosk token for the user's
//        organisation, valid 12 hours, usable only by the kiosk endpoints)
//   GET  /api/kiosk/{orgId}/events?token=... -> Server-Sent Events of that organisation
#include "app.hpp"
#include "crypto/passwords.hpp"
#include "http/json_body.hpp"

namespace halvora::service {

namespace {

constexpr std::int64_t kKioskTokenLifetime = 12 * 3600;

bool mayRunKiosk(const User& user) {
  return user.isActive && user.orgId &&
         (user.role == "admin" || user.role == "staff" || user.role == "doctor");
}

Response kioskLogin(App& app, Request& req) {
  auto body = parseJsonObject(req.body);
  auto email = requireString(body, "email");
  auto password = requireString(body, "password");
  SignInAttempt attempt(app, req, email);
  auto user = app.users().findByEmail(email);
  if (!user) {
    verifyAgainstDummy(password);
    attempt.failed();
    throw ApiError{401, "Invalid credentials. Please try again.", "INVALID_CREDENTIALS", {}};
  }
  if (!verifyPassword(user->passwordHash, password)) {
    attempt.failed();
    throw ApiError{401, "Invalid credentials. Please try again.", "INVALID_CREDENTIALS", {}};
  }
  attempt.succeeded();
  if (!user->isActive)
    throw ApiError{403, "Your account has been deactivated", "USER_DEACTIVATED", {}};
  if (!mayRunKiosk(*user))
    throw ApiError{403, "Only clinic accounts can activate a kiosk", "NOT_CLINIC_USER", {}};
  nlohmann::json claims = {{"sub", user->id}, {"orgId", *user->orgId}};
  auto token = app.signer().issue(claims, kAudienceKiosk, std::chrono::seconds(kKioskTokenLifetime),
                                  app.now());
  return Response::json(200, {{"token", token}, {"orgId", *user->orgId}});
}

std::string stringClaim(const nlohmann::json& claims, const char* name) {
  auto it = claims.find(name);
  return it != claims.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Which organisation a kiosk-or-user token speaks for, and for whom until when. A kiosk token
// is only as good as its issuing user: still active, still a clinic account of that
// organisation.
std::optional<LiveIdentity> tokenIdentity(App& app, const std::string& token) {
  std::optional<nlohmann::json> claims = app.signer().verify(token, kAudienceKiosk, app.now());
  bool kiosk = claims.has_value();
  if (!claims) claims = app.signer().verify(token, kAudienceApi, app.now());
  if (!claims) return std::nullopt;
  auto user = app.users().findById(stringClaim(*claims, "sub"));
  if (!user || !user->isActive || !user->orgId) return std::nullopt;
  if (kiosk && (!mayRunKiosk(*user) || stringClaim(*claims, "orgId") != *user->orgId))
    return std::nullopt;
  auto exp = claims->find("exp");
  return LiveIdentity{
      user->id,
      stringClaim(*claims, "sid"),
      user->role,
      user->clinicId,
      user->orgId,
      exp != claims->end() && exp->is_number_integer() ? exp->get<std::int64_t>() : app.now()};
}

Response kioskEvents(App& app, Request& req) {
  const auto& orgId = req.params["orgId"];
  auto token = req.queryValue("token");
  if (!token || token->empty()) token = bearerToken(req);
  if (!token) throw ApiError{401, "Kiosk token required", "UNAUTHORIZED", {}};
  auto identity = tokenIdentity(app, *token);
  if (!identity) throw ApiError{401, "Invalid or expired kiosk token", "UNAUTHORIZED", {}};
  if (*identity->orgId != orgId)
    throw ApiError{403, "Kiosk not authorized for this organization", "FORBIDDEN", {}};
  Response r;
  r.status = 200;
  r.setHeader("Content-Type", "text/event-stream; charset=utf-8");
  r.setHeader("Cache-Control", "no-cache, no-transform");
  r.setHeader("X-Accel-Buffering", "no");
  r.stream = app.kiosks().open(orgId, *identity);
  return r;
}

}  // namespace

void registerKioskRoutes(App& app) {
  auto& r = app.router();
  r.add("POST", "/api/kiosk/login", [&app](Request& req) { return kioskLogin(app, req); });
  r.add("GET", "/api/kiosk/:orgId/events", [&app](Request& req) { return kioskEvents(app, req); });
}

}  // namespace halvora::service
