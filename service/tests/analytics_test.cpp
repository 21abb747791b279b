// The analytics figures over a small practice whose right answers were worked out by hand.
//
// Now is 2027-01-15 13:30 IST. Times below are clinic-local (IST, UTC+05:30).
//   E1 Asha     Mehta      10 Jan 10:00, called 10:20, done 10:35; fee 500 paid 10:40
//   E2 Asha     Mehta      15 Jan 09:00, called 09:30, done 09:40; fee 500 paid 09:45
//   E3 Bhavesh  (nobody)   15 Jan 09:10, called by Mehta 09:50, done 10:10; fee 400 waived
//   E4 Chitra   Iyer       15 Jan 09:05, called 09:15, done 09:45; fee 600 paid 09:50
//   E5 Chitra   Mehta      14 Jan 23:40, called 15 Jan 00:10, done 00:25; fee 500 paid 00:30
//                          (14 Jan 19:00 UTC: the money belongs to the 15th in the clinic)
//   E6 Bhavesh  Mehta      15 Jan 13:00, waiting
//   E7 Esha     (nobody)   15 Jan 13:10, waiting
//   E8 Asha     Iyer       15 Jan 11:00, removed from the queue
// and in the other clinic a consultation of 900 paid today without a queue entry.
#include "demo_history.hpp"
#include "practice_fixture.hpp"
#include "storage/clinic_time.hpp"
#include "storage/whatsapp_credits.hpp"

using namespace halvora::service;
using namespace halvora::service::testing;

namespace {

constexpr std::int64_t kIst = 5 * 3600 + 30 * 60;

// Unix seconds of a clinic-local time in January 2027.
std::int64_t ist(int day, int hour, int minute) {
  return daysFromDate("2027-01-" + std::string(day < 10 ? "0" : "") + std::to_string(day)) * 86400 +
         hour * 3600 + minute * 60 - kIst;
}

struct AnalyticsTest : PracticeFixture {
  std::map<std::string, std::string> patient;
  int tokens = 0;

  std::string patientOf(const std::string& clinic, const std::string& name) {
    if (patient.count(name)) return patient[name];
    PatientInput in;
    in.name = name;
    in.age = 35;
    in.gender = "FEMALE";
    in.phone = "98200" + std::to_string(10000 + patient.size());
    return patient[name] = app->patients().createOrReuse(clinic, in, ist(1, 9, 0)).id;
  }

  std::string entry(const std::string& name, std::optional<std::string> doctor, const char* day,
                    std::int64_t created, std::optional<std::int64_t> called = {},
                    std::optional<std::string> calledBy = {}, std::optional<std::int64_t> done = {},
                    bool removed = false) {
    auto id = "entry-" + std::to_string(++tokens);
    const char* status = done ? "COMPLETED" : called ? "CURRENT" : "WAITING";
    app->db()
        .prepare(
            "INSERT INTO queue_entries (id, clinic_id, clinic_day, patient_id, doctor_id, "
            "token_number, status, position, created_at, called_at, called_by, completed_at, "
            "removed_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?6, ?8, ?9, ?10, ?11, ?12)")
        .bindAll(id, clinicId, day, patientOf(clinicId, name), doctor, tokens, status, created,
                 called, calledBy ? calledBy : (called ? doctor : std::nullopt), done,
                 removed ? std::optional<std::int64_t>(created + 600) : std::nullopt)
        .run();
    return id;
  }

  void consultation(const std::string& clinic, const std::string& name, const std::string& doctor,
                    std::optional<std::string> entryId, const char* day, std::int64_t at,
                    double fee, const char* status, std::int64_t collectedAt) {
    Consultation c;
    c.clinicId = clinic;
    c.patientId = patientOf(clinic, name);
    c.doctorId = doctor;
    c.diagnosis = "Viral fever";
    c.consultationFee = fee;
    c.createdAt = at;
    c.clinicDay = day;
    c.queueEntryId = entryId;
    c.paymentStatus = status;
    c.paymentMethod = std::string(status == std::string("waived") ? "free_waived" : "cash");
    c.paymentAmount = fee;
    c.paymentCollectedAt = collectedAt;
    app->practice().addConsultation(c);
  }

  void SetUp() override {
    PracticeFixture::SetUp();
    clock = ist(15, 13, 30);
    auto e1 =
        entry("Asha", doctorId, "2027-01-10", ist(10, 10, 0), ist(10, 10, 20), {}, ist(10, 10, 35));
    consultation(clinicId, "Asha", doctorId, e1, "2027-01-10", ist(10, 10, 35), 500, "paid",
                 ist(10, 10, 40));
    auto e2 =
        entry("Asha", doctorId, "2027-01-15", ist(15, 9, 0), ist(15, 9, 30), {}, ist(15, 9, 40));
    consultation(clinicId, "Asha", doctorId, e2, "2027-01-15", ist(15, 9, 40), 500, "paid",
                 ist(15, 9, 45));
    auto e3 = entry("Bhavesh", std::nullopt, "2027-01-15", ist(15, 9, 10), ist(15, 9, 50), doctorId,
                    ist(15, 10, 10));
    consultation(clinicId, "Bhavesh", doctorId, e3, "2027-01-15", ist(15, 10, 10), 400, "waived",
                 ist(15, 10, 15));
    auto e4 =
        entry("Chitra", doctor2Id, "2027-01-15", ist(15, 9, 5), ist(15, 9, 15), {}, ist(15, 9, 45));
    consultation(clinicId, "Chitra", doctor2Id, e4, "2027-01-15", ist(15, 9, 45), 600, "paid",
                 ist(15, 9, 50));
    auto e5 = entry("Chitra", doctorId, "2027-01-14", ist(14, 23, 40), ist(15, 0, 10), {},
                    ist(15, 0, 25));
    consultation(clinicId, "Chitra", doctorId, e5, "2027-01-15", ist(15, 0, 25), 500, "paid",
                 ist(15, 0, 30));
    entry("Bhavesh", doctorId, "2027-01-15", ist(15, 13, 0));
    entry("Esha", std::nullopt, "2027-01-15", ist(15, 13, 10));
    entry("Asha", doctor2Id, "2027-01-15", ist(15, 11, 0), {}, {}, {}, true);
    consultation(otherClinicId, "Farhan", otherDoctorId, std::nullopt, "2027-01-15", ist(15, 11, 0),
                 900, "paid", ist(15, 11, 5));
  }

  nlohmann::json get(const std::string& path, const std::string& user) {
    auto r = call("GET", "/api/analytics/" + path, user);
    EXPECT_EQ(r.status, 200) << path << ": " << r.body;
    return r.status == 200 ? json(r) : nlohmann::json();
  }

  // The days of a daily series that are not all zero, as "date revenue/patients" or
  // "date new/returning".
  static std::vector<std::string> busyDays(const nlohmann::json& series) {
    std::vector<std::string> out;
    for (const auto& d : series) {
      std::string a = d.contains("revenue") ? d["revenue"].dump() : d["newPatients"].dump();
      std::string b = d.contains("patients") ? d["patients"].dump() : d["returningPatients"].dump();
      if ((a != "0" && a != "0.0") || b != "0")
        out.push_back(d["date"].get<std::string>() + " " + a + "/" + b);
    }
    return out;
  }
};

}  // namespace

TEST_F(AnalyticsTest, SummaryAndWaitsForEachScopeAndRange) {
  struct Case {
    const char* label;
    std::string user;
    const char* range;
    nlohmann::json summary;
    nlohmann::json waits;
  };
  const std::vector<Case> cases = {
      // Asha and Bhavesh today; 500 + the 500 paid after midnight; the waiver brings nothing.
      {"Mehta today",
       doctorId,
       "today",
       {{"totalPatients", 2},
        {"totalRevenue", 1000.0},
        {"totalConsultations", 3},
        {"averageFee", 500.0}},
       // E2 and E3: waits 30 and 40, service 10 and 20; E6 and the unassigned E7 wait 30 and 20.
       {{"avgWaitMinutes", 35.0}, {"avgServiceMinutes", 15.0}, {"currentAvgWaitMinutes", 25.0}}},
      {"Mehta last 7 days",
       doctorId,
       "7days",
       {{"totalPatients", 4},
        {"totalRevenue", 1500.0},
        {"totalConsultations", 4},
        {"averageFee", 500.0}},
       {{"avgWaitMinutes", 30.0}, {"avgServiceMinutes", 15.0}, {"currentAvgWaitMinutes", 25.0}}},
      // Only Chitra's E4 is Iyer's; the removed entry never counts.
      {"Iyer today",
       doctor2Id,
       "today",
       {{"totalPatients", 1},
        {"totalRevenue", 600.0},
        {"totalConsultations", 1},
        {"averageFee", 600.0}},
       {{"avgWaitMinutes", 10.0}, {"avgServiceMinutes", 30.0}, {"currentAvgWaitMinutes", 20.0}}},
      // Asha, Bhavesh, Chitra, Esha; 500 + 600 + 500 over three paid fees.
      {"clinic today",
       adminId,
       "today",
       {{"totalPatients", 4},
        {"totalRevenue", 1600.0},
        {"totalConsultations", 4},
        {"averageFee", 533.0}},
       {{"avgWaitMinutes", 26.7}, {"avgServiceMinutes", 20.0}, {"currentAvgWaitMinutes", 25.0}}},
      {"clinic last 30 days",
       adminId,
       "30days",
       {{"totalPatients", 6},
        {"totalRevenue", 2100.0},
        {"totalConsultations", 5},
        {"averageFee", 525.0}},
       {{"avgWaitMinutes", 26.0}, {"avgServiceMinutes", 18.0}, {"currentAvgWaitMinutes", 25.0}}},
      // A consultation without a queue entry is still a visit.
      {"the other clinic",
       otherDoctorId,
       "today",
       {{"totalPatients", 1},
        {"totalRevenue", 900.0},
        {"totalConsultations", 1},
        {"averageFee", 900.0}},
       {{"avgWaitMinutes", 0.0}, {"avgServiceMinutes", 0.0}, {"currentAvgWaitMinutes", 0.0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(get(std::string("summary?range=") + c.range, c.user), c.summary);
    EXPECT_EQ(get(std::string("wait-time?range=") + c.range, c.user), c.waits);
  }
}

TEST_F(AnalyticsTest, DailyAndFootfallFollowTheClinicDay) {
  auto daily = get("daily?days=14", doctorId);
  ASSERT_EQ(daily.size(), 14u);
  EXPECT_EQ(daily.front()["date"], "2027-01-02");
  EXPECT_EQ(daily.back()["date"], "2027-01-15");
  // E5 checked in on the 14th and paid on the 15th (still the 14th in UTC).
  EXPECT_EQ(busyDays(daily), (std::vector<std::string>{"2027-01-10 500.0/1", "2027-01-14 0.0/1",
                                                       "2027-01-15 1000.0/2"}));
  // Asha comes back to Mehta today and Bhavesh is new; Chitra is new to Mehta on the 14th, and
  // for the clinic she returns today to Iyer.
  EXPECT_EQ(busyDays(get("footfall?days=14", doctorId)),
            (std::vector<std::string>{"2027-01-10 1/0", "2027-01-14 1/0", "2027-01-15 1/1"}));
  EXPECT_EQ(busyDays(get("footfall?days=14", adminId)),
            (std::vector<std::string>{"2027-01-10 1/0", "2027-01-14 1/0", "2027-01-15 2/2"}));
  EXPECT_EQ(busyDays(get("daily?days=14", doctor2Id)),
            (std::vector<std::string>{"2027-01-15 600.0/1"}));
  EXPECT_EQ(get("daily?days=30", adminId).size(), 30u);
}

TEST_F(AnalyticsTest, HoursCoverTheDayAndMarkThePeak) {
  auto hourly = get("hourly", doctorId);
  std::map<std::string, int> counts;
  for (const auto& h : hourly) counts[h["hour"]] = h["count"];
  // 08:00 to 20:00 always, quiet hours as 0; no isPeak on today's series.
  EXPECT_EQ(hourly.size(), 13u);
  EXPECT_EQ(counts["09:00"], 2);
  EXPECT_EQ(counts["13:00"], 1);
  EXPECT_EQ(counts["10:00"], 0);
  EXPECT_FALSE(hourly[0].contains("isPeak"));

  // Over seven days the late check-in of the 14th adds 23:00 to the hours.
  auto peaks = get("peak-hours", adminId);
  std::vector<std::string> peak, busy;
  for (const auto& h : peaks) {
    if (h["isPeak"]) peak.push_back(h["hour"]);
    if (h["count"] != 0) busy.push_back(h["hour"].get<std::string>() + "=" + h["count"].dump());
  }
  EXPECT_EQ(busy, (std::vector<std::string>{"09:00=3", "10:00=1", "13:00=2", "23:00=1"}));
  EXPECT_EQ(peak, (std::vector<std::string>{"09:00"}));
  EXPECT_EQ(peaks.back()["hour"], "23:00");

  auto monthly = get("monthly", doctorId);
  ASSERT_EQ(monthly.size(), 12u);
  EXPECT_EQ(monthly.front(), (nlohmann::json{{"month", "2026-02"}, {"patients", 0}}));
  EXPECT_EQ(monthly.back(), (nlohmann::json{{"month", "2027-01"}, {"patients", 4}}));
}

TEST_F(AnalyticsTest, SeriesWithNothingInThemAreEmpty) {
  clock += 400 * 86400;
  for (const char* path : {"hourly", "peak-hours", "daily?days=14", "footfall?days=30", "monthly"})
    EXPECT_EQ(get(path, adminId), nlohmann::json::array()) << path;
  EXPECT_EQ(get("summary?range=30days", adminId)["totalPatients"], 0);
}

TEST_F(AnalyticsTest, RefusesOtherRolesAndBadQueries) {
  struct Case {
    const char* path;
    std::string user;
    int status;
  };
  for (const auto& c : std::vector<Case>{{"summary", staffId, 403},
                                         {"summary?range=week", adminId, 400},
                                         {"daily?days=0", adminId, 400},
                                         {"footfall?days=367", adminId, 400},
                                         {"daily?days=7x", adminId, 400},
                                         {"summary", "", 401}}) {
    auto r = call("GET", std::string("/api/analytics/") + c.path, c.user);
    EXPECT_EQ(r.status, c.status) << c.path << ": " << r.body;
  }
}

// Over the generated demo history, the clinic's revenue of each day is the desk's takings of that
// day, to the rupee, and a second seeding adds nothing.
TEST_F(PracticeFixture, DemoHistoryRevenueMatchesTheDesksTakings) {
  seedDemoHistory(*app, 60);
  auto get = [&](const std::string& path, const std::string& user) {
    auto r = call("GET", path, user);
    EXPECT_EQ(r.status, 200) << r.body;
    return json(r);
  };
  auto daily = get("/api/analytics/daily?days=30", adminId);
  ASSERT_EQ(daily.size(), 30u);
  double total = 0;
  int patients = 0;
  for (const auto& d : daily) {
    auto takings =
        get("/api/consultations/payments/summary?date=" + d["date"].get<std::string>(), staffId);
    EXPECT_EQ(d["revenue"], takings["totalCollected"]) << d["date"];
    total += d["revenue"].get<double>();
    patients += d["patients"].get<int>();
  }
  EXPECT_GT(patients, 300);
  // About three visits in ten are a first one.
  int fresh = 0;
  for (const auto& d : get("/api/analytics/footfall?days=30", adminId))
    fresh += d["newPatients"].get<int>();
  EXPECT_GT(fresh * 5, patients) << fresh << " of " << patients;
  auto summary = get("/api/analytics/summary?range=30days", adminId);
  EXPECT_EQ(summary["totalRevenue"], total);
  EXPECT_EQ(summary["totalPatients"], patients);
  // The two doctors' figures make up the clinic's.
  auto mehta = get("/api/analytics/summary?range=30days", doctorId);
  auto iyer = get("/api/analytics/summary?range=30days", doctor2Id);
  EXPECT_EQ(mehta["totalRevenue"].get<double>() + iyer["totalRevenue"].get<double>(), total);
  EXPECT_GT(mehta["totalPatients"], iyer["totalPatients"]);

  seedDemoHistory(*app, 60);
  EXPECT_EQ(get("/api/analytics/summary?range=30days", adminId), summary);
}

TEST_F(AnalyticsTest, AdminDashboardIsTheClinicsDayWorkedOutByHand) {
  auto d = get("admin-dashboard", adminId);
  // Chitra's E5 came on the 14th, but her consultation and its money belong to the 15th.
  EXPECT_EQ(d["stats"], (nlohmann::json{{"todayPatients", 4},
                                        {"yesterdayPatients", 1},
                                        {"inQueueCount", 2},
                                        {"todayRevenue", 1600.0},
                                        {"yesterdayRevenue", 0.0},
                                        {"avgWaitMinutes", 26.7},
                                        {"todayConsultations", 4},
                                        {"yesterdayConsultations", 0}}));
  auto summary = get("summary?range=today", adminId);
  EXPECT_EQ(d["stats"]["todayPatients"], summary["totalPatients"]);
  EXPECT_EQ(d["stats"]["todayRevenue"], summary["totalRevenue"]);
  EXPECT_EQ(d["stats"]["todayConsultations"], summary["totalConsultations"]);
  EXPECT_EQ(d["liveQueue"],
            (nlohmann::json{{{"tokenNumber", 6},
                             {"patientName", "Bhavesh"},
                             {"doctorName", "Rohan Mehta"},
                             {"status", "WAITING"}},
                            {{"tokenNumber", 7},
                             {"patientName", "Esha"},
                             {"doctorName", nullptr},
                             {"status", "WAITING"}}}));
  // Mehta saw Asha and Bhavesh (the waiver brings nothing); Iyer saw Chitra.
  EXPECT_EQ(d["doctorPerformance"],
            (nlohmann::json{
                {{"id", doctorId}, {"name", "Rohan Mehta"}, {"patients", 2}, {"revenue", 1000.0}},
                {{"id", doctor2Id}, {"name", "Priya Iyer"}, {"patients", 1}, {"revenue", 600.0}}}));
  std::vector<std::string> recent;
  for (const auto& r : d["recentPatients"])
    recent.push_back(r["patientName"].get<std::string>() + " " + r["doctorName"].get<std::string>() +
                     " " + r["fee"].dump() + " " + r["time"].get<std::string>());
  EXPECT_EQ(recent, (std::vector<std::string>{"Bhavesh Rohan Mehta 400.0 2027-01-15T04:40:00.000Z",
                                              "Chitra Priya Iyer 600.0 2027-01-15T04:15:00.000Z",
                                              "Asha Rohan Mehta 500.0 2027-01-15T04:10:00.000Z",
                                              "Chitra Rohan Mehta 500.0 2027-01-14T18:55:00.000Z"}));
  std::vector<std::string> week;
  for (const auto& w : d["weeklyTrend"])
    week.push_back(w["day"].get<std::string>() + "=" + w["patients"].dump());
  EXPECT_EQ(week, (std::vector<std::string>{"Sat=0", "Sun=1", "Mon=0", "Tue=0", "Wed=0", "Thu=1",
                                            "Fri=4"}));

  // Iyer calls a new unassigned patient: in consultation with her, listed before the waiting.
  entry("Farah", std::nullopt, "2027-01-15", ist(15, 13, 15), ist(15, 13, 20), doctor2Id);
  d = get("admin-dashboard", adminId);
  EXPECT_EQ(d["liveQueue"][0], (nlohmann::json{{"tokenNumber", 9},
                                               {"patientName", "Farah"},
                                               {"doctorName", "Priya Iyer"},
                                               {"status", "CURRENT"}}));
  EXPECT_EQ(d["liveQueue"].size(), 3u);
  EXPECT_EQ(d["stats"]["inQueueCount"], 2);
  EXPECT_EQ(d["stats"]["todayPatients"], get("summary?range=today", adminId)["totalPatients"]);
}

TEST_F(AnalyticsTest, DashboardAndBalanceAreForTheClinicsAdministrator) {
  struct Case {
    const char* path;
    std::string user;
    int status;
  };
  for (const auto& c : std::vector<Case>{{"/api/analytics/admin-dashboard", adminId, 200},
                                         {"/api/analytics/admin-dashboard", doctorId, 403},
                                         {"/api/analytics/admin-dashboard", staffId, 403},
                                         {"/api/analytics/admin-dashboard", "", 401},
                                         {"/api/whatsapp-credits/balance", adminId, 200},
                                         {"/api/whatsapp-credits/balance", doctorId, 403},
                                         {"/api/whatsapp-credits/balance", staffId, 403},
                                         {"/api/whatsapp-credits/balance", "", 401}}) {
    auto r = call("GET", c.path, c.user);
    EXPECT_EQ(r.status, c.status) << c.path << " " << c.user << ": " << r.body;
  }
}

TEST_F(AnalyticsTest, BalanceWarnsAtFiftyAndAtTen) {
  WhatsAppCredits(app->db()).add(clinicId, 30, true, "free_allocation", clock);
  struct Case {
    int free, paid;
    bool low, critical;
  };
  // Free and paid credits count together.
  for (const auto& c : std::vector<Case>{
           {30, 21, false, false}, {30, 20, true, false}, {0, 11, true, false}, {10, 0, true, true}}) {
    app->db()
        .prepare("UPDATE whatsapp_credits SET free_balance = ?2, paid_balance = ?3 WHERE "
                 "clinic_id = ?1")
        .bindAll(clinicId, c.free, c.paid)
        .run();
    auto r = call("GET", "/api/whatsapp-credits/balance", adminId);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(json(r), (nlohmann::json{{"free", c.free},
                                       {"freeAllocated", 30},
                                       {"paid", c.paid},
                                       {"total", c.free + c.paid},
                                       {"lowBalance", c.low},
                                       {"criticalBalance", c.critical}}))
        << c.free + c.paid;
  }
}

// Follow-ups come back within the week and pay half; some check in at the kiosk, a few are
// taken off the queue without a consultation.
TEST_F(PracticeFixture, DemoHistoryFollowUpsPayHalf) {
  seedDemoHistory(*app, 60);
  auto s = app->db().prepare(R"SQL(
SELECT c.doctor_id, c.consultation_fee, c.is_follow_up,
       EXISTS (SELECT 1 FROM consultations e WHERE e.patient_id = c.patient_id
                  AND e.created_at < c.created_at AND c.created_at - e.created_at <= 7 * 86400)
  FROM consultations c WHERE c.clinic_id = ?1 AND c.queue_entry_id IS NOT NULL)SQL");
  s.bind(1, clinicId);
  int followUps = 0, visits = 0;
  while (s.step()) {
    ++visits;
    bool followUp = s.integer(2) != 0;
    EXPECT_EQ(followUp, s.integer(3) != 0);
    double fee = s.text(0) == doctorId ? 500 : 400;
    EXPECT_EQ(s.real(1), followUp ? fee / 2 : fee);
    followUps += followUp;
  }
  EXPECT_GT(followUps * 20, visits) << followUps << " of " << visits;
  EXPECT_LT(followUps * 4, visits) << followUps << " of " << visits;
  auto entries = app->db().prepare(
      "SELECT SUM(source = 'kiosk'), SUM(removed_at IS NOT NULL), COUNT(*) FROM queue_entries "
      "WHERE clinic_id = ?1");
  entries.bind(1, clinicId);
  ASSERT_TRUE(entries.step());
  EXPECT_GT(entries.integer(0) * 20, entries.integer(2));
  EXPECT_GT(entries.integer(1), 0);
  EXPECT_LT(entries.integer(1) * 10, entries.integer(2));
}

// A start on a later day fills the days since the last one with visits; a day the desk has
// already worked keeps only its own entries, and the days before are untouched.
TEST_F(PracticeFixture, DemoHistoryLaterStartAddsOnlyTheDaysSince) {
  auto perDay = [&] {
    std::map<std::string, std::int64_t> out;
    auto s = app->db().prepare(
        "SELECT clinic_day, COUNT(*) FROM queue_entries WHERE clinic_id = ?1 GROUP BY clinic_day");
    s.bind(1, clinicId);
    while (s.step()) out[s.text(0)] = s.integer(1);
    return out;
  };
  seedDemoHistory(*app, 30);  // Friday 15 January 2027, 13:30 in the clinic
  auto before = perDay();
  ASSERT_TRUE(before.count("2027-01-15"));

  clock += 3 * 86400;  // Monday the 18th, where the desk has already checked someone in
  app->db()
      .prepare(
          "INSERT INTO queue_entries (id, clinic_id, clinic_day, patient_id, token_number, "
          "status, position, created_at) SELECT 'desk-1', ?1, '2027-01-18', id, 1, 'WAITING', 1, "
          "?2 FROM patients WHERE clinic_id = ?1 LIMIT 1")
      .bindAll(clinicId, clock)
      .run();
  seedDemoHistory(*app, 30);
  auto after = perDay();
  // Saturday the 16th is new; Sunday stays closed; the 18th keeps its one entry.
  EXPECT_GT(after["2027-01-16"], 10);
  EXPECT_EQ(after.count("2027-01-17"), 0u);
  EXPECT_EQ(after["2027-01-18"], 1);
  after.erase("2027-01-16");
  after.erase("2027-01-18");
  EXPECT_EQ(after, before);
}
