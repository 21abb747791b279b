// Pharma partners through App::handle: the operators' calls, the partner admin's team and
// targets, the company summary, and who may reach each of them.
#include "storage/pharma.hpp"

#include <fstream>

#include "practice_fixture.hpp"

using namespace halvora::service;
using namespace halvora::service::testing;

namespace {

// Fixture for the partner calls, adding the operator to the demo partner's admin and
// representatives. createCompany posts companyForm as the operator and yields the new company and
// its admin. The invitation can then be followed from mails through tokenOf to linkValid, which
// shows whether a mailed link still works.
struct PharmaTest : PracticeFixture {
  std::string operatorId, pharmaId, pharmaAdminId, repId, rep2Id;

  void SetUp() override {
    PracticeFixture::SetUp();
    // These lookups are dereferenced unchecked, so the demo data must contain all four accounts.
    operatorId = app->users().findByEmail("superadmin@demo.halvora.in")->id;
    auto admin = *app->users().findByEmail("pharma.admin@demo.halvora.in");
    pharmaAdminId = admin.id;
    pharmaId = *admin.pharmaId;
    repId = app->users().findByEmail("rep.kumar@demo.halvora.in")->id;
    rep2Id = app->users().findByEmail("rep.singh@demo.halvora.in")->id;
  }

  // A complete, valid form, from which tests replace or add single fields. The brand follows from
  // the name, so "Lupin" gives "Lupin Brand". brandingConfig sets only one flag, leaving the
  // others to the server's defaults.
  static nlohmann::json companyForm(const std::string& name, const std::string& adminEmail) {
    return {{"name", name},
            {"brandName", name + " Brand"},
            {"brandTagline", "Care that lasts"},
            {"contactEmail", "contact@example.in"},
            {"contactPhone", "02012345678"},
            {"address", "12 MG Road"},
            {"city", "Pune"},
            {"state", "Maharashtra"},
            {"pincode", "411001"},
            {"gstin", "27AAAAA0000A1Z5"},
            {"adminName", "Meera Joshi"},
            {"adminEmail", adminEmail},
            {"brandingConfig", {{"showInSidebar", true}}}};
  }
  // Creates a partner as the operator; returns {companyId, adminId}.
  std::pair<std::string, std::string> createCompany(const std::string& name,
                                                    const std::string& adminEmail) {
    // EXPECT, because ASSERT cannot be used in a function that returns a value. The admin's
    // account is created by the same call as the company.
    auto r =
        call("POST", "/api/pharma/companies", operatorId, companyForm(name, adminEmail).dump());
    EXPECT_EQ(r.status, 201) << r.body;
    auto j = json(r);
    return {j["id"], j["adminId"]};
  }
  // Reads the outbox folder, one JSON document per file. Directory order is unspecified, so the
  // paths are sorted; tests take back() as the latest mail, which needs file names that sort in
  // the order of sending.
  std::vector<nlohmann::json> mails() {
    std::vector<std::filesystem::path> files;
    // directory_iterator throws on a missing folder, so a folder that does not exist counts as no
    // mail.
    if (std::filesystem::exists(app->outbox().folder()))
      for (auto& f : std::filesystem::directory_iterator(app->outbox().folder()))
        files.push_back(f.path());
    std::sort(files.begin(), files.end());
    std::vector<nlohmann::json> out;
    for (auto& f : files) {
      std::ifstream in(f);
      out.push_back(nlohmann::json::parse(in));
    }
    return out;
  }
  // Takes everything after "token=", whose length is the 6, so the token must be the last thing in
  // the link.
  static std::string tokenOf(const nlohmann::json& mail) {
    auto link = mail["link"].get<std::string>();
    return link.substr(link.find("token=") + 6);
  }
  // Called without a user, since whoever opens a setup link is not signed in yet. The answer is
  // read from the body, not from the status.
  bool linkValid(const std::string& token) {
    auto r =
        call("POST", "/api/auth/validate-setup-token", "", nlohmann::json{{"token", token}}.dump());
    return json(r)["valid"].get<bool>();
  }
  // Counts in the store itself, so tests can show that a refused request left no company behind.
  int companyCount() { return static_cast<int>(PharmaStore(app->db()).list("").size()); }
  // Links a clinic to a partner straight in the table, without onboarding a doctor. The bound
  // values follow the placeholders, company first and clinic second, the reverse of the
  // parameters.
  void sponsor(const std::string& clinic, const std::string& company) {
    app->db()
        .prepare("UPDATE clinics SET pharma_id = ? WHERE id = ?")
        .bindAll(company, clinic)
        .run();
  }
};

TEST_F(PharmaTest, EachCallAnswersOnlyItsOwnCallers) {
  auto [otherCompany, otherAdmin] = createCompany("Sanofi India Limited", "lead@sanofi.example");
  // A newly created partner admin must still change the password. One is set here so that the 404
  // expected for this admin below comes from the ownership check alone.
  app->users().setPassword(otherAdmin, "x", false);
  auto otherRep = app->users().createUser(NewUser{"Ravi Rao", "ravi@sanofi.example", std::nullopt,
                                                  "pharma_rep", "x", std::nullopt, std::nullopt,
                                                  otherCompany, false, std::nullopt});
  // Without this link the clinic staff would be refused simply for having no partner. With it, the
  // 403 rows show that carrying a partner's id does not give a clinic role access to partner
  // calls.
  sponsor(clinicId, pharmaId);  // the demo clinic's users now carry the partner's id
  // A valid body, so that a refusal cannot be mistaken for a 400 about its contents.
  const std::string target =
      R"({"quarter":"2027-Q1","targetRx":1,"targetClinics":1,"targetVisits":1})";
  struct Case {
    // Names the case in a failure message. The rows follow a pattern: 403 where the caller's role
    // may not make the call or the admin aims at their own row, and 404 where the target does not
    // belong to the partner concerned. The representative's summary is the one call that succeeds.
    const char* what;
    std::string who, method, path, body;
    int status;
  } cases[] = {
      {"superadmin reads no team", operatorId, "GET", "/api/pharma/team", "", 403},
      {"superadmin reads no summary", operatorId, "GET", "/api/pharma/dashboard", "", 403},
      {"sponsored clinic admin", adminId, "GET", "/api/pharma/team", "", 403},
      {"sponsored clinic admin summary", adminId, "GET", "/api/pharma/dashboard", "", 403},
      {"sponsored doctor summary", doctorId, "GET", "/api/pharma/dashboard", "", 403},
      {"rep on the team list", repId, "GET", "/api/pharma/team", "", 403},
      {"rep invites", repId, "POST", "/api/pharma/team", R"({"name":"A","email":"a@b.in"})", 403},
      {"rep sets targets", repId, "POST", "/api/pharma/team/" + rep2Id + "/targets", target, 403},
      {"rep reads the summary", repId, "GET", "/api/pharma/dashboard", "", 200},
      {"partner admin on companies", pharmaAdminId, "GET", "/api/pharma/companies", "", 403},
      {"clinic admin on companies", adminId, "GET", "/api/pharma/companies/" + pharmaId, "", 403},
      {"another partner's rep", pharmaAdminId, "PATCH", "/api/pharma/team/" + otherRep,
       R"({"isActive":false})", 404},
      {"another partner's targets", pharmaAdminId, "POST",
       "/api/pharma/team/" + otherRep + "/targets", target, 404},
      {"a clinic's doctor as a member", pharmaAdminId, "PATCH", "/api/pharma/team/" + doctorId,
       R"({"isActive":false})", 404},
      {"the other admin on our rep", otherAdmin, "PATCH", "/api/pharma/team/" + repId,
       R"({"isActive":false})", 404},
      {"admin row status", pharmaAdminId, "PATCH", "/api/pharma/team/" + otherAdmin,
       R"({"isActive":false})", 404},
      {"own admin row status", pharmaAdminId, "PATCH", "/api/pharma/team/" + pharmaAdminId,
       R"({"isActive":false})", 403},
      {"own admin row targets", pharmaAdminId, "POST",
       "/api/pharma/team/" + pharmaAdminId + "/targets", target, 403},
      {"unknown company", operatorId, "GET", "/api/pharma/companies/nope", "", 404},
      {"member of another company", operatorId, "POST",
       "/api/pharma/companies/" + pharmaId + "/team/" + otherRep + "/resend-invite", "", 404},
  };
  for (const auto& c : cases) {
    auto r = call(c.method, c.path, c.who, c.body);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
  }
  // The refused status changes must also have had no effect on either partner's representative.
  EXPECT_TRUE(app->users().findById(otherRep)->isActive);
  EXPECT_TRUE(app->users().findById(repId)->isActive);

  // The team lists only the caller's own partner, never the sponsored clinic's accounts.
  std::vector<std::string> emails;
  // Collected without sorting, so the order of the team list is checked along with its members.
  for (auto& m : json(call("GET", "/api/pharma/team", pharmaAdminId))) emails.push_back(m["email"]);
  EXPECT_EQ(emails,
            (std::vector<std::string>{"pharma.admin@demo.halvora.in", "rep.kumar@demo.halvora.in",
                                      "rep.singh@demo.halvora.in"}));
}

TEST_F(PharmaTest, AnInactivePartnersAccountsAreRefusedEverywhere) {
  // The whole form is sent because a save replaces the record; a field left out may be cleared.
  // The admin address plays no part in an update.
  auto company = companyForm("Zenova Pharma", "unused@zenova.example");
  company["isActive"] = false;
  ASSERT_EQ(call("PATCH", "/api/pharma/companies/" + pharmaId, operatorId, company.dump()).status,
            200);
  // Representatives are refused the team list anyway, so for them only the summary can show the
  // effect of the inactive partner.
  for (const auto& [who, path] :
       std::vector<std::pair<std::string, std::string>>{{pharmaAdminId, "/api/pharma/team"},
                                                        {pharmaAdminId, "/api/pharma/dashboard"},
                                                        {repId, "/api/pharma/dashboard"}})
    EXPECT_EQ(call("GET", path, who).status, 403) << path;
}

TEST_F(PharmaTest, CreationWritesTheCompanyAndItsAdminThenMailsTheLink) {
  // Counted first, so that mails already in the outbox do not affect the check.
  auto before = mails().size();
  auto [companyId, adminUser] = createCompany("Zydus Lifesciences", "Admin@Zydus.example");
  auto admin = *app->users().findById(adminUser);
  EXPECT_EQ(admin.role, "pharma_admin");
  // The comparison also fails if the account has no partner at all.
  EXPECT_EQ(admin.pharmaId, companyId);
  EXPECT_TRUE(admin.mustChangePassword);
  auto sent = mails();
  ASSERT_EQ(sent.size(), before + 1);
  // The mail goes to the address as typed, capitals included, although logins are compared without
  // regard to case.
  EXPECT_EQ(sent.back()["to"], "Admin@Zydus.example");
  EXPECT_TRUE(linkValid(tokenOf(sent.back())));

  // A taken login address (any case) is refused and leaves no company behind.
  auto count = companyCount();
  // Differs from the first admin's address only in case. The company name is new, so the address
  // alone causes the 409.
  auto r = call("POST", "/api/pharma/companies", operatorId,
                companyForm("Second Try", "admin@zydus.EXAMPLE").dump());
  EXPECT_EQ(r.status, 409);
  EXPECT_EQ(companyCount(), count);
  EXPECT_EQ(mails().size(), before + 1);
}

// Spoils one field at a time and expects the error to name it. The values cover blank text, null,
// malformed addresses, an overlong pincode and a string where an object belongs.
TEST_F(PharmaTest, BadCompanyFormsNameTheField) {
  struct Case {
    const char* field;
    nlohmann::json value;
  } cases[] = {
      {"name", "  "},
      {"brandName", nullptr},
      {"contactEmail", "not-an-address"},
      {"adminEmail", "a b@c.in"},
      {"adminName", ""},
      {"pincode", std::string(60, '1')},
      {"brandingConfig", "on"},
  };
  auto count = companyCount();
  for (const auto& c : cases) {
    // The same name and admin address serve every round, which works only because no refused form
    // creates anything; the count at the end confirms it.
    auto form = companyForm("Lupin", "x@lupin.example");
    form[c.field] = c.value;
    auto r = call("POST", "/api/pharma/companies", operatorId, form.dump());
    EXPECT_EQ(r.status, 400) << c.field;
    EXPECT_NE(json(r)["error"].get<std::string>().find(c.field), std::string::npos) << r.body;
  }
  EXPECT_EQ(companyCount(), count);
}

TEST_F(PharmaTest, AFullFormSaveWithoutTaglineOrGstinClearsThem) {
  auto [companyId, _] = createCompany("Mankind Pharma", "admin@mankind.example");
  // The reply to a GET is edited and sent back as the PATCH body, so the two must keep the same
  // field names.
  auto record = json(call("GET", "/api/pharma/companies/" + companyId, operatorId));
  ASSERT_EQ(record["brandTagline"], "Care that lasts");
  // The keys are removed, not set to null: on a full save, an absent optional field means that it
  // is to be cleared.
  record.erase("brandTagline");
  record.erase("gstin");
  // The form had showInSidebar true. The new config names only showOnPrescription, and
  // showInSidebar is expected to fall back to false, so the config is replaced, not merged.
  record["brandingConfig"] = {{"showOnPrescription", true}};
  auto r = call("PATCH", "/api/pharma/companies/" + companyId, operatorId, record.dump());
  ASSERT_EQ(r.status, 200) << r.body;
  auto saved = json(call("GET", "/api/pharma/companies/" + companyId, operatorId));
  // A cleared field is left out of the reply instead of being returned as null.
  EXPECT_FALSE(saved.contains("brandTagline"));
  EXPECT_FALSE(saved.contains("gstin"));
  EXPECT_EQ(saved["brandingConfig"],
            (nlohmann::json{
                {"showInSidebar", false}, {"showOnPrescription", true}, {"showOnKiosk", false}}));
  EXPECT_EQ(saved["isActive"], true);
}

TEST_F(PharmaTest, AnEmailChangeEndsTheOldLinkAndResendIsForPendingMembersOnly) {
  auto [companyId, adminUser] = createCompany("Intas", "first@intas.example");
  // Taken before the address changes, while the creation mail is still the latest.
  auto oldToken = tokenOf(mails().back());
  auto base = "/api/pharma/companies/" + companyId + "/team/" + adminUser;
  // The spaces around the address check that it is trimmed before it is stored.
  auto r = call("PATCH", base + "/email", operatorId, R"({"email":"  second@intas.example "})");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(app->users().findById(adminUser)->email, "second@intas.example");
  // The old link went to the first address, and whoever holds that mailbox must no longer be able
  // to claim the account.
  EXPECT_FALSE(linkValid(oldToken));

  // Another account's address is refused.
  EXPECT_EQ(
      call("PATCH", base + "/email", operatorId, R"({"email":"rep.kumar@demo.halvora.in"})").status,
      409);

  auto resent = call("POST", base + "/resend-invite", operatorId);
  ASSERT_EQ(resent.status, 200) << resent.body;
  auto j = json(resent);
  EXPECT_EQ(j["email"], "second@intas.example");
  // The same token must be in the mail and in the setupUrl of the reply, so the operator and the
  // member hold the same link.
  auto token = tokenOf(mails().back());
  EXPECT_EQ(mails().back()["to"], "second@intas.example");
  EXPECT_NE(j["setupUrl"].get<std::string>().find(token), std::string::npos);
  EXPECT_TRUE(linkValid(token));

  // A member who set a password gets no link that would take the account.
  auto active = call(
      "POST", "/api/pharma/companies/" + pharmaId + "/team/" + pharmaAdminId + "/resend-invite",
      operatorId);
  EXPECT_EQ(active.status, 409);
}

// Uploads a good catalogue, then several bad ones, and checks that the first is still there. In
// three of the bad uploads a valid item comes before the faulty one, so storing items as they are
// read would show up here.
TEST_F(PharmaTest, AFailingItemLeavesTheOldCatalogue) {
  auto path = "/api/pharma/companies/" + pharmaId + "/medicines";
  auto first = R"({"medicines":[{"name":"Zenpara 650","composition":"Paracetamol 650mg"},
                                {"name":"Zencet","composition":"Cetirizine","packSize":"10 tabs"}]})";
  ASSERT_EQ(json(call("POST", path, operatorId, first))["uploaded"], 2);
  struct Case {
    const char* body;
    // The position in the error counts from zero: a fault in the second item is reported as
    // medicines[1].
    const char* field;
  } cases[] = {
      {R"({"medicines":[{"name":"A","composition":"B"},{"name":" ","composition":"C"}]})",
       "medicines[1].name"},
      {R"({"medicines":[{"name":"A","composition":"B"},{"name":"C"}]})",
       "medicines[1].composition"},
      {R"({"medicines":[{"name":"A","composition":"B","packSize":7}]})", "medicines[0].packSize"},
      {R"({"medicines":[{"name":"A","composition":"B"},"C"]})", "medicines[1]"},
      {R"({"medicines":{"name":"A","composition":"B"}})", "medicines"},
  };
  for (const auto& c : cases) {
    auto r = call("POST", path, operatorId, c.body);
    EXPECT_EQ(r.status, 400) << c.body;
    EXPECT_NE(json(r)["error"].get<std::string>().find(c.field), std::string::npos) << r.body;
  }
  auto kept = json(call("GET", path, operatorId))["medicines"];
  ASSERT_EQ(kept.size(), 2u);
  // By name, Zencet would come before Zenpara 650; finding it second shows that the catalogue
  // keeps the order of the upload.
  EXPECT_EQ(
      kept[1],
      (nlohmann::json{{"name", "Zencet"}, {"composition", "Cetirizine"}, {"packSize", "10 tabs"}}));
  // A good upload replaces the whole catalogue.
  ASSERT_EQ(
      call("POST", path, operatorId, R"({"medicines":[{"name":"X","composition":"Y"}]})").status,
      200);
  EXPECT_EQ(json(call("GET", path, operatorId))["medicines"].size(), 1u);
}

// Creates a partner for each row and checks which shipped medicines are taken for it by comparing
// their makers with the partner's name and brand. The expected lists depend on the shipped
// medicine table, so a change there may need a change here.
TEST_F(PharmaTest, ExtractionTakesTheShippedRowsOfThePartnersMakers) {
  struct Case {
    const char* name;
    // Either name or brand is enough: "Nova Health" gets its medicines through the brand "usv".
    // Case and spacing are ignored, as the padded capitals of the second partner show. The
    // comparison runs one way: the partner's name may say more than the maker's, but not less.
    const char* brand;
    std::vector<std::string> taken;
  } cases[] = {
      {"Sanofi India Limited", "Allegra", {"Allegra Tablet", "Combiflam Tablet", "Avil Tablet"}},
      {"  GLAXOSMITHKLINE   pharmaceuticals  Ltd",
       "Calpol",
       {"Calpol Tablet", "Calpol Suspension", "Augmentin Tablet"}},
      {"Nova Health", "usv", {"Glycomet Tablet", "Ecosprin Tablet"}},
      {"Micro", "Micro", {}},          // the maker "Micro Labs" is more than the name
      {"Sanofix Ltd", "Sanofix", {}},  // a word must end where the maker ends
      {"Cipla", "Cipla", {"Montair Tablet"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A number in the address gives each partner its own admin, admin1 and then admin2, since a
    // repeated login address would be refused with 409.
    auto form = companyForm(c.name, "admin" + std::to_string(++n) + "@maker.example");
    // Replaces the brand that companyForm derives, as the brand takes part in the matching.
    form["brandName"] = c.brand;
    auto r = call("POST", "/api/pharma/companies", operatorId, form.dump());
    ASSERT_EQ(r.status, 201) << r.body;
    std::string id = json(r)["id"];
    auto base = "/api/pharma/companies/" + id;
    auto extracted = json(call("POST", base + "/extract-medicines", operatorId));
    EXPECT_EQ(extracted["extracted"], c.taken.size()) << c.name;
    std::vector<std::string> names;
    auto catalogue = json(call("GET", base + "/medicines", operatorId));
    for (auto& m : catalogue["medicines"]) {
      names.push_back(m["name"]);
      // Each extracted medicine must bring its composition as well as its name.
      EXPECT_FALSE(m["composition"].get<std::string>().empty());
    }
    // Copied because the case is const and sorting changes the vector. Order does not matter in
    // this test.
    auto want = c.taken;
    std::sort(names.begin(), names.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names, want) << c.name;
    // Names already in the catalogue are skipped.
    EXPECT_EQ(json(call("POST", base + "/extract-medicines", operatorId))["extracted"], 0);
  }
}

TEST_F(PharmaTest, TheAdminInvitesARepresentativeWhoIsMailedALink) {
  auto before = mails().size();
  // The phone is sent with prefix and spaces and must be stored as ten digits: "+91 98220 12345"
  // becomes "9822012345".
  auto r =
      call("POST", "/api/pharma/team", pharmaAdminId,
           R"({"name":"Sameer Kulkarni","email":"sameer@zenova.example","phone":"+91 98220 12345",
                    "isTeamLead":true,"territory":{"state":"Maharashtra","district":"Pune"}})");
  ASSERT_EQ(r.status, 201) << r.body;
  std::string id = json(r)["id"];
  // Looked up under the partner's id, so this also proves that the new member belongs to the
  // inviting admin's partner.
  auto made = *PharmaStore(app->db()).member(pharmaId, id);
  EXPECT_EQ(made.user.role, "pharma_rep");
  EXPECT_EQ(made.user.phone, "9822012345");
  EXPECT_TRUE(made.isTeamLead);
  EXPECT_EQ(made.territory->district, "Pune");
  ASSERT_EQ(mails().size(), before + 1);
  EXPECT_EQ(mails().back()["to"], "sameer@zenova.example");

  struct Case {
    const char* body;
    int status;
    // Text the error must contain. The territory row gives a district without a state, which is
    // refused. The last two rows clash with the member just invited, one by the address in other
    // capitals and one by the phone in its stored form.
    const char* field;
  } cases[] = {
      {R"({"name":"","email":"n@z.example"})", 400, "name"},
      {R"({"name":"N","email":"nope"})", 400, "email"},
      {R"({"name":"N","email":"n@z.example","phone":"12345"})", 400, "phone"},
      {R"({"name":"N","email":"n@z.example","territory":{"district":"Pune"}})", 400, "territory"},
      {R"({"name":"N","email":"SAMEER@zenova.example"})", 409, ""},
      {R"({"name":"N","email":"n@z.example","phone":"9822012345"})", 409, ""},
  };
  for (const auto& c : cases) {
    auto res = call("POST", "/api/pharma/team", pharmaAdminId, c.body);
    EXPECT_EQ(res.status, c.status) << c.body;
    EXPECT_NE(json(res)["error"].get<std::string>().find(c.field), std::string::npos) << res.body;
  }
  // This address was used in most of the refused invitations, so none of them may have left an
  // account.
  EXPECT_FALSE(app->users().findByEmail("n@z.example"));
}

TEST_F(PharmaTest, TargetsAreKeptPerQuarterWithTheLastSaveWinning) {
  auto path = "/api/pharma/team/" + repId + "/targets";
  // Only the quarter and the prescription target vary. Saving 500 for Q1, 600 for Q2 and then 450
  // for Q1 must leave 450 and 600: a second save overwrites its own quarter and no other.
  auto save = [&](const std::string& quarter, int rx) {
    return call(
        "POST", path, pharmaAdminId,
        nlohmann::json{
            {"quarter", quarter}, {"targetRx", rx}, {"targetClinics", 5}, {"targetVisits", 50}}
            .dump());
  };
  ASSERT_EQ(save("2027-Q1", 500).status, 200);
  ASSERT_EQ(save("2027-Q2", 600).status, 200);
  ASSERT_EQ(save("2027-Q1", 450).status, 200);
  PharmaStore store(app->db());
  EXPECT_EQ(store.target(repId, "2027-Q1")->targetRx, 450);
  EXPECT_EQ(store.target(repId, "2027-Q2")->targetRx, 600);

  // In order: a fifth quarter, a missing hyphen, a negative number, a fraction, a number sent as
  // text and a missing target.
  const char* bad[] = {
      R"({"quarter":"2027-Q5","targetRx":1,"targetClinics":1,"targetVisits":1})",
      R"({"quarter":"2027Q1","targetRx":1,"targetClinics":1,"targetVisits":1})",
      R"({"quarter":"2027-Q1","targetRx":-1,"targetClinics":1,"targetVisits":1})",
      R"({"quarter":"2027-Q1","targetRx":1,"targetClinics":1.5,"targetVisits":1})",
      R"({"quarter":"2027-Q1","targetRx":1,"targetClinics":1,"targetVisits":"3"})",
      R"({"quarter":"2027-Q1","targetRx":1,"targetClinics":1})",
  };
  for (const char* body : bad)
    EXPECT_EQ(call("POST", path, pharmaAdminId, body).status, 400) << body;
  // Four of the refused bodies were for this same quarter with other values, so 450 shows that
  // none was written.
  EXPECT_EQ(store.target(repId, "2027-Q1")->targetRx, 450);
}

TEST_F(PharmaTest, DeactivatingARepresentativeEndsTheirSignIns) {
  // Issued while the representative is still active, to check that deactivation also reaches
  // sessions already open.
  auto refresh = app->authStore().issueRefresh(repId, "pharma_rep", "", 3600, clock);
  ASSERT_EQ(
      call("PATCH", "/api/pharma/team/" + repId, pharmaAdminId, R"({"isActive":false})").status,
      200);
  EXPECT_FALSE(app->users().findById(repId)->isActive);
  // A deactivated account gets 401, unlike the active account of an inactive partner, which gets
  // 403.
  EXPECT_EQ(call("GET", "/api/pharma/dashboard", repId).status, 401);
  // The clock has not moved since the token was issued, so expiry cannot be the reason it is
  // refused.
  EXPECT_NE(app->authStore().rotate(refresh, 0, clock).kind, AuthStore::Rotation::Ok);
  auto stats = json(call("GET", "/api/pharma/dashboard", pharmaAdminId))["stats"];
  // The demo partner has two representatives, so one remains.
  EXPECT_EQ(stats["activeReps"], 1);
}

TEST_F(PharmaTest, ALeadsTeamIsTheLeadAndTheActiveRepsOfTheLeadsState) {
  PharmaStore store(app->db());
  store.setPlaceInTeam(repId, true, Territory{"Maharashtra", "Pune"});
  // The district differs and the state is in lower case, so being in the team depends on the state
  // alone, compared without regard to case.
  store.setPlaceInTeam(rep2Id, false, Territory{"maharashtra", "Nashik"});
  // An active representative of the same partner, so only the other state can keep them out of the
  // team.
  auto far = app->users().createUser(NewUser{"Tara Das", "tara@zenova.example", std::nullopt,
                                             "pharma_rep", "x", std::nullopt, std::nullopt,
                                             pharmaId, false, std::nullopt});
  store.setPlaceInTeam(far, false, Territory{"Karnataka", std::nullopt});
  // Not sorted, so the order counts too: the lead comes first.
  EXPECT_EQ(store.leadTeam(pharmaId, repId), (std::vector<std::string>{repId, rep2Id}));
  app->users().setActive(rep2Id, false);
  EXPECT_EQ(store.leadTeam(pharmaId, repId), (std::vector<std::string>{repId}));
  store.setPlaceInTeam(repId, true, std::nullopt);
  // Made active again so that their absence below is due to the lead having no territory. Without
  // a state to match, the team is the lead alone.
  app->users().setActive(rep2Id, true);
  EXPECT_EQ(store.leadTeam(pharmaId, repId), (std::vector<std::string>{repId}));
}

}  // namespace
