/*
 * Checks that TokenSigner accepts what it issued and refuses tokens that are expired, altered, cut
 * short or meant for another audience. The tests share one signer and one fixed time, which is
 * passed to both issue and verify, so results do not depend on the real clock. Refusals are rows
 * of a table, each pairing a token with the time it is checked at.
 */
#include "crypto/tokens.hpp"

#include <gtest/gtest.h>

#include "crypto/random.hpp"

using namespace halvora::service;

namespace {
const std::int64_t kNow = 1'800'000'000;
const TokenSigner signer("a test secret that is long enough");

std::string forge(const std::string& header, const nlohmann::json& claims,
                  const std::string& signWith) {
  // Builds a token by hand with the given header, signed (HS256) with `signWith`.
  TokenSigner other(signWith);
  auto real = other.issue(claims, kAudienceApi, std::chrono::seconds(60), kNow);
  auto d1 = real.find('.');
  // Starts at the first dot, so the payload and signature stay as issued and only the header text
  // is replaced.
  auto rest = real.substr(d1);
  return base64UrlEncode(header) + rest;
}
}  // namespace

TEST(Tokens, IssuedTokenVerifiesWithItsClaimsAndExpiry) {
  auto t = signer.issue({{"sub", "u1"}, {"role", "doctor"}}, kAudienceApi,
                        std::chrono::seconds(900), kNow);
  auto claims = signer.verify(t, kAudienceApi, kNow + 10);
  ASSERT_TRUE(claims);
  EXPECT_EQ((*claims)["sub"], "u1");
  // The expiry is the issue time plus the lifetime: 1800000000 + 900 = 1800000900.
  EXPECT_EQ((*claims)["exp"], kNow + 900);
  // A renewal in the same second must still hand out a different token.
  EXPECT_NE(t, signer.issue({{"sub", "u1"}, {"role", "doctor"}}, kAudienceApi,
                            std::chrono::seconds(900), kNow));
}

TEST(Tokens, RefusesBadTokens) {
  auto good = signer.issue({{"sub", "u1"}}, kAudienceApi, std::chrono::seconds(900), kNow);
  auto tampered = good;
  // Flips the lowest bit of the payload's third character; the length and the dots stay the same.
  tampered[good.find('.') + 3] ^= 1;
  auto hub = signer.issue({{"sub", "u1"}}, kAudienceHub, std::chrono::seconds(900), kNow);
  auto noSub = signer.issue({{"role", "x"}}, kAudienceApi, std::chrono::seconds(900), kNow);
  auto d2 = good.rfind('.');
  // The expired row is checked at exactly kNow + 900, so a token is already refused in the second
  // its expiry names. "signature dropped" keeps the second dot and leaves an empty third part;
  // "two parts" loses the dot as well.
  struct Case {
    const char* name;
    std::string token;
    std::int64_t now;
  } cases[] = {
      {"expired", good, kNow + 900},
      {"tampered payload", tampered, kNow},
      {"other audience", hub, kNow},
      {"no subject", noSub, kNow},
      {"signed with another secret",
       TokenSigner("another secret, also long")
           .issue({{"sub", "u1"}}, kAudienceApi, std::chrono::seconds(900), kNow),
       kNow},
      {"alg none",
       forge(R"({"alg":"none","typ":"JWT"})", {{"sub", "u1"}}, "a test secret that is long enough"),
       kNow},
      {"alg HS512",
       forge(R"({"alg":"HS512"})", {{"sub", "u1"}}, "a test secret that is long enough"), kNow},
      {"signature dropped", good.substr(0, d2 + 1), kNow},
      {"two parts", good.substr(0, d2), kNow},
      {"four parts", good + ".x", kNow},
      {"empty", "", kNow},
      {"not base64", "%%%.%%%.%%%", kNow},
  };
  for (const auto& c : cases) EXPECT_FALSE(signer.verify(c.token, kAudienceApi, c.now)) << c.name;
}

TEST(Tokens, PayloadIsBase64UrlWithoutPadding) {
  // Claims chosen so that the encoding needs '-' or '_' somewhere: the client decodes them.
  auto t = signer.issue({{"sub", std::string(">>>") + "???"}}, kAudienceApi,
                        std::chrono::seconds(60), kNow);
  EXPECT_EQ(t.find('='), std::string::npos);
  EXPECT_EQ(t.find('+'), std::string::npos);
  EXPECT_EQ(t.find('/'), std::string::npos);
  EXPECT_TRUE(signer.verify(t, kAudienceApi, kNow));
}
