/*
 * Wraps libsodium's random, digest, encoding and comparison calls for std::string callers.
 * Functions that draw, hash or encode first go through ensureSodium, so callers need no set-up
 * order. The two public decoders share one strict helper and differ only in the alphabet and
 * padding they accept.
 */
#include "crypto/random.hpp"

#include <sodium.h>

#include <mutex>
#include <stdexcept>
#include <vector>

namespace halvora::service {

void ensureSodium() {
  static std::once_flag once;
  // If the initialiser throws, the flag stays unset and the next call tries again.
  std::call_once(once, [] {
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  });
}

std::string randomHex(size_t bytes) {
  ensureSodium();
  std::vector<unsigned char> buf(bytes);
  randombytes_buf(buf.data(), buf.size());
  // Two digits a byte plus the terminator sodium_bin2hex writes: 8 bytes need 17 characters, and
  // pop_back leaves 16.
  std::string out(bytes * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), buf.data(), buf.size());
  out.pop_back();
  return out;
}

std::string randomDigits(size_t count) {
  ensureSodium();
  std::string out;
  for (size_t i = 0; i < count; ++i)
    out.push_back(static_cast<char>('0' + randombytes_uniform(10)));
  return out;
}

std::string keyedDigest(std::string_view key, std::string_view data) {
  ensureSodium();
  unsigned char digest[32];
  unsigned char k[crypto_generichash_KEYBYTES];
  // Keys of any length are first reduced to the digest's key size.
  crypto_generichash(k, sizeof k, reinterpret_cast<const unsigned char*>(key.data()), key.size(),
                     nullptr, 0);
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()),
                     data.size(), k, sizeof k);
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

std::string base64UrlEncode(std::string_view data) {
  ensureSodium();
  const int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  // The length macro counts the terminator: 32 bytes give 44, cut to 43 by the resize below.
  std::string out(sodium_base64_ENCODED_LEN(data.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(data.data()),
                    data.size(), variant);
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

namespace {
bool decodeBase64(std::string_view text, std::string& out, int variant) {
  ensureSodium();
  // Decoded data is never longer than its text, so this is room enough. The old content of out is
  // lost even when decoding fails.
  out.assign(text.size(), '\0');
  size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &len, &end, variant) != 0)
    return false;
  // Because end is passed, libsodium stops at a foreign character without failing, so leftover
  // text must be refused here.
  if (end != text.data() + text.size()) return false;
  out.resize(len);
  return true;
}
}  // namespace

bool base64UrlDecode(std::string_view text, std::string& out) {
  return decodeBase64(text, out, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
}

bool base64Decode(std::string_view text, std::string& out) {
  return decodeBase64(text, out, sodium_base64_VARIANT_ORIGINAL);
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
  // sodium_memcmp reads the same number of bytes from both sides, so the lengths must match first.
  if (a.size() != b.size()) return false;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace halvora::service
