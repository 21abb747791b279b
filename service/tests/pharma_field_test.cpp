// A pharma partner's field work through App::handle: onboarding a doctor with the clinic, who
// sees which doctors and visits, what a visit may carry, and the end of a sponsorship.
#include "pdf/consultation_document.hpp"
#include "practice_fixture.hpp"
#include "storage/pharma.hpp"

using namespace halvora::service;
using namespace halvora::service::testing;

namespace {

// Fixture for tests that act as the demo partner's people. SetUp keeps the ids of its admin and
// two representatives. A test then calls onboard to create a sponsored clinic and uses the doctor
// id it returns for visits and deactivation. Results are checked through the API and also in the
// stored users and tables.
struct PharmaFieldTest : PracticeFixture {
  std::string pharmaId, pharmaAdminId, repId, rep2Id;

  void SetUp() override {
    PracticeFixture::SetUp();
    // The lookups are dereferenced unchecked, so the demo data must hold these three accounts, and
    // the admin's must carry a pharmaId.
    auto admin = *app->users().findByEmail("pharma.admin@demo.halvora.in");
    pharmaAdminId = admin.id;
    pharmaId = *admin.pharmaId;
    repId = app->users().findByEmail("rep.kumar@demo.halvora.in")->id;
    rep2Id = app->users().findByEmail("rep.singh@demo.halvora.in")->id;
  }

  // Only the doctor's email varies, so each onboarded doctor has the same name and clinic details
  // and is told apart by id. There is no doctorPhone, so two onboardings do not clash over it;
  // tests add or spoil fields on the returned object.
  static nlohmann::json onboarding(const std::string& doctorEmail) {
    return {{"clinicName", "Shree Clinic"},
            {"clinicPhone", "02024445566"},
            {"clinicEmail", "desk@shree.example"},
            {"clinicAddress", "4 FC Road"},
            {"clinicCity", "Pune"},
            {"clinicState", "Maharashtra"},
            {"clinicPincode", "411004"},
            {"clinicDistrict", "Pune"},
            {"doctorName", "Dr. Asha Kale"},
            {"doctorEmail", doctorEmail},
            {"doctorQualification", "MBBS"},
            {"doctorDegree", "MD Medicine"}};
  }
  // Uses EXPECT because gtest's ASSERT macros work only in functions that return void.
  std::string onboard(const std::string& rep, const std::string& doctorEmail) {
    auto r = call("POST", "/api/pharma/clinics", rep, onboarding(doctorEmail).dump());
    EXPECT_EQ(r.status, 201) << r.body;
    return json(r)["doctorId"];
  }
  // doctorName and orgId are deliberately not those of an onboarded doctor, so a test can tell
  // whether the log took them from the body or from the records. The default date is the day
  // before the fixture's clock.
  nlohmann::json visit(const std::string& doctorId, const std::string& date = "2027-01-14") {
    return {{"doctorId", doctorId},
            {"doctorName", "Someone Else"},
            {"orgId", orgId},
            {"visitDate", date},
            {"productsDiscussed", {"Zenpara"}},
            {"samplesGiven", {{{"medicineName", "Zenpara 650"}, {"quantity", 5}}}},
            {"notes", "Asked for samples"}};
  }
  // Sorted so that comparisons do not depend on the order of the reply. Duplicates stay, so a
  // match with a one-element vector also proves there was one row. For visits, key is "doctorId",
  // as tests know the doctor's id but not the visit's.
  std::vector<std::string> ids(const std::string& who, const std::string& path,
                               const char* key = "id") {
    std::vector<std::string> out;
    auto list = json(call("GET", path, who));
    for (auto& item : list) out.push_back(item[key]);
    std::sort(out.begin(), out.end());
    return out;
  }
  int rows(const char* table) {
    // The table name is joined into the text because SQL placeholders cannot stand for
    // identifiers; callers pass literals. COUNT(*) gives exactly one row, even for an empty table.
    auto s = app->db().prepare(std::string("SELECT COUNT(*) FROM ") + table);
    s.step();
    return static_cast<int>(s.integer(0));
  }
};

TEST_F(PharmaFieldTest, OnboardingMakesASponsoredClinicWhoseDoctorIsItsAdministrator) {
  // This local hides the fixture's doctorId, the demo clinic's doctor. Other tests here do the
  // same, so check which doctor is meant before moving code between them.
  auto doctorId = onboard(repId, "asha@shree.example");
  auto doctor = *app->users().findById(doctorId);
  EXPECT_EQ(doctor.role, "admin");
  EXPECT_EQ(doctor.onboardingComplete, true);
  EXPECT_TRUE(doctor.mustChangePassword);
  EXPECT_TRUE(doctor.pharmaSponsored);
  // An empty optional never equals a string, so this also proves that the link is set.
  EXPECT_EQ(doctor.pharmaId, pharmaId);
  auto listed = json(call("GET", "/api/pharma/doctors", repId));
  // ASSERT ends the test here if the list is empty, before listed[0] is read.
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["qualification"], "MBBS");
  EXPECT_EQ(listed[0]["degree"], "MD Medicine");
  EXPECT_EQ(listed[0]["orgId"], *doctor.orgId);
  auto clinics = json(call("GET", "/api/pharma/clinics", pharmaAdminId));
  ASSERT_EQ(clinics.size(), 1u);
  EXPECT_EQ(clinics[0]["district"], "Pune");
  EXPECT_EQ(clinics[0]["isActive"], true);
  auto stats = json(call("GET", "/api/pharma/dashboard", pharmaAdminId))["stats"];
  // The whole object is compared, so a missing or an extra counter fails too. The two
  // representatives are the demo ones, though only one of them has onboarded a doctor.
  EXPECT_EQ(stats, (nlohmann::json{{"activeDoctors", 1}, {"activeClinics", 1}, {"activeReps", 2}}));
  // Onboarding leaves the account marked mustChangePassword, as checked above, so a password is
  // set before the test calls as the doctor.
  app->users().setPassword(doctorId, "x", false);
  auto branding = json(call("GET", "/api/clinic/profile", doctorId))["pharmaBranding"];
  EXPECT_EQ(branding,
            (nlohmann::json{
                {"showInSidebar", false}, {"brandName", "Zenova Pharma"}, {"tagline", nullptr}}));
}

// Each attempt has one thing wrong, and the counts of all three tables are compared at the end, so
// a clinic or organisation left half made by a refusal would show.
TEST_F(PharmaFieldTest, ATakenEmailOrPhoneCreatesNothing) {
  auto orgs = rows("organisations"), clinics = rows("clinics"), users = rows("users");
  // The capitals check that a taken address is found whatever its case.
  auto taken = onboarding("DR.MEHTA@demo.halvora.in");
  EXPECT_EQ(call("POST", "/api/pharma/clinics", repId, taken.dump()).status, 409);
  auto phone = onboarding("new@shree.example");
  // The email is new, so only the phone can cause the 409. The prefix and spaces check that the
  // number is normalised before it is compared.
  phone["doctorPhone"] = "+91 98765 00002";  // Dr. Mehta's
  EXPECT_EQ(call("POST", "/api/pharma/clinics", repId, phone.dump()).status, 409);
  auto bad = onboarding("new@shree.example");
  // The same new address can be used again because the refusal before this one must not have
  // stored it.
  bad["doctorQualification"] = "PhD";
  EXPECT_EQ(call("POST", "/api/pharma/clinics", repId, bad.dump()).status, 400);
  EXPECT_EQ(rows("organisations"), orgs);
  EXPECT_EQ(rows("clinics"), clinics);
  EXPECT_EQ(rows("users"), users);
}

TEST_F(PharmaFieldTest, ARepresentativeSeesTheirOwnAndALeadTheTeams) {
  PharmaStore team(app->db());
  // A lead whose territory names no district covers the whole state, so the representative in
  // Nashik falls within the team.
  team.setPlaceInTeam(repId, true, Territory{"Maharashtra", std::nullopt});
  team.setPlaceInTeam(rep2Id, false, Territory{"Maharashtra", "Nashik"});
  auto mine = onboard(repId, "one@shree.example");
  auto theirs = onboard(rep2Id, "two@shree.example");
  // This is the only visit logged, so when the lead's list shows it, it can only have come from
  // the team.
  ASSERT_EQ(call("POST", "/api/pharma/visits", rep2Id, visit(theirs).dump()).status, 201);

  EXPECT_EQ(ids(rep2Id, "/api/pharma/doctors"), std::vector<std::string>{theirs});
  // The two doctors belong to different representatives; the lead's list must equal the partner
  // admin's.
  EXPECT_EQ(ids(repId, "/api/pharma/doctors"), (ids(pharmaAdminId, "/api/pharma/doctors")));
  EXPECT_EQ(ids(repId, "/api/pharma/visits", "doctorId"), std::vector<std::string>{theirs});

  // Outside the scope: another representative's doctor is not found.
  struct Case {
    // In the rows below, doctorId is the fixture's own unsponsored doctor, while mine is the other
    // representative's. Both give 404, the answer for a doctor outside the caller's scope. The
    // clinic administrator gets 403, because that role may not use the call at all.
    std::string who, method, path, body;
    int status;
  } cases[] = {
      {rep2Id, "POST", "/api/pharma/visits", visit(mine).dump(), 404},
      {rep2Id, "PATCH", "/api/pharma/doctors/" + mine + "/deactivate", "", 404},
      {rep2Id, "PATCH", "/api/pharma/doctors/" + doctorId + "/deactivate", "", 404},
      {adminId, "GET", "/api/pharma/visits", "", 403},
      {rep2Id, "POST", "/api/pharma/visits", visit(doctorId).dump(), 404},
  };
  for (const auto& c : cases)
    EXPECT_EQ(call(c.method, c.path, c.who, c.body).status, c.status) << c.method << c.path;
  // Still one visit, so the refused posts stored nothing.
  EXPECT_TRUE(ids(rep2Id, "/api/pharma/visits", "doctorId").size() == 1);

  // Once the lead no longer leads, the lead sees only their own again.
  team.setPlaceInTeam(repId, false, Territory{"Maharashtra", std::nullopt});
  EXPECT_EQ(ids(repId, "/api/pharma/doctors"), std::vector<std::string>{mine});
  // Empty because this representative logged no visit; the one seen earlier was the team member's.
  EXPECT_TRUE(ids(repId, "/api/pharma/visits", "doctorId").empty());
}

TEST_F(PharmaFieldTest, AVisitTakesTheDoctorFromTheRecordsAndChecksEachField) {
  auto doctorId = onboard(repId, "asha@shree.example");
  ASSERT_EQ(call("POST", "/api/pharma/visits", repId, visit(doctorId).dump()).status, 201);
  auto logged = json(call("GET", "/api/pharma/visits", pharmaAdminId))[0];
  EXPECT_EQ(logged["doctorName"], "Dr. Asha Kale");
  // The body carried the fixture's orgId, so this passes only if the doctor's own record was used.
  EXPECT_EQ(logged["orgId"], *app->users().findById(doctorId)->orgId);
  EXPECT_EQ(logged["repName"], "Arjun Kumar");

  // The clock is 2027-01-15 08:00 UTC.
  struct Case {
    const char* field;
    nlohmann::json value;
    // Text the error must contain. It can differ from field: a bad quantity is sent inside
    // samplesGiven, but the error names quantity. The nextVisitDate of 2027-01-14 equals the
    // body's own visitDate and is still refused, so it is measured against today, not against the
    // visit.
    const char* named;
  } cases[] = {
      {"visitDate", "2027-01-16", "visitDate"},
      {"visitDate", "2027-02-30", "visitDate"},
      {"visitDate", "15/01/2027", "visitDate"},
      {"nextVisitDate", "2027-01-14", "nextVisitDate"},
      {"nextVisitDate", "2027-13-01", "nextVisitDate"},
      {"notes", std::string(2001, 'a'), "notes"},
      {"productsDiscussed", std::vector<std::string>(21, "P"), "productsDiscussed"},
      {"samplesGiven", {{{"medicineName", " "}, {"quantity", 1}}}, "samplesGiven"},
      {"samplesGiven", {{{"medicineName", "A"}, {"quantity", 0}}}, "quantity"},
      {"samplesGiven", {{{"medicineName", "A"}, {"quantity", 101}}}, "quantity"},
      {"samplesGiven", {{{"medicineName", "A"}, {"quantity", 2.5}}}, "quantity"},
  };
  for (const auto& c : cases) {
    // A fresh valid body each round, so the replaced field is the only possible cause of the 400.
    auto body = visit(doctorId);
    body[c.field] = c.value;
    auto r = call("POST", "/api/pharma/visits", repId, body.dump());
    EXPECT_EQ(r.status, 400) << c.field << " " << c.value.dump().substr(0, 40);
    EXPECT_NE(r.body.find(c.named), std::string::npos) << r.body;
  }
  // Today's visit, a next visit today, and 2,000 characters of notes in Devanagari are fine.
  auto body = visit(doctorId, "2027-01-15");
  body["nextVisitDate"] = "2027-01-15";
  std::string notes;
  // This letter takes three bytes in UTF-8, so the notes are 6,000 bytes long but 2,000
  // characters. Acceptance shows that the limit counts characters, while the 2,001 letters above
  // were one too many.
  for (int i = 0; i < 2000; ++i) notes += "\u0915";
  body["notes"] = notes;
  EXPECT_EQ(call("POST", "/api/pharma/visits", repId, body.dump()).status, 201);
}

TEST_F(PharmaFieldTest, ADeactivatedDoctorKeepsTheAccountButNotTheSponsorship) {
  auto doctorId = onboard(repId, "asha@shree.example");
  ASSERT_EQ(call("PATCH", "/api/pharma/doctors/" + doctorId + "/deactivate", repId).status, 200);
  auto doctor = *app->users().findById(doctorId);
  EXPECT_TRUE(doctor.isActive);
  EXPECT_FALSE(doctor.pharmaSponsored);
  // The user's own link is gone, yet the partner's lists below still return the doctor and the
  // clinic, so those lists cannot depend on this field.
  EXPECT_FALSE(doctor.pharmaId);
  app->users().setPassword(doctorId, "x", false);
  EXPECT_EQ(call("GET", "/api/auth/me", doctorId).status, 200);
  EXPECT_TRUE(json(call("GET", "/api/clinic/profile", doctorId))["pharmaBranding"].is_null());
  // Here isActive tells of the sponsorship, not the account, which was still active above.
  EXPECT_EQ(json(call("GET", "/api/pharma/doctors", repId))[0]["isActive"], false);
  EXPECT_EQ(json(call("GET", "/api/pharma/clinics", repId))[0]["isActive"], false);
  auto stats = json(call("GET", "/api/pharma/dashboard", repId))["stats"];
  EXPECT_EQ(stats["activeDoctors"], 0);
  EXPECT_EQ(stats["activeClinics"], 0);
  // Deactivating again changes nothing.
  EXPECT_EQ(call("PATCH", "/api/pharma/doctors/" + doctorId + "/deactivate", repId).status, 200);
}

TEST_F(PharmaFieldTest, APrescriptionNamesThePartnerOnlyWhereItAgreedAndWhileSponsored) {
  auto doctorId = onboard(repId, "asha@shree.example");
  auto doctor = *app->users().findById(doctorId);
  // Built in memory and never stored; only the clinic, the doctor and the doctor's name come from
  // real records.
  Consultation c;
  c.id = "c1";
  c.clinicId = *doctor.clinicId;
  c.patientId = "nobody";
  c.doctorId = doctorId;
  c.doctorName = doctor.name;
  // Builds the document anew on each call, so it sees the partner and clinic as the loop has just
  // left them.
  auto sponsorLine = [&] {
    return consultationDocument(app->db(), app->practice(), c, "http://clinic.lan").sponsorName;
  };
  PharmaStore store(app->db());
  auto company = *store.find(pharmaId);
  struct Case {
    // The partner's consent to be printed, whether the partner is active, and whether the
    // sponsorship still stands. The name is printed only when all three hold. The unlinked row
    // must stay last, as nothing here restores a sponsorship.
    bool onPrescription, active, linked;
    std::string printed;
  } cases[] = {
      {false, true, true, ""},
      {true, true, true, "Zenova"},
      {true, false, true, ""},
      {true, true, false, ""},
  };
  for (const auto& k : cases) {
    company.details.brandName = "Zenova";
    company.details.branding.showOnPrescription = k.onPrescription;
    // Both flags are written every round, so no row inherits from the one before. The save must
    // also precede the deactivation: the third row leaves the partner inactive, and the fourth
    // needs it active for its representative's call to be accepted.
    store.update(pharmaId, company.details, k.active);
    if (!k.linked) {
      ASSERT_EQ(call("PATCH", "/api/pharma/doctors/" + doctorId + "/deactivate", repId).status,
                200);
    }
    EXPECT_EQ(sponsorLine(), k.printed) << k.onPrescription << k.active << k.linked;
  }
}

TEST_F(PharmaFieldTest, ASponsoredDoctorsSearchOffersThePartnersMedicinesFirst) {
  // The query "para" fits Zenpara by name and by composition, while Zencet fits by neither.
  PharmaStore(app->db()).replaceMedicines(
      pharmaId,
      {{"Zenpara 650", "Paracetamol 650mg", "15 tablets"}, {"Zencet", "Cetirizine 10mg", ""}});
  auto doctorId = onboard(repId, "asha@shree.example");
  app->users().setPassword(doctorId, "x", false);
  auto names = [&](const std::string& who) {
    std::vector<std::string> out;
    auto found = json(call("GET", "/api/medicines/search?q=para", who));
    for (auto& m : found) out.push_back(m["name"]);
    return out;
  };
  auto sponsored = names(doctorId);
  // Calling front() on an empty vector is undefined, so the test stops here if nothing was found.
  ASSERT_FALSE(sponsored.empty());
  EXPECT_EQ(sponsored.front(), "Zenpara 650");
  // A medicine that fits the query in more than one way must still be listed once.
  EXPECT_EQ(std::count(sponsored.begin(), sponsored.end(), "Zenpara 650"), 1);
  // An unsponsored clinic's doctor, and the same doctor once the sponsorship ends, see none.
  auto plain = names(doctor2Id);
  EXPECT_EQ(std::count(plain.begin(), plain.end(), "Zenpara 650"), 0);
  ASSERT_EQ(call("PATCH", "/api/pharma/doctors/" + doctorId + "/deactivate", repId).status, 200);
  auto after = names(doctorId);
  // The partner's catalogue is unchanged at this point; only the sponsorship has ended.
  EXPECT_EQ(std::count(after.begin(), after.end(), "Zenpara 650"), 0);
}

TEST_F(PharmaFieldTest, TheAssistantOffersThePartnersMedicineBesideTheProposedOne) {
  PharmaStore(app->db()).replaceMedicines(pharmaId,
                                          {{"Zenpara 650", "Paracetamol 650mg", "15 tablets"}});
  auto doctorId = onboard(repId, "asha@shree.example");
  app->users().setPassword(doctorId, "x", false);
  // Both doctors send the same body with forceRefresh false, so the sponsorship alone must account
  // for any difference between the replies.
  auto ask = [&](const std::string& who) {
    auto r = call("POST", "/api/ai/suggest", who,
                  R"({"symptoms":"fever, body ache","patientAge":30,"patientGender":"FEMALE",
                      "language":"en","forceRefresh":false})");
    EXPECT_EQ(r.status, 200) << r.body;
    return json(r);
  };
  auto plain = ask(doctor2Id);
  auto sponsored = ask(doctorId);
  // The partner's medicine is an alternative to paracetamol, so the checks below mean something
  // only if the assistant proposed it.
  bool proposesParacetamol = plain["medicines"].dump().find("Paracetamol") != std::string::npos;
  ASSERT_TRUE(proposesParacetamol) << plain.dump();
  // The same proposal; only the notes name the partner's medicine.
  EXPECT_EQ(sponsored["medicines"], plain["medicines"]);
  EXPECT_NE(sponsored["notes"].get<std::string>().find(
                "Partner alternative from Zenova Pharma: Zenpara 650"),
            std::string::npos)
      << sponsored["notes"];
  EXPECT_EQ(plain["notes"].get<std::string>().find("Zenpara"), std::string::npos);
}

}  // namespace
