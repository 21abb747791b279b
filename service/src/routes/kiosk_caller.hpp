// Who speaks through a kiosk: the tokens the kiosk login hands out, and the signed-in users of an
// organisation, checked against the organisation named in the path or query.
#pragma once

#include <optional>
#include <string>

#include "app.hpp"

namespace halvora::service {

// The clinic accounts that may activate a kiosk (admin, staff, doctor).
bool mayRunKiosk(const User& user);

// Which organisation a kiosk-or-user token speaks for, and for whom until when; none for a token
// that is invalid, expired or whose user may no longer run the kiosk.
std::optional<LiveIdentity> kioskTokenIdentity(App& app, const std::string& token);

// The caller of a kiosk endpoint of `orgId`, from the token given: 401 without a valid one, 403
// "Kiosk not authorized for this organization" for a token of another organisation.
LiveIdentity requireKioskOf(App& app, const std::optional<std::string>& token,
                            const std::string& orgId);

}  // namespace halvora::service
