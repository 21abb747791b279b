/*
 * Builds the SQL text that keeps clinic statistics in rollup tables; nothing is executed here.
 * Figures are stored under the scope '' for the whole clinic and, where a doctor is known, again
 * under that doctor's id. The migration text fills the tables from stored rows and then installs
 * triggers, through which each relevant change to queue_entries or consultations adds or subtracts
 * its share. Triggers on visit_days and first_visits carry that on into the patient counts. The
 * fill and the triggers state the same counting rules separately, so a rule changed in one must be
 * changed in the other.
 */
#include "storage/rollups.hpp"

namespace halvora::service {

namespace {

// A consultation without a stored clinic day counts on its date in India Standard Time, the zone
// of every clinic of this service (the saving routes always store the day).
constexpr const char* kConsultationDay =
    "COALESCE($R.clinic_day, date($R.created_at + 19800, 'unixepoch'))";

// The search resumes after the inserted text, so a replacement that contains `from` is not
// expanded again. `from` must not be empty: it would match at every position and the loop would
// not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// What one queue entry ($R) adds to the rollups, times $S (1 to add, -1 to take away).
constexpr const char* kEntryPart = R"SQL(
  INSERT INTO visit_days (clinic_id, scope, patient_id, day, visits)
    SELECT $R.clinic_id, s.scope, $R.patient_id, $R.clinic_day, $S
      FROM (SELECT '' AS scope UNION ALL SELECT COALESCE($R.doctor_id, $R.called_by)) s
     WHERE $R.removed_at IS NULL AND s.scope IS NOT NULL
    ON CONFLICT DO UPDATE SET visits = visits + excluded.visits;
  DELETE FROM visit_days WHERE visits <= 0 AND clinic_id = $R.clinic_id
     AND patient_id = $R.patient_id AND day = $R.clinic_day
     AND scope IN ('', COALESCE($R.doctor_id, $R.called_by));
  INSERT INTO daily_rollups (clinic_id, scope, day, visits, wait_seconds, waits,
                             service_seconds, services)
    SELECT $R.clinic_id, s.scope, $R.clinic_day, $S,
           $S * CASE WHEN $R.called_at >= $R.created_at THEN $R.called_at - $R.created_at
                     ELSE 0 END,
           $S * CASE WHEN $R.called_at >= $R.created_at THEN 1 ELSE 0 END,
           $S * CASE WHEN $R.status = 'COMPLETED' AND $R.completed_at >= $R.called_at
                     THEN $R.completed_at - $R.called_at ELSE 0 END,
           $S * CASE WHEN $R.status = 'COMPLETED' AND $R.completed_at >= $R.called_at
                     THEN 1 ELSE 0 END
      FROM (SELECT '' AS scope UNION ALL SELECT COALESCE($R.doctor_id, $R.called_by)) s
     WHERE $R.removed_at IS NULL AND s.scope IS NOT NULL
    ON CONFLICT DO UPDATE SET visits = visits + excluded.visits,
      wait_seconds = wait_seconds + excluded.wait_seconds, waits = waits + excluded.waits,
      service_seconds = service_seconds + excluded.service_seconds,
      services = services + excluded.services;
)SQL";

// What one consultation ($R) adds, times $S.
constexpr const char* kConsultationPart = R"SQL(
  INSERT INTO visit_days (clinic_id, scope, patient_id, day, visits)
    SELECT $R.clinic_id, s.scope, $R.patient_id, $DAY, $S
      FROM (SELECT '' AS scope UNION ALL SELECT $R.doctor_id) s
     WHERE $R.queue_entry_id IS NULL AND s.scope IS NOT NULL
    ON CONFLICT DO UPDATE SET visits = visits + excluded.visits;
  DELETE FROM visit_days WHERE visits <= 0 AND clinic_id = $R.clinic_id
     AND patient_id = $R.patient_id AND day = $DAY AND scope IN ('', $R.doctor_id);
  INSERT INTO daily_rollups (clinic_id, scope, day, visits, consultations)
    SELECT $R.clinic_id, s.scope, $DAY,
           $S * CASE WHEN $R.queue_entry_id IS NULL THEN 1 ELSE 0 END, $S
      FROM (SELECT '' AS scope UNION ALL SELECT $R.doctor_id) s
     WHERE s.scope IS NOT NULL
    ON CONFLICT DO UPDATE SET visits = visits + excluded.visits,
      consultations = consultations + excluded.consultations;
  INSERT INTO collection_rollups (clinic_id, scope, slot, paid_paise, paid, waived_paise, waived)
    SELECT $R.clinic_id, s.scope, $R.payment_collected_at / 900,
           $S * CASE WHEN $R.payment_status = 'paid' THEN $PAISE ELSE 0 END,
           $S * CASE WHEN $R.payment_status = 'paid' THEN 1 ELSE 0 END,
           $S * CASE WHEN $R.payment_status = 'waived' THEN $PAISE ELSE 0 END,
           $S * CASE WHEN $R.payment_status = 'waived' THEN 1 ELSE 0 END
      FROM (SELECT '' AS scope UNION ALL SELECT $R.doctor_id) s
     WHERE s.scope IS NOT NULL AND $R.payment_collected_at IS NOT NULL
       AND $R.payment_status IN ('paid', 'waived')
    ON CONFLICT DO UPDATE SET paid_paise = paid_paise + excluded.paid_paise,
      paid = paid + excluded.paid, waived_paise = waived_paise + excluded.waived_paise,
      waived = waived + excluded.waived;
)SQL";

// Rounding comes before the cast because the cast cuts off the fraction: 19.99 * 100 is
// 1998.9999999999998 in floating point and would be stored as 1998. The payment amount wins over
// the consultation fee when both are set.
constexpr const char* kPaise =
    "CAST(round(COALESCE($R.payment_amount, $R.consultation_fee) * 100) AS INTEGER)";

// Turns a template into statements for one trigger row, `new` or `old`. $DAY and $PAISE are
// expanded first because their own text contains $R. An entry created at 1000, called at 1600 and
// completed at 2500 adds, with sign 1, one visit, 600 wait seconds, one wait, 900 service seconds
// and one service; sign -1 takes the same numbers away. A null called_at makes the comparisons
// null, so no wait is counted.
std::string part(const char* tmpl, const std::string& row, int sign) {
  auto s = replaceAll(tmpl, "$DAY", kConsultationDay);
  s = replaceAll(s, "$PAISE", kPaise);
  s = replaceAll(s, "$R", row);
  return replaceAll(s, "$S", std::to_string(sign));
}

// The update runs before the rollup triggers exist, so filling in clinic_day changes no figure. A
// visit_days row stands for a patient's presence on a day: two visits on one day give
// daily_rollups visits 2 but patients 1. first_visits holds the earliest such day and feeds
// new_patients. A collection slot is a quarter of an hour, payment_collected_at / 900 in whole
// numbers, so 4500 to 5399 fall in slot 5. The Indian offset of 19800 seconds is exactly 22 slots,
// which puts local midnight on a slot edge.
constexpr const char* kTables = R"SQL(
UPDATE consultations SET clinic_day = date(created_at + 19800, 'unixepoch')
 WHERE clinic_day IS NULL;
CREATE INDEX consultations_day ON consultations(clinic_id, clinic_day);
CREATE INDEX consultations_collected ON consultations(clinic_id, payment_collected_at)
  WHERE payment_collected_at IS NOT NULL;
CREATE TABLE visit_days (
  clinic_id TEXT NOT NULL,
  scope TEXT NOT NULL,
  patient_id TEXT NOT NULL,
  day TEXT NOT NULL,
  visits INTEGER NOT NULL,
  PRIMARY KEY (clinic_id, scope, patient_id, day)
) WITHOUT ROWID;
CREATE TABLE first_visits (
  clinic_id TEXT NOT NULL,
  scope TEXT NOT NULL,
  patient_id TEXT NOT NULL,
  day TEXT NOT NULL,
  PRIMARY KEY (clinic_id, scope, patient_id)
) WITHOUT ROWID;
CREATE TABLE daily_rollups (
  clinic_id TEXT NOT NULL,
  scope TEXT NOT NULL,
  day TEXT NOT NULL,
  visits INTEGER NOT NULL DEFAULT 0,
  patients INTEGER NOT NULL DEFAULT 0,
  new_patients INTEGER NOT NULL DEFAULT 0,
  consultations INTEGER NOT NULL DEFAULT 0,
  wait_seconds INTEGER NOT NULL DEFAULT 0,
  waits INTEGER NOT NULL DEFAULT 0,
  service_seconds INTEGER NOT NULL DEFAULT 0,
  services INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (clinic_id, scope, day)
) WITHOUT ROWID;
CREATE TABLE collection_rollups (
  clinic_id TEXT NOT NULL,
  scope TEXT NOT NULL,
  slot INTEGER NOT NULL,
  paid_paise INTEGER NOT NULL DEFAULT 0,
  paid INTEGER NOT NULL DEFAULT 0,
  waived_paise INTEGER NOT NULL DEFAULT 0,
  waived INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (clinic_id, scope, slot)
) WITHOUT ROWID;
)SQL";

// A patient's distinct-day presence and first visit move with visit_days rows coming and going.
constexpr const char* kDerivedTriggers = R"SQL(
CREATE TRIGGER visit_days_added AFTER INSERT ON visit_days BEGIN
  INSERT INTO daily_rollups (clinic_id, scope, day, patients)
    VALUES (new.clinic_id, new.scope, new.day, 1)
    ON CONFLICT DO UPDATE SET patients = patients + 1;
  INSERT INTO first_visits (clinic_id, scope, patient_id, day)
    VALUES (new.clinic_id, new.scope, new.patient_id, new.day)
    ON CONFLICT DO UPDATE SET day = excluded.day WHERE excluded.day < first_visits.day;
END;
CREATE TRIGGER visit_days_gone AFTER DELETE ON visit_days BEGIN
  UPDATE daily_rollups SET patients = patients - 1
   WHERE clinic_id = old.clinic_id AND scope = old.scope AND day = old.day;
  DELETE FROM first_visits WHERE clinic_id = old.clinic_id AND scope = old.scope
     AND patient_id = old.patient_id AND day = old.day;
  INSERT INTO first_visits (clinic_id, scope, patient_id, day)
    SELECT clinic_id, scope, patient_id, MIN(day) FROM visit_days
     WHERE clinic_id = old.clinic_id AND scope = old.scope AND patient_id = old.patient_id
     GROUP BY clinic_id, scope, patient_id
    ON CONFLICT DO NOTHING;
END;
CREATE TRIGGER first_visits_added AFTER INSERT ON first_visits BEGIN
  INSERT INTO daily_rollups (clinic_id, scope, day, new_patients)
    VALUES (new.clinic_id, new.scope, new.day, 1)
    ON CONFLICT DO UPDATE SET new_patients = new_patients + 1;
END;
CREATE TRIGGER first_visits_moved AFTER UPDATE OF day ON first_visits BEGIN
  UPDATE daily_rollups SET new_patients = new_patients - 1
   WHERE clinic_id = old.clinic_id AND scope = old.scope AND day = old.day;
  INSERT INTO daily_rollups (clinic_id, scope, day, new_patients)
    VALUES (new.clinic_id, new.scope, new.day, 1)
    ON CONFLICT DO UPDATE SET new_patients = new_patients + 1;
END;
CREATE TRIGGER first_visits_gone AFTER DELETE ON first_visits BEGIN
  UPDATE daily_rollups SET new_patients = new_patients - 1
   WHERE clinic_id = old.clinic_id AND scope = old.scope AND day = old.day;
END;
)SQL";

// A changed row is handled as old taken away, then new added, so setting removed_at subtracts the
// entry and adds nothing. When a visit_days row drops to 0 the template deletes it, and
// visit_days_gone moves the first visit: a patient seen on the 1st and the 5th whose visit on the
// 1st goes becomes new on the 5th. Rows of daily_rollups and collection_rollups are not deleted
// and can stay at 0, so a zero row means the same as none.
std::string sourceTriggers() {
  std::string out;
  out += "CREATE TRIGGER queue_entries_rollup_added AFTER INSERT ON queue_entries BEGIN" +
         part(kEntryPart, "new", 1) + "END;\n";
  out += "CREATE TRIGGER queue_entries_rollup_gone AFTER DELETE ON queue_entries BEGIN" +
         part(kEntryPart, "old", -1) + "END;\n";
  // Moving a place in the line changes no figure: only the columns the figures read fire.
  out +=
      "CREATE TRIGGER queue_entries_rollup_changed AFTER UPDATE OF clinic_id, clinic_day, "
      "patient_id, doctor_id, called_by, removed_at, created_at, called_at, completed_at, status "
      "ON queue_entries BEGIN" +
      part(kEntryPart, "old", -1) + part(kEntryPart, "new", 1) + "END;\n";
  // A consultation tied to a queue entry adds to consultations but not to visits, because the
  // entry counts the visit itself; one without an entry adds to both. Money counts once
  // payment_collected_at is set and the status is paid or waived.
  out += "CREATE TRIGGER consultations_rollup_added AFTER INSERT ON consultations BEGIN" +
         part(kConsultationPart, "new", 1) + "END;\n";
  out += "CREATE TRIGGER consultations_rollup_gone AFTER DELETE ON consultations BEGIN" +
         part(kConsultationPart, "old", -1) + "END;\n";
  // The column list has to name every column that kConsultationPart reads, or an update would
  // change a row without its figures. Linking a consultation to a queue entry later takes back its
  // own visit: old subtracts 1, new adds 0.
  out +=
      "CREATE TRIGGER consultations_rollup_changed AFTER UPDATE OF clinic_id, clinic_day, "
      "created_at, patient_id, doctor_id, queue_entry_id, payment_status, payment_amount, "
      "consultation_fee, payment_collected_at ON consultations BEGIN" +
      part(kConsultationPart, "old", -1) + part(kConsultationPart, "new", 1) + "END;\n";
  return out;
}

}  // namespace

// The prefix goes in front of the rollup table names only, so the same text can fill a second set
// of tables that already exists under other names. The target tables must be empty and without the
// derived triggers: with visit_days_added in place, the first insert would already fill
// first_visits, and the second would collide on its primary key.
std::string rollupBuildSql(const std::string& prefix) {
  std::string day = replaceAll(kConsultationDay, "$R.", "");
  std::string paise = replaceAll(kPaise, "$R.", "");
  // The order matters: first_visits is read from visit_days, and daily_rollups from both. Each
  // source of daily_rollups supplies 0 for the columns it does not know, and the sums merge them:
  // one visit_days row with 2 visits plus one first visit gives visits 2, patients 1, new_patients
  // 1.
  std::string sql = R"SQL(
INSERT INTO $Pvisit_days (clinic_id, scope, patient_id, day, visits)
SELECT clinic_id, scope, patient_id, day, COUNT(*) FROM (
  SELECT clinic_id, '' AS scope, patient_id, clinic_day AS day FROM queue_entries
   WHERE removed_at IS NULL
  UNION ALL
  SELECT clinic_id, COALESCE(doctor_id, called_by), patient_id, clinic_day FROM queue_entries
   WHERE removed_at IS NULL AND COALESCE(doctor_id, called_by) IS NOT NULL
  UNION ALL
  SELECT clinic_id, '', patient_id, $DAY FROM consultations WHERE queue_entry_id IS NULL
  UNION ALL
  SELECT clinic_id, doctor_id, patient_id, $DAY FROM consultations
   WHERE queue_entry_id IS NULL AND doctor_id IS NOT NULL)
GROUP BY clinic_id, scope, patient_id, day;
INSERT INTO $Pfirst_visits (clinic_id, scope, patient_id, day)
SELECT clinic_id, scope, patient_id, MIN(day) FROM $Pvisit_days
 GROUP BY clinic_id, scope, patient_id;
INSERT INTO $Pdaily_rollups (clinic_id, scope, day, visits, patients, new_patients,
                             consultations, wait_seconds, waits, service_seconds, services)
SELECT clinic_id, scope, day, SUM(v), SUM(p), SUM(n), SUM(c), SUM(ws), SUM(w), SUM(ss), SUM(s)
FROM (
  SELECT clinic_id, scope, day, visits AS v, 1 AS p, 0 AS n, 0 AS c, 0 AS ws, 0 AS w, 0 AS ss,
         0 AS s FROM $Pvisit_days
  UNION ALL
  SELECT clinic_id, scope, day, 0, 0, 1, 0, 0, 0, 0, 0 FROM $Pfirst_visits
  UNION ALL
  SELECT clinic_id, scope, day, 0, 0, 0, 0,
         CASE WHEN called_at >= created_at THEN called_at - created_at ELSE 0 END,
         CASE WHEN called_at >= created_at THEN 1 ELSE 0 END,
         CASE WHEN status = 'COMPLETED' AND completed_at >= called_at
              THEN completed_at - called_at ELSE 0 END,
         CASE WHEN status = 'COMPLETED' AND completed_at >= called_at THEN 1 ELSE 0 END
    FROM (SELECT *, clinic_day AS day, '' AS scope FROM queue_entries WHERE removed_at IS NULL
          UNION ALL
          SELECT *, clinic_day, COALESCE(doctor_id, called_by) FROM queue_entries
           WHERE removed_at IS NULL AND COALESCE(doctor_id, called_by) IS NOT NULL)
  UNION ALL
  SELECT clinic_id, scope, day, 0, 0, 0, 1, 0, 0, 0, 0
    FROM (SELECT clinic_id, '' AS scope, $DAY AS day FROM consultations
          UNION ALL
          SELECT clinic_id, doctor_id, $DAY FROM consultations WHERE doctor_id IS NOT NULL))
GROUP BY clinic_id, scope, day;
INSERT INTO $Pcollection_rollups (clinic_id, scope, slot, paid_paise, paid, waived_paise, waived)
SELECT clinic_id, scope, payment_collected_at / 900,
       SUM(CASE WHEN payment_status = 'paid' THEN $PAISE ELSE 0 END),
       SUM(payment_status = 'paid'),
       SUM(CASE WHEN payment_status = 'waived' THEN $PAISE ELSE 0 END),
       SUM(payment_status = 'waived')
FROM (SELECT *, '' AS scope FROM consultations
      UNION ALL
      SELECT *, doctor_id FROM consultations WHERE doctor_id IS NOT NULL)
WHERE payment_collected_at IS NOT NULL AND payment_status IN ('paid', 'waived')
GROUP BY clinic_id, scope, payment_collected_at / 900;
)SQL";
  sql = replaceAll(sql, "$DAY", day);
  sql = replaceAll(sql, "$PAISE", paise);
  // $P goes last because $PAISE begins with it; replaced earlier, it would leave "AISE" behind in
  // the amounts.
  return replaceAll(sql, "$P", prefix);
}

// The fill needs the tables and has to finish before the derived triggers appear. A source row
// written between the fill and the source triggers would be missed, so the whole text belongs in
// one transaction. A second run fails at the first CREATE, as none of them says IF NOT EXISTS.
std::string rollupMigrationSql() {
  return std::string(kTables) + rollupBuildSql("") + kDerivedTriggers + sourceTriggers();
}

}  // namespace halvora::service
