// Check-in, check-out, the monthly report and leave decisions, through App::handle.
#include "storage/attendance.hpp"

#include "practice_fixture.hpp"

using namespace halvora::service;
using namespace halvora::service::testing;

namespace {

// 2027-01-15 00:00 in Kolkata (a Friday) as seconds since 1970.
constexpr std::int64_t kMidnight15th = 1'800'000'000 - 8 * 3600 - 5 * 3600 - 30 * 60;

// Adds a calendar for the test clock and shortcuts for the attendance endpoints to the practice
// fixture. Tests move time by assigning `clock` before a request.
struct AttendanceTest : PracticeFixture {
  std::int64_t at(int day, int hour, int minute) {
    // Plain arithmetic is enough because Kolkata keeps one offset all year: at(14, 9, 10) is
    // midnight of the 15th minus 86400 plus 33000 seconds.
    return kMidnight15th + std::int64_t(day - 15) * 86400 + hour * 3600 + minute * 60;
  }
  // The default body is a JSON null and goes out as an empty string, so check-ins and plain
  // approvals are sent without a body.
  Response post(const std::string& path, const std::string& user, const nlohmann::json& body = {}) {
    return call("POST", "/api/attendance/" + path, user, body.is_null() ? "" : body.dump());
  }
  std::string fileLeave(const std::string& user, const std::string& from, const std::string& to) {
    auto r = post("leave", user,
                  {{"type", "casual"}, {"startDate", from}, {"endDate", to}, {"reason", "Family"}});
    // EXPECT, because ASSERT returns without a value and cannot be used in a function that yields
    // the id.
    EXPECT_EQ(r.status, 201) << r.body;
    return json(r)["id"];
  }
  // Reads the report as the administrator and picks one user's row. A user without a row gives
  // JSON null, which callers detect with is_object().
  nlohmann::json reportRow(const std::string& month, const std::string& user) {
    auto r = call("GET", "/api/attendance/report?month=" + month, adminId);
    EXPECT_EQ(r.status, 200) << r.body;
    for (const auto& row : json(r))
      if (row["userId"] == user) return row;
    return nullptr;
  }
};

}  // namespace

TEST_F(AttendanceTest, AForgottenCheckOutYesterdayNeverBlocksToday) {
  clock = at(14, 9, 10);
  ASSERT_EQ(post("check-in", staffId).status, 200);  // and never checked out

  clock = at(15, 9, 45);
  // The open record of the 14th belongs to that day, so today's view starts empty and the check-in
  // below makes a new record.
  EXPECT_TRUE(json(call("GET", "/api/attendance/today", staffId)).empty());
  auto in = post("check-in", staffId);
  ASSERT_EQ(in.status, 200) << in.body;
  // 09:45 is late; the report test narrows the limit further, with 09:00 on time and 09:31 late.
  EXPECT_TRUE(json(in)["isLate"]);
  EXPECT_FALSE(json(in).contains("checkOutTime"));
  // A second check-in on the same day is a conflict, even while the first is still open.
  EXPECT_EQ(post("check-in", staffId).status, 409);

  clock = at(15, 18, 0);
  auto out = post("check-out", staffId);
  ASSERT_EQ(out.status, 200) << out.body;
  // Times are answered in UTC: 18:00 in Kolkata less 5:30 is 12:30.
  EXPECT_EQ(json(out)["checkOutTime"], "2027-01-15T12:30:00.000Z");
  EXPECT_EQ(post("check-out", staffId).status, 409);
  // The refused second check-out must leave the record as the first one wrote it.
  EXPECT_EQ(json(call("GET", "/api/attendance/today", staffId)), json(out));
  EXPECT_EQ(post("check-out", doctorId).status, 409);  // never checked in
}

TEST_F(AttendanceTest, TheReportCountsEachWorkingDayOnce) {
  // The account dates from before the month, so every working day so far counts.
  {
    // The lock is held just for the direct update; the braces release it before the requests that
    // follow.
    auto guard = app->db().lock();
    app->db().prepare("UPDATE users SET created_at = 0 WHERE id = ?1").bindAll(staffId).run();
  }
  struct Day {
    int day, inHour, inMinute, workedMinutes;  // workedMinutes 0: never checked out
  };
  // Fri 1st on time, 8h; Sat 2nd late, 8h; Mon 4th half day (3h); Tue 5th open.
  for (auto d : std::vector<Day>{{1, 9, 0, 480}, {2, 9, 31, 480}, {4, 9, 0, 180}, {5, 9, 0, 0}}) {
    // The clock is set for the check-in and then moved on by the time worked: on the 2nd from
    // 09:31 by 28800 seconds to 17:31.
    clock = at(d.day, d.inHour, d.inMinute);
    ASSERT_EQ(post("check-in", staffId).status, 200);
    clock += d.workedMinutes * 60;
    if (d.workedMinutes) {
      ASSERT_EQ(post("check-out", staffId).status, 200);
    }
  }
  // Approved leave on Wed 6th and Thu 7th; a rejected one on the 8th changes nothing.
  clock = at(5, 12, 0);
  // The leave is filed while the path is being built, so its id is known before the approval is
  // sent.
  ASSERT_EQ(
      post("leave/" + fileLeave(staffId, "2027-01-06", "2027-01-07") + "/approve", adminId).status,
      200);
  ASSERT_EQ(post("leave/" + fileLeave(staffId, "2027-01-08", "2027-01-08") + "/reject", adminId,
                 {{"reason", "Busy day"}})
                .status,
            200);

  clock = at(15, 12, 0);
  auto row = reportRow("2027-01", staffId);
  ASSERT_TRUE(row.is_object());
  // The 1st, the 2nd and the open 5th: a day without a check-out still counts as present, while
  // three hours on the 4th make a half day.
  EXPECT_EQ(row["present"], 3);
  EXPECT_EQ(row["halfDay"], 1);
  EXPECT_EQ(row["lateCount"], 1);
  EXPECT_EQ(row["leave"], 2);
  // Working days before today (the 15th): 1,2,4..9,11..14 = 12; 4 attended, 2 on leave.
  EXPECT_EQ(row["absent"], 6);
  // 8 + 8 + 3 hours; the open day adds none.
  EXPECT_DOUBLE_EQ(row["totalHours"].get<double>(), 19.0);

  // An account made today, after its earlier days were recorded, counts from the first check-in.
  {
    // Counting from this new date, noon on the 15th, would leave no earlier day to be absent on.
    // The check-in of the 1st keeps the same 12 working days in the count.
    auto guard = app->db().lock();
    app->db()
        .prepare("UPDATE users SET created_at = ?1 WHERE id = ?2")
        .bindAll(clock, staffId)
        .run();
  }
  // Still the 8th, the 9th and the 11th to 14th; the rejected leave does not excuse the 8th.
  EXPECT_EQ(reportRow("2027-01", staffId)["absent"], 6);

  EXPECT_EQ(call("GET", "/api/attendance/report?month=2027-01", staffId).status, 403);
  EXPECT_EQ(call("GET", "/api/attendance/report?month=2027-13", adminId).status, 400);
}

TEST_F(AttendanceTest, ALeaveDecisionIsFinal) {
  // Holds the right role in another clinic and organisation, to show that the role alone does not
  // open this clinic's requests.
  auto otherAdmin =
      app->users().createUser(NewUser{"Sahyadri Admin", "admin@sahyadri.in", std::nullopt, "admin",
                                      "x", otherClinicId, otherOrgId, std::nullopt, false, true});
  struct Case {
    const char* first;
    const char* second;
  };
  // Each decision is followed by the other one and by itself: repeating the same decision is a
  // conflict too, not a quiet success.
  for (auto c : std::vector<Case>{{"approve", "reject"},
                                  {"reject", "approve"},
                                  {"approve", "approve"},
                                  {"reject", "reject"}}) {
    SCOPED_TRACE(std::string(c.first) + " then " + c.second);
    // Each round files the same two days again, so an approved request for those days must not
    // stop a new one.
    auto id = fileLeave(staffId, "2027-01-20", "2027-01-21");
    // The blanks around the text must be gone when the reason is listed. An approval is sent the
    // reason as well and must not keep it.
    nlohmann::json reason = {{"reason", "  Short-staffed  "}};
    auto path = [&](const char* action) { return "leave/" + id + "/" + action; };
    // Only this clinic's administrator decides.
    EXPECT_EQ(post(path(c.first), staffId, reason).status, 403);
    // To another clinic's administrator the request looks absent, hence 404 and not 403. Both
    // refusals come before the real decision, whose 200 then shows that they left the request
    // open.
    EXPECT_EQ(post(path(c.first), otherAdmin, reason).status, 404);
    auto first = post(path(c.first), adminId, reason);
    ASSERT_EQ(first.status, 200) << first.body;
    // The reason differs from the first one so that an overwrite would show in the list below.
    auto second = post(path(c.second), adminId, {{"reason", "Changed my mind"}});
    EXPECT_EQ(second.status, 409);
    auto listed = json(call("GET", "/api/attendance/leave", adminId));
    // The list also holds the requests of earlier rounds, so this one is found by its id.
    auto it = std::find_if(listed.begin(), listed.end(), [&](auto& l) { return l["id"] == id; });
    ASSERT_NE(it, listed.end());
    EXPECT_EQ((*it)["status"], std::string(c.first) == "approve" ? "approved" : "rejected");
    if (std::string(c.first) == "reject") {
      EXPECT_EQ((*it)["rejectionReason"], "Short-staffed");
    } else {
      EXPECT_FALSE(it->contains("rejectionReason"));
    }
  }
  // A rejection needs a reason; the staff member sees only their own requests.
  auto id = fileLeave(staffId, "2027-01-25", "2027-01-25");
  // A reason of blanks alone counts as none.
  EXPECT_EQ(post("leave/" + id + "/reject", adminId, {{"reason", "   "}}).status, 400);
  // Gives the staff member's list a request it has to leave out.
  fileLeave(doctorId, "2027-01-25", "2027-01-25");
  for (const auto& l : json(call("GET", "/api/attendance/leave", staffId)))
    EXPECT_EQ(l["userId"], staffId);
}

TEST_F(AttendanceTest, TheReportHasARowForEveryActiveDoctorAndStaffMember) {
  // Creates an account in this clinic and dates it to the current test clock. The lock is taken
  // after createUser returns and released when the lambda ends.
  auto member = [&](const std::string& name, const std::string& email, const char* role,
                    bool pending) {
    auto id = app->users().createUser(NewUser{name, email, std::nullopt, role, "x", clinicId,
                                              orgId, std::nullopt, pending, true});
    auto guard = app->db().lock();
    app->db().prepare("UPDATE users SET created_at = ?1 WHERE id = ?2").bindAll(clock, id).run();
    return id;
  };
  auto newStaff = member("Kavita Rao", "kavita@demo.halvora.in", "staff", false);
  auto invitee = member("Dr. Sunil Pawar", "sunil@demo.halvora.in", "doctor", true);
  auto removed = member("Anil Shinde", "anil@demo.halvora.in", "staff", false);
  auto removedAfterWork = member("Meena Joshi", "meena@demo.halvora.in", "staff", false);
  auto deactivated = member("Dr. Farah Khan", "farah@demo.halvora.in", "doctor", false);
  auto checkedInDoctor = member("Dr. Vikram Desai", "vikram@demo.halvora.in", "doctor", false);

  // The clock goes back to the 4th for two check-ins that are left open; an open day still counts
  // as present.
  clock = at(4, 9, 0);
  ASSERT_EQ(post("check-in", removedAfterWork).status, 200);
  ASSERT_EQ(post("check-in", checkedInDoctor).status, 200);
  clock = at(15, 12, 0);
  // Removal and deactivation follow the check-ins. The two removed members differ just in having a
  // record this month, and that record is what keeps a row in the report.
  app->users().markRemoved(removed, clock);
  app->users().markRemoved(removedAfterWork, clock);
  app->users().setActive(deactivated, false);

  // With `listed` false no row may exist, so the two counts are not looked at.
  struct Case {
    const char* who;
    std::string id;
    bool listed;
    int present, absent;
  };
  // Working days before the 15th from the 4th: 4..9 and 11..14, ten in all.
  for (const auto& c : std::vector<Case>{
           {"a doctor without records", doctorId, true, 0, 0},
           {"a second doctor without records", doctor2Id, true, 0, 0},
           {"a staff member who joined today, without records", newStaff, true, 0, 0},
           {"a doctor who checked in once, absent since", checkedInDoctor, true, 1, 9},
           {"a removed member who worked this month", removedAfterWork, true, 1, 9},
           {"a pending invitee", invitee, false, 0, 0},
           {"a removed member", removed, false, 0, 0},
           {"a deactivated doctor", deactivated, false, 0, 0},
           {"the administrator", adminId, false, 0, 0},
       }) {
    SCOPED_TRACE(c.who);
    auto row = reportRow("2027-01", c.id);
    // reportRow gives null for a missing row, so this one check covers both the listed and the
    // unlisted cases.
    ASSERT_EQ(row.is_object(), c.listed) << row;
    if (!c.listed) continue;
    EXPECT_EQ(row["present"], c.present);
    // For the two who checked in on the 4th: ten working days less the one attended is 9. Removal
    // on the 15th does not shorten that count.
    EXPECT_EQ(row["absent"], c.absent);
    EXPECT_EQ(row["leave"], 0);
    EXPECT_EQ(row["halfDay"], 0);
  }
  // A month before anyone's first day is all zeros, for everyone listed.
  for (const auto& row : json(call("GET", "/api/attendance/report?month=2026-11", adminId))) {
    SCOPED_TRACE(row.dump());
    // If the count were not bounded by each person's start, a whole past month would show its
    // working days as absences.
    EXPECT_EQ(row["absent"], 0);
    EXPECT_EQ(row["present"], 0);
  }
}
