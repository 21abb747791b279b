/*
 * Checks route matching and target parsing: each test registers patterns on a Router, builds a
 * Request from a raw target, and compares the match or the handler's response with what is
 * expected. The req helper fills path and query through parseTarget. A match has to be made before
 * its handler runs, because the handler reads the path parameters from the same request.
 */
#include "http/router.hpp"

#include <gtest/gtest.h>

using namespace halvora::service;

namespace {
// A target that does not parse fails the calling test but does not stop it, since EXPECT_TRUE is
// non-fatal; the request is still returned.
Request req(std::string method, std::string target) {
  Request r;
  r.method = std::move(method);
  r.target = target;
  EXPECT_TRUE(parseTarget(target, r.path, r.query));
  return r;
}
}  // namespace

TEST(Router, MatchesPathParametersAndKnowsOtherMethods) {
  Router router;
  router.add("GET", "/api/kiosk/:orgId/events", [](Request& r) {
    Response res;
    res.body = r.params["orgId"];
    return res;
  });
  router.add("POST", "/api/auth/login", [](Request&) { return Response{}; });

  // The %20 in the path and the + in the query both become a space, so the parameter reads "org
  // 42" and the token "a b".
  auto r1 = req("GET", "/api/kiosk/org%2042/events?token=a+b");
  auto m = router.match(r1);
  ASSERT_TRUE(m.handler);
  EXPECT_EQ((*m.handler)(r1).body, "org 42");
  EXPECT_EQ(r1.query["token"], "a b");

  // This path is registered for POST only: no handler comes back, yet pathKnown is set, which
  // tells a wrong method from an unknown path.
  auto r2 = req("GET", "/api/auth/login");
  auto m2 = router.match(r2);
  EXPECT_FALSE(m2.handler);
  EXPECT_TRUE(m2.pathKnown);

  auto r3 = req("GET", "/api/kiosk/1/events/extra");
  EXPECT_FALSE(router.match(r3).pathKnown);
  // No HEAD route was added; the GET route answers for it.
  auto r4 = req("HEAD", "/api/kiosk/1/events");
  EXPECT_TRUE(router.match(r4).handler);
}

TEST(Router, SplitsThePathBeforeDecodingEachSegment) {
  Router router;
  router.add("DELETE", "/api/formulary/medicines/:name",
             [](Request& r) { return Response::json(200, r.params["name"]); });
  // Decoded after the split, %2F stays inside one segment. The plain slash further down makes one
  // segment more and matches nothing.
  auto encoded = req("DELETE", "/api/formulary/medicines/Amox%2FClav%20625");
  auto m = router.match(encoded);
  ASSERT_TRUE(m.handler);
  EXPECT_EQ((*m.handler)(encoded).body, "\"Amox/Clav 625\"");
  EXPECT_EQ(router.methodsFor(encoded), std::vector<std::string>{"DELETE"});
  auto split = req("DELETE", "/api/formulary/medicines/Amox/Clav");
  EXPECT_FALSE(router.match(split).pathKnown);
  // An encoded "/" never joins two segments of a fixed route either.
  auto joined = req("DELETE", "/api/formulary%2Fmedicines/x");
  EXPECT_FALSE(router.match(joined).pathKnown);
}

TEST(Router, RejectsBrokenTargets) {
  std::string path;
  std::map<std::string, std::string> query;
  // In turn: empty, no leading slash, non-hex digits, a cut-off escape, an encoded NUL, and a bad
  // escape in the query.
  for (const char* t : {"", "relative", "/a%zz", "/a%2", "/a%00b", "/x?q=%G1"})
    EXPECT_FALSE(parseTarget(t, path, query)) << t;
}

// A literal segment wins over a parameter in the same place, whatever the order of registration.
TEST(Router, LiteralSegmentsWinOverParameters) {
  // The second order is the exact reverse of the first, so a router that took the first registered
  // match would send /orgs/dashboard-summary to /orgs/:id in the first order.
  const std::vector<std::vector<std::string>> orders = {
      {"/orgs/:id", "/orgs/dashboard-summary", "/orgs/:id/clinics/:clinicId",
       "/orgs/:id/clinics/new", "/orgs/mine/clinics/:clinicId"},
      {"/orgs/mine/clinics/:clinicId", "/orgs/:id/clinics/new", "/orgs/:id/clinics/:clinicId",
       "/orgs/dashboard-summary", "/orgs/:id"},
  };
  struct Case {
    const char* target;
    const char* pattern;
  };
  const Case cases[] = {
      {"/orgs/dashboard-summary", "/orgs/dashboard-summary"},
      {"/orgs/42", "/orgs/:id"},
      {"/orgs/42/clinics/new", "/orgs/:id/clinics/new"},
      {"/orgs/42/clinics/7", "/orgs/:id/clinics/:clinicId"},
      // The earlier literal decides: "mine" in the second place outranks "new" in the fourth.
      {"/orgs/mine/clinics/new", "/orgs/mine/clinics/:clinicId"},
  };
  for (const auto& order : orders) {
    Router router;
    for (const auto& pattern : order)
      router.add("GET", pattern, [pattern](Request&) {
        // The handler returns its own pattern, so the body shows which route was chosen.
        Response res;
        res.body = pattern;
        return res;
      });
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.target) + " registered from " + order.front());
      auto r = req("GET", c.target);
      auto m = router.match(r);
      ASSERT_TRUE(m.handler);
      EXPECT_EQ((*m.handler)(r).body, c.pattern);
    }
  }
}
