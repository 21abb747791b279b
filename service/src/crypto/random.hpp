#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace halvora::service {

// Initialises libsodium once; every crypto helper calls it.
void ensureSodium();
std::string randomHex(size_t bytes);
std::string randomDigits(size_t count);  // uniform decimal digits (one-time codes)
// A keyed BLAKE2b digest in hex: how one-time codes and refresh tokens are stored, so a copy of
// the database alone does not reveal a usable code or cookie.
std::string keyedDigest(std::string_view key, std::string_view data);
std::string base64UrlEncode(std::string_view data);
bool base64UrlDecode(std::string_view text, std::string& out);
// Standard base64 with padding, as data addresses carry it.
bool base64Decode(std::string_view text, std::string& out);
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace halvora::service
