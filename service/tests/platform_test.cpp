// Platform administration through App::handle: organisations and every user account, as the
// operators manage them; who may call what; the deletion of a tenant across every table; and a
// switched-off organisation, which stops its users everywhere.
#include <fstream>
#include <set>

#include "demo_history.hpp"
#include "practice_fixture.hpp"
#include "storage/orgs.hpp"

using namespace halvora::service;
using namespace halvora::service::testing;

namespace {

// Adds the ids of the seeded operator, marketing and support accounts to the practice fixture.
// Tests mostly act through call() with a bearer token for such an id, and through anonymous() or
// login() where a sign-in or a refresh cookie is what matters. They then check the reply, the user
// store or the tables themselves.
struct PlatformTest : PracticeFixture {
  std::string operatorId, marketingId, supportId;

  // The base step has to run first: it builds the App and seeds the accounts that are looked up
  // here.
  void SetUp() override {
    PracticeFixture::SetUp();
    operatorId = app->users().findByEmail("superadmin@demo.halvora.in")->id;
    marketingId = app->users().findByEmail("marketing@demo.halvora.in")->id;
    supportId = app->users().findByEmail("support@demo.halvora.in")->id;
  }
  // Sends a request without any token of its own. The caller's headers go in first and the content
  // type is appended, so a cookie can be passed along. The path is used as given and no query
  // string is split off, unlike in call().
  Response anonymous(const std::string& method, const std::string& path, const std::string& body,
                     std::vector<std::pair<std::string, std::string>> headers = {}) {
    Request r;
    r.method = method;
    r.path = path;
    r.body = body;
    r.remoteAddress = "127.0.0.1";
    r.headers = std::move(headers);
    r.headers.emplace_back("content-type", "application/json");
    return app->handle(r);
  }
  Response login(const std::string& email) {
    return anonymous("POST", "/api/auth/login",
                     nlohmann::json{{"identifier", email}, {"password", "Demo@1234"}}.dump());
  }
  // Cuts the header at the first semicolon, because a Cookie request header carries the pair
  // without its attributes: "a=b; Path=/" becomes "a=b". The response must have the header, since
  // it is dereferenced at once.
  static std::string cookieOf(const Response& r) {
    auto v = std::string(*r.header("set-cookie"));
    return v.substr(0, v.find(';'));
  }
  // A body the create route accepts. Tests lay single fields over it, so that a refusal can be put
  // down to the field they changed.
  static nlohmann::json newOrg(const std::string& name) {
    return {{"name", name},          {"address", "12 MG Road"}, {"city", "Nagpur"},
            {"state", "Maharashtra"}, {"pincode", "440001"},     {"phone", "+91-9876543210"},
            {"email", "desk@nagpur.in"}};
  }
  // For queries that yield a row, as a COUNT does even on an empty table: one step, then the first
  // column.
  std::int64_t count(const std::string& sql) {
    auto s = app->db().prepare(sql);
    s.step();
    return s.integer(0);
  }
};

// Tries each caller on each organisation route, then on the user list and on a role change. The
// routes aim at the second organisation, so the edits do not touch the one the clinic callers
// belong to.
TEST_F(PlatformTest, OperatorsReachEverythingAndClinicAdminsOnlyTheirTeam) {
  auto org = "/api/orgs/" + otherOrgId;
  struct Route {
    const char *method, *path;
    std::string body;
  };
  // A path that starts with "/api" is complete; the others are appended to the organisation's own
  // path. The status body sends true, so the organisation stays switched on for the callers that
  // follow.
  std::vector<Route> routes = {
      {"GET", "/api/orgs", ""},
      {"GET", "", ""},  // the organisation itself
      {"GET", "/users", ""},
      {"GET", "/delete-precheck", ""},
      {"PATCH", "/status", R"({"isActive":true})"},
      {"PATCH", "", R"({"consultationFee":400})"},
  };
  // The clinic administrator is the one caller whose two statuses differ: refused on
  // organisations, admitted to the user list. Platform marketing and support staff are refused on
  // both.
  struct Who {
    std::string id;
    int orgs;  // status on the organisation routes
    int users;  // on GET /api/users
  } callers[] = {
      {operatorId, 200, 200}, {adminId, 403, 200},     {doctorId, 403, 403},
      {staffId, 403, 403},    {marketingId, 403, 403}, {supportId, 403, 403},
  };
  for (const auto& who : callers) {
    for (const auto& r : routes) {
      // rfind with position 0 can match only at the very start, so this is a prefix test:
      // "/api/orgs" stays as it is, while "/users" gets the organisation's path in front.
      std::string path = std::string(r.path).rfind("/api", 0) == 0 ? r.path : org + r.path;
      EXPECT_EQ(call(r.method, path, who.id, r.body).status, who.orgs)
          << r.method << " " << path << " by " << who.id;
    }
    auto users = call("GET", "/api/users", who.id);
    EXPECT_EQ(users.status, who.users) << who.id;
    // A 200 alone would not show that the administrator's list is narrowed, so the clinic of each
    // entry is checked as well.
    if (who.id == adminId) {
      for (const auto& u : json(users)) EXPECT_EQ(u["clinicId"], clinicId) << u.dump();
    }
    // Changing a role is for operators; the clinic administrator gets 403 even for a doctor of the
    // own team.
    EXPECT_EQ(call("PATCH", "/api/users/" + doctorId, who.id, R"({"role":"staff"})").status,
              who.id == operatorId ? 200 : 403)
        << who.id;
    // The operator comes first and really turns the doctor into staff. Without this reset the
    // doctor would act with the wrong role when its own turn as caller comes two rounds later.
    app->users().setRole(doctorId, "doctor");
  }
  // The operators' list: every account but pharma ones, platform staff under "system".
  std::map<std::string, std::string> orgOf;
  for (const auto& u : json(call("GET", "/api/users", operatorId)))
    orgOf[u["email"]] = u["orgId"];
  EXPECT_EQ(orgOf["kiran@sahyadri.in"], otherOrgId);
  EXPECT_EQ(orgOf["dr.mehta@demo.halvora.in"], orgId);
  EXPECT_EQ(orgOf["superadmin@demo.halvora.in"], "system");
  EXPECT_EQ(orgOf["support@demo.halvora.in"], "system");
  // count() looks without adding; operator[] would create an empty entry for the missing address.
  EXPECT_EQ(orgOf.count("rep.kumar@demo.halvora.in"), 0u);
}

// The cases run in order on the same accounts, and each starts from the role the previous one
// left. A clinic account takes clinic roles, a platform account takes marketing or support, and an
// operator's account is refused even the role it already has.
TEST_F(PlatformTest, OnlyRolesThatFitTheAccountAreGiven) {
  struct Case {
    std::string target, role;
    int status;
  } cases[] = {
      {doctorId, "staff", 200},        {doctorId, "admin", 200},
      {doctorId, "marketing", 400},    {doctorId, "support", 400},
      {doctorId, "superadmin", 400},   {doctorId, "pharma_rep", 400},
      {supportId, "marketing", 200},   {supportId, "support", 200},
      {supportId, "admin", 400},       {supportId, "superadmin", 400},
      {operatorId, "support", 403},    {operatorId, "superadmin", 403},
  };
  for (const auto& c : cases) {
    // Read anew for each case because the accepted ones change the account: after the first two
    // rows the doctor is an administrator, and the four refusals that follow must leave it so.
    auto before = app->users().findById(c.target)->role;
    auto r = call("PATCH", "/api/users/" + c.target, operatorId,
                  nlohmann::json{{"role", c.role}}.dump());
    EXPECT_EQ(r.status, c.status) << c.target << " -> " << c.role << ": " << r.body;
    // The stored role is compared as well as the status, so a refusal that had already written the
    // role would show.
    EXPECT_EQ(app->users().findById(c.target)->role, c.status == 200 ? c.role : before);
  }
  // Operators' accounts can be neither switched off nor removed here either.
  EXPECT_EQ(call("PATCH", "/api/users/" + operatorId + "/status", operatorId,
                 R"({"isActive":false})")
                .status,
            403);
  EXPECT_EQ(call("DELETE", "/api/users/" + operatorId, operatorId).status, 403);
  // The account must still be able to work after both refusals, which shows that neither was
  // carried out halfway.
  EXPECT_TRUE(app->users().findById(operatorId)->mayWork());
}

// First walks through the refusals for one member and one lead, then takes the lead's standing
// away in three ways and expects the member's link to be cleared each time.
TEST_F(PlatformTest, TeamLeadsAreOtherActiveMarketingLeadsAndTheirTeamsFollowThem) {
  // Invites a marketing account and returns its id. If the reply carries no id string, get()
  // throws and the test fails there.
  auto staff = [&](const std::string& email) {
    return json(call("POST", "/api/users/invite", operatorId,
                     nlohmann::json{{"name", "M " + email},
                                    {"email", email},
                                    {"password", "Temp12"},
                                    {"role", "marketing"}}
                         .dump()))["id"]
        .get<std::string>();
  };
  auto lead = staff("lead@halvora.in"), member = staff("member@halvora.in");
  // Fills in the marketing role unless the body names one, so a case states just what it changes,
  // while "leaves marketing" can still send "support".
  auto patch = [&](const std::string& id, nlohmann::json body) {
    body["role"] = body.value("role", "marketing");
    return call("PATCH", "/api/users/" + id, operatorId, body.dump()).status;
  };
  // Must come before the lead is flagged: the same request is accepted further down, once the
  // target leads a team.
  EXPECT_EQ(patch(member, {{"isTeamLead", false}, {"teamLeadId", lead}}), 400) << "not a lead";
  // nullptr goes out as JSON null, which means no lead. The calls below rely on this flag, hence
  // ASSERT.
  ASSERT_EQ(patch(lead, {{"isTeamLead", true}, {"teamLeadId", nullptr}}), 200);
  EXPECT_EQ(patch(lead, {{"isTeamLead", true}, {"teamLeadId", lead}}), 400) << "a lead has none";
  EXPECT_EQ(patch(member, {{"isTeamLead", false}, {"teamLeadId", member}}), 400) << "self";
  // The support account is active platform staff, but not a marketing lead.
  EXPECT_EQ(patch(member, {{"isTeamLead", false}, {"teamLeadId", supportId}}), 400);
  ASSERT_EQ(patch(member, {{"isTeamLead", false}, {"teamLeadId", lead}}), 200);
  EXPECT_EQ(app->users().findById(member)->teamLeadId, lead);

  // The lambdas capture by reference, so they act on whatever id lead holds when they run, not
  // when the table is built.
  struct Case {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"stops leading", [&] { patch(lead, {{"isTeamLead", false}, {"teamLeadId", nullptr}}); }},
      {"leaves marketing", [&] { patch(lead, {{"role", "support"}}); }},
      {"is removed", [&] { call("DELETE", "/api/users/" + lead, operatorId); }},
  };
  for (const auto& c : cases) {
    if (app->users().findById(lead)->removed) lead = staff("lead2@halvora.in");
    // Each change takes away the flag, the role or the account, and with it the member's link.
    // Both are set up again and asserted, so that the empty link afterwards can only come from the
    // change under test.
    ASSERT_EQ(patch(lead, {{"role", "marketing"}, {"isTeamLead", true}}), 200) << c.name;
    ASSERT_EQ(patch(member, {{"isTeamLead", false}, {"teamLeadId", lead}}), 200) << c.name;
    c.change();
    EXPECT_EQ(app->users().findById(member)->teamLeadId, std::nullopt) << c.name;
  }
  // A switched-off lead takes no new members.
  auto third = staff("lead3@halvora.in");
  ASSERT_EQ(patch(third, {{"isTeamLead", true}}), 200);
  app->users().setActive(third, false);
  EXPECT_EQ(patch(member, {{"isTeamLead", false}, {"teamLeadId", third}}), 400);
}

// Runs the refused bodies first, comparing row counts after each, and then creates the same
// organisation for real and reads back both the record and its administrator.
TEST_F(PlatformTest, AnOrganisationWithItsAdministratorIsCreatedWholeOrNotAtAll) {
  // The lambdas query afresh on each call. Counting both tables as a pair reveals an organisation
  // left behind without its clinic, or the reverse.
  auto orgs = [&] { return count("SELECT COUNT(*) FROM organisations"); };
  auto clinics = [&] { return count("SELECT COUNT(*) FROM clinics"); };
  auto before = std::make_pair(orgs(), clinics());
  // Five characters are too short for a password, while the six of the successful request below
  // pass. The taken address differs from the seeded one in letter case alone and still collides,
  // with 409 instead of 400. An address of two blanks counts as none.
  struct Case {
    const char* name;
    nlohmann::json extra;
    int status;
  } cases[] = {
      {"half an admin", {{"adminEmail", "new.admin@nagpur.in"}}, 400},
      {"short password",
       {{"adminName", "Asha"}, {"adminEmail", "asha@nagpur.in"}, {"adminPassword", "12345"}},
       400},
      {"taken e-mail",
       {{"adminName", "Asha"}, {"adminEmail", "DR.MEHTA@demo.halvora.in"}, {"adminPassword", "Temp12"}},
       409},
      {"bad pincode", {{"pincode", "4400"}}, 400},
      {"no address", {{"address", "  "}}, 400},
  };
  for (const auto& c : cases) {
    auto body = newOrg("Nagpur Care");
    // update() replaces fields the body already has, such as the pincode, and adds those it lacks,
    // such as the administrator's, so one table serves both kinds of case.
    body.update(c.extra);
    EXPECT_EQ(call("POST", "/api/orgs", operatorId, body.dump()).status, c.status) << c.name;
    // The counts date from before the loop, so a row left by any refused case fails here.
    EXPECT_EQ(std::make_pair(orgs(), clinics()), before) << c.name;
  }

  auto body = newOrg("Nagpur Care");
  body.update({{"adminName", "Asha Kulkarni"},
               {"adminEmail", "asha@nagpur.in"},
               {"adminPassword", "Temp12"}});
  auto made = call("POST", "/api/orgs", operatorId, body.dump());
  ASSERT_EQ(made.status, 201) << made.body;
  auto id = json(made)["id"].get<std::string>();
  auto record = json(call("GET", "/api/orgs/" + id, operatorId));
  EXPECT_EQ(record["name"], "Nagpur Care");
  EXPECT_EQ(record["pincode"], "440001");
  EXPECT_EQ(record["address"], "12 MG Road");
  EXPECT_EQ(record["isActive"], true);
  // The administrator signs in with the typed password and must replace it; no set-up link.
  auto admin = *app->users().findByEmail("asha@nagpur.in");
  EXPECT_TRUE(admin.mustChangePassword);
  EXPECT_EQ(admin.onboardingComplete, true);
  EXPECT_EQ(admin.orgId, id);
  // Checks the stored hash against the typed password, since the account keeps no plain text to
  // compare.
  EXPECT_TRUE(verifyPassword(admin.passwordHash, "Temp12"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM setup_tokens"), 0);
}

// Adds organisations whose names differ just where a pattern search would go wrong, then compares
// the exact set of names found for each search text.
TEST_F(PlatformTest, SearchMatchesNameOrCityAsTypedIgnoringCase) {
  // In SQL LIKE, "%" stands for any run of characters and "_" for any single one. Taken as
  // patterns, both searches would also return names without these characters, such as
  // "LotusXClinic"; taken literally, each finds one.
  const std::pair<const char*, const char*> made[] = {
      {"100% Care", "Pune"}, {"1000 Care", "Satara"}, {"Lotus_Clinic", "Nagpur"},
      {"LotusXClinic", "Akola"}};
  for (auto [name, city] : made) {
    auto o = app->users().createOrganisation(name, city, "Maharashtra");
    app->users().createClinic(o, name, city, "Maharashtra", "Asia/Kolkata");
  }
  // "NAGPUR" can match by city alone, since no name contains it, and "sahyadri" finds the
  // organisation the fixture made.
  struct Case {
    std::string search;
    std::set<std::string> names;
  } cases[] = {
      {"%", {"100% Care"}},
      {"_", {"Lotus_Clinic"}},
      {"NAGPUR", {"Lotus_Clinic"}},
      {"sahyadri", {"Sahyadri Clinic"}},
      {" Care", {"100% Care", "1000 Care"}},  // blanks are part of the text
  };
  for (const auto& c : cases) {
    Request r;
    r.method = "GET";
    r.path = "/api/orgs";
    // The query is filled in directly, so "%" and the leading blank reach the handler as typed,
    // with no encoding in a path.
    r.query["search"] = c.search;
    r.headers = {{"authorization", bearer(operatorId)}};
    // A set, because the order of the list is not part of this check.
    std::set<std::string> names;
    for (const auto& o : json(app->handle(r))) names.insert(o["name"]);
    EXPECT_EQ(names, c.names) << "'" << c.search << "'";
  }
}

// The reply, the operators' list and the hub are each checked after one edit, so a change that
// reached the clinic but not the list would fail.
TEST_F(PlatformTest, EditingWritesTheClinicAndTheListTogetherAndTellsTheClinic) {
  // Opened before the edit, since it records only what is sent from then on.
  auto hub = hubListener(otherClinicId);
  auto r = call("PATCH", "/api/orgs/" + otherOrgId, operatorId,
                nlohmann::json{{"name", "Sahyadri Care"},
                               {"city", "Nashik Road"},
                               {"state", "MH"},
                               {"consultationFee", 0},
                               {"language", "mr"},
                               {"announcementsEnabled", false}}
                    .dump());
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(json(r)["id"], otherOrgId);
  // A fee of 0 is a real value and must not be taken for a missing one.
  EXPECT_EQ(json(r)["consultationFee"], 0);
  auto listed = json(call("GET", "/api/orgs", operatorId));
  auto it = std::find_if(listed.begin(), listed.end(),
                         [&](const nlohmann::json& o) { return o["id"] == otherOrgId; });
  ASSERT_NE(it, listed.end());
  EXPECT_EQ((*it)["name"], "Sahyadri Care");
  EXPECT_EQ((*it)["city"], "Nashik Road");
  // One event for the whole edit, although six fields changed.
  EXPECT_EQ(hub.payloadsOf("clinicUpdated").size(), 1u);
  // A bad field changes nothing in either table.
  EXPECT_EQ(call("PATCH", "/api/orgs/" + otherOrgId, operatorId,
                 R"({"name":"Other","pincode":"12"})")
                .status,
            400);
  EXPECT_EQ(json(call("GET", "/api/orgs/" + otherOrgId, operatorId))["name"], "Sahyadri Care");
}

// Every value any table holds that names a row of the organisation, so that a table added
// later is checked without this test knowing of it.
std::map<std::string, std::int64_t> mentions(Database& db, const std::set<std::string>& ids) {
  std::vector<std::string> tables;
  {
    // Leaves out SQLite's internal tables and the virtual ones; everything else in the schema is
    // scanned.
    auto s = db.prepare(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' AND "
        "sql NOT LIKE 'CREATE VIRTUAL%'");
    while (s.step()) tables.push_back(s.text(0));
  }
  std::map<std::string, std::int64_t> n;
  for (const auto& t : tables) {
    std::vector<std::string> columns;
    // Lists the columns in the order SELECT * returns them, which is why index i below can name
    // the cell it reads.
    auto c = db.prepare("SELECT name FROM pragma_table_info(?1)");
    c.bind(1, t);
    while (c.step()) columns.push_back(c.text(0));
    // A table name cannot be bound as a parameter, so it is quoted into the text; it comes from
    // the schema itself.
    auto rows = db.prepare("SELECT * FROM \"" + t + "\"");
    while (rows.step())
      for (int i = 0; i < static_cast<int>(columns.size()); ++i)
        if (!rows.isNull(i) && ids.count(rows.text(i))) ++n[t + "." + columns[i]];
  }
  return n;
}

// Collects the ids that belong to the tenant, deletes it through the route, and then looks for
// those ids in all ordinary tables. The other tenant's ids are counted before and after in the
// same way.
TEST_F(PlatformTest, DeletingAnOrganisationTakesEveryRowOfItAndNothingElse) {
  seedDemoHistory(*app, 20);
  // A second clinic of the same organisation, and a record of the other tenant that names one
  // of its users.
  auto second = app->users().createClinic(orgId, "Arogya Annexe", "Pune", "Maharashtra",
                                          "Asia/Kolkata");
  {
    // Held for the inserts and released with this block, before the requests below go through the
    // App.
    auto lock = app->db().lock();
    app->db()
        .prepare("INSERT INTO patients (id, clinic_id, name, age, gender, phone, created_at, "
                 "updated_at) VALUES ('annexe-p', ?1, 'Meera', 30, 'FEMALE', '9800000000', 1, 1)")
        .bindAll(second)
        .run();
    app->db()
        .prepare("INSERT INTO patients (id, clinic_id, name, age, gender, phone, created_at, "
                 "updated_at) VALUES ('other-p', ?1, 'Om', 40, 'MALE', '9800000001', 1, 1)")
        .bindAll(otherClinicId)
        .run();
    // A row of the other tenant whose decided_by is an administrator of the deleted one. It must
    // survive with that column set to null, neither deleted along nor left pointing at a missing
    // user.
    app->db()
        .prepare("INSERT INTO leave_requests (id, clinic_id, user_id, type, start_date, end_date, "
                 "reason, status, decided_by, decided_at, created_at) VALUES ('other-l', ?1, ?2, "
                 "'casual', '2027-01-20', '2027-01-21', 'Family', 'approved', ?3, 1, 1)")
        .bindAll(otherClinicId, otherDoctorId, adminId)
        .run();
  }
  // The folder gets a file, so removing it takes more than deleting an empty directory.
  std::filesystem::create_directories(dir.path / "reports" / clinicId);
  std::ofstream(dir.path / "reports" / clinicId / "scan") << "x";

  // The ids have to be gathered now; once the rows are gone nothing would tell which belonged to
  // the tenant. Users are read before one of them is marked removed, so that one is included too.
  std::set<std::string> ids = {orgId, clinicId, second};
  for (const auto& u : OrgStore(app->db()).usersOf(orgId)) ids.insert(u);
  for (const char* table : {"patients", "queue_entries", "consultations"}) {
    auto s = app->db().prepare(std::string("SELECT id FROM ") + table +
                               " WHERE clinic_id IN (?1, ?2)");
    s.bindAll(clinicId, second);
    while (s.step()) ids.insert(s.text(0));
  }
  // Without consultations in the history the test could pass on empty tables.
  ASSERT_GT(count("SELECT COUNT(*) FROM consultations"), 0);
  auto summary = json(call("GET", "/api/orgs/" + orgId + "/delete-precheck", operatorId));
  EXPECT_GT(summary["consultations"].get<int>(), 0);
  // The two doctors, the staff member and the administrator; asked while none of them is marked
  // removed.
  EXPECT_EQ(summary["users"], 4);

  app->users().markRemoved(doctor2Id, clock);  // a removed user of the tenant goes too
  std::set<std::string> otherIds = {otherOrgId, otherClinicId, otherDoctorId, "other-p", "other-l"};
  // adminId is not among these ids, so clearing decided_by on the other tenant's record does not
  // alter the counts and the maps can be compared for equality.
  auto otherBefore = mentions(app->db(), otherIds);
  auto pharmaBefore = count("SELECT COUNT(*) FROM pharma_companies");
  // An empty map after the deletion proves something only if the same search finds rows now.
  ASSERT_FALSE(mentions(app->db(), ids).empty());

  ASSERT_EQ(call("DELETE", "/api/orgs/" + orgId, operatorId).status, 200);
  EXPECT_EQ(mentions(app->db(), ids), (std::map<std::string, std::int64_t>{}));
  // SQLite lists here each row whose foreign key has no parent, so zero means that no reference
  // was left dangling.
  EXPECT_EQ(count("SELECT COUNT(*) FROM pragma_foreign_key_check"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path / "reports" / clinicId));
  // Untouched: the other tenant (its record keeps its data and loses the link), the platform
  // staff and the pharma company.
  EXPECT_EQ(mentions(app->db(), otherIds), otherBefore);
  EXPECT_EQ(count("SELECT COUNT(*) FROM leave_requests WHERE id = 'other-l' AND decided_by IS NULL "
                  "AND status = 'approved'"),
            1);
  EXPECT_TRUE(app->users().findById(otherDoctorId).has_value());
  EXPECT_TRUE(app->users().findById(operatorId).has_value());
  EXPECT_EQ(count("SELECT COUNT(*) FROM pharma_companies"), pharmaBefore);
  EXPECT_EQ(call("GET", "/api/orgs/" + orgId, operatorId).status, 404);
  // The token is freshly signed and in date; it is refused because the user it names no longer
  // exists.
  EXPECT_EQ(call("GET", "/api/clinic/profile", adminId).status, 401) << "its users are gone";
}

// Takes a cookie and a token while the organisation is on, switches it off, and tries every way
// in: password, renewal, the old token, kiosk sign-in and a kiosk token.
TEST_F(PlatformTest, ASwitchedOffOrganisationStopsItsUsersEverywhere) {
  auto signedIn = login("dr.mehta@demo.halvora.in");
  ASSERT_EQ(signedIn.status, 200);
  auto cookie = cookieOf(signedIn);
  auto token = json(signedIn)["token"].get<std::string>();
  ASSERT_EQ(call("PATCH", "/api/orgs/" + orgId + "/status", operatorId, R"({"isActive":false})")
                .status,
            200);

  // The password is still right, so the answer is 403 with its own code and a text for the user.
  auto again = login("dr.mehta@demo.halvora.in");
  EXPECT_EQ(again.status, 403);
  EXPECT_EQ(json(again)["code"], "ORG_DEACTIVATED");
  EXPECT_EQ(json(again)["error"], "Your organization has been deactivated. Please contact support.");
  auto renewal = anonymous("POST", "/api/auth/refresh", "{}", {{"cookie", cookie}});
  EXPECT_EQ(renewal.status, 401);
  EXPECT_EQ(json(renewal)["code"], "USER_DEACTIVATED") << "the window signs out";
  // The clock has not moved since sign-in, so the token has not expired; the switch is what stops
  // it.
  EXPECT_EQ(callAs("GET", "/api/clinic/profile", "Bearer " + token).status, 401);
  auto kiosk = anonymous("POST", "/api/kiosk/login",
                         R"({"email":"staff@demo.halvora.in","password":"Demo@1234"})");
  EXPECT_EQ(kiosk.status, 403);
  // This kiosk token is issued after the switch-off and is in date, yet it is refused as well.
  EXPECT_EQ(callAs("GET", "/api/kiosk/" + orgId + "/queue", kioskBearer(orgId)).status, 401);
  // The user's own switch is untouched; switching the organisation back on restores it.
  EXPECT_TRUE(app->users().findById(doctorId)->isActive);
  ASSERT_EQ(call("PATCH", "/api/orgs/" + orgId + "/status", operatorId, R"({"isActive":true})")
                .status,
            200);
  // Signing in works again with no change to the user's account.
  EXPECT_EQ(login("dr.mehta@demo.halvora.in").status, 200);
}

// Renewals that fail must say why. Three endings are told apart by code: a deactivated user, a
// changed role and a plain sign-out.
TEST_F(PlatformTest, ADeactivatedUsersRenewalSaysSoAndARoleChangeKeepsTheChain) {
  auto cookie = cookieOf(login("dr.mehta@demo.halvora.in"));
  ASSERT_EQ(call("PATCH", "/api/users/" + doctorId + "/status", operatorId, R"({"isActive":false})")
                .status,
            200);
  auto renewal = anonymous("POST", "/api/auth/refresh", "{}", {{"cookie", cookie}});
  EXPECT_EQ(json(renewal)["code"], "USER_DEACTIVATED") << "revoked, yet told why";

  // Uses the second doctor, because the first is switched off by now. The cookie must predate the
  // role change.
  cookie = cookieOf(login("dr.iyer@demo.halvora.in"));
  ASSERT_EQ(call("PATCH", "/api/users/" + doctor2Id, operatorId, R"({"role":"staff"})").status, 200);
  renewal = anonymous("POST", "/api/auth/refresh", "{}", {{"cookie", cookie}});
  EXPECT_EQ(json(renewal)["code"], "ROLE_CHANGED");
  // A plain sign-out still reads as an ended session.
  auto out = cookieOf(login("staff@demo.halvora.in"));
  // The same cookie is sent to sign out and then to renew.
  anonymous("POST", "/api/auth/logout", "{}", {{"cookie", out}});
  EXPECT_EQ(json(anonymous("POST", "/api/auth/refresh", "{}", {{"cookie", out}}))["code"],
            "NO_SESSION");
}

// The path also fits the route that takes an organisation's id, which the App registered when it
// was built. Matching in order of registration would look for an organisation of that name.
TEST_F(PlatformTest, ALiteralRouteWinsOverAParameterRegisteredBeforeIt) {
  app->router().add("GET", "/api/orgs/dashboard-summary",
                    [](Request&) { return Response::json(200, {{"summary", true}}); });
  auto r = call("GET", "/api/orgs/dashboard-summary", operatorId);
  EXPECT_EQ(json(r), (nlohmann::json{{"summary", true}}));
  // The parameter route must go on serving real ids after the literal one is added.
  EXPECT_EQ(call("GET", "/api/orgs/" + orgId, operatorId).status, 200);
}

}  // namespace
