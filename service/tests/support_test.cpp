// The support desk through App::handle: who may raise, read and work tickets, assignment from
// the accounts, replies to closed tickets, the notice mail, triage, and an organisation's
// deletion taking its tickets.
#include <fstream>

#include "practice_fixture.hpp"
#include "storage/support.hpp"

using namespace halvora::service;
using namespace halvora::service::testing;

namespace {

struct SupportTest : PracticeFixture {
  std::string operatorId, supportId, marketingId, repId;

  // The base SetUp comes first, because the lookups by email need app and its demo accounts.
  void SetUp() override {
    PracticeFixture::SetUp();
    operatorId = app->users().findByEmail("superadmin@demo.halvora.in")->id;
    supportId = app->users().findByEmail("support@demo.halvora.in")->id;
    marketingId = app->users().findByEmail("marketing@demo.halvora.in")->id;
    repId = app->users().findByEmail("rep.kumar@demo.halvora.in")->id;
  }
  // Returns the whole response, so a test can check a refusal as well. Other tests rely on the
  // default texts: the mail test looks for the subject, and the triage test needs words about
  // printing.
  Response raise(const std::string& who, const std::string& subject = "Printer trouble",
                 const std::string& message = "The PDF does not print") {
    return call("POST", "/api/support/tickets", who,
                nlohmann::json{{"subject", subject}, {"category", "bug"}, {"message", message}}
                    .dump());
  }
  // For users who may raise tickets only: the id is read without a look at the status.
  std::string ticketOf(const std::string& who) { return json(raise(who))["id"]; }
  // The outbox holds one JSON file per mail. Iterating over a missing folder would throw, hence
  // the early return with an empty list. Files come in no fixed order, so an index into the result
  // is meaningful only when a single mail is expected.
  std::vector<nlohmann::json> mailsTo(const std::string& to) {
    std::vector<nlohmann::json> out;
    if (!std::filesystem::exists(app->outbox().folder())) return out;
    for (auto& f : std::filesystem::directory_iterator(app->outbox().folder())) {
      auto mail = nlohmann::json::parse(std::ifstream(f.path()));
      if (mail["to"] == to) out.push_back(mail);
    }
    return out;
  }
};

TEST_F(SupportTest, ClinicUsersRaiseAndReadTheirOwnAndOnlyTheDeskWorksThem) {
  auto doctors = ticketOf(doctorId);
  // The numbers are the statuses expected for raising a ticket, reading one's own list, reading
  // the doctor's ticket, and the desk's own paths. Other clinic users get 404 for the doctor's
  // ticket, which does not tell them that it exists, while marketing and the rep are refused with
  // 403 throughout. Support and the operator may read the ticket but not raise one.
  struct Case {
    std::string who;
    int raise, readOwnList, readDoctors, adminStats;
  } cases[] = {
      {doctorId, 201, 200, 200, 403},      {staffId, 201, 200, 404, 403},
      {adminId, 201, 200, 404, 403},       {otherDoctorId, 201, 200, 404, 403},
      {marketingId, 403, 403, 403, 403},   {repId, 403, 403, 403, 403},
      {supportId, 403, 403, 200, 200},     {operatorId, 403, 403, 200, 200},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(raise(c.who, "Question", "How do I add a doctor?").status, c.raise) << c.who;
    EXPECT_EQ(call("GET", "/api/support/tickets", c.who).status, c.readOwnList) << c.who;
    EXPECT_EQ(call("GET", "/api/support/tickets/" + doctors, c.who).status, c.readDoctors) << c.who;
    // Replying follows reading: 201 where the ticket can be read, otherwise the same refusal.
    EXPECT_EQ(call("POST", "/api/support/tickets/" + doctors + "/messages", c.who,
                   R"({"text":"Any news?"})")
                  .status,
              c.readDoctors == 200 ? 201 : c.readDoctors)
        << c.who;
    for (const char* path : {"/api/support/admin/stats", "/api/support/admin/tickets"})
      EXPECT_EQ(call("GET", path, c.who).status, c.adminStats) << c.who << " " << path;
    // Setting the status to open keeps the ticket able to take replies. With "closed" here, the
    // support row would make the operator's reply in the next row fail with 409.
    EXPECT_EQ(call("PATCH", "/api/support/admin/tickets/" + doctors + "/status", c.who,
                   R"({"status":"open"})")
                  .status,
              c.adminStats)
        << c.who;
  }
  // A clinic user's list holds their own tickets only.
  for (const auto& t : json(call("GET", "/api/support/tickets", staffId)))
    EXPECT_EQ(t["userEmail"], "staff@demo.halvora.in");
}

TEST_F(SupportTest, BadFieldsAndQueriesAreRefused) {
  // Each body has one fault: a blank subject, a subject of 201 characters, an unknown category, a
  // message of 5001 characters, and no message at all.
  struct Case {
    nlohmann::json body;
  } bodies[] = {
      {{{"subject", " "}, {"category", "bug"}, {"message", "x"}}},
      {{{"subject", std::string(201, 's')}, {"category", "bug"}, {"message", "x"}}},
      {{{"subject", "s"}, {"category", "urgent"}, {"message", "x"}}},
      {{{"subject", "s"}, {"category", "bug"}, {"message", std::string(5001, 'm')}}},
      {{{"subject", "s"}, {"category", "bug"}}},
  };
  for (const auto& b : bodies)
    EXPECT_EQ(call("POST", "/api/support/tickets", doctorId, b.body.dump()).status, 400)
        << b.body.dump().substr(0, 80);
  // A page or limit out of range is refused, not quietly moved to the nearest allowed value.
  for (const char* query : {"?status=pending", "?page=0", "?page=x", "?limit=0", "?limit=101",
                            "?page=1.5"})
    EXPECT_EQ(call("GET", std::string("/api/support/admin/tickets") + query, supportId).status,
              400)
        << query;
}

TEST_F(SupportTest, AssignmentTakesTheAssigneeAndNameFromTheAccounts) {
  auto id = ticketOf(doctorId);
  auto path = "/api/support/admin/tickets/" + id + "/assign";
  // A clinic user cannot be the assignee, and sending a name along does not change that.
  EXPECT_EQ(call("PATCH", path, supportId,
                 nlohmann::json{{"assignedTo", doctorId}, {"assignedName", "Dr Who"}}.dump())
                .status,
            400);
  app->users().setActive(operatorId, false);
  EXPECT_EQ(call("PATCH", path, supportId, nlohmann::json{{"assignedTo", operatorId}}.dump()).status,
            400)
      << "an inactive assignee";
  // The name sent is ignored in favour of the one in the account, and the assignment itself moves
  // the ticket to in-progress, with no separate status call.
  auto r = call("PATCH", path, supportId,
                nlohmann::json{{"assignedTo", supportId}, {"assignedName", "Someone Else"}}.dump());
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(json(r)["assignedName"], "Deepa Nair");
  EXPECT_EQ(json(r)["status"], "in-progress");
  EXPECT_NE(json(r)["updatedAt"], nullptr);
}

TEST_F(SupportTest, AClosedTicketTakesNoReplyAndASupportReplyMailsTheRaiser) {
  auto id = ticketOf(doctorId);
  auto messages = "/api/support/tickets/" + id + "/messages";
  // In the raw string the line break is a JSON escape, so the stored message has a real one; it is
  // compared again below to show that it comes back unchanged.
  ASSERT_EQ(call("POST", messages, supportId, R"({"text":"Which printer?\nModel please."})").status,
            201);
  auto mails = mailsTo("dr.mehta@demo.halvora.in");
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_NE(mails[0]["text"].get<std::string>().find("Printer trouble"), std::string::npos);
  // The raiser's own reply mails nobody.
  ASSERT_EQ(call("POST", messages, doctorId, R"({"text":"HP"})").status, 201);
  EXPECT_EQ(mailsTo("dr.mehta@demo.halvora.in").size(), 1u);

  ASSERT_EQ(call("PATCH", "/api/support/admin/tickets/" + id + "/status", supportId,
                 R"({"status":"closed"})")
                .status,
            200);
  // Closing stops both sides. The status is 409, not 403, because the ticket's state is the reason
  // and not the user's rights.
  for (const auto& who : {doctorId, supportId}) {
    auto r = call("POST", messages, who, R"({"text":"One more thing"})");
    EXPECT_EQ(r.status, 409) << who;
  }
  auto ticket = json(call("GET", "/api/support/tickets/" + id, doctorId));
  // The three are the raiser's opening message, the support question at index 1 and the raiser's
  // "HP"; the two replies refused with 409 left nothing behind.
  ASSERT_EQ(ticket["messages"].size(), 3u);
  EXPECT_EQ(ticket["messages"][1]["text"], "Which printer?\nModel please.");
  EXPECT_EQ(ticket["messages"][1]["senderName"], "Deepa Nair");
  EXPECT_EQ(ticket["messages"][1]["senderRole"], "support");
  // A removed user's name stays on what they wrote.
  app->users().markRemoved(doctorId, clock);
  // Read as support this time, since the raiser's account has just been removed.
  ticket = json(call("GET", "/api/support/tickets/" + id, supportId));
  EXPECT_EQ(ticket["userName"], "Rohan Mehta");
  EXPECT_EQ(ticket["orgName"], "Arogya Family Clinic");
}

TEST_F(SupportTest, TriageRepeatsTheMatchingRuleOrNothing) {
  // A rule with an empty keyword list applies to its category without any word matching, as the
  // "Queue" case shows. "PDF blank" fits both bug rules and gets the printing one, which stands
  // before the general one.
  auto rules = nlohmann::json::parse(R"({"rules":[
    {"category":"bug","keywords":["print","pdf"],"summary":"Printing","rca":"Printer","suggestedSolution":"Check printer"},
    {"category":"bug","keywords":[],"summary":"Some bug","rca":"Unknown","suggestedSolution":"Ask"},
    {"category":"feedback","keywords":["love"],"summary":"Praise","rca":"-","suggestedSolution":"Thank"}]})");
  // Case is ignored, and the message counts as well as the subject: "PRINT" is found in the
  // message alone. Feedback without "love" and the category general have no rule to fall back on,
  // so they give nullopt.
  struct Case {
    std::string category, subject, message;
    std::optional<std::string> summary;
  } cases[] = {
      {"bug", "PDF blank", "", "Printing"},
      {"bug", "Trouble", "it will not PRINT", "Printing"},
      {"bug", "Queue", "stuck", "Some bug"},
      {"feedback", "Great", "we love it", "Praise"},
      {"feedback", "Great", "nice", std::nullopt},
      {"general", "Hello", "question", std::nullopt},
  };
  for (const auto& c : cases) {
    auto t = triageTicket(rules, c.category, c.subject, c.message);
    EXPECT_EQ(t ? std::optional<std::string>((*t)["summary"]) : std::nullopt, c.summary)
        << c.subject << " / " << c.message;
  }
  // The shipped rules read, and a printing bug gets its rule.
  auto shipped = json(raise(doctorId));
  EXPECT_EQ(shipped["aiSummary"]["summary"],
            "The clinic reports a problem with prescriptions or printing.");
}

TEST_F(SupportTest, TheListPagesNewestFirstWithItsCounts) {
  for (int i = 0; i < 7; ++i) {
    // Raises each ticket a minute after the one before, so that no two share a time and "newest
    // first" has one answer. clock counts seconds and the app takes milliseconds, hence the factor
    // of 1000.
    clock += 60;
    app->setMillisClock([this] { return clock * 1000; });
    raise(i % 2 ? staffId : doctorId, "Ticket " + std::to_string(i), "text");
  }
  // Seven tickets at three to a page make three pages. Page 1 holds tickets 6, 5 and 4, so page 2
  // begins with Ticket 3.
  auto page = json(call("GET", "/api/support/admin/tickets?page=2&limit=3", supportId));
  EXPECT_EQ(page["total"], 7);
  EXPECT_EQ(page["totalPages"], 3);
  ASSERT_EQ(page["tickets"].size(), 3u);
  EXPECT_EQ(page["tickets"][0]["subject"], "Ticket 3");
  auto stats = json(call("GET", "/api/support/admin/stats", supportId));
  EXPECT_EQ(stats, (nlohmann::json{
                       {"total", 7}, {"open", 7}, {"inProgress", 0}, {"resolved", 0}, {"closed", 0}}));
}

TEST_F(SupportTest, DeletingAnOrganisationTakesItsTickets) {
  auto ours = ticketOf(doctorId);
  // Adds a message whose sender is not a user of the deleted organisation; it must still go with
  // its ticket.
  call("POST", "/api/support/tickets/" + ours + "/messages", supportId, R"({"text":"On it"})");
  auto theirs = ticketOf(otherDoctorId);
  ASSERT_EQ(call("DELETE", "/api/orgs/" + orgId, operatorId).status, 200);
  // Counts rows in the database itself, since a 404 from the API would not show whether rows were
  // left behind. The step call comes before the read because it fetches the row.
  auto count = [&](const std::string& sql) {
    auto s = app->db().prepare(sql);
    s.step();
    return s.integer(0);
  };
  EXPECT_EQ(count("SELECT COUNT(*) FROM support_tickets WHERE org_id = '" + orgId + "'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM support_messages WHERE ticket_id = '" + ours + "'"), 0);
  // Without this check, a deletion that emptied both tables would pass.
  EXPECT_EQ(call("GET", "/api/support/tickets/" + theirs, supportId).status, 200);
}

}  // namespace
