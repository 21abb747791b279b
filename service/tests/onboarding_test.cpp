// A self-registered clinic's set-up through App::handle: the terms, the clinic's details, the
// team it invites, completion and what sign-in answers afterwards.
#include "practice_fixture.hpp"
#include "storage/clinics.hpp"

using namespace halvora::service;
using namespace halvora::service::testing;

namespace {

// Stored as a hash in SetUp and sent in plain form at sign-in, so both uses have to share this one
// value.
constexpr const char* kOwnerPassword = "Kavya@2027";

// Adds an administrator to the fixture's other clinic whose set-up is still open. The tests act as
// that user through call(), or through post() where a session cookie matters.
struct OnboardingTest : PracticeFixture {
  std::string ownerId;

  void SetUp() override {
    // The base has to run first, because it provides the app and the clinic and organisation ids
    // used below.
    PracticeFixture::SetUp();
    // A clinic that signed itself up: its administrator has not finished the set-up.
    ownerId = app->users().createUser(NewUser{"Dr. Kavya Joshi", "kavya@sahyadri.in", std::nullopt,
                                              "admin", hashPassword(kOwnerPassword), otherClinicId,
                                              otherOrgId, std::nullopt, false, false});
  }

  // Takes no user id: the cookie, when one is given, is the only credential sent. That suits
  // sign-in and renewal, which call() with a user id would not exercise.
  Response post(const std::string& path, const nlohmann::json& body, const std::string& cookie) {
    Request r;
    r.method = "POST";
    r.path = r.target = path;
    r.body = body.dump();
    r.headers = {{"content-type", "application/json"}};
    if (!cookie.empty()) r.headers.emplace_back("cookie", cookie);
    return app->handle(r);
  }
  // Uses EXPECT because gtest's ASSERT macros return without a value and so do not compile in a
  // function that returns one.
  nlohmann::json status() {
    auto r = call("GET", "/api/onboarding/status", ownerId);
    EXPECT_EQ(r.status, 200) << r.body;
    return json(r);
  }
  // The one body that accept-terms takes: the version is a string, and the disclaimer must be
  // present and true.
  static nlohmann::json terms() { return {{"termsVersion", "2.0"}, {"aiDisclaimerAccepted", true}}; }
};

// Walks the steps in order and reads the status again after each stage, so what is compared is
// what was stored and not what a step answered.
TEST_F(OnboardingTest, TheStepsTakenAreWhatAReturnFindsAgain) {
  auto first = status();
  EXPECT_EQ(first["steps"], (nlohmann::json{{"termsAccepted", false}, {"clinicDetails", false}}));

  ASSERT_EQ(call("POST", "/api/onboarding/accept-terms", ownerId, terms().dump()).status, 200);
  EXPECT_EQ(status()["steps"]["termsAccepted"], true);
  EXPECT_EQ(status()["steps"]["clinicDetails"], false);

  // The listener has to exist before the PATCH, or it would miss the clinicUpdated message counted
  // below.
  auto hub = hubListener(otherClinicId);
  // The name is sent along on purpose: the route must accept the request and yet leave the
  // clinic's name alone.
  nlohmann::json details = {{"address", "12, Gangapur Road"}, {"pincode", "422013"},
                            {"phone", "9822012345"},         {"consultationFee", 500},
                            {"language", "mr"},              {"announcementLanguage", "hi"},
                            {"voiceGender", "male"},         {"name", "Not the wizard's to change"}};
  auto saved = call("PATCH", "/api/onboarding/clinic", ownerId, details.dump());
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(hub.payloadsOf("clinicUpdated").size(), 1u);

  for (auto [who, role] : {std::pair{"Asha Patil", "staff"}, std::pair{"Dr. Rohan Kale", "doctor"}})
    ASSERT_EQ(call("POST", "/api/auth/invite", ownerId,
                   nlohmann::json{{"name", who}, {"email", std::string(role) + "@sahyadri.in"},
                                  {"role", role}}
                       .dump())
                  .status,
              201);
  // A member who left is no longer part of the team the wizard shows.
  app->users().markRemoved(otherDoctorId, clock);

  auto back = status();
  EXPECT_EQ(back["steps"], (nlohmann::json{{"termsAccepted", true}, {"clinicDetails", true}}));
  // Every other field must come back exactly as sent. The name is taken out first because the
  // status does not return it, and the next line compares whole objects.
  details.erase("name");
  EXPECT_EQ(back["clinicDetails"], details);
  EXPECT_EQ(ClinicStore(app->db()).record(otherClinicId)->value("name", ""), "Sahyadri Clinic");
  // Two means the invited pair alone: neither the administrator nor the removed doctor is listed.
  ASSERT_EQ(back["teamMembers"].size(), 2u) << back["teamMembers"];
  EXPECT_EQ(back["teamMembers"][0],
            (nlohmann::json{{"name", "Asha Patil"}, {"email", "staff@sahyadri.in"}, {"role", "staff"}}));
  EXPECT_EQ(back["teamMembers"][1]["role"], "doctor");
}

// Each bad clinic body also carries a valid address, which shows that one wrong field keeps the
// good ones from being saved too.
TEST_F(OnboardingTest, ARefusedStepStoresNothing) {
  struct Case {
    const char* what;
    const char* method;
    const char* path;
    nlohmann::json body;
  } cases[] = {
      {"another terms version", "POST", "/api/onboarding/accept-terms",
       {{"termsVersion", "1.0"}, {"aiDisclaimerAccepted", true}}},
      {"the version as a number", "POST", "/api/onboarding/accept-terms",
       {{"termsVersion", 2.0}, {"aiDisclaimerAccepted", true}}},
      {"no disclaimer", "POST", "/api/onboarding/accept-terms", {{"termsVersion", "2.0"}}},
      {"the disclaimer refused", "POST", "/api/onboarding/accept-terms",
       {{"termsVersion", "2.0"}, {"aiDisclaimerAccepted", false}}},
      {"a negative fee", "PATCH", "/api/onboarding/clinic",
       {{"address", "12, Gangapur Road"}, {"consultationFee", -100}}},
      {"a five-digit pincode", "PATCH", "/api/onboarding/clinic",
       {{"address", "12, Gangapur Road"}, {"pincode", "42201"}}},
      {"an unknown language", "PATCH", "/api/onboarding/clinic",
       {{"address", "12, Gangapur Road"}, {"language", "fr"}}},
  };
  // A copy of the whole record, so a change to any field shows up. The cases share one clinic, and
  // each is checked before the next runs.
  auto before = *ClinicStore(app->db()).record(otherClinicId);
  for (const auto& c : cases) {
    auto r = call(c.method, c.path, ownerId, c.body.dump());
    EXPECT_EQ(r.status, 400) << c.what << ": " << r.body;
    EXPECT_EQ(status()["steps"],
              (nlohmann::json{{"termsAccepted", false}, {"clinicDetails", false}}))
        << c.what;
    EXPECT_EQ(*ClinicStore(app->db()).record(otherClinicId), before) << c.what;
  }
}

// The doctor and the staff member try every set-up route, and the invitation as well. The bodies
// are valid in form, so it is the role that earns the 403.
TEST_F(OnboardingTest, OnlyTheClinicAdministratorSetsUpTheClinic) {
  struct Case {
    const char* method;
    const char* path;
    nlohmann::json body;
  } cases[] = {
      {"GET", "/api/onboarding/status", nullptr},
      {"POST", "/api/onboarding/accept-terms", terms()},
      {"PATCH", "/api/onboarding/clinic", {{"consultationFee", 0}}},
      {"POST", "/api/onboarding/complete", nlohmann::json::object()},
      {"POST", "/api/auth/invite", {{"name", "A"}, {"email", "a@b.in"}, {"role", "doctor"}}},
  };
  // Remembered to prove that the refused PATCH, which asks for a fee of 0, changed nothing.
  auto fee = ClinicStore(app->db()).record(clinicId)->value("consultationFee", nlohmann::json());
  for (const auto& who : {doctorId, staffId})
    for (const auto& c : cases) {
      // A null body marks a request without one; dumping it would send the text "null" instead.
      auto r = call(c.method, c.path, who, c.body.is_null() ? "" : c.body.dump());
      EXPECT_EQ(r.status, 403) << c.method << " " << c.path << " as " << who << ": " << r.body;
    }
  EXPECT_EQ(ClinicStore(app->db()).record(clinicId)->value("consultationFee", nlohmann::json()), fee);
  // The invitation was refused for both users, so no account may exist under its address.
  EXPECT_FALSE(app->users().findByEmail("a@b.in"));
}

// The administrator's own set-up is still open here, yet the people invited must not be sent
// through it.
TEST_F(OnboardingTest, InviteesOfEitherRouteJoinAClinicAlreadySetUp) {
  for (const char* path : {"/api/users/invite", "/api/auth/invite"}) {
    // Character 5 is the first letter after "/api/": 'u' for users gives new1, 'a' for auth gives
    // new2. Different addresses keep the second invitation from meeting an account that already
    // exists.
    auto email = std::string("new") + (path[5] == 'u' ? "1" : "2") + "@sahyadri.in";
    auto r = call("POST", path, ownerId,
                  nlohmann::json{{"name", "Dr. Neha Rao"}, {"email", email}, {"role", "doctor"}}.dump());
    ASSERT_EQ(r.status, 201) << path << ": " << r.body;
    EXPECT_EQ(app->users().findByEmail(email)->onboardingComplete, true) << path;
  }
}

// Completion is tried once too early and once after the terms; the clinic's details are never
// sent, so they are not a condition for it. The flag must then appear both at sign-in and at
// renewal.
TEST_F(OnboardingTest, CompletionWaitsForTheTermsAndThenHoldsAtEverySignIn) {
  auto early = call("POST", "/api/onboarding/complete", ownerId, "{}");
  EXPECT_EQ(early.status, 409) << early.body;
  // The refusal must also leave the stored flag alone, not just answer 409.
  EXPECT_EQ(app->users().findById(ownerId)->onboardingComplete, false);

  ASSERT_EQ(call("POST", "/api/onboarding/accept-terms", ownerId, terms().dump()).status, 200);
  ASSERT_EQ(call("POST", "/api/onboarding/complete", ownerId, "{}").status, 200);

  auto signIn =
      post("/api/auth/login", {{"identifier", "kavya@sahyadri.in"}, {"password", kOwnerPassword}}, "");
  ASSERT_EQ(signIn.status, 200) << signIn.body;
  EXPECT_EQ(json(signIn)["user"]["onboardingComplete"], true);
  auto cookie = std::string(*signIn.header("set-cookie"));
  // Keeps only the name=value pair. The attributes after the first semicolon are meant for the
  // browser and do not belong in a Cookie request header.
  cookie = cookie.substr(0, cookie.find(';'));
  // Moves the fixture's time on a minute, so the renewal does not fall in the same second as the
  // sign-in.
  clock += 60;
  auto renewed = post("/api/auth/refresh", nlohmann::json::object(), cookie);
  ASSERT_EQ(renewed.status, 200) << renewed.body;
  EXPECT_EQ(json(renewed)["user"]["onboardingComplete"], true);
}

// Builds its own App for each case because the public hosts are part of the settings it is
// constructed with. With no public host the link uses the address called; a host without a port
// gets the service's 5080, and one with a port keeps it, as 8080 shows.
TEST(OnboardingLoginUrl, FollowsThePublicHostElseTheAddressCalled) {
  struct Case {
    std::vector<std::string> publicHosts;
    std::string expected;
  } cases[] = {
      {{}, "http://127.0.0.1:5080/login"},
      {{"clinic.lan"}, "http://clinic.lan:5080/login"},
      {{"192.168.1.10:8080"}, "http://192.168.1.10:8080/login"},
  };
  for (const auto& c : cases) {
    // Declared first and so destroyed last, after the App that has its database in this directory.
    // A new directory per case also gives seedDemo an empty database.
    TempDir dir;
    Settings s;
    s.dataDir = dir.path;
    s.publicHosts = c.publicHosts;
    App app(s, Database::open(dir.path / "db", serviceMigrations()),
            "0123456789abcdef0123456789abcdef", 5080);
    // Has to run before the lookup below, which dereferences its result and relies on the demo
    // administrator being there.
    seedDemo(app.users(), s.demoPassword, s.timeZone);
    auto admin = app.users().findByEmail("admin@demo.halvora.in")->id;
    Request r;
    r.method = "GET";
    r.path = r.target = "/api/onboarding/status";
    // The token is issued by this App's own signer and dated by its own clock, for 600 seconds, so
    // the request passes as the administrator without a sign-in.
    r.headers = {{"host", "127.0.0.1:5080"},
                 {"authorization",
                  "Bearer " + app.signer().issue({{"sub", admin}}, kAudienceApi,
                                                 std::chrono::seconds(600), app.now())}};
    auto answer = app.handle(r);
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(nlohmann::json::parse(answer.body)["loginUrl"], c.expected);
  }
}

}  // namespace
