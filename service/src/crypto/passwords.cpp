/*
 * Hashes and checks passwords through libsodium, which keeps the salt and cost settings inside the
 * hash string, so checking needs nothing but that string and the password.
 */
#include "crypto/passwords.hpp"

#include <sodium.h>

#include <stdexcept>

#include "crypto/random.hpp"

namespace halvora::service {

std::string hashPassword(std::string_view password) {
  ensureSodium();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(),
                            crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("out of memory while hashing a password");
  return out;
}

bool verifyPassword(std::string_view hash, std::string_view password) {
  ensureSodium();
  std::string h(hash);  // libsodium wants a terminated string
  // A hash string with its terminator fits in crypto_pwhash_STRBYTES, so anything this long cannot
  // be one.
  if (h.size() >= crypto_pwhash_STRBYTES) return false;
  return crypto_pwhash_str_verify(h.c_str(), password.data(), password.size()) == 0;
}

void verifyAgainstDummy(std::string_view password) {
  // Made by hashPassword at the first call and then kept, so its cost settings match those of new
  // hashes.
  static const std::string dummy = hashPassword("not a real password, only a timing shield");
  (void)verifyPassword(dummy, password);
}

}  // namespace halvora::service
