/*
 * Checks how CorsPolicy answers calls from other origins: which ones an ordinary response echoes
 * with credentials, and what a preflight reply holds. Both tests build their requests with from();
 * one hands them to decorate, the other to preflight.
 */
#include "http/cors.hpp"

#include <gtest/gtest.h>

using namespace halvora::service;

namespace {
Request from(const char* origin) {
  Request r;
  r.method = "OPTIONS";
  r.path = "/api/auth/login";
  // A null pointer leaves the header out, unlike the literal text "null", which browsers send for
  // opaque origins.
  if (origin) r.headers.emplace_back("origin", origin);
  r.headers.emplace_back("access-control-request-method", "POST");
  r.headers.emplace_back("access-control-request-headers",
                         "authorization, content-type, x-signalr-user-agent");
  return r;
}
}  // namespace

TEST(Cors, EchoesOnlyAllowedOriginsWithCredentials) {
  // The second entry ends in a slash, which an Origin header does not carry, so the policy has to
  // normalise its list to match.
  CorsPolicy policy({"halvora://localhost", "http://127.0.0.1:5080/"});
  struct Case {
    const char* origin;
    bool allowed;
  } cases[] = {{"halvora://localhost", true},
               {"http://127.0.0.1:5080", true},
               {"HALVORA://LOCALHOST", true},
               {"http://evil.example", false},
               {"http://127.0.0.1:5081", false},
               {"null", false},
               {nullptr, false}};
  for (const auto& c : cases) {
    Response res;
    auto r = from(c.origin);
    policy.decorate(r, res);
    auto acao = res.header("access-control-allow-origin");
    EXPECT_EQ(acao.has_value(), c.allowed) << (c.origin ? c.origin : "none");
    if (c.allowed) {
      EXPECT_EQ(*acao, c.origin);
      EXPECT_EQ(res.header("access-control-allow-credentials"), "true");
    }
  }
}

TEST(Cors, PreflightAnswersTheRequestedHeaders) {
  CorsPolicy policy({"halvora://localhost"});
  auto ok = policy.preflight(from("halvora://localhost"), {"POST"});
  EXPECT_EQ(ok.status, 204);
  EXPECT_EQ(ok.header("access-control-allow-headers"),
            "authorization, content-type, x-signalr-user-agent");
  EXPECT_EQ(ok.header("access-control-allow-methods"), "POST, OPTIONS");
  auto refused = policy.preflight(from("http://evil.example"), {"POST"});
  EXPECT_EQ(refused.status, 403);
  EXPECT_FALSE(refused.header("access-control-allow-origin"));
}
