/*
 * Checks that a password hash accepts its own password and that malformed hashes are refused
 * without an exception.
 */
#include "crypto/passwords.hpp"

#include <gtest/gtest.h>

using namespace halvora::service;

TEST(Passwords, Argon2idHashVerifiesOnlyTheRightPassword) {
  auto hash = hashPassword("Demo@1234");
  // rfind from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u);
  EXPECT_TRUE(verifyPassword(hash, "Demo@1234"));
  EXPECT_FALSE(verifyPassword(hash, "demo@1234"));
  EXPECT_FALSE(verifyPassword(hash, ""));
  EXPECT_NE(hashPassword("Demo@1234"), hash) << "each hash has its own salt";
}

TEST(Passwords, GarbageHashNeverVerifies) {
  EXPECT_FALSE(verifyPassword("", "x"));
  EXPECT_FALSE(verifyPassword("$argon2id$v=19$broken", "x"));
  EXPECT_FALSE(verifyPassword(std::string(1000, 'a'), "x"));
}
