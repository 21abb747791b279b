// Argon2id password hashes in libsodium's self-describing string form.
#pragma once

#include <string>
#include <string_view>

namespace halvora::service {

std::string hashPassword(std::string_view password);
bool verifyPassword(std::string_view hash, std::string_view password);
// Burns the same time as a real verification, so unknown accounts cannot be told apart from
// wrong passwords by timing.
void verifyAgainstDummy(std::string_view password);

}  // namespace halvora::service
