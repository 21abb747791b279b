#pragma once
// Who a live connection (hub or kiosk stream) speaks for, read from a verified token's claims.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "realtime/event_stream.hpp"
#include "storage/users.hpp"

namespace halvora::service {

// A string claim, or "" when absent or not a string.
std::string stringClaim(const nlohmann::json& claims, const char* name);

// The user's identity until the token's expiry (`now` when the token carries none).
LiveIdentity liveIdentity(const User& user, const nlohmann::json& claims, std::int64_t now);

}  // namespace halvora::service
