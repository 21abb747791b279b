/*
 * Issues and checks signed tokens of the form header.payload.signature, each part in base64url.
 * Both issue and verify rely on sign, so a token passes only under the secret it was issued with.
 * Shape and header are checked first, then the signature, and only then are the claims parsed, so
 * unsigned claims are never read. The caller supplies the current time in seconds, which unixNow
 * yields.
 */
#include "crypto/tokens.hpp"

#include <sodium.h>

#include "crypto/random.hpp"

namespace halvora::service {

namespace {
constexpr const char* kIssuer = "halvora-local";
}

std::int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::int64_t unixNowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

TokenSigner::TokenSigner(std::string secret) : secret_(std::move(secret)) { ensureSodium(); }

// The MAC is returned as base64url text, which issue appends as it is and verify compares without
// decoding: 32 bytes become 43 characters.
std::string TokenSigner::sign(std::string_view input) const {
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(secret_.data()),
                              secret_.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(input.data()),
                                input.size());
  crypto_auth_hmacsha256_final(&state, mac);
  return base64UrlEncode(std::string_view(reinterpret_cast<const char*>(mac), sizeof mac));
}

std::string TokenSigner::issue(nlohmann::json claims, const std::string& audience,
                               std::chrono::seconds lifetime, std::int64_t now) const {
  claims["iss"] = kIssuer;
  claims["aud"] = audience;
  claims["iat"] = now;
  claims["exp"] = now + lifetime.count();
  // Two tokens issued to the same user in the same second must still differ: a renewal that
  // hands back the token it replaces looks to the caller like no renewal at all.
  claims["jti"] = randomHex(8);
  static const std::string header = base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})");
  // Invalid UTF-8 in a claim is replaced rather than making dump throw.
  std::string input =
      header + "." +
      base64UrlEncode(claims.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  return input + "." + sign(input);
}

std::optional<nlohmann::json> TokenSigner::verify(std::string_view token,
                                                  const std::string& audience,
                                                  std::int64_t now) const {
  auto d1 = token.find('.');
  if (d1 == std::string_view::npos) return std::nullopt;
  auto d2 = token.find('.', d1 + 1);
  // Exactly two dots are accepted, so "a.b" and "a.b.c.d" are both refused.
  if (d2 == std::string_view::npos || token.find('.', d2 + 1) != std::string_view::npos)
    return std::nullopt;
  std::string headerText, payloadText;
  if (!base64UrlDecode(token.substr(0, d1), headerText)) return std::nullopt;
  // With exceptions off, bad JSON yields a discarded value, which is not an object. The object
  // check comes first because value() throws on other types.
  auto header = nlohmann::json::parse(headerText, nullptr, false);
  if (!header.is_object() || header.value("alg", nlohmann::json()) != "HS256") return std::nullopt;
  // The signature covers header and payload exactly as received, so nothing is encoded again
  // before comparing.
  if (!constantTimeEquals(sign(token.substr(0, d2)), token.substr(d2 + 1))) return std::nullopt;
  if (!base64UrlDecode(token.substr(d1 + 1, d2 - d1 - 1), payloadText)) return std::nullopt;
  auto claims = nlohmann::json::parse(payloadText, nullptr, false);
  if (!claims.is_object()) return std::nullopt;
  auto exp = claims.find("exp");
  // A token is already expired in the second exp names: issued at 1000 for 60 seconds, it passes
  // at 1059 and fails at 1060.
  if (exp == claims.end() || !exp->is_number_integer() || exp->get<std::int64_t>() <= now)
    return std::nullopt;
  if (claims.value("aud", nlohmann::json()) != audience) return std::nullopt;
  if (claims.value("iss", nlohmann::json()) != kIssuer) return std::nullopt;
  if (!claims.contains("sub") || !claims["sub"].is_string()) return std::nullopt;
  return claims;
}

}  // namespace halvora::service
