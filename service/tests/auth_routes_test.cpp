// The sign-in endpoints driven through App::handle with a controllable clock; the same paths
// run over real HTTP in e2e/service.
#include <gtest/gtest.h>

#include <fstream>

#include "app.hpp"
#include "seed.hpp"
#include "test_support.hpp"

using namespace halvora::service;

namespace {
// Runs a complete App on a database of its own, seeded with the demo accounts. Requests are built
// in memory, and mailed codes are read back from the outbox folder under the same directory.
struct AuthRoutes : ::testing::Test {
  // Members are destroyed in reverse order, so the app goes first while its directory and the
  // clock it reads still exist.
  TempDir dir;
  std::int64_t clock = 1'800'000'000;
  std::unique_ptr<App> app;

  void SetUp() override {
    Settings s;
    s.dataDir = dir.path;
    // Short, known values that the tests count with: the token's expiry is checked as clock + 150,
    // and an old cookie is tried again 10 seconds into the 30-second grace.
    s.tokenLifetime = 150;
    s.refreshGrace = 30;
    app = std::make_unique<App>(s, Database::open(dir.path / "db", serviceMigrations()),
                                "0123456789abcdef0123456789abcdef", 5080);
    // The lambda reads the member on each call, so a test that adds to `clock` changes the time
    // for the next request.
    app->setClock([this] { return clock; });
    seedDemo(app->users(), s.demoPassword, s.timeZone);
  }

  Response post(const std::string& path, const std::string& body,
                const std::vector<std::pair<std::string, std::string>>& headers = {}) {
    Request r;
    r.method = "POST";
    r.path = path;
    r.body = body;
    r.headers = headers;
    // The JSON content type is added by itself, so callers pass just a cookie or an authorization
    // header.
    if (!body.empty()) r.headers.emplace_back("content-type", "application/json");
    return app->handle(r);
  }
  static nlohmann::json json(const Response& r) { return nlohmann::json::parse(r.body); }
  // Cuts the header at the first semicolon, which leaves the name=value pair that a browser would
  // send back. The answer must carry a set-cookie header, as the optional is dereferenced
  // unchecked.
  static std::string cookieOf(const Response& r) {
    auto v = std::string(*r.header("set-cookie"));
    return v.substr(0, v.find(';'));
  }
  // Returns the code from the newest mail to this address, or an empty string if there is none;
  // the tests' check for six characters catches that case.
  std::string latestCode(const std::string& to) {
    app->drainBackground();  // reset codes are mailed after the answer
    std::string newest, code;
    for (auto& e : std::filesystem::directory_iterator(dir.path / "outbox")) {
      auto mail = nlohmann::json::parse(std::ifstream(e.path()));
      // A directory is listed in no fixed order, so the greatest file name wins. This relies on
      // later mails having names that sort after earlier ones.
      if (mail["to"] == to && e.path().filename().string() > newest) {
        newest = e.path().filename().string();
        code = mail["code"];
      }
    }
    return code;
  }
};
}  // namespace

TEST_F(AuthRoutes, SignInByEmailOrMobileAndFailures) {
  // The blanks and the capitals in the address must not matter.
  auto byEmail = post("/api/auth/login",
                      R"({"identifier":" Dr.Mehta@demo.halvora.in ","password":"Demo@1234"})");
  ASSERT_EQ(byEmail.status, 200) << byEmail.body;
  auto body = json(byEmail);
  EXPECT_EQ(body["user"]["role"], "doctor");
  EXPECT_TRUE(body["user"].contains("clinicId"));
  EXPECT_FALSE(body["user"].contains("passwordHash"));
  auto cookie = std::string(*byEmail.header("set-cookie"));
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  // The token has to verify for the API audience at the test's own time, not the machine's.
  auto claims = app->signer().verify(body["token"].get<std::string>(), kAudienceApi, clock);
  ASSERT_TRUE(claims);
  // 1'800'000'000 + 150, from the lifetime given in SetUp.
  EXPECT_EQ((*claims)["exp"], clock + 150);

  // A mobile number may be typed with country code, space and hyphen.
  EXPECT_EQ(
      post("/api/auth/login", R"({"identifier":"+91 98765-00002","password":"Demo@1234"})").status,
      200);

  // A wrong password, an unknown address and an incomplete number share one status, 401, so it
  // does not tell which part was wrong. A missing field, a number in place of text, cut-off JSON
  // and an array are 400.
  struct Case {
    const char* body;
    int status;
  } cases[] = {
      {R"({"identifier":"dr.mehta@demo.halvora.in","password":"wrong"})", 401},
      {R"({"identifier":"nobody@demo.halvora.in","password":"Demo@1234"})", 401},
      {R"({"identifier":"98765","password":"Demo@1234"})", 401},
      {R"({"identifier":"dr.mehta@demo.halvora.in"})", 400},
      {R"({"identifier":12,"password":"Demo@1234"})", 400},
      {R"({"identifier":"dr.mehta@demo.halvora.in","password":"Demo@1234")", 400},
      {R"([])", 400},
  };
  for (const auto& c : cases) {
    auto r = post("/api/auth/login", c.body);
    EXPECT_EQ(r.status, c.status) << c.body;
    // A failure carries a text for the user, whatever its status.
    EXPECT_TRUE(json(r)["error"].is_string()) << c.body;
  }
}

TEST_F(AuthRoutes, SuperadminNeedsTheMailedCode) {
  auto r = post("/api/auth/login",
                R"({"identifier":"superadmin@demo.halvora.in","password":"Demo@1234"})");
  ASSERT_EQ(r.status, 200);
  // The right password alone gives 200 but no token; the sign-in stays pending until the code
  // arrives.
  EXPECT_EQ(json(r)["requiresOtp"], true);
  EXPECT_FALSE(json(r).contains("token"));
  auto code = latestCode("superadmin@demo.halvora.in");
  ASSERT_EQ(code.size(), 6u);
  // Picks a guess that differs from the real code even if that happens to be 000000.
  auto wrong = code == "000000" ? "111111" : "000000";
  EXPECT_EQ(post("/api/auth/verify-superadmin-otp",
                 std::string(R"({"email":"superadmin@demo.halvora.in","otp":")") + wrong + "\"}")
                .status,
            400);
  // One second past the 600 that a code lives, so the right code is now refused as well.
  clock += 601;
  EXPECT_EQ(post("/api/auth/verify-superadmin-otp",
                 R"({"email":"superadmin@demo.halvora.in","otp":")" + code + "\"}")
                .status,
            400)
      << "codes live ten minutes";
  // The pending sign-in outlives its code, so a new one can be sent without the password.
  ASSERT_EQ(
      post("/api/auth/resend-superadmin-otp", R"({"email":"superadmin@demo.halvora.in"})").status,
      200);
  // Two mails to this address are in the outbox by now, and the later one has to be read.
  auto fresh = latestCode("superadmin@demo.halvora.in");
  auto ok = post("/api/auth/verify-superadmin-otp",
                 R"({"email":"superadmin@demo.halvora.in","otp":")" + fresh + "\"}");
  ASSERT_EQ(ok.status, 200) << ok.body;
  EXPECT_EQ(json(ok)["user"]["role"], "superadmin");
  // The successful check ended the pending sign-in.
  EXPECT_EQ(
      post("/api/auth/resend-superadmin-otp", R"({"email":"superadmin@demo.halvora.in"})").status,
      400)
      << "no resend without a pending sign-in";
}

TEST_F(AuthRoutes, RefreshRotatesAndReportsRoleChangesAndDeactivation) {
  auto login =
      post("/api/auth/login", R"({"identifier":"staff@demo.halvora.in","password":"Demo@1234"})");
  // c1 is the cookie from the sign-in and c2 its successor. c1 is used again on purpose, and c2
  // must still be known to the service afterwards.
  auto c1 = cookieOf(login);
  auto r1 = post("/api/auth/refresh", "{}", {{"cookie", c1}});
  ASSERT_EQ(r1.status, 200) << r1.body;
  auto c2 = cookieOf(r1);
  EXPECT_NE(c1, c2);
  // 10 seconds after the rotation, inside the 30 allowed, as when two windows renew with the same
  // cookie.
  clock += 10;
  EXPECT_EQ(post("/api/auth/refresh", "{}", {{"cookie", c1}}).status, 200) << "within the grace";
  auto userId = json(login)["user"]["id"].get<std::string>();

  // The role is changed in the store behind the session's back: c2 was issued to a staff member,
  // so renewing it is refused with a code of its own.
  app->users().setRole(userId, "admin");
  auto changed = post("/api/auth/refresh", "{}", {{"cookie", c2}});
  EXPECT_EQ(changed.status, 401);
  EXPECT_EQ(json(changed)["code"], "ROLE_CHANGED");

  // A new sign-in gives a cookie that matches the admin role. Without it the next refusal could
  // come from the role change and not from the deactivation.
  auto again =
      post("/api/auth/login", R"({"identifier":"staff@demo.halvora.in","password":"Demo@1234"})");
  app->users().setActive(userId, false);
  auto gone = post("/api/auth/refresh", "{}", {{"cookie", cookieOf(again)}});
  EXPECT_EQ(json(gone)["code"], "USER_DEACTIVATED");
  // The password is right, so the answer is 403 and not the 401 of a failed sign-in.
  EXPECT_EQ(
      post("/api/auth/login", R"({"identifier":"staff@demo.halvora.in","password":"Demo@1234"})")
          .status,
      403);
}

TEST_F(AuthRoutes, PasswordRecoveryAndChange) {
  // An unknown address gets the same 200 as a known one, so the status does not reveal who has an
  // account.
  EXPECT_EQ(post("/api/auth/forgot-password", R"({"email":"nobody@x.in"})").status, 200);
  ASSERT_EQ(post("/api/auth/forgot-password", R"({"email":"admin@demo.halvora.in"})").status, 200);
  auto code = latestCode("admin@demo.halvora.in");
  // The mailed code is not used to set the password directly; it is exchanged for a reset token,
  // which the next calls carry.
  auto verified =
      post("/api/auth/verify-otp", R"({"email":"admin@demo.halvora.in","otp":")" + code + "\"}");
  ASSERT_EQ(verified.status, 200) << verified.body;
  auto resetToken = json(verified)["resetToken"].get<std::string>();
  auto shortPw = post("/api/auth/reset-with-token",
                      R"({"resetToken":")" + resetToken + R"(","newPassword":"short"})");
  EXPECT_EQ(shortPw.status, 400);
  auto reset = post("/api/auth/reset-with-token",
                    R"({"resetToken":")" + resetToken + R"(","newPassword":"Fresh@5678"})");
  ASSERT_EQ(reset.status, 200) << "a refused password does not spend the token";
  // The successful reset spent the token, so a second password cannot be set with it.
  EXPECT_EQ(post("/api/auth/reset-with-token",
                 R"({"resetToken":")" + resetToken + R"(","newPassword":"Other@5678"})")
                .status,
            400);
  auto login =
      post("/api/auth/login", R"({"identifier":"admin@demo.halvora.in","password":"Fresh@5678"})");
  ASSERT_EQ(login.status, 200);

  auto bearer = std::vector<std::pair<std::string, std::string>>{
      {"authorization", "Bearer " + json(login)["token"].get<std::string>()}};
  // A wrong current password is 400, not 401, because the bearer token itself is good.
  auto wrongCurrent = post("/api/auth/change-password",
                           R"({"currentPassword":"nope","newPassword":"Next@5678"})", bearer);
  EXPECT_EQ(wrongCurrent.status, 400);
  EXPECT_EQ(json(wrongCurrent)["error"], "Current password is incorrect");
  // The right current password does not replace a signed-in session.
  EXPECT_EQ(post("/api/auth/change-password",
                 R"({"currentPassword":"Fresh@5678","newPassword":"Next@5678"})")
                .status,
            401);
  // Fresh@5678 still being accepted shows that the two refusals above changed nothing.
  EXPECT_EQ(post("/api/auth/change-password",
                 R"({"currentPassword":"Fresh@5678","newPassword":"Next@5678"})", bearer)
                .status,
            200);
}
