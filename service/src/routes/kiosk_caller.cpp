/*
 * Settles which clinic a kiosk request acts for and what day it is there. requireKioskCaller takes
 * one of two paths: a ref=qr request finds its clinic through the organisation in the path, any
 * other must carry a bearer token that kioskTokenIdentity checks against the current user record.
 * Both paths meet at the time zone lookup, after which the clinic and the day are filled in.
 */
#include "routes/kiosk_caller.hpp"

#include "routes/clinic_caller.hpp"
#include "routes/live_identity.hpp"
#include "storage/clinic_time.hpp"

namespace halvora::service {

bool mayRunKiosk(const User& user) {
  return user.mayWork() && user.orgId &&
         (user.role == "admin" || user.role == "staff" || user.role == "doctor");
}

std::optional<LiveIdentity> kioskTokenIdentity(App& app, const std::string& token) {
  std::optional<nlohmann::json> claims = app.signer().verify(token, kAudienceKiosk, app.now());
  // Noted before the API attempt refills claims, since only a kiosk token faces the role and
  // organisation checks below.
  bool kiosk = claims.has_value();
  if (!claims) claims = app.signer().verify(token, kAudienceApi, app.now());
  if (!claims) return std::nullopt;
  auto user = app.users().findById(stringClaim(*claims, "sub"));
  // A temporary password set by an administrator opens nothing but its own change.
  if (!user || !user->mayWork() || !user->orgId || user->mustChangePassword) return std::nullopt;
  if (kiosk && (!mayRunKiosk(*user) || stringClaim(*claims, "orgId") != *user->orgId))
    return std::nullopt;
  return liveIdentity(*user, *claims, app.now());
}

KioskCaller requireKioskCaller(App& app, const Request& request) {
  KioskCaller caller;
  caller.orgId = request.params.at("orgId");
  caller.qr = request.queryValue("ref") == std::optional<std::string>("qr");
  std::optional<std::string> clinic;
  if (caller.qr) {
    // A phone holds no token: the organisation's kiosk address is open to it only while the
    // clinic keeps its kiosk switched on.
    clinic = app.users().kioskClinicOf(caller.orgId);
    if (!clinic) throw ApiError{404, "Clinic not found", "NOT_FOUND", {}};
    if (!clinicSettings(app, *clinic).kioskEnabled)
      throw ApiError{
          403, "Self check-in is not available at this clinic right now", "KIOSK_DISABLED", {}};
  } else {
    auto token = bearerToken(request);
    if (!token) throw ApiError{401, "Kiosk token required", "UNAUTHORIZED", {}};
    auto identity = kioskTokenIdentity(app, *token);
    if (!identity) throw ApiError{401, "Invalid or expired kiosk token", "UNAUTHORIZED", {}};
    // The dereference holds because kioskTokenIdentity returns no identity for a user without an
    // organisation.
    if (*identity->orgId != caller.orgId || !identity->clinicId)
      throw ApiError{403, "Kiosk not authorized for this organization", "FORBIDDEN", {}};
    clinic = identity->clinicId;
  }
  auto zone = app.patients().clinicTimeZone(*clinic);
  if (!zone) throw ApiError{404, "Clinic not found", "NOT_FOUND", {}};
  caller.clinicId = *clinic;
  // The day depends on the zone: 20:00 UTC is already 01:30 tomorrow at UTC+5:30.
  caller.today = clinicDay(*zone, app.now());
  return caller;
}

}  // namespace halvora::service
