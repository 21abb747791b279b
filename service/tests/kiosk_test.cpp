// The kiosk's endpoints as a waiting-room tablet (kiosk token) and a patient's phone (`ref=qr`,
// no token) reach them.
#include "practice_fixture.hpp"
#include "storage/clinics.hpp"

namespace halvora::service::testing {
namespace {

struct Kiosk : PracticeFixture {
  std::string kiosk;  // authorization header of an activated kiosk of the demo organisation

  void SetUp() override {
    PracticeFixture::SetUp();
    kiosk = kioskBearer(orgId);
  }

  Response ask(const std::string& method, const std::string& target,
               const std::string& authorization, const std::string& body = "",
               const std::string& address = "10.0.0.5") {
    Request r;
    r.method = method;
    r.target = target;
    parseTarget(target, r.path, r.query);
    r.body = body;
    r.remoteAddress = address;
    if (!authorization.empty()) r.headers = {{"authorization", authorization}};
    if (!body.empty()) r.headers.emplace_back("content-type", "application/json");
    return app->handle(r);
  }
  // An activated kiosk of the other organisation, signed in by its doctor.
  std::string otherKiosk() {
    return "Bearer " + app->signer().issue({{"sub", otherDoctorId}, {"orgId", otherOrgId}},
                                           kAudienceKiosk, std::chrono::seconds(3600), clock);
  }
  std::string base() const { return "/api/kiosk/" + orgId; }
  Response phone(const std::string& method, const std::string& path, const std::string& body = "",
                 const std::string& address = "10.0.0.5") {
    auto sep = path.find('?') == std::string::npos ? "?" : "&";
    return ask(method, base() + path + sep + "ref=qr", "", body, address);
  }
  void enableKiosk(bool on = true) {
    ClinicStore(app->db()).update(clinicId, {{ClinicField::KioskEnabled, on}});
  }
  Patient knownPatient(const std::string& phone, std::optional<std::string> dob) {
    PatientInput in{"Ravi Kulkarni", 42, "MALE", phone, "ravi@example.in", dob, "Cough"};
    return app->patients().createOrReuse(clinicId, in, clock);
  }
  static std::string registration(const std::string& phone, const std::string& name,
                                  nlohmann::json extra = nlohmann::json::object()) {
    nlohmann::json body = {{"name", name},   {"age", 30},           {"gender", "MALE"},
                           {"phone", phone}, {"symptoms", "Fever"}, {"source", "staff"}};
    body.update(extra);
    return body.dump();
  }
};

TEST_F(Kiosk, TokenIsBoundToItsOrganisation) {
  auto clinic = ask("GET", base(), kiosk);
  ASSERT_EQ(clinic.status, 200) << clinic.body;
  EXPECT_EQ(json(clinic)["kioskClinicId"], clinicId);
  EXPECT_FALSE(json(clinic)["name"].get<std::string>().empty());

  struct Case {
    const char* what;
    std::string authorization;
    int status;
  };
  for (const auto& c : std::vector<Case>{
           {"no token", "", 401},
           {"garbage", "Bearer nope", 401},
           {"another organisation's kiosk", otherKiosk(), 403},
           {"a kiosk token its user's organisation never gave", kioskBearer(otherOrgId), 401},
           {"another organisation's user", bearer(otherDoctorId), 403},
       }) {
    for (const char* path : {"", "/queue", "/doctors", "/lookup?phone=9876543210"}) {
      auto r = ask("GET", base() + path, c.authorization);
      EXPECT_EQ(r.status, c.status) << c.what << " " << path << ": " << r.body;
      if (c.status == 403) {
        EXPECT_NE(json(r)["error"].get<std::string>().find("not authorized for this organization"),
                  std::string::npos);
      }
    }
  }
  EXPECT_EQ(ask("GET", "/api/kiosk/" + otherOrgId + "/queue", otherKiosk()).status, 200);
}

TEST_F(Kiosk, PhonesAreAdmittedOnlyWhileTheKioskIsOn) {
  EXPECT_EQ(phone("GET", "").status, 403);
  EXPECT_EQ(phone("POST", "/register", registration("9876500001", "Asha Rao")).status, 403);
  enableKiosk();
  auto clinic = phone("GET", "");
  ASSERT_EQ(clinic.status, 200) << clinic.body;
  EXPECT_FALSE(json(clinic).contains("kioskClinicId")) << "a phone runs no live queue";
  EXPECT_EQ(ask("GET", "/api/kiosk/unknown-org?ref=qr", "").status, 404);
  enableKiosk(false);
  EXPECT_EQ(phone("GET", "/queue").status, 403);
}

TEST_F(Kiosk, LookupTellsAPhoneNothingAndATabletNoContactDetails) {
  enableKiosk();
  knownPatient("9876511111", "1983-04-02");
  knownPatient("9876522222", std::nullopt);

  auto withDob = json(phone("GET", "/lookup?phone=9876511111"));
  EXPECT_EQ(withDob, (nlohmann::json{{"found", true}, {"dobCheck", true}}));
  // A record without a date of birth cannot be proven, so it answers as none at all.
  EXPECT_EQ(json(phone("GET", "/lookup?phone=9876522222")),
            json(phone("GET", "/lookup?phone=9876533333")));
  EXPECT_EQ(json(phone("GET", "/lookup?phone=9876522222")), (nlohmann::json{{"found", false}}));

  auto tablet = json(ask("GET", base() + "/lookup?phone=9876511111", kiosk));
  EXPECT_EQ(tablet["found"], true);
  EXPECT_EQ(tablet["patient"],
            (nlohmann::json{{"name", "Ravi Kulkarni"}, {"age", 42}, {"gender", "MALE"}}));
  EXPECT_EQ(ask("GET", base() + "/lookup?phone=98765", kiosk).status, 400);
  EXPECT_EQ(json(ask("GET", base() + "/lookup?phone=5876511111", kiosk))["found"], false)
      << "a number the register refuses still looks up";
}

TEST_F(Kiosk, DateOfBirthCheckRevealsDetailsOnlyForTheRightDateAndLimitsTries) {
  enableKiosk();
  knownPatient("9876511111", "1983-04-02");
  auto check = [&](const std::string& number, const std::string& dob,
                   const std::string& address = "10.0.0.5") {
    return phone("POST", "/verify-dob", nlohmann::json{{"phone", number}, {"dob", dob}}.dump(),
                 address);
  };
  auto wrong = check("9876511111", "1983-04-03");
  EXPECT_EQ(wrong.status, 400);
  EXPECT_FALSE(json(wrong).contains("patient"));
  EXPECT_EQ(check("9876599999", "1983-04-02").status, 400) << "no record answers alike";

  auto right = check("9876511111", "1983-04-02");
  ASSERT_EQ(right.status, 200) << right.body;
  EXPECT_EQ(json(right)["patient"]["name"], "Ravi Kulkarni");
  EXPECT_EQ(json(right)["patient"]["email"], "ravi@example.in");
  EXPECT_FALSE(json(right)["patient"].contains("dob"));
  EXPECT_FALSE(json(right)["dobCheckToken"].get<std::string>().empty());

  // Per phone: the third wrong date makes the phone wait, even with the right date and from
  // another address.
  for (int i = 0; i < 3; ++i) check("9876511111", "2000-01-0" + std::to_string(i + 1));
  auto refused = check("9876511111", "1983-04-02", "10.0.0.9");
  ASSERT_EQ(refused.status, 429);
  ASSERT_TRUE(refused.header("retry-after"));
  clock += std::stoi(std::string(*refused.header("retry-after")));
  EXPECT_EQ(check("9876511111", "1983-04-02", "10.0.0.9").status, 200) << "the wait ends";

  // Per address: guesses spread over many phones.
  int addressRefused = 0;
  for (int i = 0; i < 30 && !addressRefused; ++i)
    if (check("98765" + std::to_string(40000 + i), "2000-01-01", "10.0.0.7").status == 429)
      addressRefused = i + 1;
  EXPECT_GT(addressRefused, 3);
  EXPECT_EQ(check("9876511111", "1983-04-02", "10.0.0.7").status, 429);
  EXPECT_EQ(check("9876511111", "1983-04-02", "10.0.0.8").status, 200);
}

TEST_F(Kiosk, UncheckedRegistrationLeavesTheStoredRecordAlone) {
  enableKiosk();
  auto stored = knownPatient("9876511111", "1983-04-02");
  knownPatient("9876522222", std::nullopt);
  auto extra = nlohmann::json{{"email", "mallory@example.com"}, {"dob", "2001-01-01"}};

  auto r = phone("POST", "/register", registration("9876511111", "Mallory", extra));
  ASSERT_EQ(r.status, 201) << r.body;
  EXPECT_EQ(json(r)["patientName"], "Mallory") << "the reply echoes the name as typed";
  auto after = *app->patients().findByPhone(clinicId, "9876511111");
  EXPECT_EQ(after.name, stored.name);
  EXPECT_EQ(after.email, stored.email);
  EXPECT_EQ(after.dob, stored.dob);

  // A record without a date of birth must not get one from an unchecked registration: that
  // date would then pass the check.
  ASSERT_EQ(phone("POST", "/register", registration("9876522222", "Mallory", extra)).status, 201);
  EXPECT_FALSE(app->patients().findByPhone(clinicId, "9876522222")->dob);
  EXPECT_EQ(phone("POST", "/verify-dob", R"({"phone":"9876522222","dob":"2001-01-01"})").status,
            400);
}

TEST_F(Kiosk, CheckedRegistrationMayAddAnEmail) {
  enableKiosk();
  PatientInput in{"Meena Joshi", 35, "FEMALE", "9876544444", std::nullopt, "1990-06-15", "Cough"};
  app->patients().createOrReuse(clinicId, in, clock);
  auto check = json(phone("POST", "/verify-dob", R"({"phone":"9876544444","dob":"1990-06-15"})"));
  auto body =
      registration("9876544444", "Meena Joshi",
                   {{"email", "meena@example.in"}, {"dobCheckToken", check["dobCheckToken"]}});
  ASSERT_EQ(phone("POST", "/register", body).status, 201);
  EXPECT_EQ(app->patients().findByPhone(clinicId, "9876544444")->email, "meena@example.in");

  // The proof is for that phone's record only.
  knownPatient("9876511111", "1983-04-02");
  auto other =
      registration("9876511111", "Meena Joshi",
                   {{"email", "meena@example.in"}, {"dobCheckToken", check["dobCheckToken"]}});
  ASSERT_EQ(phone("POST", "/register", other).status, 201);
  EXPECT_EQ(app->patients().findByPhone(clinicId, "9876511111")->email, "ravi@example.in");
}

TEST_F(Kiosk, RegistrationJoinsTheQueueOnceAndTakesItsSourceFromTheScreen) {
  auto r = ask("POST", base() + "/register", kiosk,
               registration("9876555555", "Asha Rao", {{"doctorId", doctorId}}));
  ASSERT_EQ(r.status, 201) << r.body;
  EXPECT_EQ(json(r)["duplicate"], false);
  EXPECT_EQ(json(r)["queuePosition"], 1);
  EXPECT_EQ(json(r)["estimatedWaitMinutes"], 5);
  auto token = json(r)["tokenNumber"];

  auto queue = json(call("GET", "/api/queue", doctorId));
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue[0]["source"], "kiosk") << "not the body's \"staff\"";
  EXPECT_EQ(queue[0]["doctorId"], doctorId);

  auto again = ask("POST", base() + "/register", kiosk,
                   registration("9876555555", "Asha R", {{"doctorId", doctor2Id}}));
  ASSERT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(json(again)["duplicate"], true);
  EXPECT_EQ(json(again)["tokenNumber"], token);
  EXPECT_EQ(json(again)["patientName"], "Asha R");
  EXPECT_FALSE(json(again)["message"].get<std::string>().empty());
  EXPECT_EQ(json(call("GET", "/api/queue", staffId)).size(), 1u);

  enableKiosk();
  ASSERT_EQ(phone("POST", "/register", registration("9876566666", "Dev Patil")).status, 201);
  auto all = json(call("GET", "/api/queue", staffId));
  EXPECT_EQ(all.back()["source"], "kiosk-qr");
}

TEST_F(Kiosk, RegistrationRefusesClosedAndForeignDoctors) {
  app->practice().setRegistrationClosed(clinicId, doctorId, true, clock);
  auto closed = ask("POST", base() + "/register", kiosk,
                    registration("9876555555", "Asha Rao", {{"doctorId", doctorId}}));
  EXPECT_EQ(closed.status, 409);
  EXPECT_EQ(json(closed)["code"], "REGISTRATION_CLOSED");
  auto doctors = json(ask("GET", base() + "/doctors", kiosk));
  for (const auto& d : doctors) EXPECT_EQ(d["registrationClosed"], d["id"] == doctorId);

  EXPECT_EQ(ask("POST", base() + "/register", kiosk,
                registration("9876555555", "Asha Rao", {{"doctorId", otherDoctorId}}))
                .status,
            400);
  EXPECT_EQ(ask("GET", base() + "/doctor/" + otherDoctorId + "/preferences", kiosk).status, 404);
  EXPECT_EQ(ask("POST", base() + "/register", kiosk, registration("5876555555", "Asha Rao")).status,
            400);
  EXPECT_EQ(ask("POST", base() + "/register", kiosk,
                registration("9876555555", "Asha Rao", {{"symptoms", "  "}}))
                .status,
            400);
  EXPECT_TRUE(json(call("GET", "/api/queue", staffId)).empty()) << "nothing half-registered";
}

TEST_F(Kiosk, QueueShowsPublicDetailsAndMasksNamesOnAPhone) {
  enableKiosk();
  auto stream = kioskListener(orgId);
  auto desk = hubListener(clinicId);
  ASSERT_EQ(ask("POST", base() + "/register", kiosk,
                registration("9876555555", "Ravi Mehta", {{"doctorId", doctor2Id}}))
                .status,
            201);
  auto tablet = json(ask("GET", base() + "/queue", kiosk));
  ASSERT_EQ(tablet.size(), 1u);
  EXPECT_EQ(tablet[0]["patient"]["name"], "Ravi Mehta");
  EXPECT_EQ(tablet[0]["patient"]["age"], 30);
  EXPECT_FALSE(tablet[0]["patient"].contains("phone"));
  EXPECT_FALSE(tablet[0].contains("symptoms"));
  // The queue pushed to the waiting room's stream is the same public view, without the complaints
  // the desk sees.
  ASSERT_FALSE(stream.payloadsOf("queueUpdated").empty());
  EXPECT_EQ(stream.payloadsOf("queueUpdated").back(), tablet);
  EXPECT_EQ(desk.payloadsOf("queueUpdated").back()[0]["symptoms"], "Fever");
  auto onPhone = json(phone("GET", "/queue"));
  EXPECT_EQ(onPhone[0]["patient"], (nlohmann::json{{"name", "R*** M***"}}));
  EXPECT_EQ(onPhone[0]["doctorId"], doctor2Id);

  // Each estimate counts the patient's own doctor's line: the one for no particular doctor is
  // first in Dr. Mehta's, though second in the clinic.
  ASSERT_EQ(
      ask("POST", base() + "/register", kiosk, registration("9876566666", "Dev Patil")).status,
      201);
  auto wait = json(ask("GET", base() + "/estimated-wait", kiosk));
  EXPECT_EQ(wait["avgServiceMinutes"], 0);
  ASSERT_EQ(wait["perPatient"].size(), 2u);
  EXPECT_EQ(wait["perPatient"][0]["estimatedMinutes"], 5);
  EXPECT_EQ(wait["perPatient"][1]["estimatedMinutes"], 5);
}

TEST_F(Kiosk, DoctorPreferencesCarryOnlyWhatTheKioskFollows) {
  ASSERT_EQ(call("PATCH", "/api/users/me/preferences", doctorId,
                 R"({"symptomInputMode":"text","announcementLanguage":"hi","degree":"MBBS"})")
                .status,
            200);
  auto prefs = json(ask("GET", base() + "/doctor/" + doctorId + "/preferences", kiosk));
  EXPECT_EQ(prefs["symptomInputMode"], "text");
  EXPECT_EQ(prefs["announcementLanguage"], "hi");
  EXPECT_TRUE(prefs["symptomChecklist"].is_null());
  EXPECT_FALSE(prefs.contains("email"));
  EXPECT_FALSE(prefs.contains("signatureData"));
  auto doctors = json(ask("GET", base() + "/doctors", kiosk));
  auto mehta = std::find_if(doctors.begin(), doctors.end(),
                            [&](const auto& d) { return d["id"] == doctorId; });
  ASSERT_NE(mehta, doctors.end());
  EXPECT_EQ((*mehta)["degree"], "MBBS");
  EXPECT_FALSE(mehta->contains("email"));
}

}  // namespace
}  // namespace halvora::service::testing
