// The analytics read rollups that triggers keep beside the history. After each kind of change a
// practice makes, the kept rollups must equal the ones built afresh from the whole history.
#include "demo_history.hpp"
#include "practice_fixture.hpp"
#include "storage/clinic_time.hpp"
#include "storage/rollups.hpp"

using namespace halvora::service;
using namespace halvora::service::testing;

namespace {

// Each table as sorted lines; rows whose figures are all zero say nothing and are left out.
const std::pair<const char*, const char*> kTables[] = {
    {"visit_days", "clinic_id||'|'||scope||'|'||patient_id||'|'||day||'|'||visits"},
    {"first_visits", "clinic_id||'|'||scope||'|'||patient_id||'|'||day"},
    {"daily_rollups",
     "clinic_id||'|'||scope||'|'||day||'|'||visits||'|'||patients||'|'||new_patients||'|'||"
     "consultations||'|'||wait_seconds||'|'||waits||'|'||service_seconds||'|'||services"},
    {"collection_rollups",
     "clinic_id||'|'||scope||'|'||slot||'|'||paid_paise||'|'||paid||'|'||waived_paise||'|'||"
     "waived"},
};
// Goes by position with kTables, so a table added or moved there needs the same here. The "1"
// keeps all rows of first_visits, which has no figures to be zero. A kept table can hold a row
// that later changes brought back to zero, where a fresh build has none.
const char* kNotZero[] = {
    "visits <> 0",
    "1",
    "visits <> 0 OR patients <> 0 OR new_patients <> 0 OR consultations <> 0 OR waits <> 0 OR "
    "services <> 0 OR wait_seconds <> 0 OR service_seconds <> 0",
    "paid <> 0 OR waived <> 0 OR paid_paise <> 0 OR waived_paise <> 0",
};

// The test makes one change at a time, mostly through the API, and calls
// expectRollupsMatchTheHistory after it. The label passed there names the change that broke a
// rollup.
struct RollupsTest : PracticeFixture {
  // On the writer: the copies are temporary tables of its connection.
  std::vector<std::string> rows(const std::string& table, int which) {
    // `which` picks both the columns and the filter, so a kept table and its copy are read in the
    // same way. ORDER BY 1 sorts the joined lines, which makes the comparison independent of the
    // order in which rows were written.
    auto guard = app->db().lock();
    auto s = app->db().prepare(std::string("SELECT ") + kTables[which].second + " FROM " + table +
                               " WHERE " + kNotZero[which] + " ORDER BY 1");
    std::vector<std::string> out;
    while (s.step()) out.push_back(s.text(0));
    return out;
  }

  // Builds the rollups from the history into empty copies and compares them with the kept ones.
  void expectRollupsMatchTheHistory(const std::string& after) {
    SCOPED_TRACE("after " + after);
    auto& db = app->db();
    // One transaction, so the copies are built from a single state of the history.
    db.transaction([&] {
      for (const auto& [table, columns] : kTables) {
        // Copies from the previous call are still on this connection and would make the CREATE
        // fail.
        db.exec(std::string("DROP TABLE IF EXISTS temp.check_") + table);
        // WHERE 0 takes over the columns without any rows. SQLite copies no keys or constraints
        // this way.
        db.exec(std::string("CREATE TEMP TABLE check_") + table + " AS SELECT * FROM " + table +
                " WHERE 0");
      }
      // The prefix is put before the table names, so the build fills the copies and leaves the
      // kept tables alone.
      db.exec(rollupBuildSql("temp.check_"));
    });
    for (int i = 0; i < 4; ++i) {
      std::string table = kTables[i].first;
      EXPECT_EQ(rows(table, i), rows("temp.check_" + table, i)) << table;
    }
  }

  // The day in the clinic's own time zone, which can differ from the UTC day.
  std::string today() { return clinicDay(app->settings().timeZone, clock); }

  std::string registerPatient(const std::string& name, const std::string& phone) {
    auto r = call("POST", "/api/patients", staffId,
                  nlohmann::json{{"name", name},
                                 {"age", 31},
                                 {"gender", "FEMALE"},
                                 {"phone", phone},
                                 {"symptoms", "Fever"}}
                      .dump());
    EXPECT_EQ(r.status, 201) << r.body;
    return json(r)["id"];
  }

  // The id may come under either of two names, and a failed save gives an empty string.
  std::string save(const std::string& patientId, const std::string& doctor) {
    auto r = call("POST", "/api/consultations", doctor,
                  nlohmann::json{{"patientId", patientId},
                                 {"diagnosis", "Viral fever"},
                                 {"prescriptionText", "Paracetamol 650mg"},
                                 {"medicines", nlohmann::json::array()},
                                 {"notes", ""},
                                 {"advice", ""},
                                 {"consultationFee", 450},
                                 {"followUpDate", nullptr}}
                      .dump());
    EXPECT_EQ(r.status, 201) << r.body;
    return r.status == 201 ? json(r).value("id", json(r).value("consultationId", "")) : "";
  }

  std::vector<std::string> pendingIds() {
    std::vector<std::string> out;
    for (auto& p : json(call("GET", "/api/consultations/payments/pending", staffId)))
      out.push_back(p.value("id", p.value("consultationId", "")));
    return out;
  }

  // Empty when the patient has no current entry, so callers can test for it before using the id.
  std::string entryOf(const std::string& patientId) {
    auto r = call("GET", "/api/queue/current/" + patientId, staffId);
    return r.status == 200 ? json(r).value("id", "") : "";
  }
};

}  // namespace

TEST_F(RollupsTest, KeptRollupsEqualAFullRebuildAfterEveryKindOfChange) {
  seedDemoHistory(*app, 20);
  // Checked before any change, so that a later failure belongs to the step just made.
  expectRollupsMatchTheHistory("the demo history");

  auto asha = registerPatient("Asha Rao", "9820011111");
  auto ravi = registerPatient("Ravi Kumar", "9820022222");
  auto meena = registerPatient("Meena Shah", "9820033333");
  ASSERT_EQ(call("POST", "/api/queue/add", staffId,
                 nlohmann::json{{"patientId", asha}, {"symptoms", "Fever"}, {"doctorId", doctorId}}
                     .dump())
                .status,
            201);
  // Covers an entry that belongs to no doctor yet; the first doctor calls it further down.
  ASSERT_EQ(
      call("POST", "/api/queue/add", staffId,
           nlohmann::json{{"patientId", ravi}, {"symptoms", "Cough"}}.dump())  // no doctor
          .status,
      201);
  expectRollupsMatchTheHistory("desk check-ins");

  auto walkIn = call("POST", "/api/queue/walk-in", doctorId,
                     nlohmann::json{{"name", "Walk In"},
                                    {"phone", "9820044444"},
                                    {"gender", "MALE"},
                                    {"age", 40},
                                    {"symptoms", "Headache"}}
                         .dump());
  ASSERT_EQ(walkIn.status / 100, 2) << walkIn.body;
  expectRollupsMatchTheHistory("a walk-in");

  // Written through the store instead of a request, so the clinic, the day and the time have to be
  // passed here.
  NewQueueEntry kiosk;
  kiosk.patientId = meena;
  kiosk.doctorId = doctor2Id;
  kiosk.symptoms = "Back pain";
  kiosk.source = "kiosk";
  app->patients().addToQueue(clinicId, today(), kiosk, clock);
  expectRollupsMatchTheHistory("a kiosk check-in");

  // Lets 600 seconds of waiting build up; with no time passed, a wrong sum of waits could go
  // unnoticed.
  clock += 600;
  ASSERT_EQ(call("POST", "/api/queue/next", doctorId, "{}").status, 200);
  expectRollupsMatchTheHistory("a call");

  auto current = entryOf(asha);
  ASSERT_FALSE(current.empty());
  ASSERT_EQ(
      call("POST", "/api/queue/skip", doctorId, nlohmann::json{{"queueId", current}}.dump()).status,
      200);
  expectRollupsMatchTheHistory("a patient sent back");

  clock += 300;
  ASSERT_EQ(call("POST", "/api/queue/next", doctorId, "{}").status, 200);  // calls Ravi
  // Time between the call and the completion gives the visit a service time above zero.
  clock += 300;
  ASSERT_EQ(call("POST", "/api/queue/next", doctorId, "{}").status, 200);  // completes him
  expectRollupsMatchTheHistory("a completion");

  auto meenaEntry = entryOf(meena);
  ASSERT_EQ(call("POST", "/api/queue/remove", doctor2Id,
                 nlohmann::json{{"queueId", meenaEntry}}.dump())
                .status,
            200);
  expectRollupsMatchTheHistory("a removal");

  // Ravi's visit was completed in the queue, whereas Meena's entry was removed, so the two saves
  // take different ways into the rollups.
  save(ravi, doctorId);
  expectRollupsMatchTheHistory("a save after a visit");
  save(meena, doctor2Id);  // removed from the queue: a visit of its own
  expectRollupsMatchTheHistory("a save without a queue entry");

  auto pending = pendingIds();
  // Two entries are needed, one to collect and one to waive, as they count in separate columns.
  ASSERT_GE(pending.size(), 2u);
  clock += 120;
  ASSERT_EQ(call("POST", "/api/consultations/" + pending[0] + "/collect-payment", staffId,
                 R"({"method":"upi"})")
                .status,
            200);
  expectRollupsMatchTheHistory("a collection");
  ASSERT_EQ(call("POST", "/api/consultations/" + pending[1] + "/collect-payment", staffId,
                 R"({"method":"free_waived"})")
                .status,
            200);
  expectRollupsMatchTheHistory("a waiver");

  // Rows written or moved directly: a backdated visit becomes a patient's first, and goes again.
  {
    // The lock is released at the end of the block, before the check takes it again.
    auto guard = app->db().lock();
    app->db()
        .prepare(
            "UPDATE queue_entries SET clinic_day = '2026-01-01' WHERE patient_id = ?1 AND "
            "clinic_id = ?2")
        .bindAll(asha, clinicId)
        .run();
  }
  expectRollupsMatchTheHistory("a visit moved to an earlier day");
  // Rows deleted outright (other tables point at them; the rollups are what is looked at here).
  app->db().exec("PRAGMA foreign_keys = OFF");
  // Takes away consultations that never had a queue entry, such as Meena's; the next line removes
  // the visit moved to 2026. Deleting must undo what inserting added, including a patient's first
  // visit.
  app->db().exec("DELETE FROM consultations WHERE queue_entry_id IS NULL");
  app->db().exec("DELETE FROM queue_entries WHERE clinic_day = '2026-01-01'");
  // SQLite ignores this setting inside a transaction, so the four statements run outside of one.
  app->db().exec("PRAGMA foreign_keys = ON");
  expectRollupsMatchTheHistory("deleted rows");
}
