/*
 * Exercises refresh tokens, one-time codes and password reset tokens directly against a store on a
 * temporary database, without HTTP. Time is passed into each store call as a number counted from
 * t0, so the limits are tested to the second and nothing waits. Refresh tokens are linked by a
 * family id: rotate checks a token and reports its family, and the caller then issues the
 * successor into it. Codes belong to a user and a purpose, and a new one takes the place of the
 * last.
 */
#include "storage/auth_store.hpp"

#include <gtest/gtest.h>

#include "storage/users.hpp"
#include "test_support.hpp"

using namespace halvora::service;

namespace {
struct AuthStoreTest : ::testing::Test {
  TempDir dir;
  // The order of these members matters: the database lives in dir, both stores refer to it, and
  // userId is created through users.
  std::unique_ptr<Database> db = Database::open(dir.path / "db", serviceMigrations());
  UserStore users{*db};
  AuthStore store{*db, "digest key"};
  std::string userId =
      users.createUser({"Asha", "asha@x.in", "9800000001", "doctor", "hash", std::nullopt,
                        std::nullopt, std::nullopt, false, std::nullopt});
  const std::int64_t t0 = 1'800'000'000;
};
}  // namespace

TEST_F(AuthStoreTest, RotationHonoursTheGraceThenRevokesTheChain) {
  // An empty family id starts a new chain; the second call passes r1.familyId to join it.
  auto first = store.issueRefresh(userId, "doctor", "", 3600, t0);
  auto r1 = store.rotate(first, 30, t0 + 5);
  ASSERT_EQ(r1.kind, AuthStore::Rotation::Ok);
  // The grace runs from the first rotation at t0 + 5 and is not renewed by later use: t0 + 20 is
  // within it, while t0 + 36 is 31 seconds on and too late.
  auto second = store.issueRefresh(userId, "doctor", r1.familyId, 3600, t0 + 5);

  // A second window renewing with the same cookie moments later.
  EXPECT_EQ(store.rotate(first, 30, t0 + 20).kind, AuthStore::Rotation::Ok);
  // The same cookie well after the grace: theft; the whole chain dies, the new cookie too.
  EXPECT_EQ(store.rotate(first, 30, t0 + 36).kind, AuthStore::Rotation::Reused);
  // This token was unused and far from its expiry; it is refused because its family was revoked.
  EXPECT_EQ(store.rotate(second, 30, t0 + 37).kind, AuthStore::Rotation::Invalid);
}

TEST_F(AuthStoreTest, ExpiredUnknownAndRevokedTokensAreInvalid) {
  auto a = store.issueRefresh(userId, "doctor", "", 100, t0);
  // The lifetime excludes its last second: 100 seconds from t0 means already invalid at t0 + 100.
  EXPECT_EQ(store.rotate(a, 30, t0 + 100).kind, AuthStore::Rotation::Invalid);
  EXPECT_EQ(store.rotate("unknown", 30, t0).kind, AuthStore::Rotation::Invalid);
  auto b = store.issueRefresh(userId, "doctor", "", 100, t0);
  store.revokeToken(b, t0 + 1);
  // A revoked token is Invalid, not Reused, since it was withdrawn and not rotated.
  EXPECT_EQ(store.rotate(b, 30, t0 + 2).kind, AuthStore::Rotation::Invalid);
  auto c = store.issueRefresh(userId, "doctor", "", 100, t0);
  store.revokeAllForUser(userId, t0 + 1);
  EXPECT_EQ(store.rotate(c, 30, t0 + 2).kind, AuthStore::Rotation::Invalid);
}

TEST_F(AuthStoreTest, CodesAreSingleUseLimitedAndReplacedByNewOnes) {
  auto code = store.createCode(userId, "reset", 600, t0);
  ASSERT_EQ(code.size(), 6u);
  auto wrong = code == "000000" ? "111111" : "000000";
  // A wrong guess below the limit of five leaves the code usable, as the Ok further down shows.
  EXPECT_EQ(store.useCode(userId, "reset", wrong, 5, t0 + 1), AuthStore::CodeCheck::Wrong);
  EXPECT_EQ(store.useCode(userId, "login", code, 5, t0 + 1), AuthStore::CodeCheck::Missing)
      << "codes are bound to their purpose";
  EXPECT_EQ(store.useCode(userId, "reset", code, 5, t0 + 2), AuthStore::CodeCheck::Ok);
  EXPECT_EQ(store.useCode(userId, "reset", code, 5, t0 + 3), AuthStore::CodeCheck::Missing);

  auto old = store.createCode(userId, "reset", 600, t0);
  auto fresh = store.createCode(userId, "reset", 600, t0 + 1);
  // Two codes can come out equal by chance, and the old one would then be accepted as the new.
  if (old != fresh) {
    // Wrong and not Missing, because a code for this purpose is still waiting.
    EXPECT_EQ(store.useCode(userId, "reset", old, 5, t0 + 2), AuthStore::CodeCheck::Wrong);
  }
  EXPECT_EQ(store.useCode(userId, "reset", fresh, 5, t0 + 3), AuthStore::CodeCheck::Ok);

  auto late = store.createCode(userId, "reset", 600, t0);
  // Exactly 600 seconds after t0 is already too late.
  EXPECT_EQ(store.useCode(userId, "reset", late, 5, t0 + 600), AuthStore::CodeCheck::Expired);

  auto guessed = store.createCode(userId, "reset", 600, t0);
  auto bad = guessed == "000000" ? "111111" : "000000";
  // The fifth wrong guess reaches the limit, so even the right code is refused, with almost all of
  // its 600 seconds left.
  for (int i = 0; i < 5; ++i) store.useCode(userId, "reset", bad, 5, t0 + 1);
  EXPECT_EQ(store.useCode(userId, "reset", guessed, 5, t0 + 2), AuthStore::CodeCheck::Expired)
      << "five wrong guesses end the code";
}

TEST_F(AuthStoreTest, ResetTokensWorkOnceAndExpire) {
  auto t = store.createResetToken(userId, 900, t0);
  // Consuming answers with the owner's id; a spent or expired token gives an empty optional.
  EXPECT_EQ(store.consumeResetToken(t, t0 + 1), userId);
  EXPECT_FALSE(store.consumeResetToken(t, t0 + 2));
  auto late = store.createResetToken(userId, 900, t0);
  EXPECT_FALSE(store.consumeResetToken(late, t0 + 900));
}
