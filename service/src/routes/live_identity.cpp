/*
 * Builds a live connection's identity from two sources: role, clinic and organisation come from
 * the user record, so they follow its current state, while sid and expiry come from the token.
 */
#include "routes/live_identity.hpp"

namespace halvora::service {

std::string stringClaim(const nlohmann::json& claims, const char* name) {
  auto it = claims.find(name);
  return it != claims.end() && it->is_string() ? it->get<std::string>() : std::string();
}

LiveIdentity liveIdentity(const User& user, const nlohmann::json& claims, std::int64_t now) {
  auto exp = claims.find("exp");
  return LiveIdentity{
      user.id,    stringClaim(claims, "sid"),
      user.role,  user.clinicId,
      user.orgId, exp != claims.end() && exp->is_number_integer() ? exp->get<std::int64_t>() : now};
}

}  // namespace halvora::service
