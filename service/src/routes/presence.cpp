// The clinic's day as the doctor's dashboard sees it around the queue.
//
//   POST /api/clinic/heartbeat                   -> the caller is online for 45 s
//   POST /api/clinic/kiosk-heartbeat {clinicId}  (kiosk token) -> the clinic's kiosk is online
//   GET  /api/clinic/presence                    -> [{role, name}] of the caller's clinic
//   GET  /api/clinic/registration-status         -> {closed} of the calling doctor
//   POST /api/clinic/registration-status {closed} -> {closed}; "registrationStatusChanged"
#include "http/json_body.hpp"
#include "routes/practice_caller.hpp"

namespace halvora::service {

namespace {

// The beat reads no body: clinic, id, role and name all come from the signed-in account, so a
// caller can only mark themselves as present.
Response heartbeat(App& app, Request& req) {
  auto user = requirePracticeCaller(app, req);
  app.practice().heartbeat(*user.clinicId, user.id, user.role, user.name, app.now());
  return Response::json(200, {{"ok", true}});
}

// A kiosk has no user account, so the clinic id comes from the body and counts only once its
// organisation matches the one in the token.
Response kioskHeartbeat(App& app, Request& req) {
  auto token = bearerToken(req);
  if (!token) throw ApiError{401, "Kiosk token required", "UNAUTHORIZED", {}};
  auto claims = app.signer().verify(*token, kAudienceKiosk, app.now());
  // The type is checked here because get<std::string>() below throws on a claim that is not a
  // string.
  if (!claims || !claims->contains("orgId") || !(*claims)["orgId"].is_string())
    throw ApiError{401, "Invalid or expired kiosk token", "UNAUTHORIZED", {}};
  auto body = parseJsonObject(req.body);
  auto clinicId = requireString(body, "clinicId");
  auto org = app.users().orgOfClinic(clinicId);
  // An unknown clinic gets the same 403 as one of another organisation, so the answer does not
  // tell which ids exist.
  if (!org || *org != (*claims)["orgId"].get<std::string>())
    throw ApiError{403, "Kiosk not authorized for this clinic", "FORBIDDEN", {}};
  // The id is built from the clinic, not the device: two screens of clinic "c1" both beat as
  // "kiosk:c1".
  app.practice().heartbeat(clinicId, "kiosk:" + clinicId, "kiosk", "Kiosk", app.now());
  return Response::json(200, {{"ok", true}});
}

Response presence(App& app, Request& req) {
  auto user = requirePracticeCaller(app, req);
  auto list = nlohmann::json::array();
  for (const auto& m : app.practice().online(*user.clinicId, app.now()))
    list.push_back({{"role", m.role}, {"name", m.name}});
  return Response::json(200, list);
}

// The flag is looked up by clinic and the caller's own id, so an administrator reads the one under
// their own id, not a doctor's.
Response registrationStatus(App& app, Request& req) {
  auto user = requireQueueOwner(app, req);
  return Response::json(200,
                        {{"closed", app.practice().registrationClosed(*user.clinicId, user.id)}});
}

Response setRegistrationStatus(App& app, Request& req) {
  auto user = requireQueueOwner(app, req);
  auto body = parseJsonObject(req.body);
  auto closed = optionalBool(body, "closed");
  // A missing value is refused rather than read as false, which would reopen registration by
  // accident.
  if (!closed) throw ApiError{400, "closed must be true or false", "VALIDATION_ERROR", {}};
  app.practice().setRegistrationClosed(*user.clinicId, user.id, *closed, app.now());
  // Published after the store call, so a screen that reads the status again on this event finds
  // the new value.
  app.hub().publish(
      "clinic:" + *user.clinicId, "registrationStatusChanged",
      {{"doctorId", user.id}, {"doctorName", formatDoctorName(user.name)}, {"closed", *closed}});
  return Response::json(200, {{"closed", *closed}});
}

}  // namespace

// The handlers hold the app by reference, so it must outlive the router's use of them.
void registerPresenceRoutes(App& app) {
  auto& r = app.router();
  r.add("POST", "/api/clinic/heartbeat", [&app](Request& req) { return heartbeat(app, req); });
  r.add("POST", "/api/clinic/kiosk-heartbeat",
        [&app](Request& req) { return kioskHeartbeat(app, req); });
  r.add("GET", "/api/clinic/presence", [&app](Request& req) { return presence(app, req); });
  r.add("GET", "/api/clinic/registration-status",
        [&app](Request& req) { return registrationStatus(app, req); });
  r.add("POST", "/api/clinic/registration-status",
        [&app](Request& req) { return setRegistrationStatus(app, req); });
}

}  // namespace halvora::service
