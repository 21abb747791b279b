// The kiosk's sign-in and its event stream.
//
//   POST /api/kiosk/login {email, password} -> {token} (a kiosk token for the user's
//        organisation, valid 12 hours, usable only by the kiosk endpoints)
//   GET  /api/kiosk/{orgId}/events?token=... -> Server-Sent Events of that organisation
#include "app.hpp"
#include "crypto/passwords.hpp"
#include "http/json_body.hpp"
#include "routes/kiosk_caller.hpp"

namespace halvora::service {

namespace {

constexpr std::int64_t kKioskTokenLifetime = 12 * 3600;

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

Response kioskEvents(App& app, Request& req) {
  const auto& orgId = req.params["orgId"];
  auto token = req.queryValue("token");
  if (!token || token->empty()) token = bearerToken(req);
  auto identity = requireKioskOf(app, token, orgId);
  Response r;
  r.status = 200;
  r.setHeader("Content-Type", "text/event-stream; charset=utf-8");
  r.setHeader("Cache-Control", "no-cache, no-transform");
  r.setHeader("X-Accel-Buffering", "no");
  r.stream = app.kiosks().open(orgId, identity);
  return r;
}

}  // namespace

void registerKioskRoutes(App& app) {
  auto& r = app.router();
  r.add("POST", "/api/kiosk/login", [&app](Request& req) { return kioskLogin(app, req); });
  r.add("GET", "/api/kiosk/:orgId/events", [&app](Request& req) { return kioskEvents(app, req); });
}

}  // namespace halvora::service
