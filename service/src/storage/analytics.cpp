/*
 * Answers the analytics pages' questions with SQL over one clinic's data. The period figures turn
 * the scope's time zone and now into a window of local days and matching UTC instants, then read
 * daily_rollups by day text and collection_rollups by quarter-hour slot. Hours, current waits, the
 * live queue and recent consultations come from the rows themselves. The methods share no state
 * but the database reference, and take the read guard before preparing a statement.
 */
#include "storage/analytics.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "storage/clinic_time.hpp"

namespace halvora::service {

namespace {

// The figures come from the rollups (storage/rollups.hpp); the scope of the whole clinic is ''.
std::string scopeKey(const AnalyticsScope& scope) { return scope.doctorId.value_or(""); }

// Fees are summed in paise, so that adding and taking away never leaves a rounding trace.
double rupees(std::int64_t paise) { return static_cast<double>(paise) / 100; }

double tenths(double value) { return std::round(value * 10) / 10; }

struct Window {
  std::string first, last;        // clinic days
  // The end is the last second inside the window, so that to / kSlot names its last slot and
  // BETWEEN does not take in the next day's first.
  std::int64_t from = 0, to = 0;  // the instants they span, inclusive
  int offset = 0;
};

// Today is included, so 7 days start six days back. Local midnight is the day number times 86400
// less the offset: for day 20000 alone at offset 19800, from is 1727980200 and to is 1728066599.
// One offset, taken at now, serves the whole window.
Window windowOf(const AnalyticsScope& scope, int days) {
  Window w;
  w.offset = utcOffsetAt(scope.timeZone, scope.now);
  auto today = daysFromDate(clinicDay(scope.timeZone, scope.now));
  w.first = dateFromDays(today - days + 1);
  w.last = dateFromDays(today);
  w.from = (today - days + 1) * 86400 - w.offset;
  w.to = (today + 1) * 86400 - w.offset - 1;
  return w;
}

// Collections are kept per quarter hour; local days start on a quarter hour in every zone.
constexpr std::int64_t kSlot = 900;

}  // namespace

std::vector<DayFigures> AnalyticsStore::days(const AnalyticsScope& scope, int days) {
  auto w = windowOf(scope, days);
  std::vector<DayFigures> out;
  std::map<std::string, std::size_t> at;
  for (auto d = daysFromDate(w.first); d <= daysFromDate(w.last); ++d) {
    at[dateFromDays(d)] = out.size();
    out.push_back({dateFromDays(d)});
  }
  auto guard = db_.read();
  auto s = db_.prepare(
      "SELECT day, patients, new_patients, consultations FROM daily_rollups WHERE clinic_id = ?1 "
      "AND scope = ?2 AND day BETWEEN ?3 AND ?4");
  s.bindAll(scope.clinicId, scopeKey(scope), w.first, w.last);
  while (s.step()) {
    // at() throws on an unknown day; the query's BETWEEN on the same first and last day keeps rows
    // inside the map, as YYYY-MM-DD text sorts in date order.
    auto& d = out[at.at(s.text(0))];
    d.patients = static_cast<int>(s.integer(1));
    d.newPatients = static_cast<int>(s.integer(2));
    d.returningPatients = d.patients - d.newPatients;
    d.consultations = static_cast<int>(s.integer(3));
  }
  // Adding the offset before date() gives the slot's local day: slot 1919978 at offset 19800
  // becomes 1728000000, midnight of day 20000. Without it, fees collected before 05:30 local time
  // would land on the day before.
  auto r = db_.prepare(
      "SELECT date(slot * 900 + ?5, 'unixepoch') AS day, SUM(paid_paise) FROM collection_rollups "
      "WHERE clinic_id = ?1 AND scope = ?2 AND slot BETWEEN ?3 AND ?4 AND paid > 0 GROUP BY day");
  r.bindAll(scope.clinicId, scopeKey(scope), w.from / kSlot, w.to / kSlot, w.offset);
  while (r.step())
    if (auto it = at.find(r.text(0)); it != at.end()) out[it->second].revenue = rupees(r.integer(1));
  return out;
}

PeriodSummary AnalyticsStore::summary(const AnalyticsScope& scope, int days) {
  PeriodSummary out;
  auto w = windowOf(scope, days);
  auto guard = db_.read();
  auto c = db_.prepare(
      "SELECT COALESCE(SUM(patients), 0), COALESCE(SUM(consultations), 0) FROM daily_rollups "
      "WHERE clinic_id = ?1 AND scope = ?2 AND day BETWEEN ?3 AND ?4");
  c.bindAll(scope.clinicId, scopeKey(scope), w.first, w.last);
  if (c.step()) {
    out.totalPatients = static_cast<int>(c.integer(0));
    out.totalConsultations = static_cast<int>(c.integer(1));
  }
  int paid = 0;
  auto r = db_.prepare(
      "SELECT COALESCE(SUM(paid_paise), 0), COALESCE(SUM(paid), 0) FROM collection_rollups "
      "WHERE clinic_id = ?1 AND scope = ?2 AND slot BETWEEN ?3 AND ?4");
  r.bindAll(scope.clinicId, scopeKey(scope), w.from / kSlot, w.to / kSlot);
  if (r.step()) {
    out.totalRevenue = rupees(r.integer(0));
    paid = static_cast<int>(r.integer(1));
  }
  // Divides by the number of paid fees, not by consultations, and rounds to a whole rupee: 1000
  // over 3 fees gives 333. With no paid fee it is 0.
  out.averageFee = paid ? std::round(out.totalRevenue / paid) : 0;
  return out;
}

// The period averages divide total seconds by total entries, so a busy day weighs more than a
// quiet one. The current wait is a separate query on today's queue and does not depend on days.
WaitTimes AnalyticsStore::waits(const AnalyticsScope& scope, int days) {
  WaitTimes out;
  auto w = windowOf(scope, days);
  auto guard = db_.read();
  auto s = db_.prepare(
      "SELECT SUM(wait_seconds), SUM(waits), SUM(service_seconds), SUM(services) FROM "
      "daily_rollups WHERE clinic_id = ?1 AND scope = ?2 AND day BETWEEN ?3 AND ?4");
  s.bindAll(scope.clinicId, scopeKey(scope), w.first, w.last);
  if (s.step()) {
    if (s.integer(1) > 0)
      out.avgWaitMinutes = tenths(static_cast<double>(s.integer(0)) / s.integer(1) / 60);
    if (s.integer(3) > 0)
      out.avgServiceMinutes = tenths(static_cast<double>(s.integer(2)) / s.integer(3) / 60);
  }
  // A doctor's waiting list holds their own patients and the ones not yet given to anyone.
  auto c = db_.prepare(
      "SELECT AVG(?3 - created_at) FROM queue_entries WHERE clinic_id = ?1 AND clinic_day = ?4 "
      "AND removed_at IS NULL AND status = 'WAITING' AND (?2 IS NULL OR doctor_id = ?2 OR "
      "doctor_id IS NULL)");
  // Passes the optional doctorId itself, not scopeKey: the query tests ?2 IS NULL to drop the
  // doctor filter.
  c.bindAll(scope.clinicId, scope.doctorId, scope.now, w.last);
  // AVG over no rows yields one row holding NULL, so the wait stays 0 when nobody is waiting. The
  // max keeps a created_at later than now from giving a negative wait.
  if (c.step() && !c.isNull(0))
    out.currentAvgWaitMinutes = std::max(0.0, std::round(c.real(0) / 60));
  return out;
}

std::vector<HourCount> AnalyticsStore::hours(const AnalyticsScope& scope, int days) {
  auto w = windowOf(scope, days);
  std::map<int, int> counts;
  {
    // A day or a week of visits, read through the clinic-day indexes.
    auto guard = db_.read();
    // The two halves must not overlap: a consultation made from a queue entry is represented by
    // that entry, so the second half takes those without one. The offset is added before the hour
    // is cut out: 04:00 UTC counts in hour 9 at offset 19800.
    auto s = db_.prepare(R"SQL(
SELECT CAST(strftime('%H', at + ?3, 'unixepoch') AS INTEGER) AS hour, COUNT(*) FROM (
  SELECT created_at AS at FROM queue_entries
   WHERE clinic_id = ?1 AND clinic_day BETWEEN ?4 AND ?5 AND removed_at IS NULL
     AND (?2 IS NULL OR COALESCE(doctor_id, called_by) = ?2)
  UNION ALL
  SELECT created_at FROM consultations
   WHERE clinic_id = ?1 AND clinic_day BETWEEN ?4 AND ?5 AND queue_entry_id IS NULL
     AND (?2 IS NULL OR doctor_id = ?2))
GROUP BY hour)SQL");
    s.bindAll(scope.clinicId, scope.doctorId, w.offset, w.first, w.last);
    while (s.step()) counts[static_cast<int>(s.integer(0))] = static_cast<int>(s.integer(1));
  }
  // Must come before the quiet hours are filled in, or an empty period would return thirteen
  // zeros.
  if (counts.empty()) return {};
  // Consulting hours are shown even when quiet, so the day's shape reads at a glance.
  for (int h = 8; h <= 20; ++h) counts.try_emplace(h, 0);
  int busiest = 0;
  for (auto [h, n] : counts) busiest = std::max(busiest, n);
  std::vector<HourCount> out;
  // Tests for 80% in whole numbers: with a busiest hour of 10, a count of 8 gives 40 >= 40 and is
  // a peak, 7 gives 35 and is not.
  for (auto [h, n] : counts) out.push_back({h, n, n > 0 && n * 5 >= busiest * 4});
  return out;
}

std::vector<MonthFigures> AnalyticsStore::months(const AnalyticsScope& scope, int months) {
  auto today = clinicDay(scope.timeZone, scope.now);
  int year = std::stoi(today.substr(0, 4)), month = std::stoi(today.substr(5, 2));
  std::vector<MonthFigures> out;
  for (int back = months - 1; back >= 0; --back) {
    // Counting in months lets the step back cross a year end: three back from 2024-02 is 24289 - 3
    // = 24286, which splits into 2023 and 10, so 2023-11.
    int index = year * 12 + (month - 1) - back;
    char label[16];
    std::snprintf(label, sizeof label, "%04d-%02d", index / 12, index % 12 + 1);
    out.push_back({label});
  }
  auto guard = db_.read();
  auto s = db_.prepare(
      "SELECT substr(day, 1, 7) AS month, SUM(patients) FROM daily_rollups WHERE clinic_id = ?1 "
      "AND scope = ?2 AND day >= ?3 GROUP BY month");
  // The oldest label sets the lower bound, so months must be at least 1 for out.front() to exist.
  s.bindAll(scope.clinicId, scopeKey(scope), out.front().month + "-01");
  while (s.step())
    for (auto& m : out)
      if (m.month == s.text(0)) m.patients = static_cast<int>(s.integer(1));
  return out;
}

// The name shown is the assigned doctor's, else the one stored on the entry, else the caller's.
// The sort key q.status = 'WAITING' is 0 for CURRENT, which puts those entries first; rowid
// settles equal positions.
std::vector<LiveEntry> AnalyticsStore::liveQueue(const AnalyticsScope& scope) {
  auto today = clinicDay(scope.timeZone, scope.now);
  auto guard = db_.read();
  // An unassigned entry in consultation is with the doctor who called it.
  auto s = db_.prepare(
      "SELECT q.token_number, p.name, COALESCE(d.name, q.doctor_name, c.name), q.status "
      "FROM queue_entries q JOIN patients p ON p.id = q.patient_id AND p.clinic_id = q.clinic_id "
      "LEFT JOIN users d ON d.id = q.doctor_id LEFT JOIN users c ON c.id = q.called_by "
      "WHERE q.clinic_id = ?1 AND q.clinic_day = ?2 AND q.removed_at IS NULL "
      "AND q.status IN ('CURRENT', 'WAITING') "
      "ORDER BY q.status = 'WAITING', q.position, q.rowid");
  s.bindAll(scope.clinicId, today);
  std::vector<LiveEntry> out;
  while (s.step())
    out.push_back({static_cast<int>(s.integer(0)), s.text(1), s.optionalText(2), s.text(3)});
  return out;
}

// The outer SELECT lets WHERE filter on the two computed columns by name. Someone with no visit
// today but a fee collected today is still listed.
std::vector<DoctorDay> AnalyticsStore::doctorsToday(const AnalyticsScope& scope) {
  auto w = windowOf(scope, 1);
  auto guard = db_.read();
  // One primary-key lookup per person of the clinic in each rollup: a range over every doctor's
  // collections at once would walk years of quarter hours.
  auto s = db_.prepare(R"SQL(
SELECT id, name, patients, paise FROM (
  SELECT u.id, u.name,
         COALESCE((SELECT patients FROM daily_rollups
                    WHERE clinic_id = ?1 AND scope = u.id AND day = ?2), 0) AS patients,
         COALESCE((SELECT SUM(paid_paise) FROM collection_rollups
                    WHERE clinic_id = ?1 AND scope = u.id AND slot BETWEEN ?3 AND ?4), 0) AS paise
    FROM users u WHERE u.clinic_id = ?1)
 WHERE patients > 0 OR paise > 0
 ORDER BY patients DESC, paise DESC, name, id)SQL");
  s.bindAll(scope.clinicId, w.last, w.from / kSlot, w.to / kSlot);
  std::vector<DoctorDay> out;
  while (s.step())
    out.push_back({s.text(0), s.text(1), static_cast<int>(s.integer(2)), rupees(s.integer(3))});
  return out;
}

// The LEFT JOIN keeps a consultation whose doctor has no users row; the name then falls back to
// the one stored with it. rowid orders those saved in the same second.
std::vector<RecentConsultation> AnalyticsStore::recentConsultations(const AnalyticsScope& scope,
                                                                    int limit) {
  auto today = clinicDay(scope.timeZone, scope.now);
  auto guard = db_.read();
  auto s = db_.prepare(
      "SELECT COALESCE(u.name, c.doctor_name, ''), p.name, c.consultation_fee, c.created_at "
      "FROM consultations c JOIN patients p ON p.id = c.patient_id "
      "LEFT JOIN users u ON u.id = c.doctor_id "
      "WHERE c.clinic_id = ?1 AND c.clinic_day = ?2 ORDER BY c.created_at DESC, c.rowid DESC "
      "LIMIT ?3");
  s.bindAll(scope.clinicId, today, limit);
  std::vector<RecentConsultation> out;
  while (s.step()) out.push_back({s.text(0), s.text(1), s.real(2), s.integer(3)});
  return out;
}

}  // namespace halvora::service
