// Development endpoints for end-to-end tests, registered only with --test-hooks (a flag that
// is refused off loopback): publish an event, change a user's role or status, add a tenant,
// read connection counts, forget sign-in failures, make WhatsApp deliveries or the assistant
// fail. They stand in for the administration endpoints that later areas add. Each call must
// carry the run's random token (printed at start) in X-Halvora-Test-Token, so that a web page
// the tester happens to open cannot use them.
#include <algorithm>

#include "app.hpp"
#include "crypto/passwords.hpp"
#include "crypto/random.hpp"
#include "http/json_body.hpp"

namespace halvora::service {

namespace {
void requireTestToken(const App& app, const Request& req) {
  auto given = req.header("x-halvora-test-token");
  if (!given || app.testHooksToken().empty() || !constantTimeEquals(*given, app.testHooksToken()))
    throw ApiError{403, "Test hooks need this run's token", "TEST_TOKEN_REQUIRED", {}};
}
}  // namespace

void registerTestHooks(App& app) {
  struct Guarded {
    App& app;
    Router& router;
    void add(std::string method, std::string pattern, Handler handler) {
      router.add(std::move(method), std::move(pattern),
                 [&app = app, handler = std::move(handler)](Request& req) {
                   requireTestToken(app, req);
                   return handler(req);
                 });
    }
  } r{app, app.router()};
  r.add("POST", "/api/test/publish", [&app](Request& req) {
    auto body = parseJsonObject(req.body);
    auto group = requireString(body, "group");
    auto event = requireString(body, "event");
    app.hub().publish(group, event, body.value("payload", nlohmann::json::object()));
    return Response::json(200, {{"published", true}});
  });
  r.add("PATCH", "/api/test/users/:id", [&app](Request& req) {
    auto body = parseJsonObject(req.body);
    const auto& id = req.params["id"];
    if (!app.users().findById(id)) throw ApiError{404, "User not found", {}, {}};
    if (auto role = optionalString(body, "role")) {
      if (!isKnownRole(*role)) throw ApiError{400, "Unknown role", "VALIDATION_ERROR", {}};
      app.users().setRole(id, *role);
    }
    if (auto active = optionalBool(body, "isActive")) app.users().setActive(id, *active);
    app.sweepLiveConnections();
    return Response::json(200, {{"user", userRecord(*app.users().findById(id))}});
  });
  r.add("POST", "/api/test/tenants", [&app](Request& req) {
    auto body = parseJsonObject(req.body);
    auto name = requireString(body, "name");
    auto email = requireString(body, "email");
    auto role = optionalString(body, "role").value_or("doctor");
    if (!isKnownRole(role)) throw ApiError{400, "Unknown role", "VALIDATION_ERROR", {}};
    auto orgId = app.users().createOrganisation(name, "Nagpur", "Maharashtra");
    auto clinicId =
        app.users().createClinic(orgId, name, "Nagpur", "Maharashtra", app.settings().timeZone);
    // One hash for every test tenant: Argon2id is deliberately slow and tests create many.
    static const std::string hash = hashPassword(app.settings().demoPassword);
    NewUser u{name + " User", email, std::nullopt, role,  hash,
              clinicId,       orgId, std::nullopt, false, true};
    auto userId = app.users().createUser(u);
    return Response::json(201, {{"orgId", orgId}, {"clinicId", clinicId}, {"userId", userId}});
  });
  r.add("GET", "/api/test/users/by-email/:email", [&app](Request& req) {
    auto user = app.users().findByEmail(req.params["email"]);
    if (!user) throw ApiError{404, "User not found", {}, {}};
    return Response::json(200, {{"user", userRecord(*user)}});
  });
  // The clinical assistant's failure paths: a status to answer, its error text, a delay.
  r.add("POST", "/api/test/assistant", [&app](Request& req) {
    auto body = parseJsonObject(req.body);
    AssistantTestSwitches::State s;
    s.status = body.value("status", 0);
    s.error = optionalString(body, "error").value_or("");
    s.delayMs = std::clamp(body.value("delayMs", 0), 0, 60'000);
    app.assistantTestSwitches().set(s);
    return Response::json(200, {{"status", s.status}, {"delayMs", s.delayMs}});
  });
  // Sign-in limits would trip over a suite that signs in many times from one address.
  r.add("POST", "/api/test/limits/reset", [&app](Request&) {
    app.limits().clear();
    return Response::json(200, {{"reset", true}});
  });
  // The local WhatsApp channel fails every new message while this is on.
  r.add("POST", "/api/test/whatsapp", [&app](Request& req) {
    auto body = parseJsonObject(req.body);
    auto failing = optionalBool(body, "failing").value_or(false);
    app.deliveries().whatsapp().setFailing(failing);
    return Response::json(200, {{"failing", failing}});
  });
  r.add("GET", "/api/test/stats", [&app](Request&) {
    return Response::json(200, {{"hubConnections", app.hub().connectionCount()},
                                {"kioskStreams", app.kiosks().count()}});
  });
}

}  // namespace halvora::service
