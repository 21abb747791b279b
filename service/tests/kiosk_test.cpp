// The kiosk's endpoints as a waiting-room tablet (kiosk token) and a patient's phone (`ref=qr`,
// no token) reach them.
#include "practice_fixture.hpp"
#include "storage/clinics.hpp"

namespace halvora::service::testing {
namespace {

// Adds the kiosk's two ways in to the practice fixture: ask() with an authorization header, as the
// tablet comes, and phone() with ref=qr and no token.
struct Kiosk : PracticeFixture {
  std::string kiosk;  // authorization header of an activated kiosk of the demo organisation

  void SetUp() override {
    // Runs first because the token below needs the app and the organisation id it sets up.
    PracticeFixture::SetUp();
    kiosk = kioskBearer(orgId);
  }

  // Sends any target through App::handle. The address has a default, so the calls of a test share
  // one client unless it passes others to count against a limit.
  Response ask(const std::string& method, const std::string& target,
               const std::string& authorization, const std::string& body = "",
               const std::string& address = "10.0.0.5") {
    Request r;
    r.method = method;
    r.target = target;
    parseTarget(target, r.path, r.query);
    r.body = body;
    r.remoteAddress = address;
    // This assignment replaces the whole header list, so the content type is appended after it;
    // the other way round it would be lost.
    if (!authorization.empty()) r.headers = {{"authorization", authorization}};
    if (!body.empty()) r.headers.emplace_back("content-type", "application/json");
    return app->handle(r);
  }
  // An activated kiosk of the other organisation, signed in by its doctor.
  std::string otherKiosk() {
    // Signed here by hand with the other organisation's user and id. It is valid for 3600 seconds
    // from the test's clock, so a test that moves further needs a new one.
    return "Bearer " + app->signer().issue({{"sub", otherDoctorId}, {"orgId", otherOrgId}},
                                           kAudienceKiosk, std::chrono::seconds(3600), clock);
  }
  std::string base() const { return "/api/kiosk/" + orgId; }
  // Appends ref=qr with the separator the path needs: "/queue" becomes "/queue?ref=qr" and
  // "/lookup?phone=1" becomes "/lookup?phone=1&ref=qr". The empty authorization means no header is
  // sent.
  Response phone(const std::string& method, const std::string& path, const std::string& body = "",
                 const std::string& address = "10.0.0.5") {
    auto sep = path.find('?') == std::string::npos ? "?" : "&";
    return ask(method, base() + path + sep + "ref=qr", "", body, address);
  }
  // Phones get 403 until this is on. The tablet with its token does not depend on it, as tests
  // below register from it without this call.
  void enableKiosk(bool on = true) {
    ClinicStore(app->db()).update(clinicId, {{ClinicField::KioskEnabled, on}});
  }
  // Stores a patient with fixed details, of which the number and the date of birth vary. The tests
  // compare replies with this name, age and e-mail, so a change here has to be carried over to
  // them.
  Patient knownPatient(const std::string& phone, std::optional<std::string> dob) {
    PatientInput in{"Ravi Kulkarni", 42, "MALE", phone, "ravi@example.in", dob, "Cough"};
    return app->patients().createOrReuse(clinicId, in, clock);
  }
  // The body names "staff" as its source, which the service must not believe: the queue has to
  // show where the request really came from.
  static std::string registration(const std::string& phone, const std::string& name,
                                  nlohmann::json extra = nlohmann::json::object()) {
    nlohmann::json body = {{"name", name},   {"age", 30},           {"gender", "MALE"},
                           {"phone", phone}, {"symptoms", "Fever"}, {"source", "staff"}};
    // update() overwrites keys that exist and adds the others, so extra can both replace the
    // symptoms with blanks and add a doctorId.
    body.update(extra);
    return body.dump();
  }
};

// Separates two refusals: 401 when the caller is not accepted at all, 403 when the caller is known
// but belongs to another organisation. The row with kioskBearer(otherOrgId) is a signed token that
// names an organisation its user does not belong to, and counts as the first kind.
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
    // The check must stand before each door, so every row is tried on the clinic itself and on
    // three routes below it.
    for (const char* path : {"", "/queue", "/doctors", "/lookup?phone=9876543210"}) {
      auto r = ask("GET", base() + path, c.authorization);
      EXPECT_EQ(r.status, c.status) << c.what << " " << path << ": " << r.body;
      if (c.status == 403) {
        EXPECT_NE(json(r)["error"].get<std::string>().find("not authorized for this organization"),
                  std::string::npos);
      }
    }
  }
  // The same kind of token works on its own organisation, which shows that the 403 above came from
  // the mismatch and not from a bad token.
  EXPECT_EQ(ask("GET", "/api/kiosk/" + otherOrgId + "/queue", otherKiosk()).status, 200);
}

// Goes from off to on and back, so the setting must take effect on the next request in both
// directions.
TEST_F(Kiosk, PhonesAreAdmittedOnlyWhileTheKioskIsOn) {
  EXPECT_EQ(phone("GET", "").status, 403);
  EXPECT_EQ(phone("POST", "/register", registration("9876500001", "Asha Rao")).status, 403);
  enableKiosk();
  auto clinic = phone("GET", "");
  ASSERT_EQ(clinic.status, 200) << clinic.body;
  EXPECT_FALSE(json(clinic).contains("kioskClinicId")) << "a phone runs no live queue";
  // An organisation that does not exist is 404, not the 403 of one whose kiosk is off.
  EXPECT_EQ(ask("GET", "/api/kiosk/unknown-org?ref=qr", "").status, 404);
  enableKiosk(false);
  EXPECT_EQ(phone("GET", "/queue").status, 403);
}

TEST_F(Kiosk, LookupTellsAPhoneNothingAndATabletNoContactDetails) {
  enableKiosk();
  knownPatient("9876511111", "1983-04-02");
  // Together with the lines around it this makes four kinds of number: a record with a date of
  // birth, one without, no record at all (9876533333), and one already in today's queue
  // (9876544444).
  knownPatient("9876522222", std::nullopt);
  ASSERT_EQ(ask("POST", base() + "/register", kiosk, registration("9876544444", "Meena")).status,
            201);

  // Before the date-of-birth check a phone gets one answer for every number.
  for (const char* number : {"9876511111", "9876522222", "9876533333", "9876544444"}) {
    auto r = phone("GET", std::string("/lookup?phone=") + number);
    ASSERT_EQ(r.status, 200) << number << ": " << r.body;
    // Compares the whole reply, so an extra field for one of the numbers would fail the test as
    // surely as a different value.
    EXPECT_EQ(json(r), (nlohmann::json{{"found", false}, {"dobCheck", true}})) << number;
  }

  auto tablet = json(ask("GET", base() + "/lookup?phone=9876511111", kiosk));
  EXPECT_EQ(tablet["found"], true);
  // A whole comparison again: the tablet gets name, age and gender, and an added phone, e-mail or
  // date of birth would show up here.
  EXPECT_EQ(tablet["patient"],
            (nlohmann::json{{"name", "Ravi Kulkarni"}, {"age", 42}, {"gender", "MALE"}}));
  // Five digits are not a complete number and get 400. The ten digits starting with 5 below are
  // answered with found false, although registration refuses them.
  EXPECT_EQ(ask("GET", base() + "/lookup?phone=98765", kiosk).status, 400);
  EXPECT_EQ(json(ask("GET", base() + "/lookup?phone=5876511111", kiosk))["found"], false)
      << "a number the register refuses still looks up";
}

// Each door has its own budget per client address; another address, and an hour later, are
// let in again.
TEST_F(Kiosk, LookupsAreLimitedPerAddress) {
  enableKiosk();
  struct Case {
    const char* what;
    std::function<Response(const std::string& address)> lookup;
    int allowed;
  };
  // Both rows use the same two addresses. The phone is allowed 20 lookups and the tablet 240, so
  // the 21st and the 241st are the ones refused.
  for (const auto& c : std::vector<Case>{
           {"a phone", [&](const std::string& a) {
              return phone("GET", "/lookup?phone=9876511111", "", a);
            }, 20},
           {"a tablet", [&](const std::string& a) {
              // A fresh token each time: the case moves the clock past an hour.
              return ask("GET", base() + "/lookup?phone=9876511111", kioskBearer(orgId), "", a);
            }, 240},
       }) {
    int served = 0;
    Response refused;
    // Goes a few tries past the limit and stops at the first refusal. If none came, served would
    // exceed allowed and the check below would fail.
    for (int i = 0; i < c.allowed + 5; ++i) {
      auto r = c.lookup("10.0.1.1");
      if (r.status != 200) {
        refused = r;
        break;
      }
      ++served;
    }
    EXPECT_EQ(served, c.allowed) << c.what;
    EXPECT_EQ(refused.status, 429) << c.what;
    ASSERT_TRUE(refused.header("retry-after")) << c.what;
    EXPECT_NE(json(refused)["error"].get<std::string>().find("Please wait"), std::string::npos);
    EXPECT_EQ(c.lookup("10.0.1.2").status, 200) << c.what << ": another address";
    // Without a further lookup in between, the full hour must be enough to free the address.
    clock += 3600;
    EXPECT_EQ(c.lookup("10.0.1.1").status, 200) << c.what << ": an hour later";
    // Empties the counts, so the next row starts with its full allowance from the same address.
    app->limits().clear();
  }
}

// A phone needs no token, and the organisation id is printed on every prescription: phone
// registrations are limited per client address and per clinic and day, the tablet is not.
TEST_F(Kiosk, PhoneRegistrationsAreLimitedPerAddressAndPerClinic) {
  enableKiosk();
  // Shared by both rows, so each registration has a new ten-digit number: 9810000000, then
  // 9810000001 and so on. A repeated number would be answered as a duplicate and not with 201.
  int next = 0;
  auto registerFrom = [&](const std::string& address) {
    return phone("POST", "/register",
                 registration("98" + std::to_string(10000000 + next++), "Guest"), address);
  };
  struct Case {
    const char* what;
    std::function<std::string(int)> address;  // of the i-th registration
    int allowed;
    const char* sentence;
  };
  for (const auto& c : std::vector<Case>{
           {"one address", [](int) { return std::string("10.0.2.1"); }, 10,
            "Too many registrations from this network."},
           {"many addresses, one clinic", [](int i) { return "10.1." + std::to_string(i / 200) +
                                                             "." + std::to_string(i % 200); },
            200, "Registration from phones is closed for today at this clinic."},
       }) {
    int accepted = 0;
    Response refused;
    for (int i = 0; i < c.allowed + 3; ++i) {
      auto r = registerFrom(c.address(i));
      if (r.status != 201) {
        refused = r;
        break;
      }
      ++accepted;
    }
    EXPECT_EQ(accepted, c.allowed) << c.what;
    EXPECT_EQ(refused.status, 429) << c.what << ": " << refused.body;
    ASSERT_TRUE(refused.header("retry-after")) << c.what;
    EXPECT_GT(std::stoll(std::string(*refused.header("retry-after"))), 0);
    // rfind from position 0 checks that the message begins with the sentence; what follows it is
    // left open.
    EXPECT_EQ(json(refused)["error"].get<std::string>().rfind(c.sentence, 0), 0u)
        << json(refused)["error"];
    // Sent from the address the first row has just used up. The number starts with 97, so it
    // cannot meet those made by registerFrom, and the token is issued anew because the rows lie a
    // day apart.
    EXPECT_EQ(ask("POST", base() + "/register", kioskBearer(orgId),
                  registration("9700000001", "Desk"), "10.0.2.1")
                  .status,
              201)
        << c.what << ": the activated tablet is not a phone";
    // A full day, 86400 seconds, which has to end both the address's and the clinic's wait.
    clock += 24 * 3600;
    EXPECT_EQ(registerFrom(c.address(0)).status, 201) << c.what << ": the next day";
    // The registration just accepted belongs to the day the next row runs on, and would count
    // against its 200.
    app->limits().clear();
  }
}

// The reply to a wrong date and to an unknown number is 400 in both cases. The right date brings
// the details and a dobCheckToken, which stands for the proof in a later registration.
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
  // The patient knows the date already, so the reply does not repeat it.
  EXPECT_FALSE(json(right)["patient"].contains("dob"));
  EXPECT_FALSE(json(right)["dobCheckToken"].get<std::string>().empty());

  // Per phone: the third wrong date makes the phone wait, even with the right date and from
  // another address.
  for (int i = 0; i < 3; ++i) check("9876511111", "2000-01-0" + std::to_string(i + 1));
  // Right date, new address: the refusal can come only from the wrong dates counted for this phone
  // number.
  auto refused = check("9876511111", "1983-04-02", "10.0.0.9");
  ASSERT_EQ(refused.status, 429);
  ASSERT_TRUE(refused.header("retry-after"));
  // Waits exactly as long as promised, so a Retry-After that is too short would make the next
  // check fail.
  clock += std::stoi(std::string(*refused.header("retry-after")));
  EXPECT_EQ(check("9876511111", "1983-04-02", "10.0.0.9").status, 200) << "the wait ends";

  // Per address: guesses spread over many phones.
  int addressRefused = 0;
  // Each guess names another number, from 9876540000 upwards, so none of them gathers three wrong
  // dates. What fills up is the count for 10.0.0.7.
  for (int i = 0; i < 30 && !addressRefused; ++i)
    if (check("98765" + std::to_string(40000 + i), "2000-01-01", "10.0.0.7").status == 429)
      addressRefused = i + 1;
  EXPECT_GT(addressRefused, 3);
  // Refused here and accepted from the next address with the same number and date: the block lies
  // on the address, not on the phone number.
  EXPECT_EQ(check("9876511111", "1983-04-02", "10.0.0.7").status, 429);
  EXPECT_EQ(check("9876511111", "1983-04-02", "10.0.0.8").status, 200);
}

// A registration without a dobCheckToken may join the queue but must not write to a stored record,
// whether it comes from a phone or from the tablet.
TEST_F(Kiosk, UncheckedRegistrationLeavesTheStoredRecordAlone) {
  enableKiosk();
  // Sent without a dobCheckToken, so neither value is backed by a proof.
  auto extra = nlohmann::json{{"email", "mallory@example.com"}, {"dob", "2001-01-01"}};
  struct Case {
    const char* what;
    std::string number;
    std::optional<std::string> dob;
    bool fromPhone;
  };
  for (const auto& c : std::vector<Case>{
           {"a phone, record with a date of birth", "9876511111", "1983-04-02", true},
           {"a phone, record without one", "9876522222", std::nullopt, true},
           {"the tablet, record with a date of birth", "9876533333", "1983-04-02", false},
           {"the tablet, record without one", "9876544444", std::nullopt, false},
       }) {
    // Keeps the record as it was before the registration, to compare field by field with what is
    // stored after it.
    auto stored = knownPatient(c.number, c.dob);
    auto body = registration(c.number, "Mallory", extra);
    auto r = c.fromPhone ? phone("POST", "/register", body)
                         : ask("POST", base() + "/register", kiosk, body);
    ASSERT_EQ(r.status, 201) << c.what << ": " << r.body;
    EXPECT_EQ(json(r)["patientName"], "Mallory") << "the reply echoes the name as typed";
    auto after = *app->patients().findByPhone(clinicId, c.number);
    EXPECT_EQ(after.name, stored.name) << c.what;
    EXPECT_EQ(after.email, stored.email) << c.what;
    EXPECT_EQ(after.dob, stored.dob) << c.what;
    // The entry still carries today's complaint.
    EXPECT_EQ(json(call("GET", "/api/queue", staffId)).back()["symptoms"], "Fever") << c.what;
  }
  // A record without a date of birth must not get one from an unchecked registration: that
  // date would then pass the check.
  EXPECT_EQ(phone("POST", "/verify-dob", R"({"phone":"9876522222","dob":"2001-01-01"})").status,
            400);
}

// Someone else's number typed on a phone must not learn that patient's place in the queue; the
// patient who proved their date of birth does.
TEST_F(Kiosk, PhoneLearnsAQueuedNumbersPlaceOnlyAfterTheCheck) {
  // Registers the same number three times. The first makes the entry, the second without proof is
  // told 409 and nothing else, the third with proof gets its place.
  enableKiosk();
  knownPatient("9876511111", "1983-04-02");
  ASSERT_EQ(phone("POST", "/register", registration("9876511111", "Ravi Kulkarni")).status, 201);
  auto again = phone("POST", "/register", registration("9876511111", "Ravi Kulkarni"));
  EXPECT_EQ(again.status, 409) << again.body;
  EXPECT_FALSE(json(again).contains("tokenNumber"));
  EXPECT_FALSE(json(again).contains("queuePosition"));

  // The proof comes back from the date check and is then sent inside the registration body.
  auto check = json(phone("POST", "/verify-dob", R"({"phone":"9876511111","dob":"1983-04-02"})"));
  auto proven = phone("POST", "/register",
                      registration("9876511111", "Ravi Kulkarni",
                                   {{"dobCheckToken", check["dobCheckToken"]}}));
  ASSERT_EQ(proven.status, 200) << proven.body;
  EXPECT_EQ(json(proven)["duplicate"], true);
  EXPECT_EQ(json(proven)["queuePosition"], 1);
  // Three requests, one entry: neither repeat may add to the queue.
  EXPECT_EQ(json(call("GET", "/api/queue", staffId)).size(), 1u);
}

// Tries the same proof in three situations: a record with no e-mail, where it may fill the gap,
// another number's record, and a record that has an e-mail already.
TEST_F(Kiosk, CheckedRegistrationMayAddAnEmailButNeverReplaceOne) {
  enableKiosk();
  // The nullopt is the e-mail, left empty so that the checked registration has something to add.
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
  // Uses the proof issued for 9876544444 with the number 9876511111. The registration is still
  // accepted, but that record's e-mail has to stay.
  auto other =
      registration("9876511111", "Meena Joshi",
                   {{"email", "meena@example.in"}, {"dobCheckToken", check["dobCheckToken"]}});
  ASSERT_EQ(phone("POST", "/register", other).status, 201);
  EXPECT_EQ(app->patients().findByPhone(clinicId, "9876511111")->email, "ravi@example.in");

  // The check lets its holder register, not take over the record's e-mail (where a password
  // reset or a prescription would go).
  clock += 24 * 3600;
  auto ravi = json(phone("POST", "/verify-dob", R"({"phone":"9876511111","dob":"1983-04-02"})"));
  auto takeover =
      registration("9876511111", "Ravi Kulkarni",
                   {{"email", "mallory@example.com"}, {"dobCheckToken", ravi["dobCheckToken"]}});
  ASSERT_EQ(phone("POST", "/register", takeover).status, 201);
  EXPECT_EQ(app->patients().findByPhone(clinicId, "9876511111")->email, "ravi@example.in");
}

// Registers one number twice from the tablet, then another from a phone. The repeat is found by
// the number alone: a different name and doctor do not make a second entry.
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
  // The repeat keeps the number handed out the first time, so the slip the patient holds stays
  // right.
  EXPECT_EQ(json(again)["tokenNumber"], token);
  EXPECT_EQ(json(again)["patientName"], "Asha R");
  EXPECT_FALSE(json(again)["message"].get<std::string>().empty());
  EXPECT_EQ(json(call("GET", "/api/queue", staffId)).size(), 1u);

  enableKiosk();
  ASSERT_EQ(phone("POST", "/register", registration("9876566666", "Dev Patil")).status, 201);
  auto all = json(call("GET", "/api/queue", staffId));
  // The phone sent the same "staff" in its body; the source follows from ref=qr.
  EXPECT_EQ(all.back()["source"], "kiosk-qr");
}

// Each refusal has its own reason, and the check at the end shows that none of them left an entry
// behind.
TEST_F(Kiosk, RegistrationRefusesClosedAndForeignDoctors) {
  // Closes one doctor of the clinic, so the list below must show the others as open.
  app->practice().setRegistrationClosed(clinicId, doctorId, true, clock);
  auto closed = ask("POST", base() + "/register", kiosk,
                    registration("9876555555", "Asha Rao", {{"doctorId", doctorId}}));
  EXPECT_EQ(closed.status, 409);
  EXPECT_EQ(json(closed)["code"], "REGISTRATION_CLOSED");
  auto doctors = json(ask("GET", base() + "/doctors", kiosk));
  for (const auto& d : doctors) EXPECT_EQ(d["registrationClosed"], d["id"] == doctorId);

  // The doctor exists but in another organisation. Registration answers 400 and the preferences
  // route 404, so neither serves a doctor from outside.
  EXPECT_EQ(ask("POST", base() + "/register", kiosk,
                registration("9876555555", "Asha Rao", {{"doctorId", otherDoctorId}}))
                .status,
            400);
  EXPECT_EQ(ask("GET", base() + "/doctor/" + otherDoctorId + "/preferences", kiosk).status, 404);
  // Ten digits, but starting with 5, which registration does not take.
  EXPECT_EQ(ask("POST", base() + "/register", kiosk, registration("5876555555", "Asha Rao")).status,
            400);
  // Two spaces replace the default symptoms; blank text counts as missing.
  EXPECT_EQ(ask("POST", base() + "/register", kiosk,
                registration("9876555555", "Asha Rao", {{"symptoms", "  "}}))
                .status,
            400);
  EXPECT_TRUE(json(call("GET", "/api/queue", staffId)).empty()) << "nothing half-registered";
}

// Compares four views of one entry: the tablet's queue, the waiting room's stream, the desk's push
// and the phone's queue.
TEST_F(Kiosk, QueueShowsPublicDetailsAndMasksNamesOnAPhone) {
  enableKiosk();
  // Both listeners are opened before the registration, as they can only record what is pushed
  // while they are connected.
  auto stream = kioskListener(clinicId);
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
  // The desk's push carries no complaint either (it would repeat every patient's to every screen
  // at each change); the desk reads it.
  auto pushed = desk.payloadsOf("queueUpdated").back()[0];
  EXPECT_FALSE(pushed.contains("symptoms")) << pushed;
  EXPECT_FALSE(pushed["patient"].contains("symptoms")) << pushed;
  EXPECT_EQ(pushed["patient"]["name"], "Ravi Mehta");
  EXPECT_EQ(json(call("GET", "/api/queue", staffId))[0]["symptoms"], "Fever");
  auto onPhone = json(phone("GET", "/queue"));
  // Each word keeps its first letter and gets three stars, whatever its length: Ravi has three
  // more letters and Mehta four, yet both end alike. Comparing the whole object also shows that
  // the age is gone.
  EXPECT_EQ(onPhone[0]["patient"], (nlohmann::json{{"name", "R*** M***"}}));
  EXPECT_EQ(onPhone[0]["doctorId"], doctor2Id);

  // Each estimate counts the patient's own doctor's line: the one for no particular doctor is
  // first in Dr. Mehta's, though second in the clinic.
  ASSERT_EQ(
      ask("POST", base() + "/register", kiosk, registration("9876566666", "Dev Patil")).status,
      201);
  auto wait = json(ask("GET", base() + "/estimated-wait", kiosk));
  // No consultation has been timed yet, so the average is 0, while each estimate still comes out
  // at 5 minutes.
  EXPECT_EQ(wait["avgServiceMinutes"], 0);
  ASSERT_EQ(wait["perPatient"].size(), 2u);
  EXPECT_EQ(wait["perPatient"][0]["estimatedMinutes"], 5);
  EXPECT_EQ(wait["perPatient"][1]["estimatedMinutes"], 5);
}

// An organisation with two clinics runs a kiosk in each waiting room; each stream follows the
// clinic its token was issued for, whichever way the change was made.
TEST_F(Kiosk, StreamFollowsTheTokensClinicOnly) {
  auto branch = app->users().createClinic(orgId, "Shree Clinic Baner", "Pune", "Maharashtra",
                                          "Asia/Kolkata");
  // The account is tied to the branch, which is what sets its kiosk apart from the main one.
  auto branchStaff = app->users().createUser(NewUser{"Lata Pawar", "lata@demo.halvora.in",
                                                     std::nullopt, "staff", "x", branch, orgId,
                                                     std::nullopt, false, true});
  // The claims name the user and the organisation but no clinic, so the clinic has to be found
  // through the user.
  auto branchKiosk = "Bearer " + app->signer().issue({{"sub", branchStaff}, {"orgId", orgId}},
                                                     kAudienceKiosk, std::chrono::seconds(3600),
                                                     clock);
  // Opens a stream and returns its listener. The session writes to the sink it was given in
  // onOpen, which the returned listener still shares.
  auto open = [&](const std::string& authorization) {
    Listener l;
    l.kiosk = true;
    auto r = ask("GET", base() + "/events", authorization);
    EXPECT_EQ(r.status, 200) << r.body;
    l.session = r.stream;
    if (l.session) l.session->onOpen(l.sink);
    // Drops what was sent on opening, so that only later changes are counted.
    l.sink->sent.clear();
    return l;
  };
  auto main = open(kiosk);
  auto baner = open(branchKiosk);
  ASSERT_TRUE(main.session && baner.session);

  struct Case {
    const char* what;
    std::function<int()> act;
    bool mainHears, banerHears;
  };
  for (const auto& c : std::vector<Case>{
           {"the main clinic's kiosk registers",
            [&] {
              return ask("POST", base() + "/register", kiosk, registration("9876555555", "Asha"))
                  .status;
            },
            true, false},
           {"the branch's kiosk registers",
            [&] {
              return ask("POST", base() + "/register", branchKiosk,
                         registration("9876566666", "Dev"))
                  .status;
            },
            false, true},
       }) {
    // Starts each row with empty sinks, or the first row's push would be taken for the second's.
    main.sink->sent.clear();
    baner.sink->sent.clear();
    EXPECT_EQ(c.act(), 201) << c.what;
    EXPECT_EQ(!main.payloadsOf("queueUpdated").empty(), c.mainHears) << c.what;
    EXPECT_EQ(!baner.payloadsOf("queueUpdated").empty(), c.banerHears) << c.what;
    // Each pushed queue holds one patient. In the second row the organisation has two waiting, so
    // a size of 2 would mean that the branch's queue had taken in the main clinic's patient.
    for (const auto& l : {&main, &baner})
      for (const auto& q : l->payloadsOf("queueUpdated")) EXPECT_EQ(q.size(), 1u) << c.what;
  }
  main.session->onClose();
  baner.session->onClose();
}

// Sets preferences as the doctor and reads them back as the kiosk, which must see the settings its
// screen follows but no e-mail or signature.
TEST_F(Kiosk, DoctorPreferencesCarryOnlyWhatTheKioskFollows) {
  ASSERT_EQ(call("PATCH", "/api/users/me/preferences", doctorId,
                 R"({"symptomInputMode":"text","announcementLanguage":"hi","degree":"MBBS"})")
                .status,
            200);
  auto prefs = json(ask("GET", base() + "/doctor/" + doctorId + "/preferences", kiosk));
  EXPECT_EQ(prefs["symptomInputMode"], "text");
  EXPECT_EQ(prefs["announcementLanguage"], "hi");
  // Indexing a JSON object that is not const gives null for a missing key as well, so this holds
  // whether the checklist is sent as null or left out.
  EXPECT_TRUE(prefs["symptomChecklist"].is_null());
  EXPECT_FALSE(prefs.contains("email"));
  EXPECT_FALSE(prefs.contains("signatureData"));
  auto doctors = json(ask("GET", base() + "/doctors", kiosk));
  auto mehta = std::find_if(doctors.begin(), doctors.end(),
                            [&](const auto& d) { return d["id"] == doctorId; });
  // The doctor has to be in the list before the iterator is used below.
  ASSERT_NE(mehta, doctors.end());
  // Set through the preferences above, the degree is shown with the doctor's entry in the list.
  EXPECT_EQ((*mehta)["degree"], "MBBS");
  EXPECT_FALSE(mehta->contains("email"));
}

}  // namespace
}  // namespace halvora::service::testing
