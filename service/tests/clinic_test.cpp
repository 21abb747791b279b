// The clinic record through App::handle: what a save may change, the defaults readers see, and
// that a change reaches the clinic's screens and its waiting-room calls.
#include "practice_fixture.hpp"
#include "storage/clinic_time.hpp"

using namespace halvora::service;
using namespace halvora::service::testing;

namespace {

// Requests go through the route, so both helpers exercise role checks and parsing as a browser
// would. An empty `as` means the admin, so patchClinic cannot send a signed-out request.
struct ClinicTest : PracticeFixture {
  Response patchClinic(const nlohmann::json& body, const std::string& as = "") {
    return call("PATCH", "/api/clinic", as.empty() ? adminId : as, body.dump());
  }
  nlohmann::json record() { return json(call("GET", "/api/clinic", adminId)); }
};

// Sends back everything the GET returned, as a form would, with some fields edited. Fields that a
// save may not set do not make it fail: the PATCH still answers 200 and leaves them as they were.
TEST_F(ClinicTest, SavingTheWholeRecordChangesOnlyTheProfileFields) {
  auto before = record();
  EXPECT_FALSE(before.contains("announcementLanguage")) << "never chosen: absent";
  EXPECT_EQ(before["consultationFee"], 500);

  auto edited = before;
  // The stray spaces are part of the case: both this name and the pincode below must come back
  // trimmed, while the spaces inside the name stay.
  edited["name"] = "  Arogya Family Clinic, Kothrud ";
  edited["phone"] = "020 2543 1122";
  edited["consultationFee"] = 650.5;
  edited["voiceGender"] = "male";
  edited["announcementsEnabled"] = false;
  edited["state"] = "Maharashtra";
  edited["pincode"] = " 411038 ";
  edited["language"] = "mr";
  // The ids that tie the record to its clinic, organisation and sponsor. A save that copied the
  // body wholesale would move the clinic to another owner, so all three are checked after the
  // save.
  edited["id"] = otherClinicId;
  edited["orgId"] = otherOrgId;
  edited["pharmaId"] = "sponsor-1";
  edited["prescriptionLanguage"] = "hi";  // not this form's to set
  edited["kioskEnabled"] = true;          // nor this
  ASSERT_EQ(patchClinic(edited).status, 200);

  auto after = record();
  EXPECT_EQ(after["id"], clinicId);
  EXPECT_EQ(after["orgId"], orgId);
  EXPECT_EQ(after["pharmaId"], nullptr);
  EXPECT_EQ(after["name"], "Arogya Family Clinic, Kothrud");
  EXPECT_EQ(after["phone"], "020 2543 1122");
  EXPECT_EQ(after["consultationFee"], 650.5);
  EXPECT_EQ(after["voiceGender"], "male");
  EXPECT_EQ(after["announcementsEnabled"], false);
  EXPECT_EQ(after["state"], "Maharashtra");
  EXPECT_EQ(after["pincode"], "411038");
  EXPECT_EQ(after["language"], "mr");
  // Leaving a field out must not write a default for it. Absent and chosen stay different states
  // in this record.
  EXPECT_FALSE(after.contains("announcementLanguage")) << "not sent: still absent";
  EXPECT_FALSE(after.contains("prescriptionLanguage"));
  EXPECT_FALSE(after.contains("kioskEnabled"));
  EXPECT_EQ(json(call("GET", "/api/clinic", adminId))["name"], after["name"]);

  // An empty fee field arrives as null: no default fee, and a new visit suggests none.
  ASSERT_EQ(patchClinic({{"consultationFee", nullptr}}).status, 200);
  EXPECT_EQ(record()["consultationFee"], nullptr);
  // The two views differ on a cleared fee: the admin's record keeps null, so the form shows it
  // empty, while the profile gives the number 0.
  EXPECT_EQ(json(call("GET", "/api/clinic/profile", doctorId))["consultationFee"], 0);
}

TEST_F(ClinicTest, RefusesBadValuesAndOtherRolesWithoutChangingAnything) {
  struct Case {
    std::string who;
    nlohmann::json body;
    int status;
  } cases[] = {
      {adminId, {{"name", "  "}}, 400},
      {adminId, {{"consultationFee", -1}}, 400},
      {adminId, {{"consultationFee", "500"}}, 400},
      {adminId, {{"announcementLanguage", "fr"}}, 400},
      {adminId, {{"voiceGender", "robot"}}, 400},
      {adminId, {{"email", "front desk"}}, 400},
      {adminId, {{"announcementsEnabled", "no"}}, 400},
      {adminId, {{"pincode", "41103"}}, 400},
      {adminId, {{"pincode", "41103a"}}, 400},
      {adminId, {{"language", "fr"}}, 400},
      {adminId, {{"voiceGender", "male"}, {"announcementLanguage", "xx"}}, 400},
      {staffId, {{"voiceGender", "male"}}, 403},
      {doctorId, {{"voiceGender", "male"}}, 403},
  };
  // Taken before the loop and compared once after it, so one refused case that wrote something is
  // enough to fail the test.
  auto before = record();
  for (const auto& c : cases)
    EXPECT_EQ(patchClinic(c.body, c.who).status, c.status) << c.body.dump();
  // This matters most for the body that pairs a valid voiceGender with the unknown language "xx":
  // the save is refused whole, and the valid half must not be kept.
  EXPECT_EQ(record(), before);
  // The full record is closed to doctors even for reading; they and the front desk read the
  // profile view instead.
  EXPECT_EQ(call("GET", "/api/clinic", doctorId).status, 403);

  // The profile view: doctors switch the kiosk and nothing else; staff change nothing.
  EXPECT_EQ(call("PATCH", "/api/clinic/profile", doctorId, R"({"kioskEnabled":true})").status, 200);
  EXPECT_EQ(call("PATCH", "/api/clinic/profile", doctorId, R"({"consultationFee":1})").status, 403);
  EXPECT_EQ(call("PATCH", "/api/clinic/profile", staffId, R"({"kioskEnabled":false})").status, 403);
  auto profile = json(call("GET", "/api/clinic/profile", staffId));
  // Still true from the doctor's switch, which shows that the staff request for false was refused
  // before anything was written. The fee of 500 below does the same for the doctor's attempt to
  // set 1.
  EXPECT_EQ(profile["kioskEnabled"], true);
  EXPECT_EQ(profile["consultationFee"], 500);
}

TEST_F(ClinicTest, ACallIsAnnouncedInTheSavedLanguageAndTheChangeReachesTheClinicOnce) {
  // The listeners must be open before the PATCH, since they have to be there when the event goes
  // out. The pair for the other clinic shows that events stay within one clinic.
  auto ours = hubListener(clinicId);
  auto theirs = hubListener(otherClinicId);
  auto kiosk = kioskListener(clinicId);
  auto otherKiosk = kioskListener(otherClinicId);
  ASSERT_EQ(patchClinic({{"announcementLanguage", "hi"}, {"voiceGender", "male"}}).status, 200);

  for (auto* l : {&ours, &kiosk}) {
    auto events = l->payloadsOf("clinicUpdated");
    // An ASSERT, because indexing events[0] below needs the one event to exist. A size of 2 would
    // mean that a single save was announced twice.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["announcementLanguage"], "hi");
    EXPECT_EQ(events[0]["voiceGender"], "male");
  }
  // Checks for no events of any kind, not just no clinicUpdated.
  EXPECT_TRUE(theirs.events().empty());
  EXPECT_TRUE(otherKiosk.events().empty());

  PatientInput in;
  in.name = "Asha Patil";
  in.age = 41;
  in.gender = "FEMALE";
  in.phone = "9811111111";
  in.symptoms = "Cough";
  auto patient = app->patients().createOrReuse(clinicId, in, clock).id;
  NewQueueEntry e;
  e.patientId = patient;
  e.doctorId = doctorId;
  // The entry is filed under the clinic's own day, worked out from the same zone and clock that
  // the app uses. A UTC date could put it on another day's queue, where the call below might not
  // find it.
  app->patients().addToQueue(clinicId, clinicDay(app->settings().timeZone, clock), e, clock);
  ASSERT_EQ(call("POST", "/api/queue/next", doctorId, "{}").status, 200);
  auto called = kiosk.payloadsOf("patientCalled");
  ASSERT_EQ(called.size(), 1u);
  // The call's `language` comes from the saved announcementLanguage. The record's own `language`
  // field is a separate setting that this test never touches.
  EXPECT_EQ(called[0]["language"], "hi");
  EXPECT_EQ(called[0]["voiceGender"], "male");
  // at(0) throws if the clinic's hub got no call, so a missing event fails the test instead of
  // reading past the end.
  EXPECT_EQ(ours.payloadsOf("patientCalled").at(0)["language"], "hi");
}

}  // namespace

TEST_F(ClinicTest, TheProfileTellsTheClinicsDayAroundMidnightInKolkata) {
  // 18:29 and 18:31 UTC fall either side of midnight in Kolkata (UTC+05:30).
  struct Case {
    std::int64_t at;
    const char* day;
    const char* serverTime;
  };
  // The clock counts whole seconds. Adding 18:29 gives 66,540 s, and India's 19,800 s brings that
  // to 86,340, or 23:59 on the 15th. Two minutes later the sum is 86,460, past 86,400, so the
  // clinic's day becomes the 16th.
  const std::int64_t midnightUtc = 1'799'971'200;  // 2027-01-15T00:00:00Z
  for (auto c : std::vector<Case>{
           {midnightUtc + 18 * 3600 + 29 * 60, "2027-01-15", "2027-01-15T18:29:00.000Z"},
           {midnightUtc + 18 * 3600 + 31 * 60, "2027-01-16", "2027-01-15T18:31:00.000Z"},
       }) {
    SCOPED_TRACE(c.serverTime);
    clock = c.at;
    // Each role must see the same day. Note that serverTime stays in UTC and still reads the 15th
    // after clinicDay has moved on.
    for (const auto& who : {doctorId, staffId, adminId}) {
      auto profile = json(call("GET", "/api/clinic/profile", who));
      EXPECT_EQ(profile["timeZone"], "Asia/Kolkata");
      EXPECT_EQ(profile["clinicDay"], c.day);
      EXPECT_EQ(profile["serverTime"], c.serverTime);
    }
  }
}

TEST_F(ClinicTest, TheDeskOffersOnlyActiveDoctorsWhoHaveSetUpTheirAccount) {
  // Apart from name and email, `pending` is all that differs between these accounts at creation,
  // so the invitee's absence from the list can only come from that flag.
  auto make = [&](const std::string& name, const std::string& email, bool pending) {
    return app->users().createUser(NewUser{name, email, std::nullopt, "doctor", "x", clinicId,
                                           orgId, std::nullopt, pending, true});
  };
  auto newcomer = make("Aarti Kulkarni", "aarti@demo.halvora.in", false);
  auto invitee = make("Sunil Pawar", "sunil@demo.halvora.in", true);
  auto left = make("Farah Khan", "farah@demo.halvora.in", false);
  app->users().setActive(left, false);
  auto removed = make("Nitin Gokhale", "nitin@demo.halvora.in", false);
  app->users().markRemoved(removed, clock);

  // Asks the route afresh on each call, so the same check can run before and after the invitee's
  // password is set.
  auto offered = [&] {
    std::vector<std::string> ids;
    for (const auto& d : json(call("GET", "/api/queue/doctors", staffId))) ids.push_back(d["id"]);
    return ids;
  };
  // By name: Aarti, Priya (Iyer), Rohan (Mehta).
  EXPECT_EQ(offered(), (std::vector<std::string>{newcomer, doctor2Id, doctorId}));

  // Nor can a patient be queued for the invitee by naming them.
  auto patient = call("POST", "/api/patients", staffId,
                      nlohmann::json{{"name", "Ramesh Patil"},
                                     {"age", 40},
                                     {"gender", "MALE"},
                                     {"phone", "9822012345"}}
                          .dump());
  ASSERT_EQ(patient.status, 201) << patient.body;
  auto add = call("POST", "/api/queue/add", staffId,
                  nlohmann::json{{"patientId", json(patient)["id"]}, {"doctorId", invitee}}.dump());
  // The add has to check the doctor itself: hiding the invitee from the list would not stop a
  // request that carries the id.
  EXPECT_EQ(add.status, 400) << add.body;

  // Once the invitee has set a password of their own, they are offered.
  app->users().setPassword(invitee, hashPassword("Sunil@1234"), false);
  // Sunil sorts last by name. The deactivated and removed doctors, who would sort between Aarti
  // and Priya, are still missing.
  EXPECT_EQ(offered(), (std::vector<std::string>{newcomer, doctor2Id, doctorId, invitee}));
}
