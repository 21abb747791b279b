// Real-time negotiation and the hub endpoint.
//
//   GET  /api/signalr/negotiate   (API bearer) -> {url: "<origin>/api/hub", accessToken}
//   POST /api/hub/negotiate       (hub token)  -> SignalR negotiation, WebSockets only
//   GET  /api/hub?id=<connectionToken>         -> WebSocket upgrade
// The hub token travels as a bearer header (Node clients) or as access_token in the query
// (browsers cannot set headers on a WebSocket).
#include "app.hpp"
#include "routes/live_identity.hpp"

namespace halvora::service {

namespace {

struct HubCaller {
  std::string userId;
  std::vector<std::string> groups;
  LiveIdentity identity;
};

HubCaller requireHubCaller(App& app, const Request& req) {
  auto token = bearerToken(req);
  if (!token) token = req.queryValue("access_token");
  if (!token || token->empty()) throw ApiError{401, "Authentication required", "UNAUTHORIZED", {}};
  auto claims = app.signer().verify(*token, kAudienceHub, app.now());
  if (!claims) claims = app.signer().verify(*token, kAudienceApi, app.now());
  if (!claims) throw ApiError{401, "Invalid or expired token", "UNAUTHORIZED", {}};
  auto user = app.users().findById(stringClaim(*claims, "sub"));
  if (!user || !user->mayWork())
    throw ApiError{401, "Invalid or expired token", "UNAUTHORIZED", {}};
  if (user->mustChangePassword)
    throw ApiError{403, "Please change your password to continue", "PASSWORD_CHANGE_REQUIRED", {}};
  auto identity = liveIdentity(*user, *claims, app.now());
  return {user->id, hubGroupsFor(user->id, user->clinicId, user->orgId), std::move(identity)};
}

Response negotiateForClient(App& app, Request& req) {
  auto user = app.requireUser(req);
  nlohmann::json claims = {{"sub", user.id}};
  // The sign-in the hub token belongs to, so that signing out ends its connections.
  if (auto api = app.signer().verify(bearerToken(req).value_or(""), kAudienceApi, app.now()))
    if (auto sid = stringClaim(*api, "sid"); !sid.empty()) claims["sid"] = sid;
  auto token = app.signer().issue(claims, kAudienceHub,
                                  std::chrono::seconds(app.settings().tokenLifetime), app.now());
  return Response::json(200, {{"url", app.publicOrigin(req) + "/api/hub"}, {"accessToken", token}});
}

Response hubNegotiate(App& app, Request& req) {
  auto caller = requireHubCaller(app, req);
  auto n = app.hub().negotiate(std::move(caller.groups));
  nlohmann::json transports = nlohmann::json::array(
      {{{"transport", "WebSockets"}, {"transferFormats", nlohmann::json::array({"Text"})}}});
  nlohmann::json body = {{"negotiateVersion", 1},
                         {"connectionId", n.connectionId},
                         {"connectionToken", n.connectionToken},
                         {"availableTransports", transports}};
  if (req.queryValue("negotiateVersion").value_or("0") == "0") {
    // Version 0 clients connect with the connection id itself.
    body.erase("connectionToken");
    body["negotiateVersion"] = 0;
  }
  return Response::json(200, body);
}

Response hubConnect(App& app, Request& req) {
  auto caller = requireHubCaller(app, req);
  if (!req.websocketUpgrade)
    throw ApiError{
        400, "This endpoint only accepts WebSocket connections", "WEBSOCKET_REQUIRED", {}};
  std::string connectionId;
  auto groups = caller.groups;
  if (auto id = req.queryValue("id")) {
    auto claimed = app.hub().claim(*id);
    if (!claimed)
      throw ApiError{404, "No connection with that id; negotiate again", "UNKNOWN_CONNECTION", {}};
    connectionId = claimed->first;
  } else {
    // A client that skips negotiation connects directly.
    connectionId = app.hub().negotiate(groups).connectionId;
  }
  Response r;
  r.status = 101;
  r.websocket = true;
  r.stream = app.holdLivePlace(
      "hub:" + caller.userId,
      app.hub().openSession(connectionId, std::move(groups), std::move(caller.identity)));
  return r;
}

}  // namespace

void registerRealtimeRoutes(App& app) {
  auto& r = app.router();
  r.add("GET", "/api/signalr/negotiate",
        [&app](Request& req) { return negotiateForClient(app, req); });
  r.add("POST", "/api/hub/negotiate", [&app](Request& req) { return hubNegotiate(app, req); });
  r.add("GET", "/api/hub", [&app](Request& req) { return hubConnect(app, req); });
}

}  // namespace halvora::service
