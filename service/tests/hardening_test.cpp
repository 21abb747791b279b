// Abuse and malformed input against the request entry point (App::handle) with a controllable
// clock: guessing, flooding, foreign Host names, wrong content types, test hooks without their
// token, and live connections that outlive the right that opened them. Each table row is one
// attack with the answer it must get.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "app.hpp"
#include "realtime/signalr.hpp"
#include "seed.hpp"
#include "storage/orgs.hpp"
#include "test_support.hpp"

using namespace halvora::service;

namespace {

// Stands in for the network side of a stream: it keeps what a session sends and notes when it is
// closed, so a test can read the last message and the end of the connection without a socket.
struct FakeSink : StreamSink {
  std::vector<std::string> sent;
  bool closed = false;
  void send(std::string data) override { sent.push_back(std::move(data)); }
  void close() override { closed = true; }
};

// Runs a whole App in a temporary folder and talks to it through handle(). The members are public
// because the LiveCase tables below change the app, the clock and the accounts from outside the
// class.
struct Hardening : ::testing::Test {
  // Declared before app, so it is destroyed after it: the app's database lies in this folder and
  // has to be closed before the folder's owner goes.
  std::unique_ptr<TempDir> dir;
  // Seconds. The app reads this variable through the callback set in SetUp, so adding to it moves
  // the app's time at once.
  std::int64_t clock = 1'800'000'000;
  std::unique_ptr<App> app;
  Settings settings;

  // Also called by table rows that need a fresh service each.
  void SetUp() override {
    // The old app still has its database open in the old folder, so it is dropped before dir is
    // replaced.
    app.reset();
    dir = std::make_unique<TempDir>();
    // Rows that call SetUp again may have moved the clock, so it goes back to the start with the
    // new app.
    clock = 1'800'000'000;
    settings.dataDir = dir->path;
    // Short on purpose of the expiry row below, which steps 151 seconds and so lands one past it.
    settings.tokenLifetime = 150;
    settings.testHooks = true;
    // These two settings are what let clinic-pc.lan and tablet.example:8080 through in the host
    // table; the loopback names there are not listed in them.
    settings.publicHosts = {"clinic-pc.lan"};
    settings.webOrigins = {"http://tablet.example:8080"};
    app = std::make_unique<App>(settings, Database::open(dir->path / "db", serviceMigrations()),
                                "0123456789abcdef0123456789abcdef", 5080);
    // The lambda reads the fixture's clock at the time of the call, so the app must not outlive
    // the fixture.
    app->setClock([this] { return clock; });
    // login() defaults to Demo@1234, so the tests rely on settings.demoPassword having that value.
    seedDemo(app->users(), settings.demoPassword, settings.timeZone);
  }

  Response call(const std::string& method, const std::string& path, const std::string& body = {},
                std::vector<std::pair<std::string, std::string>> headers = {},
                const std::string& from = "127.0.0.1") {
    Request r;
    r.method = method;
    r.path = path;
    r.body = body;
    r.remoteAddress = from;
    // The type is added for a non-empty body only. A bodiless POST, such as the sign-out in the
    // content type test, therefore goes out without one.
    if (!body.empty()) headers.emplace_back("content-type", "application/json");
    r.headers = headers;
    // With a query in the path, parseTarget replaces the path set above by the part before the
    // question mark and fills r.query. The kiosk stream's token arrives that way.
    auto q = path.find('?');
    if (q != std::string::npos) parseTarget(path, r.path, r.query);
    return app->handle(r);
  }
  // Returns the response whatever its status, so the guessing tests can use it for refused
  // sign-ins as well. The address is a parameter because limits count per account and per address.
  Response login(const std::string& who, const std::string& password = "Demo@1234",
                 const std::string& from = "127.0.0.1") {
    return call("POST", "/api/auth/login",
                nlohmann::json{{"identifier", who}, {"password", password}}.dump(), {}, from);
  }
  static nlohmann::json json(const Response& r) { return nlohmann::json::parse(r.body); }
  // Cuts the header at the first semicolon: "name=value; HttpOnly" becomes "name=value", the form
  // a Cookie header takes. The response must carry set-cookie, as the header is dereferenced
  // unchecked.
  static std::string cookieOf(const Response& r) {
    auto v = std::string(*r.header("set-cookie"));
    return v.substr(0, v.find(';'));
  }
  // Finds the latest reset code for one recipient in the outbox folder, or an empty string if
  // there is none. Mail is written by background work, which is drained first so the newest file
  // is there to read.
  std::string codeMailedTo(const std::string& to) {
    app->drainBackground();
    std::string newest, code;
    if (!std::filesystem::exists(dir->path / "outbox")) return code;
    for (auto& e : std::filesystem::directory_iterator(dir->path / "outbox")) {
      auto mail = nlohmann::json::parse(std::ifstream(e.path()));
      // A directory is listed in no fixed order, so the greatest file name is taken as the newest.
      // This holds as long as the names sort by the time of writing.
      if (mail["to"] == to && e.path().filename().string() > newest) {
        newest = e.path().filename().string();
        code = mail["code"];
      }
    }
    return code;
  }
  // Counts the recipient's mails since SetUp, after draining background work so that one still on
  // its way is included.
  std::size_t mailsTo(const std::string& to) {
    app->drainBackground();
    std::size_t n = 0;
    if (!std::filesystem::exists(dir->path / "outbox")) return 0;
    for (auto& e : std::filesystem::directory_iterator(dir->path / "outbox"))
      if (nlohmann::json::parse(std::ifstream(e.path()))["to"] == to) ++n;
    return n;
  }
};

// Accounts made by seedDemo. The tests sign in with them using the default password of login().
const char* kDoctor = "dr.mehta@demo.halvora.in";
const char* kStaff = "staff@demo.halvora.in";
const char* kAdmin = "admin@demo.halvora.in";

}  // namespace

// A missing, wrong or empty token gets 403 while hooks are on. With hooks off the route answers
// 404 and there is no token to present.
TEST_F(Hardening, TestHooksNeedTheRunsToken) {
  struct Case {
    std::optional<std::string> token;
    int status;
  } cases[] = {
      {std::nullopt, 403},
      {std::string("0000"), 403},
      {std::string(""), 403},
      {app->testHooksToken(), 200},
  };
  ASSERT_EQ(app->testHooksToken().size(), 32u);
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, std::string>> h;
    // No value leaves the header out altogether, which is a different request from the row that
    // sends it empty.
    if (c.token) h.emplace_back("x-halvora-test-token", *c.token);
    EXPECT_EQ(call("GET", "/api/test/stats", {}, h).status, c.status) << c.token.value_or("none");
  }
  // The second app gets its own folder and database, since the fixture's app still holds the first
  // one open.
  Settings off = settings;
  off.testHooks = false;
  TempDir other;
  App plain(off, Database::open(other.path / "db", serviceMigrations()),
            "0123456789abcdef0123456789abcdef", 5080);
  Request r;
  r.method = "GET";
  r.path = "/api/test/stats";
  EXPECT_EQ(plain.handle(r).status, 404);
  EXPECT_TRUE(plain.testHooksToken().empty());
}

// The table pairs names that must be served with lookalikes. "127.0.0.1.attacker.example" starts
// with a known address and "localhost.attacker.example" with a known name, so comparing only the
// beginning would let both in. Upper case must match too. An empty Host is refused, though the
// other tests here send no Host header and are served.
TEST_F(Hardening, OnlyKnownHostNamesAreServed) {
  struct Case {
    const char* host;
    int status;
  } cases[] = {
      {"127.0.0.1:5080", 200},
      {"localhost:5080", 200},
      {"LOCALHOST:5080", 200},
      {"[::1]:5080", 200},
      {"clinic-pc.lan:5080", 200},
      {"tablet.example:8080", 200},
      {"attacker.example:5080", 421},
      {"127.0.0.1.attacker.example", 421},
      {"localhost.attacker.example:5080", 421},
      {"", 421},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call("GET", "/api/health", {}, {{"host", c.host}}).status, c.status) << c.host;
    // Only the refusal is compared, because the status of /index.html otherwise depends on whether
    // a page is there to serve.
    EXPECT_EQ(call("GET", "/index.html", {}, {{"host", c.host}}).status == 421, c.status == 421)
        << "static files too: " << c.host;
  }
}

// The type is compared without regard to case and without its parameters, so "Application/JSON;
// charset=utf-8" passes. It is still a full match: "application/jsonp" shares the beginning and
// gets 415.
TEST_F(Hardening, JsonRoutesRequireJson) {
  struct Case {
    std::optional<std::string> contentType;
    int status;
  } cases[] = {
      {std::nullopt, 415},
      {std::string("text/plain"), 415},
      {std::string("application/x-www-form-urlencoded"), 415},
      {std::string("multipart/form-data; boundary=x"), 415},
      {std::string("application/jsonp"), 415},
      {std::string("application/json"), 200},
      {std::string("Application/JSON; charset=utf-8"), 200},
  };
  for (const auto& c : cases) {
    // Built by hand, since call() would add the JSON type to any request with a body.
    Request r;
    r.method = "POST";
    r.path = "/api/auth/forgot-password";
    // The row's index, &c - cases, gives each row its own address and e-mail. Otherwise the limits
    // on reset requests could answer 429 to a later row that expects 200.
    r.remoteAddress = "10.0.0." + std::to_string(&c - cases);
    r.body =
        nlohmann::json{{"email", "nobody" + std::to_string(&c - cases) + "@example.com"}}.dump();
    if (c.contentType) r.headers.emplace_back("content-type", *c.contentType);
    EXPECT_EQ(app->handle(r).status, c.status) << c.contentType.value_or("none");
  }
  // An empty body (renewal, sign-out) needs no type.
  EXPECT_EQ(call("POST", "/api/auth/logout").status, 200);
}

// A sign-in from the desktop's own origin gets SameSite=None, because the service is another site
// to it; the service's own origin, or no origin, gets Lax. Secure is expected just in the row
// whose x-forwarded-proto says https.
TEST_F(Hardening, RefreshCookieIsHttpOnlyCrossSiteForTheDesktopAndSecureOnlyOverHttps) {
  struct Case {
    const char* who;
    std::vector<std::pair<std::string, std::string>> headers;
    const char* sameSite;
    bool secure;
  } cases[] = {
      {kDoctor, {{"origin", "halvora://localhost"}, {"host", "127.0.0.1:5080"}}, "None", false},
      {kStaff, {{"origin", "http://127.0.0.1:5080"}, {"host", "127.0.0.1:5080"}}, "Lax", false},
      {kAdmin, {}, "Lax", false},
      {"dr.iyer@demo.halvora.in",
       {{"origin", "halvora://localhost"}, {"x-forwarded-proto", "https"}},
       "None",
       true},
  };
  for (const auto& c : cases) {
    auto r =
        call("POST", "/api/auth/login",
             nlohmann::json{{"identifier", c.who}, {"password", "Demo@1234"}}.dump(), c.headers);
    ASSERT_EQ(r.status, 200) << c.who << r.body;
    auto cookie = std::string(*r.header("set-cookie"));
    EXPECT_NE(cookie.find("; HttpOnly"), std::string::npos) << cookie;
    // Looking for the leading "; " finds an attribute and not the same letters inside the cookie's
    // value.
    EXPECT_NE(cookie.find(std::string("; SameSite=") + c.sameSite), std::string::npos) << cookie;
    EXPECT_EQ(cookie.find("; Secure") != std::string::npos, c.secure) << cookie;
  }
}

// Renews with the newest cookie until the service says no, and checks that this happens in the
// last step before the lifetime ends. For a lifetime of 3600 seconds the refusal would have to
// come at 3000 or 3600, measured from sign-in.
TEST_F(Hardening, RefreshChainHasAnAbsoluteLifetime) {
  auto first = login(kDoctor);
  auto cookie = cookieOf(first);
  // Renewing every ten minutes never stretches the chain past its lifetime from sign-in.
  auto start = clock;
  for (;;) {
    clock += 600;
    auto r = call("POST", "/api/auth/refresh", {}, {{"cookie", cookie}});
    if (r.status != 200) {
      EXPECT_EQ(r.status, 401);
      EXPECT_GE(clock - start, settings.refreshLifetime - 600);
      EXPECT_LE(clock - start, settings.refreshLifetime);
      break;
    }
    // Also ends the loop: a chain that kept renewing would otherwise run for ever.
    ASSERT_LT(clock - start, settings.refreshLifetime) << "the chain outlived its lifetime";
    auto setCookie = std::string(*r.header("set-cookie"));
    // The 8 is the length of "Max-Age="; stoll stops at the semicolon after the number. The cookie
    // may last no longer than what is left since sign-in, so after the first renewal at most the
    // lifetime less 600.
    auto maxAge = std::stoll(setCookie.substr(setCookie.find("Max-Age=") + 8));
    EXPECT_LE(maxAge, start + settings.refreshLifetime - clock);
    // The next renewal presents the cookie this one returned, as a browser would.
    cookie = cookieOf(r);
  }
}

// Signs the same user in twice and changes the password with the first session's token. That token
// is what tells the service which session to keep, so the other cookie gets 401 and this one still
// renews.
TEST_F(Hardening, PasswordChangeEndsTheUsersOtherSessions) {
  auto here = login(kDoctor);
  auto there = login(kDoctor);
  auto token = json(here)["token"].get<std::string>();
  auto changed = call("POST", "/api/auth/change-password",
                      R"({"currentPassword":"Demo@1234","newPassword":"Fresh@5678"})",
                      {{"authorization", "Bearer " + token}});
  ASSERT_EQ(changed.status, 200) << changed.body;
  EXPECT_EQ(call("POST", "/api/auth/refresh", {}, {{"cookie", cookieOf(there)}}).status, 401);
  EXPECT_EQ(call("POST", "/api/auth/refresh", {}, {{"cookie", cookieOf(here)}}).status, 200)
      << "the session that changed the password goes on";
}

TEST_F(Hardening, SignInGuessingBacksOffPerAccountAndPerAddress) {
  // Per account: a few failures are free, then 429 with Retry-After, even with the right
  // password, and from another address.
  int firstRefused = 0;
  // Each try comes from another address, so a refusal here can come from the account's count
  // alone. With i counted from 1, a value above 3 means that at least three failures were answered
  // before the first 429.
  for (int i = 1; i <= 12 && !firstRefused; ++i)
    if (login(kDoctor, "wrong-password", "10.1.0." + std::to_string(i)).status == 429)
      firstRefused = i;
  EXPECT_GT(firstRefused, 3);
  EXPECT_LE(firstRefused, 11);
  auto refused = login(kDoctor, "Demo@1234", "10.1.1.1");
  ASSERT_EQ(refused.status, 429);
  EXPECT_TRUE(refused.header("retry-after"));
  EXPECT_GT(std::stoi(std::string(*refused.header("retry-after"))), 0);
  EXPECT_NE(json(refused)["error"].get<std::string>().find("Too many"), std::string::npos);
  EXPECT_EQ(login(kStaff, "Demo@1234", "10.1.1.1").status, 200) << "other accounts unaffected";
  // Moves on by exactly the seconds promised, so the sign-in below fails if Retry-After is shorter
  // than the real wait.
  clock += std::stoi(std::string(*refused.header("retry-after")));
  EXPECT_EQ(login(kDoctor, "Demo@1234", "10.1.1.1").status, 200) << "the wait ends";

  // Per address: many accounts guessed from one address.
  int addressRefused = 0;
  // Each account is tried once, which leaves the address as the count that fills up. Here i starts
  // at 0, so it equals the number of guesses answered before the refusal.
  for (int i = 0; i < 60 && !addressRefused; ++i)
    if (login("nobody" + std::to_string(i) + "@example.com", "x", "10.2.0.1").status == 429)
      addressRefused = i;
  EXPECT_GT(addressRefused, 10);
  // The same account and right password are refused from this address and accepted from the next,
  // so it is the address that is blocked and not the account.
  EXPECT_EQ(login(kAdmin, "Demo@1234", "10.2.0.1").status, 429);
  EXPECT_EQ(login(kAdmin, "Demo@1234", "10.2.0.2").status, 200);
  // The network layer refuses that address before queueing any hashing.
  Request early;
  early.method = "POST";
  early.path = "/api/auth/login";
  early.remoteAddress = "10.2.0.1";
  // The request carries no body, so the decision rests on route and address without knowing the
  // account. An empty result means the request may go on to handle().
  auto refusedEarly = app->refuseEarly(early);
  ASSERT_TRUE(refusedEarly);
  EXPECT_EQ(refusedEarly->status, 429);
  early.remoteAddress = "10.2.0.2";
  EXPECT_FALSE(app->refuseEarly(early));

  // The kiosk sign-in shares the account's count.
  for (int i = 0; i < 12; ++i)
    call("POST", "/api/kiosk/login", R"({"email":"staff@demo.halvora.in","password":"bad"})", {},
         "10.3.0." + std::to_string(i));
  // An address not used before, with the right password: the 429 can come only from the failures
  // counted for the account.
  EXPECT_EQ(call("POST", "/api/kiosk/login",
                 R"({"email":"staff@demo.halvora.in","password":"Demo@1234"})", {}, "10.3.1.1")
                .status,
            429);
}

// Follows one account through the reset: the wait between codes, the count of wrong codes that a
// fresh code does not clear, and the end of the block after an hour.
TEST_F(Hardening, ResetCodesCannotBeGuessedAcrossFreshCodes) {
  const std::string email = "support@demo.halvora.in";
  auto forgot = [&](const std::string& who, const std::string& from) {
    return call("POST", "/api/auth/forgot-password", nlohmann::json{{"email", who}}.dump(), {},
                from);
  };
  auto verify = [&](const std::string& code) {
    return call("POST", "/api/auth/verify-otp",
                nlohmann::json{{"email", email}, {"otp", code}}.dump(), {}, "10.4.0.1");
  };
  // One new code a minute: a second request within the minute is refused, known or not.
  struct Case {
    std::string who;
  } who[] = {{email}, {"nobody@demo.halvora.in"}};
  // The two requests differ in address, so the refusal belongs to the account. An unknown address
  // must be refused alike, or the second answer would tell who has an account.
  for (const auto& c : who) {
    auto a = forgot(c.who, "10.5.0.1");
    auto b = forgot(c.who, "10.5.0.2");
    EXPECT_EQ(a.status, 200) << c.who;
    EXPECT_EQ(b.status, 429) << c.who;
    EXPECT_TRUE(b.header("retry-after")) << c.who;
  }
  // The refused request must not have sent a second mail.
  EXPECT_EQ(mailsTo(email), 1u);

  // Wrong codes count across fresh codes: ten an hour, then the reset is refused for an hour,
  // even with the right code.
  for (int round = 0; round < 2; ++round) {
    // One second more than the minute between codes.
    clock += 61;
    ASSERT_EQ(forgot(email, "10.6.0." + std::to_string(round)).status, 200);
    auto code = codeMailedTo(email);
    // The code is random to the test, so the wrong guess is chosen to differ from it.
    auto bad = code == "000000" ? std::string("111111") : std::string("000000");
    // Five wrong tries in each of two rounds make the ten allowed in an hour, and each of them
    // still gets the plain 400.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(verify(bad).status, 400) << round << " " << i;
  }
  clock += 61;
  // The fourth code within the hour, after the one above and one in each round, so it stays under
  // the limit of five codes an hour.
  forgot(email, "10.6.1.1");
  auto code = codeMailedTo(email);
  auto blocked = verify(code);
  EXPECT_EQ(blocked.status, 429);
  EXPECT_NE(json(blocked)["error"].get<std::string>().find("hour"), std::string::npos);
  // One second past the hour. A new code is requested and must work, which shows that the earlier
  // count no longer holds.
  clock += 3601;
  ASSERT_EQ(forgot(email, "10.6.2.1").status, 200);
  EXPECT_EQ(verify(codeMailedTo(email)).status, 200) << "an hour later the reset works again";
}

// The replies to a known and an unknown e-mail must match in status and body, so that neither
// tells whether the account exists.
TEST_F(Hardening, ForgotPasswordAnswersAreAlikeAndLimitedPerAccountAndAddress) {
  auto forgot = [&](const std::string& who, const std::string& from) {
    return call("POST", "/api/auth/forgot-password", nlohmann::json{{"email", who}}.dump(), {},
                from);
  };
  auto known = forgot("support@demo.halvora.in", "10.7.0.1");
  auto unknown = forgot("nobody@demo.halvora.in", "10.7.0.1");
  EXPECT_EQ(known.status, unknown.status);
  EXPECT_EQ(known.body, unknown.body);
  // Five codes an hour per account.
  int sent = 1;
  // Eight tries 61 seconds apart take 488 seconds, well inside the hour, and each has its own
  // address. The minute rule and the address limit stay out of it, and four of the eight pass.
  for (int i = 0; i < 8; ++i) {
    clock += 61;
    if (forgot("support@demo.halvora.in", "10.7.1." + std::to_string(i)).status == 200) ++sent;
  }
  EXPECT_EQ(sent, 5);
  // Per address: many accounts from one address.
  int refusedAt = 0;
  // Each e-mail is asked for once, so the limits per account cannot be what refuses here.
  for (int i = 0; i < 40 && !refusedAt; ++i)
    if (forgot("someone" + std::to_string(i) + "@example.com", "10.8.0.1").status == 429)
      refusedAt = i;
  EXPECT_GT(refusedAt, 3);
}

namespace {
// One way in which the right behind a live connection ends. The kiosk table shares the type but
// passes an empty cookie and does not check allowReconnect.
struct LiveCase {
  const char* name;
  // Takes the fixture as an argument because SetUp builds a new app for each row; the change has
  // to reach the app that is current when it runs.
  std::function<void(Hardening&, const std::string& userId, const std::string& cookie)> change;
  bool allowReconnect;
};
}  // namespace

// Each row opens a hub connection as the doctor, takes the right away and runs one sweep, which
// must close it. Expiry is the row that allows a reconnect: the user's rights still stand, so the
// client can come back with a fresh token.
TEST_F(Hardening, HubConnectionsEndWhenTheirRightEnds) {
  std::vector<LiveCase> cases = {
      {"token expiry", [](Hardening& t, auto&, auto&) { t.clock += 151; }, true},
      {"sign-out",
       [](Hardening& t, auto&, const std::string& cookie) {
         t.call("POST", "/api/auth/logout", {}, {{"cookie", cookie}});
       },
       false},
      {"deactivation",
       [](Hardening& t, const std::string& id, auto&) { t.app->users().setActive(id, false); },
       false},
      {"role change",
       [](Hardening& t, const std::string& id, auto&) { t.app->users().setRole(id, "staff"); },
       false},
      {"clinic change",
       [](Hardening& t, const std::string& id, auto&) {
         // Written straight to the table under the database lock, which is held until the lambda
         // returns. The sweep has to notice the missing clinic from the stored user.
         auto lock = t.app->db().lock();
         t.app->db().prepare("UPDATE users SET clinic_id = NULL WHERE id = ?").bindAll(id).run();
       },
       false},
      {"organisation switched off",
       [](Hardening& t, const std::string& id, auto&) {
         // Switches off the organisation found through the user and leaves the user's own record
         // active.
         OrgStore(t.app->db()).setActive(*t.app->users().findById(id)->orgId, false);
       },
       false},
  };
  for (const auto& c : cases) {
    // A row leaves the account or organisation changed, so each starts from a fresh app and seed.
    SetUp();
    auto signedIn = login(kDoctor);
    ASSERT_EQ(signedIn.status, 200) << c.name;
    auto user = json(signedIn)["user"];
    auto token = json(signedIn)["token"].get<std::string>();
    // The sign-in token buys a separate token for the hub. The upgrade carries it in the query,
    // since a browser cannot set headers on a WebSocket.
    auto hubToken = json(call("GET", "/api/signalr/negotiate", {},
                              {{"authorization", "Bearer " + token}}))["accessToken"]
                        .get<std::string>();
    Request upgrade;
    upgrade.method = "GET";
    upgrade.path = "/api/hub";
    upgrade.query["access_token"] = hubToken;
    upgrade.websocketUpgrade = true;
    auto connected = app->handle(upgrade);
    ASSERT_TRUE(connected.stream) << c.name;
    auto sink = std::make_shared<FakeSink>();
    connected.stream->onOpen(sink);
    // SignalR expects this handshake before anything else, and ends each JSON message with the
    // byte 0x1e.
    connected.stream->onMessage(std::string(R"({"protocol":"json","version":1})") + '\x1e');
    ASSERT_EQ(app->hub().connectionCount(), 1u);

    c.change(*this, user["id"], cookieOf(signedIn));
    // The test runs the sweep itself and so does not wait for a timer.
    app->sweepLiveConnections();
    EXPECT_TRUE(sink->closed) << c.name;
    ASSERT_FALSE(sink->sent.empty()) << c.name;
    auto last = sink->sent.back();
    // Drops the closing 0x1e, which is not part of the JSON.
    auto close = nlohmann::json::parse(last.substr(0, last.size() - 1));
    // Type 7 is SignalR's Close message. Being last, it tells the client why to stop or retry
    // before the sink is closed.
    EXPECT_EQ(close["type"], 7) << c.name;
    EXPECT_EQ(close["allowReconnect"], c.allowReconnect) << c.name;
    EXPECT_EQ(app->hub().connectionCount(), 0u) << c.name;
    // The network reports the close after the sweep has already removed the connection, so the
    // session has to accept this late call.
    connected.stream->onClose();
  }
}

// The same check for the waiting room's stream, opened with a kiosk token of the staff account.
// Each row must leave the sink closed and the count at zero after one sweep.
TEST_F(Hardening, KioskStreamsEndWhenTheirRightEnds) {
  // The first row steps 12 hours and one second, 43201 seconds, to pass the kiosk token's end.
  std::vector<LiveCase> cases = {
      {"token expiry", [](Hardening& t, auto&, auto&) { t.clock += 12 * 3600 + 1; }, false},
      {"deactivation",
       [](Hardening& t, const std::string& id, auto&) { t.app->users().setActive(id, false); },
       false},
      {"role change",
       [](Hardening& t, const std::string& id, auto&) {
         // The user is staff already, so this row needs another role for a change to take place.
         t.app->users().setRole(id, "pharma_admin");
       },
       false},
      {"organisation switched off",
       [](Hardening& t, const std::string& id, auto&) {
         OrgStore(t.app->db()).setActive(*t.app->users().findById(id)->orgId, false);
       },
       false},
  };
  for (const auto& c : cases) {
    SetUp();
    auto kiosk = call("POST", "/api/kiosk/login",
                      R"({"email":"staff@demo.halvora.in","password":"Demo@1234"})");
    ASSERT_EQ(kiosk.status, 200) << c.name;
    auto token = json(kiosk)["token"].get<std::string>();
    auto orgId = json(kiosk)["orgId"].get<std::string>();
    auto opened = call("GET", "/api/kiosk/" + orgId + "/events?token=" + token);
    ASSERT_TRUE(opened.stream) << c.name;
    auto sink = std::make_shared<FakeSink>();
    opened.stream->onOpen(sink);
    ASSERT_EQ(app->kiosks().count(), 1u);
    auto staff = app->users().findByEmail(kStaff);
    c.change(*this, staff->id, "");
    app->sweepLiveConnections();
    EXPECT_TRUE(sink->closed) << c.name;
    EXPECT_EQ(app->kiosks().count(), 0u) << c.name;
    opened.stream->onClose();
    // And the token no longer opens a stream.
    if (std::string(c.name) != "token expiry") {
      // The clock has not moved in these rows, so the token itself is still in time; the 401 comes
      // from the changed account or organisation.
      EXPECT_EQ(call("GET", "/api/kiosk/" + orgId + "/events?token=" + token).status, 401)
          << c.name;
    }
  }
}

// The folder is prepared before the database and the secret are created inside it. All three must
// be closed to group and others.
TEST(DataFolder, IsPrivateToTheServiceAccount) {
  TempDir dir;
  auto data = dir.path / "data";
  prepareDataFolder(data);
  auto db = Database::open(data / "halvora.db", serviceMigrations());
  loadOrCreateSecret(data);
  struct stat st {};
  ASSERT_EQ(::stat(data.c_str(), &st), 0);
  // The mask keeps the nine permission bits and drops the file type: 0700 lets the owner alone
  // enter, 0600 lets the owner alone read and write.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  for (const char* file : {"halvora.db", "secret"}) {
    ASSERT_EQ(::stat((data / file).c_str(), &st), 0) << file;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
  }
}
