// The clinic's team through App::handle: who may invite whom, the clinic scope of every action,
// the last administrator, set-up links, removal of a user with records, and phones.
#include <fstream>

#include "practice_fixture.hpp"

using namespace halvora::service;
using namespace halvora::service::testing;

namespace {

// Adds to the practice fixture the steps that team tests repeat. Requests go through call(), and
// what an invitation sends is read back from the outbox folder, so a set-up token reaches a test
// only by way of the mail.
struct TeamTest : PracticeFixture {
  // Fixes the host the set-up link is built with; the link test compares it literally.
  void configure(Settings& s) override { s.publicHosts = {"clinic.lan"}; }

  // An empty `as` stands for the administrator. adminId is a non-static member and so cannot
  // itself be the default argument.
  Response invite(const nlohmann::json& body, const std::string& as = "") {
    return call("POST", "/api/users/invite", as.empty() ? adminId : as, body.dump());
  }
  static nlohmann::json person(const std::string& email, const std::string& role = "doctor") {
    return {{"name", "Farah Khan"}, {"email", email}, {"role", role}};
  }
  static std::string numbered(std::string prefix, int n) {
    prefix += std::to_string(n);
    prefix += "@arogya.in";
    return prefix;
  }
  // Takes the greatest path as the newest mail, so it relies on the outbox naming its files in the
  // order they are written. Call it only after an invitation has succeeded: back() on an empty
  // list is undefined.
  nlohmann::json lastMail() {
    std::vector<std::filesystem::path> files;
    for (auto& f : std::filesystem::directory_iterator(app->outbox().folder()))
      files.push_back(f.path());
    std::sort(files.begin(), files.end());
    std::ifstream in(files.back());
    return nlohmann::json::parse(in);
  }
  // The 6 is the length of "token=". Everything after it is taken, so the token has to be the last
  // thing in the link.
  std::string tokenOf(const nlohmann::json& mail) {
    auto link = mail["link"].get<std::string>();
    return link.substr(link.find("token=") + 6);
  }
  // The empty user id makes the call without a signed-in user, which is how someone who has no
  // password yet reaches the set-up endpoints.
  Response anonymous(const std::string& path, const nlohmann::json& body) {
    return call("POST", path, "", body.dump());
  }
  std::vector<std::string> listedEmails() {
    std::vector<std::string> out;
    for (auto& u : json(call("GET", "/api/users", adminId))) out.push_back(u["email"]);
    return out;
  }
};

// An administrator is refused because of the role asked for; the staff member and the doctors are
// refused although they ask for a role a clinic has. Only the last row creates a user, and its
// stored form is then checked.
TEST_F(TeamTest, AnAdministratorInvitesOnlyClinicRolesIntoTheirOwnClinic) {
  struct Case {
    std::string who, role;
    int status;
  } cases[] = {
      {adminId, "marketing", 403},    {adminId, "support", 403}, {adminId, "superadmin", 403},
      {adminId, "pharma_rep", 403},   {staffId, "staff", 403},   {doctorId, "doctor", 403},
      {otherDoctorId, "doctor", 403}, {adminId, "staff", 201},
  };
  int n = 0;
  for (const auto& c : cases) {
    auto body = person(numbered("new", ++n), c.role);
    body["clinicId"] = otherClinicId;  // never the caller's to choose
    auto r = invite(body, c.who);
    EXPECT_EQ(r.status, c.status) << c.role << " by " << c.who << ": " << r.body;
    if (r.status == 201) {
      // Reads the stored user, not the reply. The body asked for otherClinicId, so finding
      // clinicId here shows that the clinic came from the caller's own account.
      auto made = *app->users().findById(json(r)["id"]);
      EXPECT_EQ(made.clinicId, clinicId);
      EXPECT_EQ(made.orgId, orgId);
      EXPECT_TRUE(made.mustChangePassword);
    }
  }
}

// Each action has a valid body and an existing user, so the 404 comes from the clinic alone. It is
// also the status a removed user gets.
TEST_F(TeamTest, ActionsOnAnotherClinicsUserAreNotFound) {
  // Kept to show afterwards that the refused reset wrote nothing; a status check alone would miss
  // a password changed before the refusal.
  auto before = app->users().findById(otherDoctorId)->passwordHash;
  EXPECT_EQ(
      call("PATCH", "/api/users/" + otherDoctorId + "/status", adminId, R"({"isActive":false})")
          .status,
      404);
  EXPECT_EQ(call("POST", "/api/auth/reset-password", adminId,
                 nlohmann::json{{"userId", otherDoctorId}, {"newPassword", "Temp123"}}.dump())
                .status,
            404);
  EXPECT_EQ(call("DELETE", "/api/users/" + otherDoctorId, adminId).status, 404);
  // Read again after all three calls: isActive answers for the PATCH, removed for the DELETE and
  // the hash for the reset.
  auto other = *app->users().findById(otherDoctorId);
  EXPECT_TRUE(other.isActive);
  EXPECT_FALSE(other.removed);
  EXPECT_EQ(other.passwordHash, before);
  for (auto& email : listedEmails()) EXPECT_NE(email, "kiran@sahyadri.in");
}

// Covers both ways of losing an administrator, switching off and removing, first with one
// administrator and then with two. The steps build on each other, so their order matters.
TEST_F(TeamTest, TheLastActiveAdministratorStays) {
  auto off = call("PATCH", "/api/users/" + adminId + "/status", adminId, R"({"isActive":false})");
  EXPECT_EQ(off.status, 409);
  EXPECT_EQ(json(off)["code"], "LAST_ADMIN");
  EXPECT_EQ(call("DELETE", "/api/users/" + adminId, adminId).status, 409);
  EXPECT_TRUE(app->users().findById(adminId)->isActive);

  // With a second active administrator the first may go.
  auto second = json(invite(person("second.admin@arogya.in", "admin")))["id"].get<std::string>();
  // Allowed because adminId is still active. It also brings the clinic back to one administrator
  // before the next invitation.
  EXPECT_EQ(call("DELETE", "/api/users/" + second, adminId).status, 200);
  second = json(invite(person("third.admin@arogya.in", "admin")))["id"].get<std::string>();
  // Set up, as the invitation mail lets them: until then the account opens nothing.
  app->users().setPassword(second, hashPassword("Third@2027"), false);
  // The same request got 409 at the start; the difference is the third administrator, who now has
  // a password and no pending change.
  EXPECT_EQ(
      call("PATCH", "/api/users/" + adminId + "/status", adminId, R"({"isActive":false})").status,
      200);
  // The new administrator has to make this call itself, since adminId has just been switched off.
  EXPECT_EQ(call("DELETE", "/api/users/" + second, second).status, 409) << "now the only one";
}

TEST_F(TeamTest, ASetUpLinkFromThePublicAddressWorksOnceAndFor72Hours) {
  ASSERT_EQ(invite(person("farah@arogya.in")).status, 201);
  auto mail = lastMail();
  EXPECT_EQ(mail["to"], "farah@arogya.in");
  auto link = mail["link"].get<std::string>();
  // rfind with position 0 can match only at the start, so a result of 0 means the link begins with
  // this text.
  EXPECT_EQ(link.rfind("http://clinic.lan:5080/setup-account?token=", 0), 0u) << link;
  EXPECT_NE(mail["text"].get<std::string>().find(link), std::string::npos);
  auto token = tokenOf(mail);

  // The whole object is compared, so any further field in this anonymous answer, such as the
  // e-mail address, would fail the test.
  auto check = json(anonymous("/api/auth/validate-setup-token", {{"token", token}}));
  EXPECT_EQ(check,
            (nlohmann::json{
                {"valid", true}, {"expired", false}, {"name", "Farah Khan"}, {"role", "doctor"}}));
  // Sends the same acceptable details each time, so that only the token decides between 200 and
  // 400.
  auto setup = [&](const std::string& t) {
    return anonymous("/api/auth/setup-account", {{"token", t},
                                                 {"password", "Farah@2027"},
                                                 {"qualification", "MD"},
                                                 {"degree", "MD, FCPS"},
                                                 {"registrationNumber", "MH-55210"}});
  };
  // Has to run before the successful set-up: it shows that the token survives a refusal, which
  // cannot be seen once the token is spent.
  EXPECT_EQ(anonymous("/api/auth/setup-account", {{"token", token}, {"password", "short"}}).status,
            400);
  ASSERT_EQ(setup(token).status, 200) << "a refused password does not spend the link";
  auto user = *app->users().findByEmail("farah@arogya.in");
  EXPECT_FALSE(user.mustChangePassword);
  EXPECT_TRUE(verifyPassword(user.passwordHash, "Farah@2027"));
  auto prefs = json(call("GET", "/api/users/me/preferences", user.id));
  EXPECT_EQ(prefs["degree"], "MD, FCPS");
  EXPECT_EQ(prefs["registrationNumber"], "MH-55210");

  // The identical body got 200 above, so this 400 can only come from the link having been used.
  EXPECT_EQ(setup(token).status, 400) << "used once";
  EXPECT_EQ(json(anonymous("/api/auth/validate-setup-token", {{"token", token}}))["valid"], false);

  ASSERT_EQ(invite(person("late@arogya.in", "staff")).status, 201);
  auto late = tokenOf(lastMail());
  // Moves the clock by 259200 seconds, exactly the link's lifetime. The link must already be
  // refused at that moment, not one second later.
  clock += 72 * 3600;
  auto expired = json(anonymous("/api/auth/validate-setup-token", {{"token", late}}));
  EXPECT_EQ(expired["valid"], false);
  EXPECT_EQ(expired["expired"], true);
  EXPECT_EQ(setup(late).status, 400);
  // The refused set-up left the account as invited, still waiting for its first password.
  EXPECT_TRUE(app->users().findByEmail("late@arogya.in")->mustChangePassword);
}

TEST_F(TeamTest, ASetUpKeepsTheDoctorsDetailsWithinWhatTheSettingsSave) {
  ASSERT_EQ(invite(person("omar@arogya.in")).status, 201);
  auto token = tokenOf(lastMail());
  // Sends one detail at a time beside an acceptable password, so a 400 can be traced to that
  // field.
  auto setup = [&](const char* key, const std::string& value) {
    return anonymous("/api/auth/setup-account",
                     {{"token", token}, {"password", "Omar@20277"}, {key, value}});
  };
  // The settings page keeps 100 characters of qualification, 300 of degrees and 50 of the
  // registration number: a longer one is refused before the link is spent.
  struct Case {
    // Each length is one above its limit: 101 for 100, 301 for 300 and 51 for 50.
    const char* key;
    std::size_t length;
  } refused[] = {{"qualification", 101}, {"degree", 301}, {"registrationNumber", 51}};
  // All three refusals use the one token, and the set-up below still succeeds with it.
  for (const auto& c : refused)
    EXPECT_EQ(setup(c.key, std::string(c.length, 'M')).status, 400) << c.key;
  // The value is 53 characters long as sent and 50 once trimmed. It passes only if the spaces are
  // removed before the length is checked.
  ASSERT_EQ(setup("registrationNumber", "  " + std::string(50, '7') + " ").status, 200);
  auto user = *app->users().findByEmail("omar@arogya.in");
  auto prefs = json(call("GET", "/api/users/me/preferences", user.id));
  EXPECT_EQ(prefs["registrationNumber"], std::string(50, '7')) << "trimmed as the settings trim";
  // What the set-up stored, the settings save again unchanged.
  EXPECT_EQ(call("PATCH", "/api/users/me/preferences", user.id,
                 nlohmann::json{{"registrationNumber", prefs["registrationNumber"]}}.dump())
                .status,
            200);
}

// A consultation is stored first, then the doctor is removed; the test then looks at the record,
// the user list, the session, sign-in and a new invitation in turn.
TEST_F(TeamTest, RemovingADoctorWithConsultationsKeepsTheRecordsAndEndsTheAccount) {
  {
    // The lease ends with this block, so it is not held while the requests below run.
    auto guard = app->db().lock();
    app->db()
        .prepare(
            "INSERT INTO consultations (id, clinic_id, patient_id, doctor_id, doctor_name, "
            "diagnosis, created_at) VALUES ('c1', ?1, 'p1', ?2, 'Rohan Mehta', 'Viral fever', ?3)")
        .bindAll(clinicId, doctorId, clock)
        .run();
  }
  // Issued before the removal so that there is a session for it to end; the rotation further down
  // must then fail.
  auto refresh = app->authStore().issueRefresh(doctorId, "doctor", "", 3600, clock);
  ASSERT_EQ(call("DELETE", "/api/users/" + doctorId, adminId).status, 200);

  // Held through a pointer so that reset() can give the lease back in mid-test, once the row has
  // been read and before the next requests.
  auto guard = std::make_unique<Database::Lease>(app->db().lock());
  auto s = app->db().prepare("SELECT doctor_id, doctor_name FROM consultations WHERE id = 'c1'");
  ASSERT_TRUE(s.step());
  // The record still names the doctor by id and by name, so removing the user neither deletes the
  // row nor blanks its reference.
  EXPECT_EQ(s.text(0), doctorId);
  EXPECT_EQ(s.text(1), "Rohan Mehta");
  guard.reset();

  for (auto& email : listedEmails()) EXPECT_NE(email, "dr.mehta@demo.halvora.in");
  EXPECT_EQ(call("GET", "/api/queue", doctorId).status, 401) << "no more calls";
  EXPECT_NE(app->authStore().rotate(refresh, 0, clock).kind, AuthStore::Rotation::Ok);
  auto login = call("POST", "/api/auth/login", "",
                    R"({"identifier":"dr.mehta@demo.halvora.in","password":"Demo@1234"})");
  EXPECT_EQ(login.status, 401);
  EXPECT_EQ(call("DELETE", "/api/users/" + doctorId, adminId).status, 404) << "already gone";
  // The address and phone may join again as a new account.
  auto again = person("dr.mehta@demo.halvora.in");
  again["phone"] = "9876500002";
  EXPECT_EQ(invite(again).status, 201);
}

TEST_F(TeamTest, PhonesAreStoredAsSignInComparesThemAndStayUnique) {
  auto typed = person("asha@arogya.in", "staff");
  typed["phone"] = "+91 98765-11111";
  auto id = json(invite(typed))["id"].get<std::string>();
  // The country code, the space and the dash are dropped: +91 98765-11111 becomes 9876511111.
  EXPECT_EQ(app->users().findById(id)->phone, "9876511111");

  // The first row depends on the invitation above: without its leading 0 the number is 9876511111,
  // which that user already holds. Blank text counts as no phone and is therefore accepted.
  struct Case {
    const char* phone;
    int status;
  } cases[] = {
      {"09876511111", 409},      // the same number written another way
      {"+91 98765 00004", 409},  // a seeded user's number
      {"98765O1111", 400},       // a letter in it
      {"5876512345", 400},       // not a mobile number
      {"  ", 201},               // blank: no phone
  };
  int n = 0;
  for (const auto& c : cases) {
    // With a new address per row, a 409 can only be about the phone.
    auto body = person(numbered("p", ++n), "staff");
    body["phone"] = c.phone;
    EXPECT_EQ(invite(body).status, c.status) << c.phone;
  }
  EXPECT_EQ(invite(person("STAFF@demo.halvora.in", "staff")).status, 409) << "e-mail in any case";
}

TEST_F(TeamTest, ATemporaryPasswordMustBeChangedAndEndsTheUsersSessions) {
  auto refresh = app->authStore().issueRefresh(staffId, "staff", "", 3600, clock);
  auto reset = [&](const std::string& password) {
    return call("POST", "/api/auth/reset-password", adminId,
                nlohmann::json{{"userId", staffId}, {"newPassword", password}}.dump());
  };
  // The five characters of 12345 are refused, while the six of Temp12 are accepted below.
  EXPECT_EQ(reset("12345").status, 400);
  ASSERT_EQ(reset("Temp12").status, 200);
  auto staff = *app->users().findById(staffId);
  EXPECT_TRUE(staff.mustChangePassword);
  EXPECT_TRUE(verifyPassword(staff.passwordHash, "Temp12"));
  // The refresh token was valid until the reset, so a session opened with the old password cannot
  // be renewed.
  EXPECT_NE(app->authStore().rotate(refresh, 0, clock).kind, AuthStore::Rotation::Ok);
  for (auto& u : json(call("GET", "/api/users", adminId)))
    if (u["id"] == staffId) {
      EXPECT_EQ(u["mustChangePassword"], true);
    }
}

TEST_F(TeamTest, UsersUpdatedReachesOnlyTheClinicsOwnScreens) {
  // The listeners have to be open before the change, or they would have nothing to receive. They
  // cover the same clinic, another clinic, and the same clinic's kiosk.
  auto ours = hubListener(clinicId);
  auto theirs = hubListener(otherClinicId);
  auto kiosk = kioskListener(clinicId);
  ASSERT_EQ(
      call("PATCH", "/api/users/" + staffId + "/status", adminId, R"({"isActive":false})").status,
      200);
  EXPECT_FALSE(app->users().findById(staffId)->isActive);
  // One change must give one event, so a repeated broadcast fails as well as a missing one.
  EXPECT_EQ(ours.payloadsOf("usersUpdated").size(), 1u);
  // Stricter than looking for usersUpdated: the other clinic may receive no event of any kind.
  EXPECT_TRUE(theirs.events().empty());
  EXPECT_TRUE(kiosk.payloadsOf("usersUpdated").empty()) << "staff changes stay off the kiosk";
}

}  // namespace
