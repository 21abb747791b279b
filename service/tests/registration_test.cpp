// Clinics signing themselves up, through App::handle with a controllable clock: the e-mail
// check and its limits, the one write of organisation, clinic and administrator, referral
// codes, and the place lists the page offers.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app.hpp"
#include "seed.hpp"
#include "test_support.hpp"

using namespace halvora::service;

namespace {

// Each test gets its own App on a fresh database under a temporary directory, and requests built
// by hand go straight into App::handle, so no socket is involved. A test moves time by changing
// `clock`, reads mailed codes from the outbox directory and looks into the tables through count
// and referralOf. `dir` is declared before `app`, so the App is destroyed first, while its
// directory is still there.
struct Registration : ::testing::Test {
  TempDir dir;
  std::int64_t clock = 1'800'000'000;
  std::unique_ptr<App> app;

  void SetUp() override {
    Settings s;
    s.dataDir = dir.path;
    // The first test renews its session after moving the clock by 100, which falls inside this
    // lifetime of 150.
    s.tokenLifetime = 150;
    s.refreshGrace = 30;
    app = std::make_unique<App>(s, Database::open(dir.path / "db", serviceMigrations()),
                                "0123456789abcdef0123456789abcdef", 5080);
    // The lambda reads the member at each call, so a test that changes `clock` needs no second
    // setClock. It holds `this`, which outlives the App because the App is a member.
    app->setClock([this] { return clock; });
    // The demo accounts come before the referrals, which are given the user store. Later tests
    // lean on both: a demo doctor's address and phone are the taken ones, and DEMO2026 and
    // MONSOON2025 are the active and the expired code.
    seedDemo(app->users(), s.demoPassword, s.timeZone);
    seedDemoReferrals(app->db(), app->users(), clock);
  }

  // A null body sends an empty request without a content type, as the GET calls do. An empty
  // object is not null and goes out as "{}", which the session renewal uses.
  Response call(const std::string& method, const std::string& path,
                const nlohmann::json& body = nullptr, const std::string& cookie = "") {
    Request r;
    r.method = method;
    r.path = path;
    r.target = path;  // as received: the router decodes each segment
    // The same client address for each call, so the requests of one test add up against the hourly
    // ration per address.
    r.remoteAddress = "192.168.1.20";
    if (!body.is_null()) {
      r.body = body.dump();
      r.headers.emplace_back("content-type", "application/json");
    }
    if (!cookie.empty()) r.headers.emplace_back("cookie", cookie);
    return app->handle(r);
  }
  static nlohmann::json json(const Response& r) { return nlohmann::json::parse(r.body); }

  // Mails are JSON files in the outbox, and the code is taken from the one with the greatest file
  // name addressed to `to`. That gives the latest code as long as the names sort in the order of
  // sending. The address must be spelled exactly as in the mail, and with no matching mail the
  // result is an empty string.
  std::string latestCode(const std::string& to) {
    std::string newest, code;
    // Directory iteration has no fixed order, so the names are compared instead of taking the last
    // file seen.
    for (auto& e : std::filesystem::directory_iterator(dir.path / "outbox")) {
      auto mail = nlohmann::json::parse(std::ifstream(e.path()));
      if (mail["to"] == to && e.path().filename().string() > newest) {
        newest = e.path().filename().string();
        code = mail["code"];
      }
    }
    return code;
  }
  // Sends a code to the address and passes the check with it.
  void verify(const std::string& email) {
    // A failed ASSERT leaves this helper but not the test that called it, which runs on and fails
    // at its own checks. A second call for the same address needs the clock moved past the
    // one-minute limit first.
    ASSERT_EQ(call("POST", "/api/auth/register/send-otp", {{"email", email}}).status, 200);
    auto code = latestCode(email);
    ASSERT_EQ(call("POST", "/api/auth/register/verify-otp", {{"email", email}, {"otp", code}}).status,
              200);
  }
  // A body valid in all its fields, so a test that changes one field knows what was refused.
  // Referral code and source are left out because a sign-up needs neither. The default phone
  // serves one account per test, since a second sign-up with it would be refused as taken.
  static nlohmann::json form(const std::string& email, const std::string& phone = "9822012345") {
    return {{"name", "Dr. Kavya Joshi"},   {"email", email},       {"phone", phone},
            {"password", "Kavya@2027"},    {"clinicName", "Joshi Child Care"},
            {"city", "Pune"},              {"state", "Maharashtra"}, {"district", "Pune"},
            {"taluka", "Haveli"}};
  }
  // A table name cannot be a bound parameter, so it is joined into the text; callers pass
  // literals. The statement is declared after the guard and is therefore finished before the lock
  // is released.
  int count(const char* table) {
    auto guard = app->db().lock();
    auto s = app->db().prepare(std::string("SELECT COUNT(*) FROM ") + table);
    s.step();
    return static_cast<int>(s.integer(0));
  }
  // The referral code id and source stored with the organisation of the account.
  std::pair<std::optional<std::string>, std::optional<std::string>> referralOf(
      const std::string& email) {
    // The account must exist and belong to an organisation, as both are dereferenced unchecked.
    // The LEFT JOIN keeps an organisation without a referral code, whose first value then comes
    // back as nullopt; with one, the join turns the stored id into the code's own text.
    auto user = app->users().findByEmail(email);
    auto guard = app->db().lock();
    auto s = app->db().prepare(
        "SELECT r.code, o.referral_source FROM organisations o LEFT JOIN referral_codes r ON "
        "r.id = o.referral_code_id WHERE o.id = ?");
    s.bind(1, *user->orgId);
    EXPECT_TRUE(s.step());
    return {s.optionalText(0), s.optionalText(1)};
  }
};

}  // namespace

TEST_F(Registration, AVerifiedAddressRegistersTheClinicAndItsAdministratorOnce) {
  verify("kavya@joshicare.in");
  // Spaces and capitals around the checked address make no difference: the form still matches the
  // check, and the account gets the trimmed lower-case address.
  auto answer = call("POST", "/api/auth/register", form(" Kavya@JoshiCare.in "));
  ASSERT_EQ(answer.status, 201) << answer.body;
  auto body = json(answer);
  EXPECT_EQ(body["user"]["role"], "admin");
  EXPECT_EQ(body["user"]["email"], "kavya@joshicare.in");
  EXPECT_EQ(body["user"]["onboardingComplete"], false);
  ASSERT_TRUE(body["user"].contains("clinicId"));
  // An ASSERT, because the header is dereferenced further down.
  ASSERT_TRUE(answer.header("set-cookie"));

  auto user = *app->users().findByEmail("kavya@joshicare.in");
  EXPECT_EQ(user.phone, "9822012345");
  {
    // The block ends the statement and the lock before the next request goes through the App.
    auto guard = app->db().lock();
    auto s = app->db().prepare(
        "SELECT c.name, c.city, c.state, c.district, c.taluka, o.name FROM clinics c JOIN "
        "organisations o ON o.id = c.org_id WHERE c.id = ?");
    // Starting from the clinic id on the account and joining to the organisation shows that the
    // three records point at each other. The one clinicName of the form names both clinic and
    // organisation.
    s.bind(1, *user.clinicId);
    ASSERT_TRUE(s.step());
    EXPECT_EQ(s.text(0), "Joshi Child Care");
    EXPECT_EQ(s.text(3), "Pune");
    EXPECT_EQ(s.text(4), "Haveli");
    EXPECT_EQ(s.text(5), "Joshi Child Care");
  }

  // The new administrator's session renews like any other.
  auto cookie = std::string(*answer.header("set-cookie"));
  // Set-Cookie carries attributes after the first semicolon, while a Cookie header takes the bare
  // name=value pair. Without a semicolon, find gives npos and the whole string is kept.
  cookie = cookie.substr(0, cookie.find(';'));
  clock += 100;
  auto renewed = call("POST", "/api/auth/refresh", nlohmann::json::object(), cookie);
  ASSERT_EQ(renewed.status, 200) << renewed.body;
  EXPECT_EQ(json(renewed)["user"]["id"], user.id);

  // The check was spent: the same form again creates nothing more.
  auto orgs = count("organisations");
  // The phone is new, so a taken phone cannot be the cause. The answer is 400 and not the 409 of a
  // taken address, which shows that the missing check is noticed before the existing account.
  auto again = call("POST", "/api/auth/register", form("kavya@joshicare.in", "9822099999"));
  EXPECT_EQ(again.status, 400) << again.body;
  EXPECT_EQ(count("organisations"), orgs);
}

TEST_F(Registration, OnlyARecentCheckOfTheSameAddressAllowsARegistration) {
  verify("checked@clinic.in");
  // The first two cases fail by address with no time passed, and the third by age alone: 1801
  // seconds is one more than 30 minutes.
  struct Case {
    const char* what;
    std::string email;
    std::int64_t later;  // seconds after the check
  } cases[] = {
      {"never checked", "unchecked@clinic.in", 0},
      {"another address than the checked one", "other@clinic.in", 0},
      {"checked over 30 minutes ago", "checked@clinic.in", 1801},
  };
  auto orgs = count("organisations"), clinics = count("clinics"), users = count("users");
  auto start = clock;
  for (const auto& c : cases) {
    // Counted from `start`, so the delays of the cases do not add up.
    clock = start + c.later;
    auto r = call("POST", "/api/auth/register", form(c.email));
    EXPECT_EQ(r.status, 400) << c.what << ": " << r.body;
    EXPECT_EQ(json(r)["code"], "EMAIL_NOT_VERIFIED") << c.what;
  }
  EXPECT_EQ(count("organisations"), orgs);
  EXPECT_EQ(count("clinics"), clinics);
  EXPECT_EQ(count("users"), users);

  // Sending a new code withdraws an earlier passed check.
  clock = start;
  verify("again@clinic.in");
  // 61 seconds pass the one-minute limit between codes. The earlier check would still be young
  // enough, 61 of 1800 seconds, so the refusal below comes from the new code.
  clock += 61;
  ASSERT_EQ(call("POST", "/api/auth/register/send-otp", {{"email", "again@clinic.in"}}).status,
            200);
  EXPECT_EQ(call("POST", "/api/auth/register", form("again@clinic.in")).status, 400);
}

TEST_F(Registration, EveryFieldIsChecked) {
  verify("fields@clinic.in");
  // One field is wrong at a time. The first phone has ten digits but starts with 5, the second has
  // eight digits; the long strings have 101 and 121 characters. The source "sales:DEMO2026" is
  // refused although DEMO2026 is a working code.
  struct Case {
    const char* key;
    nlohmann::json value;
  } cases[] = {
      {"phone", "5822012345"},           {"phone", "98220123"},
      {"email", "not-an-address"},       {"password", "Short1!"},
      {"name", "  "},                    {"name", std::string(101, 'a')},
      {"clinicName", std::string(121, 'c')}, {"city", ""},
      {"state", "Atlantis"},             {"district", std::string(101, 'd')},
      {"referralSource", "newspaper"},   {"referralSource", "sales:DEMO2026"},
  };
  auto orgs = count("organisations");
  // One passed check serves the twelve refusals and the accepted form after them, so a refused
  // form does not spend it.
  for (const auto& c : cases) {
    auto body = form("fields@clinic.in");
    body[c.key] = c.value;
    auto r = call("POST", "/api/auth/register", body);
    EXPECT_EQ(r.status, 400) << c.key << " " << c.value << ": " << r.body;
  }
  EXPECT_EQ(count("organisations"), orgs);
  // A phone written the way people write it is kept as its ten digits.
  auto body = form("fields@clinic.in", "+91 98220-12345");
  // A source without a code is stored as given, and the link to a referral code stays empty.
  body["referralSource"] = "google";
  ASSERT_EQ(call("POST", "/api/auth/register", body).status, 201);
  EXPECT_EQ(app->users().findByEmail("fields@clinic.in")->phone, "9822012345");
  EXPECT_EQ(referralOf("fields@clinic.in"), std::make_pair(std::optional<std::string>(),
                                                           std::optional<std::string>("google")));
}

TEST_F(Registration, ATakenAddressOrPhoneIsRefusedAndLeavesNothingBehind) {
  // The e-mail check itself refuses an address with an account.
  auto sent = call("POST", "/api/auth/register/send-otp", {{"email", "Dr.Mehta@Demo.Halvora.in"}});
  EXPECT_EQ(sent.status, 409);
  EXPECT_NE(json(sent)["error"].get<std::string>().find("already exists"), std::string::npos);

  // The first case clashes by phone while its address is free, the second by address while its
  // phone is free, so each conflict is seen alone.
  struct Case {
    const char* what;
    std::string verified, email, phone;
    std::string lateAccount;  // an account made with this address after the check passed
  } cases[] = {
      {"phone of a demo doctor", "new1@clinic.in", "new1@clinic.in", "98765 00002", ""},
      {"address taken after the check, in other case", "late@clinic.in", "late@clinic.in",
       "9822011111", "LATE@Clinic.in"},
  };
  for (const auto& c : cases) {
    verify(c.verified);
    // The check stays valid, being 61 seconds old.
    clock += 61;
    if (!c.lateAccount.empty()) {
      NewUser u;
      u.name = "Someone Else";
      u.email = c.lateAccount;
      u.role = "staff";
      u.passwordHash = "x";
      app->users().createUser(u);
    }
    // Counted after the late account is made, or the users would differ by that one.
    auto orgs = count("organisations"), clinics = count("clinics"), users = count("users");
    auto r = call("POST", "/api/auth/register", form(c.email, c.phone));
    EXPECT_EQ(r.status, 409) << c.what << ": " << r.body;
    EXPECT_NE(json(r)["error"].get<std::string>().find("already exists"), std::string::npos);
    EXPECT_EQ(count("organisations"), orgs) << c.what;
    EXPECT_EQ(count("clinics"), clinics) << c.what;
    EXPECT_EQ(count("users"), users) << c.what;
  }
}

TEST_F(Registration, AValidReferralCodeLinksTheSignUpAndAnyOtherNeverBlocksIt) {
  struct Case {
    const char* what;
    nlohmann::json code;
    std::optional<std::string> linked;
  } cases[] = {
      {"active code in lower case", "demo2026", "DEMO2026"},
      {"unknown code", "NOSUCHCODE", std::nullopt},
      {"expired code", "MONSOON2025", std::nullopt},
  };
  int n = 0;
  for (const auto& c : cases) {
    auto email = "ref" + std::to_string(++n) + "@clinic.in";
    verify(email);
    clock += 61;
    auto body = form(email, "98220000" + std::to_string(10 + n));
    body["referralCode"] = c.code;
    auto r = call("POST", "/api/auth/register", body);
    ASSERT_EQ(r.status, 201) << c.what << ": " << r.body;
    // The stored spelling is expected, so "demo2026" links to DEMO2026. For the unknown and the
    // expired code the sign-up succeeds with no link.
    EXPECT_EQ(referralOf(email).first, c.linked) << c.what;
  }

  struct Check {
    std::string code;
    bool valid;
  } checks[] = {{"demo2026", true}, {"DEMO2026", true}, {"MONSOON2025", false}, {"NOPE", false}};
  // Asked without a cookie, as a visitor does before having an account.
  for (const auto& c : checks) {
    auto r = json(call("GET", "/api/referrals/validate/" + c.code));
    EXPECT_EQ(r["valid"], c.valid) << c.code;
    if (c.valid) {
      EXPECT_EQ(r["salesPersonName"], "Rahul Verma");
    }
  }
}

TEST_F(Registration, WrongCodesAcrossFreshCodesPauseTheAddressAndCodesAreRationed) {
  const std::string email = "guess@clinic.in";
  ASSERT_EQ(call("POST", "/api/auth/register/send-otp", {{"email", email}}).status, 200);
  // Same address in other letter case and no time passed, so the limit counts the address and not
  // its spelling.
  auto again = call("POST", "/api/auth/register/send-otp", {{"email", "Guess@Clinic.in"}});
  EXPECT_EQ(again.status, 429) << "a second code within a minute";
  EXPECT_TRUE(again.header("retry-after"));
  EXPECT_FALSE(json(again)["error"].get<std::string>().empty());

  // Five wrong tries kill a code; a fresh code brings no fresh count: the tenth wrong code
  // pauses the address, even for the right code.
  auto wrong = [&] {
    // The real code is read first so that the guess can differ from it: if it happens to be
    // 000000, the guess is 111111.
    auto code = latestCode(email);
    auto guess = code == "000000" ? "111111" : "000000";
    return call("POST", "/api/auth/register/verify-otp", {{"email", email}, {"otp", guess}});
  };
  // Tries 0 to 4 use up the first code; before try 5 the clock passes the one-minute limit and a
  // second code is sent. Tries 5 to 8 bring the total to nine.
  for (int i = 0; i < 9; ++i) {
    if (i == 5) {
      clock += 61;
      ASSERT_EQ(call("POST", "/api/auth/register/send-otp", {{"email", email}}).status, 200);
    }
    EXPECT_EQ(wrong().status, 400) << i;
  }
  // The tenth wrong code is still answered as wrong. The pause shows from the next try on, which
  // gets 429 although its code is the latest one sent.
  auto tenth = wrong();
  EXPECT_EQ(tenth.status, 400);
  auto paused =
      call("POST", "/api/auth/register/verify-otp", {{"email", email}, {"otp", latestCode(email)}});
  EXPECT_EQ(paused.status, 429) << paused.body;
  EXPECT_EQ(json(paused)["code"], "REGISTRATION_BLOCKED");
  EXPECT_TRUE(paused.header("retry-after"));

  // Twenty code requests an hour from one client address, whatever addresses they name; the
  // three above count, the refused one too.
  for (int i = 0; i < 17; ++i)
    EXPECT_EQ(call("POST", "/api/auth/register/send-otp",
                   {{"email", "flood" + std::to_string(i) + "@clinic.in"}})
                  .status,
              200)
        << i;
  // Three requests above and 17 in the loop make 20, so this is the 21st within the hour. Its
  // address is new, which rules out the one-minute limit as the cause.
  EXPECT_EQ(call("POST", "/api/auth/register/send-otp", {{"email", "flood-last@clinic.in"}}).status,
            429);
}

TEST_F(Registration, PlaceListsAnswerWithDataWithoutAndForUnknownNames) {
  auto states = json(call("GET", "/api/locations/states"));
  EXPECT_EQ(states["states"].size(), 36u);
  // Maharashtra is in this shorter list and Bihar is not, though Bihar is a known state and its
  // districts answer 200 below.
  auto withData = states["statesWithData"];
  EXPECT_NE(std::find(withData.begin(), withData.end(), "Maharashtra"), withData.end());
  EXPECT_EQ(std::find(withData.begin(), withData.end(), "Bihar"), withData.end());

  // A null `key` marks an answer without a list, and a null `contains` means that the list must be
  // empty. Known places without data, such as Bihar, answer 200 with an empty list, while unknown
  // ones such as Atlantis answer 404. The "tamil%20nadu" path shows that a name is decoded and
  // matched whatever its case.
  struct Case {
    std::string path;
    int status;
    const char* key;
    std::size_t least;  // at least this many names
    const char* contains;
  } cases[] = {
      {"/api/locations/Maharashtra/districts", 200, "districts", 36, "Pune"},
      {"/api/locations/tamil%20nadu/districts", 200, "districts", 38, "Madurai"},
      {"/api/locations/Maharashtra/Pune/talukas", 200, "talukas", 14, "Haveli"},
      {"/api/locations/Maharashtra/Mumbai%20City/talukas", 200, "talukas", 0, nullptr},
      {"/api/locations/Bihar/districts", 200, "districts", 0, nullptr},
      {"/api/locations/Bihar/Patna/talukas", 200, "talukas", 0, nullptr},
      {"/api/locations/Atlantis/districts", 404, nullptr, 0, nullptr},
      {"/api/locations/Maharashtra/Gotham/talukas", 404, nullptr, 0, nullptr},
  };
  for (const auto& c : cases) {
    auto r = call("GET", c.path);
    ASSERT_EQ(r.status, c.status) << c.path;
    if (!c.key) continue;
    auto list = json(r)[c.key];
    EXPECT_GE(list.size(), c.least) << c.path;
    // The size check above passes for any list when `least` is 0, so emptiness is tested here.
    if (!c.contains) {
      EXPECT_TRUE(list.empty()) << c.path;
    } else {
      EXPECT_NE(std::find(list.begin(), list.end(), c.contains), list.end()) << c.path;
    }
  }
}

