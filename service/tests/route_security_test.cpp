// Attacks on the routes as a signed-in or anonymous caller would make them, through App::handle
// and App::refuseEarly: bodies nested deep enough to overflow a stack, floods of the routes that
// hash passwords, sign-in limits dodged by spelling, live connections piled up by one account,
// sign-in details changed with a stolen token, control characters and broken UTF-8 in text, and
// the rules of the team (the last administrator, set-up links, temporary passwords).
#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "crypto/passwords.hpp"
#include "http/json_body.hpp"
#include "practice_fixture.hpp"

using namespace halvora::service;
using namespace halvora::service::testing;

namespace {

// Adds raw requests to the fixture. The inherited call() takes a user id, while post, login and
// refresh all go through request() and carry just the address and credentials a test gives them.
// That lets a test act as an anonymous caller, or change address on each try to tell a limit per
// address from a limit per account.
struct RouteSecurity : PracticeFixture {
  void configure(Settings& s) override { s.publicHosts = {"clinic.lan"}; }

  Response send(Request r) { return app->handle(r); }
  // The path may include a query: target keeps the raw text, and parseTarget fills path and query
  // from it. The JSON content type is added only when there is a body.
  Request request(const std::string& method, const std::string& path, const std::string& body = {},
                  const std::string& from = "10.9.0.1") {
    Request r;
    r.method = method;
    r.target = path;
    parseTarget(path, r.path, r.query);
    r.body = body;
    r.remoteAddress = from;
    if (!body.empty()) r.headers.emplace_back("content-type", "application/json");
    return r;
  }
  // An empty authorization sends no header at all, so the caller is anonymous.
  Response post(const std::string& path, const nlohmann::json& body,
                const std::string& authorization = "", const std::string& from = "10.9.0.1") {
    auto r = request("POST", path, body.dump(), from);
    if (!authorization.empty()) r.headers.emplace_back("authorization", authorization);
    return send(r);
  }
  Response login(const std::string& who, const std::string& password,
                 const std::string& from = "10.9.0.1") {
    return post("/api/auth/login", {{"identifier", who}, {"password", password}}, "", from);
  }
  // Cuts the header at the first semicolon, as a browser does before sending a cookie back:
  // "name=value; Path=/" becomes "name=value". The response must have a set-cookie header, as the
  // result is dereferenced unchecked.
  static std::string cookieOf(const Response& r) {
    auto v = std::string(*r.header("set-cookie"));
    return v.substr(0, v.find(';'));
  }
  // The cookie is the only credential here; no bearer token is sent.
  Response refresh(const std::string& cookie) {
    auto r = request("POST", "/api/auth/refresh");
    r.headers.emplace_back("cookie", cookie);
    return send(r);
  }
  // Returns the messages in the outbox whose "to" equals the address exactly, letter case
  // included, in order of file name.
  std::vector<nlohmann::json> mailsTo(const std::string& to) {
    std::vector<nlohmann::json> out;
    // With no folder yet there has been no mail, and directory_iterator would throw on a missing
    // path.
    if (!std::filesystem::exists(app->outbox().folder())) return out;
    std::vector<std::filesystem::path> files;
    for (auto& f : std::filesystem::directory_iterator(app->outbox().folder()))
      files.push_back(f.path());
    // A directory is listed in no set order. Callers that take back() as the newest mail depend on
    // this sort, and on file names that sort in the order of writing.
    std::sort(files.begin(), files.end());
    for (auto& f : files) {
      auto mail = nlohmann::json::parse(std::ifstream(f));
      if (mail["to"] == to) out.push_back(mail);
    }
    return out;
  }
  // Creates the patient straight through the service instead of a route and returns the id. The
  // search test relies on the name.
  std::string asha() {
    PatientInput in;
    in.name = "Asha Patil";
    in.age = 34;
    in.gender = "FEMALE";
    in.phone = "9811100001";
    in.symptoms = "Fever";
    return app->patients().createOrReuse(clinicId, in, clock).id;
  }
  // Invites a doctor as the administrator and returns the set-up token from the mailed link. It
  // takes everything after "token=" (six characters), so the token has to be the last thing in the
  // link.
  std::string inviteAndTakeLink(const std::string& email) {
    auto r =
        call("POST", "/api/users/invite", adminId,
             nlohmann::json{{"name", "Farah Khan"}, {"email", email}, {"role", "doctor"}}.dump());
    EXPECT_EQ(r.status, 201) << r.body;
    auto link = mailsTo(email).back()["link"].get<std::string>();
    return link.substr(link.find("token=") + 6);
  }
};

// An array nested `levels` deep.
std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// The sign-in e-mail of the fixture's doctorId; the tests use the two together as one account.
const char* kDoctor = "dr.mehta@demo.halvora.in";

}  // namespace

// --- bodies nested too deeply ---

TEST(JsonNesting, CountsBracketsOutsideStringsOnly) {
  // The limit is inclusive and the outer object counts as a level: an object around nested(31) is
  // 32 deep and passes at 32, while one around nested(32) is 33 deep and fails. Only depth is
  // judged, not validity, so "]]]]" passes although it is not JSON.
  struct Case {
    std::string text;
    int maxDepth;
    bool within;
  } cases[] = {
      {"{}", 1, true},
      {"{\"a\":[]}", 1, false},
      {"{\"a\":[]}", 2, true},
      {"{\"a\":\"[[[[[[\"}", 1, true},
      {"{\"a\":\"\\\"[[[[\"}", 1, true},          // an escaped quote does not end the string
      {"{\"a\":\"\\\\\",\"b\":[[]]}", 2, false},  // an escaped backslash does
      {"{\"a\":" + nested(31) + "}", 32, true},
      {"{\"a\":" + nested(32) + "}", 32, false},
      {nested(300000), 32, false},
      {"]]]]", 32, true},
  };
  // The failure message shows just the start of the text, since the longest case has 600,000
  // characters.
  for (const auto& c : cases)
    EXPECT_EQ(jsonNestingWithin(c.text, c.maxDepth), c.within) << c.text.substr(0, 60);
}

// Sends each route a value at the limit, one level over it, and far over it. The refusal has to be
// the same 400 on all of them, whatever the route would do with the field.
TEST_F(RouteSecurity, BodiesNestedTooDeeplyAreRefusedBeforeAnyCopy) {
  auto patientId = asha();
  struct Case {
    const char* what;
    std::string method, path, asUser;
    std::function<nlohmann::json(const std::string& deepKey)> body;  // "" marks the deep value
  };
  // Each body must contain exactly one empty string, because withDeep replaces the first pair of
  // adjacent quotes it finds in the dumped text.
  auto consultation = [&](const std::string&) {
    return nlohmann::json{{"patientId", patientId},
                          {"diagnosis", "Viral fever"},
                          {"consultationFee", 500},
                          {"deep", ""}};
  };
  std::vector<Case> cases = {
      {"preferences' tour state", "PATCH", "/api/users/me/preferences", doctorId,
       [](auto&) {
         return nlohmann::json{{"tourState", ""}};
       }},
      {"a consultation's repeat key", "POST", "/api/consultations", doctorId, consultation},
      {"the assistant's patient context", "POST", "/api/ai/chat", doctorId,
       [](auto&) {
         return nlohmann::json{{"messages", {{{"role", "user"}, {"content", "hi"}}}},
                               {"patientContext", ""}};
       }},
      {"the template's logo", "PATCH", "/api/clinic/template", adminId,
       [](auto&) {
         return nlohmann::json{{"logoData", ""}};
       }},
  };
  // Splices the brackets into the text, so {"tourState":""} becomes {"tourState":[[...]]}.
  // Building the deep value as a json object would not do: dumping it recurses once per level, and
  // 300,000 levels could overflow the test's own stack.
  auto withDeep = [](nlohmann::json body, int levels) {
    auto text = body.dump();
    auto at = text.find("\"\"");
    return text.replace(at, 2, nested(levels));
  };
  for (const auto& c : cases) {
    // The object around the value is the first level.
    for (int levels : {31, 32, 300000}) {
      auto r = call(c.method, c.path, c.asUser, withDeep(c.body(""), levels));
      if (levels == 31) {
        // With 31 levels plus the object the body is exactly 32 deep. A route may still refuse an
        // array in that field for its own reasons, so only the nesting message is ruled out and no
        // status is expected.
        EXPECT_EQ(r.body.find("nested too deeply"), std::string::npos) << c.what << " " << r.body;
      } else {
        EXPECT_EQ(r.status, 400) << c.what << " " << levels;
        EXPECT_EQ(json(r)["error"], "Request body is nested too deeply") << c.what << " " << levels;
      }
    }
  }
}

// The status tells the two outcomes apart: 201 for a new consultation, 200 for a repeat that is
// answered with the one already saved.
TEST_F(RouteSecurity, AConsultationSentAgainIsOneSaveWhateverElseTheBodyCarries) {
  auto patientId = asha();
  nlohmann::json body = {
      {"patientId", patientId}, {"diagnosis", "Viral fever"}, {"consultationFee", 500}};
  auto first = call("POST", "/api/consultations", doctorId, body.dump());
  ASSERT_EQ(first.status, 201) << first.body;
  struct Case {
    const char* what;
    nlohmann::json extra;
  } cases[] = {
      {"a field the service does not read", {{"clientNonce", "b81f"}}},
      {"blank fields that are not stored", {{"notes", ""}, {"advice", ""}}},
  };
  for (const auto& c : cases) {
    // Starts from a fresh copy each time, so the extras of one case do not carry over into the
    // next.
    auto again = body;
    again.update(c.extra);
    auto r = call("POST", "/api/consultations", doctorId, again.dump());
    EXPECT_EQ(r.status, 200) << c.what << " " << r.body;
    // The same id shows that no second record was made; the 200 alone would not prove it.
    EXPECT_EQ(json(r)["id"], json(first)["id"]) << c.what;
  }
  body["diagnosis"] = "Viral fever with cough";
  EXPECT_EQ(call("POST", "/api/consultations", doctorId, body.dump()).status, 201)
      << "a changed field is a new save";
}

// --- the password-hashing routes ---

TEST_F(RouteSecurity, HashingRoutesAreKnownByTheirPatternsAsTheRouterMatchesThem) {
  // The pattern has to match the whole path after the router's own clean-up. Doubled and trailing
  // slashes, a query, and %6C for "l" still reach the login route and must count. A longer path
  // such as /api/auth/login/again is another route, and so is the same path with GET.
  struct Case {
    const char* method;
    const char* target;
    bool costly;
  } cases[] = {
      {"POST", "/api/auth/login", true},           {"POST", "/api/auth//login", true},
      {"POST", "/api/auth/login/", true},          {"POST", "//api/auth/setup-account?x=1", true},
      {"POST", "/api/auth/%6Cogin", true},         {"POST", "/api/kiosk/login", true},
      {"POST", "/api/users/invite", true},         {"POST", "/api/auth/reset-password", true},
      {"POST", "/api/auth/change-password", true}, {"GET", "/api/auth/login", false},
      {"POST", "/api/auth/login/again", false},    {"POST", "/api/auth/refresh", false},
      {"POST", "/api/kiosk/o1/register", false},
      {"POST", "/api/auth/register", true},
      {"POST", "/api/auth/register/send-otp", false},
      {"POST", "/api/auth/invite", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(App::costlyRoute(request(c.method, c.target)), c.costly) << c.method << c.target;
}

// Calls refuseEarly alone, so no handler runs and no password is hashed. The requests have no body
// and no credentials, which shows that they count by route and address before anything in them is
// judged.
TEST_F(RouteSecurity, EveryHashingRouteHasABudgetPerAddressThatCountsEveryRequest) {
  const int budget = app->settings().maxHashingPerMinute;
  const char* routes[] = {"/api/auth/login",           "/api/kiosk/login",
                          "/api/auth/setup-account",   "/api/auth/change-password",
                          "/api/auth/reset-password",  "/api/users/invite",
                          "/api/auth/reset-with-token"};
  int n = 0;
  for (const char* route : routes) {
    // Each route gets its own address, so it starts with a full budget even if the routes share
    // one count per address.
    auto from = "10.20.0." + std::to_string(++n);
    // Exactly `budget` requests pass, and the next one is the first to be refused.
    for (int i = 0; i < budget; ++i)
      ASSERT_FALSE(app->refuseEarly(request("POST", route, {}, from))) << route << " " << i;
    auto refused = app->refuseEarly(request("POST", route, {}, from));
    ASSERT_TRUE(refused) << route;
    EXPECT_EQ(refused->status, 429) << route;
    EXPECT_TRUE(refused->header("retry-after")) << route;
    // This second address is used once per route, seven times in all, so it stays far from a limit
    // of its own only while the budget is at least that large.
    EXPECT_FALSE(app->refuseEarly(request("POST", route, {}, "10.21.0.1"))) << "another address";
    EXPECT_FALSE(app->refuseEarly(request("POST", "/api/auth/refresh", {}, from)))
        << "cheap routes are not counted";
  }
  clock += 61;
  EXPECT_FALSE(app->refuseEarly(request("POST", "/api/auth/login", {}, "10.20.0.1")))
      << "the budget comes back";
}

// Compares times measured on the same machine in the same run, so no fixed number of milliseconds
// is needed. If the password were hashed before the token was looked up, twenty attempts would
// take about twenty hashes, and even one would be near the limit.
TEST_F(RouteSecurity, ASetUpLinkIsCheckedBeforeThePasswordIsHashed) {
  // One real hash as the yardstick: twenty made-up links must cost less than it.
  auto t0 = std::chrono::steady_clock::now();
  // The hash itself is dropped; only the time it takes matters.
  hashPassword("Yardstick@2027");
  auto oneHash = std::chrono::steady_clock::now() - t0;
  t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 20; ++i) {
    auto r = post("/api/auth/setup-account",
                  {{"token", "made-up-" + std::to_string(i)}, {"password", "Guess@2027x"}});
    ASSERT_EQ(r.status, 400) << r.body;
    EXPECT_EQ(json(r)["code"], "INVALID_SETUP_TOKEN");
  }
  auto twenty = std::chrono::steady_clock::now() - t0;
  EXPECT_LT(std::chrono::duration_cast<std::chrono::microseconds>(twenty).count(),
            std::chrono::duration_cast<std::chrono::microseconds>(oneHash).count());
  // A real link still works, once.
  auto token = inviteAndTakeLink("farah@arogya.in");
  // The first use spends the token, so the second post is refused even though its password is
  // acceptable.
  EXPECT_EQ(post("/api/auth/setup-account", {{"token", token}, {"password", "Farah@2027"}}).status,
            200);
  EXPECT_EQ(post("/api/auth/setup-account", {{"token", token}, {"password", "Other@2027"}}).status,
            400);
}

// A stolen bearer token must not give free guesses at the password behind it. Wrong guesses on the
// change route add to the same count per account as failed sign-ins.
TEST_F(RouteSecurity, WrongCurrentPasswordsCountAsFailedSignIns) {
  auto signedIn = login(kDoctor, "Demo@1234");
  ASSERT_EQ(signedIn.status, 200);
  auto bearer = "Bearer " + json(signedIn)["token"].get<std::string>();
  // Zero means not refused yet. The loop stops at the first 429 or after twelve tries, and a
  // result still at zero fails the check below.
  int refusedAt = 0;
  for (int i = 1; i <= 12 && !refusedAt; ++i) {
    // Every guess comes from a new address, so a 429 can only come from the count kept for the
    // account.
    auto r =
        post("/api/auth/change-password",
             {{"currentPassword", "guess-" + std::to_string(i)}, {"newPassword", "Fresh@5678"}},
             bearer, "10.30.0." + std::to_string(i));
    if (r.status == 429) refusedAt = i;
  }
  // The first three mistakes must get an ordinary answer, so a person who mistypes is not locked
  // out at once.
  EXPECT_GT(refusedAt, 3);
  // Another unused address and the correct password: what is refused is the account, not the guess
  // or the caller.
  auto right =
      post("/api/auth/change-password",
           {{"currentPassword", "Demo@1234"}, {"newPassword", "Fresh@5678"}}, bearer, "10.30.1.1");
  EXPECT_EQ(right.status, 429) << "the account waits, even with the right password";
  EXPECT_EQ(login(kDoctor, "Demo@1234", "10.30.1.2").status, 429) << "one count with sign-in";
}

// --- limits keyed on the account, not its spelling ---

TEST_F(RouteSecurity, EverySpellingOfAnAccountSharesOneSignInLimit) {
  // The spellings differ only in letter case and in blanks at the ends. Each is tried from its own
  // address, so the limit per address plays no part.
  const char* spellings[] = {"dr.mehta@demo.halvora.in",   "Dr.Mehta@demo.halvora.in",
                             "DR.MEHTA@DEMO.HALVORA.IN",   "dr.MEHTA@demo.halvora.in",
                             "  dr.mehta@demo.halvora.in", "Dr.mehta@Demo.Halvora.In ",
                             "dR.mEhTa@demo.halvora.in",   "dr.mehta@DEMO.halvora.in"};
  int refused = 0;
  int n = 0;
  for (const char* s : spellings)
    if (login(s, "wrong-password", "10.40.0." + std::to_string(++n)).status == 429) ++refused;
  // Eight tries with five free leave three refused. With a separate count per spelling none would
  // be.
  EXPECT_GE(refused, 3) << "five free tries in all, not five per spelling";
  // The plain spelling with the right password is refused too, so all the variants fed this
  // account's count.
  EXPECT_EQ(login(kDoctor, "Demo@1234", "10.40.1.1").status, 429);
  // A phone signs in by its ten digits however it is written.
  const char* phones[] = {"9876543210",  "+91 98765 43210", "098765-43210", "91-9876543210",
                          "98765 43210", "+919876543210",   "0 9876543210"};
  n = 0;
  refused = 0;
  for (const char* p : phones)
    if (login(p, "wrong-password", "10.41.0." + std::to_string(++n)).status == 429) ++refused;
  // Seven ways of writing one number, five free tries, so at least two are refused.
  EXPECT_GE(refused, 2);
}

// --- live connections ---

TEST(ConnectionCap, StaysBelowTheDescriptorLimit) {
  // The cap is the wanted number unless descriptors are short. With 1024 of them it is 896, which
  // leaves 128 for files, sockets and the rest of the process. With 100 that subtraction would go
  // below zero, and the answer is a floor of 16.
  struct Case {
    int wanted;
    std::uint64_t descriptors;
    int cap;
  } cases[] = {
      {4000, 1024, 896},
      {4000, 20000, 4000},
      {100, 1024, 100},
      {4000, 100, 16},
  };
  for (const auto& c : cases)
    EXPECT_EQ(connectionCap(c.wanted, c.descriptors), c.cap) << c.wanted << " " << c.descriptors;
  // This raises the limit for the whole test process, and it stays raised for the tests that run
  // after it. getrlimit then reads back what the system actually holds.
  auto limit = raiseDescriptorLimit();
  rlimit now{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &now), 0);
  EXPECT_EQ(now.rlim_cur, now.rlim_max) << "the soft limit is raised to the hard one";
  // An unlimited setting is reported as 2^20 (1,048,576), a number that can be calculated with,
  // instead of the RLIM_INFINITY marker.
  EXPECT_EQ(limit, now.rlim_cur == RLIM_INFINITY ? std::uint64_t{1} << 20 : now.rlim_cur);
}

// Fills one account's share on each kind of live connection, then checks three things: one more is
// refused, another account still gets in, and closing one makes room.
TEST_F(RouteSecurity, OneAccountHoldsAtMostItsShareOfLiveConnections) {
  const int cap = app->settings().maxLivePerIdentity;
  struct Case {
    const char* what;
    std::function<Request(const std::string& userId)> open;
    std::string user, other;
  };
  // The token travels in the query here. substr(7) drops the "Bearer " prefix that the fixture's
  // helper puts in front of it.
  auto hub = [&](const std::string& userId) {
    auto r = request("GET", "/api/hub");
    r.query["access_token"] = bearer(userId).substr(7);
    r.websocketUpgrade = true;
    return r;
  };
  // Signs a kiosk token directly instead of signing in at the kiosk. Its orgId is the same as the
  // one in the path, and its hour of validity runs from the fixture's clock, not the real one.
  auto kiosk = [&](const std::string& userId) {
    auto r = request("GET", "/api/kiosk/" + orgId + "/events");
    r.query["token"] = app->signer().issue({{"sub", userId}, {"orgId", orgId}}, kAudienceKiosk,
                                           std::chrono::seconds(3600), clock);
    return r;
  };
  // The two kinds use different accounts to fill up, so connections from one case cannot count
  // against the other.
  std::vector<Case> cases = {{"hub", hub, doctorId, staffId},
                             {"kiosk stream", kiosk, adminId, staffId}};
  for (const auto& c : cases) {
    // Holds the sessions so that they stay alive while the share is being filled; a session that
    // was dropped could not be relied on to keep its place.
    std::vector<std::shared_ptr<StreamSession>> open;
    for (int i = 0; i < cap; ++i) {
      auto r = send(c.open(c.user));
      ASSERT_TRUE(r.stream) << c.what << " " << i << " " << r.body;
      // Opens the session as the server would, with a sink that records what is sent to it.
      r.stream->onOpen(std::make_shared<RecordingSink>());
      open.push_back(r.stream);
    }
    auto over = send(c.open(c.user));
    EXPECT_EQ(over.status, 429) << c.what;
    EXPECT_FALSE(over.stream) << c.what;
    EXPECT_TRUE(send(c.open(c.other)).stream) << c.what << ": another account is not held up";
    // onClose is called before the reference is dropped, the order in which a real connection
    // ends.
    open.front()->onClose();
    open.erase(open.begin());
    EXPECT_TRUE(send(c.open(c.user)).stream) << c.what << ": a closed one frees its place";
  }
}

// --- sign-in details and the administrator's own password ---

TEST_F(RouteSecurity, ChangingTheSignInEmailOrPhoneTakesTheCurrentPassword) {
  // needsPassword decides everything expected below: the refusals, the notice by mail, and whether
  // other sessions end. Removing the phone counts as a change, but an e-mail that differs only in
  // letter case does not.
  struct Case {
    const char* what;
    nlohmann::json change;
    bool needsPassword;
  } cases[] = {
      {"a new e-mail", {{"email", "mehta.new@arogya.in"}}, true},
      {"a new phone", {{"phone", "9123456780"}}, true},
      {"the phone removed", {{"phone", ""}}, true},
      {"the e-mail in other letter case", {{"email", "Dr.Mehta@Demo.Halvora.In"}}, false},
      {"the name only", {{"name", "Dr. Rohan Mehta"}}, false},
  };
  // A copy taken before any change, used to put the account back at the start of each case.
  const auto original = *app->users().findById(doctorId);
  int n = 0;
  for (const auto& c : cases) {
    app->users().setOwnDetails(doctorId, original.name, original.email, original.phone,
                               std::nullopt);
    // Each case that needs the password also sends a wrong one. Without clearing, those failures
    // would add up over the cases and could turn a later sign-in into a 429.
    app->limits().clear();
    auto mailsBefore = mailsTo(kDoctor).size();
    auto from = "10.50.0." + std::to_string(++n);
    // Two sessions of one account: `here` makes the change and `there` stands for a sign-in on
    // another device.
    auto here = login(kDoctor, "Demo@1234", from);
    auto there = login(kDoctor, "Demo@1234", from);
    ASSERT_EQ(here.status, 200);
    auto bearer = "Bearer " + json(here)["token"].get<std::string>();
    auto save = [&](const nlohmann::json& extra) {
      auto body = c.change;
      // save({}) passes a null json, not an empty object, and update() throws on null, hence the
      // check.
      if (extra.is_object()) body.update(extra);
      auto r = request("PATCH", "/api/users/me/preferences", body.dump(), from);
      r.headers.emplace_back("authorization", bearer);
      return send(r);
    };
    if (c.needsPassword) {
      auto without = save({});
      EXPECT_EQ(without.status, 400) << c.what;
      EXPECT_EQ(json(without)["code"], "CURRENT_PASSWORD_REQUIRED") << c.what;
      auto wrong = save({{"currentPassword", "not-it"}});
      EXPECT_EQ(wrong.status, 400) << c.what;
      EXPECT_EQ(json(wrong)["code"], "INVALID_PASSWORD") << c.what;
      EXPECT_EQ(app->users().findById(doctorId)->email, kDoctor) << c.what << ": nothing changed";
    }
    auto saved = save(c.needsPassword ? nlohmann::json{{"currentPassword", "Demo@1234"}}
                                      : nlohmann::json::object());
    ASSERT_EQ(saved.status, 200) << c.what << " " << saved.body;
    // Mail is counted at the address held before the change, so the owner is told even when the
    // new address belongs to someone else. A change of phone sends the notice as well.
    EXPECT_EQ(mailsTo(kDoctor).size() - mailsBefore, c.needsPassword ? 1u : 0u)
        << c.what << ": the old address hears of it";
    // Refreshing with the cookie shows whether a session is still alive: 401 for the other device
    // after a sensitive change, 200 if nothing sensitive changed.
    EXPECT_EQ(refresh(cookieOf(there)).status, c.needsPassword ? 401 : 200)
        << c.what << ": other sign-ins end";
    EXPECT_EQ(refresh(cookieOf(here)).status, 200) << c.what << ": this one goes on";
  }
}

// The reset route does not ask for the current password, so using it on oneself would get round
// the check that change-password makes.
TEST_F(RouteSecurity, AnAdministratorResetsTheirOwnPasswordOnlyByChangingIt) {
  auto own = call("POST", "/api/auth/reset-password", adminId,
                  nlohmann::json{{"userId", adminId}, {"newPassword", "Taken@2027"}}.dump());
  EXPECT_EQ(own.status, 403) << own.body;
  // Checks the stored hash as well as the status, since a 403 sent after the write would otherwise
  // pass.
  EXPECT_TRUE(verifyPassword(app->users().findById(adminId)->passwordHash, "Demo@1234"));
  EXPECT_EQ(call("POST", "/api/auth/reset-password", adminId,
                 nlohmann::json{{"userId", staffId}, {"newPassword", "Temp@2027"}}.dump())
                .status,
            200)
      << "another member's still works";
}

// --- text ---

TEST_F(RouteSecurity, ControlCharactersInSearchesAreIgnored) {
  asha();
  struct Case {
    std::string path;
    std::string asUser;
  } routes[] = {
      {"/api/medicines/search?q=", doctorId},
      {"/api/medicines/manufacturers?q=", doctorId},
      {"/api/formulary/drugs/search?q=", doctorId},
      {"/api/patients?search=", staffId},
  };
  // Covers NUL, a newline, DEL, a tab and the escape sequence ESC [2J that clears a terminal, at
  // the start, middle and end of the text. "%00%00" has nothing left once they are removed, and
  // must still answer 200.
  const char* texts[] = {"par%00a", "%00%00", "as%00ha", "pa%1B%5B2Jra", "as%0Aha", "%7Fpara%09"};
  for (const auto& route : routes)
    for (const char* t : texts) {
      auto r = call("GET", route.path + t, route.asUser);
      EXPECT_EQ(r.status, 200) << route.path << t << " " << r.body;
      EXPECT_TRUE(json(r).is_array() || json(r).is_object()) << route.path << t;
    }
  // "as", NUL, "ha" is searched as "asha", which finds the name whatever its letter case.
  auto found = json(call("GET", "/api/patients?search=as%00ha", staffId));
  ASSERT_EQ(found.size(), 1u) << found.dump();
  EXPECT_EQ(found[0]["name"], "Asha Patil") << "the text is searched without them";
}

TEST_F(RouteSecurity, MultipartTextThatIsNotUtf8IsRefused) {
  auto patientId = asha();
  static const char kPng[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0";
  // The length is given explicitly because the data contains NUL bytes: built from the pointer
  // alone, the string would stop after the eight-byte signature. The minus one leaves out the
  // literal's own ending NUL.
  const std::string png(kPng, sizeof kPng - 1);
  auto upload = [&](const std::string& fileName, const std::string& symptoms) {
    std::string body = "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
                       fileName + "\"\r\nContent-Type: image/png\r\n\r\n" + png +
                       "\r\n--b\r\nContent-Disposition: form-data; name=\"symptoms\"\r\n\r\n" +
                       symptoms + "\r\n--b--\r\n";
    Request r = request("POST", "/api/reports/" + patientId, body);
    // Replaces the whole header list, because request() has already added a JSON content type for
    // the non-empty body. The boundary "b" must match the "--b" lines above.
    r.headers = {{"content-type", "multipart/form-data; boundary=b"},
                 {"authorization", bearer(doctorId)}};
    return send(r);
  };
  // The bytes 0xff and 0xfe never occur in UTF-8. "\xe0\xa4" starts a three-byte character and
  // lacks the third byte. "\xc0\xaf" is a two-byte form of "/", which UTF-8 allows only as one
  // byte. Valid Devanagari passes, so the rule is about encoding and not about ASCII.
  struct Case {
    const char* what;
    std::string fileName, symptoms;
    int status;
  } cases[] = {
      {"plain text", "cbc.png", "Fever", 201},
      {"Devanagari", "रिपोर्ट.png", "बुखार", 201},
      {"a stray byte in a field", "cbc.png", "Fe\xffver", 400},
      {"a cut-off sequence in a field", "cbc.png", "Fever \xe0\xa4", 400},
      {"an overlong form in a field", "cbc.png", "\xc0\xaf", 400},
      {"a stray byte in the file name", "cbc\xfe.png", "Fever", 400},
  };
  for (const auto& c : cases) {
    auto r = upload(c.fileName, c.symptoms);
    EXPECT_EQ(r.status, c.status) << c.what << " " << r.body;
  }
}

// --- the team ---

TEST_F(RouteSecurity, TwoAdministratorsDeactivatingEachOtherLeaveOneActive) {
  auto second = call(
      "POST", "/api/users/invite", adminId,
      nlohmann::json{{"name", "Second Admin"}, {"email", "second@arogya.in"}, {"role", "admin"}}
          .dump());
  ASSERT_EQ(second.status, 201);
  auto secondId = json(second)["id"].get<std::string>();
  app->users().setPassword(secondId, hashPassword("Second@2027"), false);  // set up
  struct Case {
    const char* what;
    std::function<Response(const std::string& by, const std::string& whom)> act;
  } cases[] = {
      {"deactivate",
       [&](const std::string& by, const std::string& whom) {
         return call("PATCH", "/api/users/" + whom + "/status", by, R"({"isActive":false})");
       }},
      {"remove", [&](const std::string& by,
                     const std::string& whom) { return call("DELETE", "/api/users/" + whom, by); }},
  };
  for (const auto& c : cases) {
    // One round may happen to run the two calls one after the other, so the race is repeated to
    // give an overlap many chances.
    for (int round = 0; round < 40; ++round) {
      // The previous round left one of them inactive; both must be active again before the next.
      app->users().setActive(adminId, true);
      app->users().setActive(secondId, true);
      Response a, b;
      // Each thread writes only its own response, and both are read after the joins, so no lock is
      // needed. The joins must also come before the assertions: an early return with a joinable
      // thread would end the process.
      std::thread one([&] { a = c.act(adminId, secondId); });
      std::thread two([&] { b = c.act(secondId, adminId); });
      one.join();
      two.join();
      // Checks the stored state as well as the two answers, since either could be wrong on its
      // own.
      ASSERT_GE(app->users().activeAdmins(clinicId), 1) << c.what << " round " << round;
      ASSERT_FALSE(a.status == 200 && b.status == 200) << c.what << " round " << round;
      if (std::string(c.what) == "remove") break;  // a removed account does not come back
    }
  }
}

// The mailed link would otherwise stay a second way in: whoever holds it could replace the
// password the administrator has just set.
TEST_F(RouteSecurity, AResetPasswordVoidsAnOpenInvitation) {
  auto token = inviteAndTakeLink("farah@arogya.in");
  auto invitee = app->users().findByEmail("farah@arogya.in")->id;
  ASSERT_EQ(call("POST", "/api/auth/reset-password", adminId,
                 nlohmann::json{{"userId", invitee}, {"newPassword", "Temp@2027"}}.dump())
                .status,
            200);
  auto r = post("/api/auth/setup-account", {{"token", token}, {"password", "Farah@2027"}});
  EXPECT_EQ(r.status, 400) << r.body;
  // The temporary password is still the stored one, so the refused set-up wrote nothing.
  EXPECT_TRUE(verifyPassword(app->users().findById(invitee)->passwordHash, "Temp@2027"));
  EXPECT_EQ(json(post("/api/auth/validate-setup-token", {{"token", token}}))["valid"], false);
}

// Signing in with a temporary password succeeds and gives a real token, but until the password is
// changed that token is refused on the ordinary routes below, including the websocket upgrade.
TEST_F(RouteSecurity, ATemporaryPasswordOpensOnlyItsOwnChange) {
  ASSERT_EQ(call("POST", "/api/auth/reset-password", adminId,
                 nlohmann::json{{"userId", doctorId}, {"newPassword", "Temp@2027"}}.dump())
                .status,
            200);
  auto signedIn = login(kDoctor, "Temp@2027");
  ASSERT_EQ(signedIn.status, 200);
  EXPECT_EQ(json(signedIn)["user"]["mustChangePassword"], true);
  auto token = json(signedIn)["token"].get<std::string>();
  // Reads `token` by reference and sends that same token every time, both before and after the
  // change.
  auto as = [&](const std::string& method, const std::string& path, bool websocket = false) {
    auto r = request(method, path);
    r.headers.emplace_back("authorization", "Bearer " + token);
    r.websocketUpgrade = websocket;
    return send(r);
  };
  struct Case {
    const char* method;
    const char* path;
    bool websocket;
    int status;
  } cases[] = {
      {"GET", "/api/queue", false, 403},
      {"GET", "/api/users/me/preferences", false, 403},
      {"GET", "/api/patients?search=as", false, 403},
      {"GET", "/api/signalr/negotiate", false, 403},
      {"GET", "/api/hub", true, 403},
      {"GET", "/api/auth/me", false, 200},
  };
  for (const auto& c : cases) {
    auto r = as(c.method, c.path, c.websocket);
    EXPECT_EQ(r.status, c.status) << c.path << " " << r.body;
    // The code tells this refusal from a 403 for a missing role, so a client can show the change
    // form.
    if (c.status == 403) {
      EXPECT_EQ(json(r)["code"], "PASSWORD_CHANGE_REQUIRED") << c.path;
    }
  }
  // Signing in at the kiosk is refused outright, so it gives no token that could be used in place
  // of the limited one.
  auto kiosk = post("/api/kiosk/login", {{"email", kDoctor}, {"password", "Temp@2027"}});
  EXPECT_EQ(kiosk.status, 403) << kiosk.body;

  auto changed =
      post("/api/auth/change-password",
           {{"currentPassword", "Temp@2027"}, {"newPassword", "Fresh@5678"}}, "Bearer " + token);
  ASSERT_EQ(changed.status, 200) << changed.body;
  // The token from the first sign-in is used again here, so no new sign-in is needed after the
  // change.
  EXPECT_EQ(as("GET", "/api/queue").status, 200) << "the changed password opens everything";
}
