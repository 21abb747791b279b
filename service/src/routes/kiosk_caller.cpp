#include "routes/kiosk_caller.hpp"

namespace halvora::service {

namespace {

std::string stringClaim(const nlohmann::json& claims, const char* name) {
  auto it = claims.find(name);
  return it != claims.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

bool mayRunKiosk(const User& user) {
  return user.isActive && user.orgId &&
         (user.role == "admin" || user.role == "staff" || user.role == "doctor");
}

// A kiosk token is only as good as its issuing user: still active, still a clinic account of that
// organisation.
std::optional<LiveIdentity> kioskTokenIdentity(App& app, const std::string& token) {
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

LiveIdentity requireKioskOf(App& app, const std::optional<std::string>& token,
                            const std::string& orgId) {
  if (!token || token->empty()) throw ApiError{401, "Kiosk token required", "UNAUTHORIZED", {}};
  auto identity = kioskTokenIdentity(app, *token);
  if (!identity) throw ApiError{401, "Invalid or expired kiosk token", "UNAUTHORIZED", {}};
  if (*identity->orgId != orgId)
    throw ApiError{403, "Kiosk not authorized for this organization", "FORBIDDEN", {}};
  return *identity;
}

}  // namespace halvora::service
