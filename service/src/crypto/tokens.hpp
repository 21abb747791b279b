// JSON Web Tokens signed with HMAC-SHA256. The algorithm is pinned: a token whose header names
// anything but HS256 is refused before its signature is looked at, and every token carries
// "exp". The audience separates API tokens from hub and kiosk tokens so that one kind cannot
// be used where another is expected.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace halvora::service {

inline constexpr const char* kAudienceApi = "api";
inline constexpr const char* kAudienceHub = "hub";
inline constexpr const char* kAudienceKiosk = "kiosk";

class TokenSigner {
 public:
  explicit TokenSigner(std::string secret);

  // `claims` must not contain exp/iat/jti/aud/iss; they are set here.
  std::string issue(nlohmann::json claims, const std::string& audience,
                    std::chrono::seconds lifetime, std::int64_t nowSeconds) const;
  // The claims of a valid, unexpired token for `audience`, else nullopt.
  std::optional<nlohmann::json> verify(std::string_view token, const std::string& audience,
                                       std::int64_t nowSeconds) const;

 private:
  std::string sign(std::string_view signingInput) const;
  std::string secret_;
};

std::int64_t unixNow();
std::int64_t unixNowMillis();

}  // namespace halvora::service
