// The doctor's queue moves through App::handle: transitions from a table of queue states, and
// the events each move sends to the caller's clinic only.
#include "practice_fixture.hpp"
#include "storage/clinic_time.hpp"

using namespace halvora::service;
using namespace halvora::service::testing;

namespace {

// Puts entries into a chosen state through storage, then moves them and reads them back through
// the API, so the tests check the service's behaviour from any starting point.
struct QueueActionsTest : PracticeFixture {
  // The day is taken in the clinic's time zone from the fixture's clock, so entries land in the
  // queue the service treats as today's.
  std::string today() { return clinicDay(app->settings().timeZone, clock); }

  // Adds an entry for `doctor` ("" for no particular doctor) with the given status.
  std::string add(const std::string& name, const std::string& doctor, const std::string& status,
                  int missed = 0) {
    PatientInput in;
    in.name = name;
    in.age = 30;
    in.gender = "FEMALE";
    // Gives a valid ten-digit number, different on each call: 9810000000, then 9810000001. A
    // repeated phone would make createOrReuse return an earlier patient under another name.
    in.phone = "98" + std::to_string(10'000'000 + serial++);
    in.symptoms = "Fever";
    auto patient = app->patients().createOrReuse(clinicId, in, clock);
    NewQueueEntry e;
    e.patientId = patient.id;
    e.symptoms = "Fever";
    // An entry for no particular doctor leaves doctorId unset rather than storing an empty id.
    if (!doctor.empty()) e.doctorId = doctor;
    auto id = app->patients().addToQueue(clinicId, today(), e, clock).first;
    auto guard = app->db().lock();
    // Writes the state directly instead of playing the moves that lead to it. Only the status and
    // missed count change, so a COMPLETED entry made this way gets no call or completion time from
    // here; the wait estimate test depends on that.
    app->db()
        .prepare("UPDATE queue_entries SET status = ?1, missed_count = ?2 WHERE id = ?3")
        .bindAll(status, missed, id)
        .run();
    return id;
  }

  // The doctor's queue as "name:STATUS" (with "/missed" when above 0), in queue order.
  std::vector<std::string> board(const std::string& doctor) {
    // Asks as the given doctor, so the result holds what that doctor can see and not the whole
    // clinic's queue.
    std::vector<std::string> out;
    for (auto& e : json(call("GET", "/api/queue", doctor))) {
      auto s = e["patient"]["name"].get<std::string>() + ":" + e["status"].get<std::string>();
      if (e["missedCount"].get<int>() > 0) {
        // Appended in two steps: GCC 12 reports a false -Wrestrict for "/" + std::string.
        s += '/';
        s += std::to_string(e["missedCount"].get<int>());
      }
      out.push_back(s);
    }
    return out;
  }
  // googletest builds a new fixture object for each test, so the numbering starts again at 0 every
  // time.
  int serial = 0;
};

}  // namespace

TEST_F(QueueActionsTest, TransitionsFromATableOfQueueStates) {
  struct Case {
    const char* what;
    // Entries are added in this order, which is also their order in the queue.
    std::vector<std::pair<const char*, const char*>> before;  // name, status
    // The name after the verb picks the entry, so names must be unique within a case.
    const char* action;  // "next", "skip <name>", "remove <name>"
    int status;
    std::vector<std::string> after;
  } cases[] = {
      {"next calls the first waiting",
       {{"A", "WAITING"}, {"B", "WAITING"}},
       "next",
       200,
       {"A:CURRENT", "B:WAITING"}},
      {"next completes the current one",
       {{"A", "CURRENT"}, {"B", "WAITING"}, {"C", "WAITING"}},
       "next",
       200,
       {"A:COMPLETED", "B:CURRENT", "C:WAITING"}},
      {"next with nobody waiting changes nothing",
       {{"A", "COMPLETED"}, {"B", "CURRENT"}},
       "next",
       404,
       {"A:COMPLETED", "B:CURRENT"}},
      {"not here sends the current one to the end with a missed call",
       {{"A", "CURRENT"}, {"B", "WAITING"}, {"C", "WAITING"}},
       "skip A",
       200,
       {"B:WAITING", "C:WAITING", "A:WAITING/1"}},
      {"not here on a waiting entry is refused",
       {{"A", "CURRENT"}, {"B", "WAITING"}},
       "skip B",
       409,
       {"A:CURRENT", "B:WAITING"}},
      {"remove a waiting entry",
       {{"A", "CURRENT"}, {"B", "WAITING"}},
       "remove B",
       200,
       {"A:CURRENT"}},
      {"remove the current entry",
       {{"A", "CURRENT"}, {"B", "WAITING"}},
       "remove A",
       200,
       {"B:WAITING"}},
      {"a completed entry stays", {{"A", "COMPLETED"}}, "remove A", 409, {"A:COMPLETED"}},
  };
  // Each case starts from an empty queue. The patients of earlier cases remain, but `serial` keeps
  // counting, so no phone is reused.
  for (const auto& c : cases) {
    {
      // The inner block gives the lock back before add() takes it again and before the service is
      // called.
      auto guard = app->db().lock();
      app->db().exec("DELETE FROM queue_entries");
    }
    std::map<std::string, std::string> ids;
    for (auto [name, status] : c.before) ids[name] = add(name, doctorId, status);
    std::string action = c.action;
    Response r;
    if (action == "next") {
      r = call("POST", "/api/queue/next", doctorId, "{}");
    } else {
      // "skip A" splits at index 4 into the verb "skip", which completes the route, and the name
      // "A", which is looked up in `ids`.
      auto space = action.find(' ');
      auto verb = action.substr(0, space);
      r = call("POST", "/api/queue/" + verb, doctorId,
               nlohmann::json{{"queueId", ids[action.substr(space + 1)]}}.dump());
    }
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
    // Compared after refusals as well: a 404 or 409 must leave the queue as it was.
    EXPECT_EQ(board(doctorId), c.after) << c.what;
  }
}

TEST_F(QueueActionsTest, SkippedTwiceCountsTwoMissedCalls) {
  // Starts as the current patient with one missed call, so the skip has to add to the count rather
  // than set it to 1.
  auto a = add("A", doctorId, "CURRENT", 1);
  add("B", doctorId, "WAITING");
  ASSERT_EQ(call("POST", "/api/queue/skip", doctorId, nlohmann::json{{"queueId", a}}.dump()).status,
            200);
  EXPECT_EQ(board(doctorId), (std::vector<std::string>{"B:WAITING", "A:WAITING/2"}));
  // The first call brings in B; the second completes B and brings A back in. A's count of 2
  // outlives being called, and the board below covers the outcome of both calls.
  call("POST", "/api/queue/next", doctorId);
  call("POST", "/api/queue/next", doctorId);
  EXPECT_EQ(board(doctorId), (std::vector<std::string>{"B:COMPLETED", "A:CURRENT/2"}));
}

TEST_F(QueueActionsTest, DoctorsCallOnlyTheirOwnAndTheUnassignedAndTakeWhatTheyCall) {
  // The order matters: another doctor's patient is first, an unassigned one second and the
  // caller's own last. The caller must pass over the first but may not jump ahead to her or his
  // own.
  add("Iyer's", doctor2Id, "WAITING");
  add("Anyone's", "", "WAITING");
  add("Mehta's", doctorId, "WAITING");
  ASSERT_EQ(call("POST", "/api/queue/next", doctorId).status, 200);
  // Being called ties the unassigned patient to this doctor, and the other doctor's board below no
  // longer lists it.
  EXPECT_EQ(board(doctorId), (std::vector<std::string>{"Anyone's:CURRENT", "Mehta's:WAITING"}));
  // Dr. Iyer's call takes her own patient and leaves Dr. Mehta's consultation alone.
  ASSERT_EQ(call("POST", "/api/queue/next", doctor2Id).status, 200);
  EXPECT_EQ(board(doctor2Id), (std::vector<std::string>{"Iyer's:CURRENT"}));
  ASSERT_EQ(call("POST", "/api/queue/next", doctorId).status, 200);
  EXPECT_EQ(board(doctorId), (std::vector<std::string>{"Anyone's:COMPLETED", "Mehta's:CURRENT"}));
  EXPECT_EQ(board(doctor2Id), (std::vector<std::string>{"Iyer's:CURRENT"}));
  // Another doctor's entry cannot be touched.
  auto theirs = json(call("GET", "/api/queue", doctor2Id))[0]["id"].get<std::string>();
  // The entry exists, yet the answer is 404 and not the 409 given for a wrong state, both to a
  // colleague and to a doctor of another clinic.
  EXPECT_EQ(call("POST", "/api/queue/remove", doctorId, nlohmann::json{{"queueId", theirs}}.dump())
                .status,
            404);
  EXPECT_EQ(
      call("POST", "/api/queue/remove", otherDoctorId, nlohmann::json{{"queueId", theirs}}.dump())
          .status,
      404);
  // The front desk does not call patients.
  EXPECT_EQ(call("POST", "/api/queue/next", staffId).status, 403);
  // Here the role is allowed, and the missing queueId is what gets refused.
  EXPECT_EQ(call("POST", "/api/queue/skip", doctorId, "{}").status, 400);
}

// One unassigned patient and two doctors: waiting, it is in both queues; called, it is the
// caller's alone until sent back to the waiting line.
TEST_F(QueueActionsTest, AnUnassignedPatientBelongsToWhoeverCalledIt) {
  // The steps form one story about a single entry: each starts from the state the previous one
  // left, so they cannot be reordered or run alone.
  struct Step {
    const char* what;
    const char* by;      // "A" or "B"
    const char* action;  // "next", "skip", "remove"
    int status;
    // What each doctor sees after the step. An empty list means the patient is hidden from that
    // doctor, as while the other one has it called. The skip by B puts it back on both boards with
    // one missed call, and that count stays when A calls it in.
    std::vector<std::string> boardA, boardB;
  } steps[] = {
      {"both see the waiting patient", "A", "", 0, {"Asha:WAITING"}, {"Asha:WAITING"}},
      {"B calls", "B", "next", 200, {}, {"Asha:CURRENT"}},
      {"A cannot send B's patient back", "A", "skip", 404, {}, {"Asha:CURRENT"}},
      {"A cannot remove B's patient", "A", "remove", 404, {}, {"Asha:CURRENT"}},
      {"A has nobody to call", "A", "next", 404, {}, {"Asha:CURRENT"}},
      {"B sends the patient back", "B", "skip", 200, {"Asha:WAITING/1"}, {"Asha:WAITING/1"}},
      {"A calls the patient back in", "A", "next", 200, {"Asha:CURRENT/1"}, {}},
      {"B cannot remove A's patient", "B", "remove", 404, {"Asha:CURRENT/1"}, {}},
      {"A finishes with the next call", "A", "next", 404, {"Asha:CURRENT/1"}, {}},
      {"A removes", "A", "remove", 200, {}, {}},
  };
  auto entry = add("Asha", "", "WAITING");
  for (const auto& s : steps) {
    // Both arms are strings held by the fixture, so the reference stays valid for the whole step.
    const auto& who = std::string(s.by) == "A" ? doctorId : doctor2Id;
    std::string action = s.action;
    // The first step has no action and only checks the starting boards, so its status of 0 is not
    // compared.
    if (!action.empty()) {
      auto r = action == "next" ? call("POST", "/api/queue/next", who, "{}")
                                : call("POST", "/api/queue/" + action, who,
                                       nlohmann::json{{"queueId", entry}}.dump());
      EXPECT_EQ(r.status, s.status) << s.what << ": " << r.body;
    }
    // Both boards are checked after each step, refused ones included. With nobody waiting, "next"
    // answers 404 and does not complete the patient already called.
    EXPECT_EQ(board(doctorId), s.boardA) << s.what;
    EXPECT_EQ(board(doctor2Id), s.boardB) << s.what;
  }
}

TEST_F(QueueActionsTest, ACallTellsTheClinicAndItsKioskWhoIsCalledAndWhoIsNext) {
  add("Asha Kulkarni", doctorId, "CURRENT");
  add("Ravi Shah", doctorId, "WAITING");
  add("Meera Joshi", "", "WAITING");
  // Attached after the entries are set up and before the call, for both clinics, so that a message
  // sent to the wrong clinic would be caught.
  auto ours = hubListener(clinicId);
  auto theirs = hubListener(otherClinicId);
  auto kiosk = kioskListener(clinicId);
  auto otherKiosk = kioskListener(otherClinicId);

  auto r = call("POST", "/api/queue/next", doctorId);
  ASSERT_EQ(r.status, 200) << r.body;
  // Finished entries stay in the list: index 0 is Asha, now completed, 1 is Ravi, just called, and
  // 2 is Meera, still waiting.
  auto queue = json(call("GET", "/api/queue", doctorId));
  auto ravi = queue[1];
  ASSERT_EQ(ravi["patient"]["name"], "Ravi Shah");

  // Tokens, ids and the call time come from the queue as the API reports it, so the event has to
  // agree with what a screen would load. Meera is unassigned and still counts as next for this
  // doctor.
  nlohmann::json expected = {{"patientId", ravi["patient"]["id"]},
                             {"tokenNumber", ravi["tokenNumber"]},
                             {"patientName", "Ravi Shah"},
                             {"nextTokenNumber", queue[2]["tokenNumber"]},
                             {"nextPatientName", "Meera Joshi"},
                             {"language", "mr"},
                             {"voiceGender", "female"},
                             {"announcementTemplate", ""},
                             {"nextPatientTemplate", ""},
                             {"queueId", ravi["id"]},
                             {"calledAt", ravi["calledAt"]},
                             {"doctorId", doctorId},
                             {"doctorName", "Dr. Rohan Mehta"}};
  // The clinic's screens and its kiosk get the same two events in the same order, first the call
  // and then the refreshed queue of all three entries.
  for (auto* l : {&ours, &kiosk}) {
    auto events = l->events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].first, "patientCalled");
    EXPECT_EQ(events[0].second, expected);
    EXPECT_EQ(events[1].first, "queueUpdated");
    EXPECT_EQ(events[1].second.size(), 3u);
  }
  EXPECT_TRUE(theirs.events().empty());
  EXPECT_TRUE(otherKiosk.events().empty());

  // The last waiting patient: no one is next.
  call("POST", "/api/queue/next", doctorId);
  // The second call completes Ravi and brings in Meera, which leaves nobody waiting.
  auto last = ours.payloadsOf("patientCalled").back();
  EXPECT_EQ(last["patientName"], "Meera Joshi");
  EXPECT_TRUE(last["nextTokenNumber"].is_null());
  EXPECT_TRUE(last["nextPatientName"].is_null());

  // Skip and remove tell the clinic the new queue, and call no one.
  auto current = json(call("GET", "/api/queue", doctorId))[2]["id"].get<std::string>();
  // The skip sends Meera back to the waiting line, and the removal then takes her out of it.
  call("POST", "/api/queue/skip", doctorId, nlohmann::json{{"queueId", current}}.dump());
  call("POST", "/api/queue/remove", doctorId, nlohmann::json{{"queueId", current}}.dump());
  EXPECT_EQ(ours.payloadsOf("patientCalled").size(), 2u);
  // Two calls, one skip and one removal give one queue update each.
  EXPECT_EQ(ours.payloadsOf("queueUpdated").size(), 4u);
  EXPECT_TRUE(theirs.events().empty());
}

TEST_F(QueueActionsTest, WalkInStartsTheVisitAndReusesAKnownPhone) {
  // A patient already in consultation, to show that a walk-in completes the current visit just as
  // "next" does.
  add("Asha Kulkarni", doctorId, "CURRENT");
  auto ours = hubListener(clinicId);
  auto r = call(
      "POST", "/api/queue/walk-in", doctorId,
      R"({"name":" Vikas Rao ","age":45,"gender":"MALE","phone":"9812345678","symptoms":" Chest pain "})");
  ASSERT_EQ(r.status, 201) << r.body;
  auto patientId = json(r)["id"].get<std::string>();
  auto queue = json(call("GET", "/api/queue", doctorId));
  // The walk-in goes straight to CURRENT without waiting, and its name and symptoms are stored
  // trimmed.
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue[0]["status"], "COMPLETED");
  EXPECT_EQ(queue[1]["status"], "CURRENT");
  EXPECT_EQ(queue[1]["source"], "walk-in");
  EXPECT_EQ(queue[1]["patient"]["id"], patientId);
  EXPECT_EQ(queue[1]["patient"]["name"], "Vikas Rao");
  EXPECT_EQ(queue[1]["patient"]["symptoms"], "Chest pain");
  EXPECT_EQ(ours.payloadsOf("queueUpdated").size(), 1u);
  // No call is announced, since the patient is already with the doctor; the screens only get the
  // new queue.
  EXPECT_TRUE(ours.payloadsOf("patientCalled").empty());

  // The same phone again is the same patient.
  auto again =
      call("POST", "/api/queue/walk-in", doctorId,
           R"({"name":"Vikas","age":45,"gender":"MALE","phone":"9812345678","symptoms":"Review"})");
  // The second visit gives the name as "Vikas", so the phone alone decides who the patient is.
  EXPECT_EQ(json(again)["id"], patientId);

  // Each body has a single fault: a phone starting with 5, one of nine digits, a blank name, blank
  // symptoms, age 151, an age sent as text, a gender outside the accepted words, and no name at
  // all.
  const char* bad[] = {
      R"({"name":"A","age":30,"gender":"MALE","phone":"5812345678","symptoms":"x"})",
      R"({"name":"A","age":30,"gender":"MALE","phone":"981234567","symptoms":"x"})",
      R"({"name":"  ","age":30,"gender":"MALE","phone":"9812345678","symptoms":"x"})",
      R"({"name":"A","age":30,"gender":"MALE","phone":"9812345678","symptoms":"  "})",
      R"({"name":"A","age":151,"gender":"MALE","phone":"9812345678","symptoms":"x"})",
      R"({"name":"A","age":"30","gender":"MALE","phone":"9812345678","symptoms":"x"})",
      R"({"name":"A","age":30,"gender":"M","phone":"9812345678","symptoms":"x"})",
      R"({"age":30,"gender":"MALE","phone":"9812345678","symptoms":"x"})",
  };
  for (auto body : bad) {
    auto res = call("POST", "/api/queue/walk-in", doctorId, body);
    EXPECT_EQ(res.status, 400) << body;
    EXPECT_TRUE(json(res)["error"].is_string()) << body;
  }
  // The body is valid, so the 403 comes from the caller's role.
  EXPECT_EQ(call("POST", "/api/queue/walk-in", staffId,
                 R"({"name":"A","age":30,"gender":"MALE","phone":"9812345678","symptoms":"x"})")
                .status,
            403);
}

TEST_F(QueueActionsTest, WaitEstimateFollowsTodaysFinishedConsultations) {
  auto first = add("Asha Kulkarni", doctorId, "WAITING");
  // Unassigned, so the second doctor's estimate at the end counts this entry and leaves out the
  // one above.
  auto second = add("Ravi Shah", "", "WAITING");
  auto none = json(call("GET", "/api/queue/estimated-wait", staffId));
  // With no finished visit the average is reported as 0, but the estimates fall back to 5 minutes
  // a patient: 5 for the first in line, 10 for the second.
  EXPECT_EQ(none["avgServiceMinutes"], 0.0);
  EXPECT_EQ(none["perPatient"],
            nlohmann::json::parse(R"([{"id":")" + first + R"(","estimatedMinutes":5},{"id":")" +
                                  second + R"(","estimatedMinutes":10}])"));

  // Two finished visits of 6 and 9 minutes, and one with its times missing.
  for (auto [name, minutes] : {std::pair{"Meera Joshi", 6}, std::pair{"Kiran Rao", 9}}) {
    auto id = add(name, doctorId, "COMPLETED");
    auto guard = app->db().lock();
    app->db()
        .prepare("UPDATE queue_entries SET called_at = ?1, completed_at = ?2 WHERE id = ?3")
        .bindAll(clock, clock + minutes * 60, id)
        .run();
  }
  add("Sunil Das", doctorId, "COMPLETED");
  auto some = json(call("GET", "/api/queue/estimated-wait", staffId));
  // (6 + 9) / 2 is 7.5. The entry without times is left out; counted as zero minutes it would pull
  // the average down to 5.
  EXPECT_EQ(some["avgServiceMinutes"], 7.5);
  // The estimate is the average times the place in line, in whole minutes: 7.5 is shown as 8, and
  // twice 7.5 is 15. Rounding the average first would give 16 for the second patient.
  EXPECT_EQ(some["perPatient"][0]["estimatedMinutes"], 8);
  EXPECT_EQ(some["perPatient"][1]["estimatedMinutes"], 15);

  // A doctor's estimate counts only the entries that doctor sees.
  EXPECT_EQ(json(call("GET", "/api/queue/estimated-wait", doctor2Id))["perPatient"].size(), 1u);
  EXPECT_EQ(call("GET", "/api/queue/estimated-wait", "").status, 401);
}
