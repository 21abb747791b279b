#include "storage/analytics.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "storage/clinic_time.hpp"

namespace halvora::service {

namespace {

// The visits of the scope: ?1 clinic, ?2 doctor or NULL, ?3 the zone's offset in seconds.
constexpr const char* kVisits = R"SQL(
WITH visits(patient_id, day, at) AS (
  SELECT patient_id, clinic_day, created_at FROM queue_entries
   WHERE clinic_id = ?1 AND removed_at IS NULL
     AND (?2 IS NULL OR COALESCE(doctor_id, called_by) = ?2)
  UNION ALL
  SELECT patient_id, COALESCE(clinic_day, date(created_at + ?3, 'unixepoch')), created_at
    FROM consultations
   WHERE clinic_id = ?1 AND queue_entry_id IS NULL AND (?2 IS NULL OR doctor_id = ?2)
)
)SQL";

// Collected fees: ?1 clinic, ?2 doctor or NULL.
constexpr const char* kCollected =
    "FROM consultations WHERE clinic_id = ?1 AND (?2 IS NULL OR doctor_id = ?2) AND "
    "payment_status = 'paid' AND payment_collected_at IS NOT NULL";

double tenths(double value) { return std::round(value * 10) / 10; }

struct Window {
  std::string first, last;        // clinic days
  std::int64_t from = 0, to = 0;  // the instants they span, inclusive
  int offset = 0;
};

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

Statement& bindScope(Statement& s, const AnalyticsScope& scope, int offset) {
  s.bind(1, scope.clinicId).bind(2, scope.doctorId).bind(3, offset);
  return s;
}

}  // namespace

std::vector<DayFigures> AnalyticsStore::days(const AnalyticsScope& scope, int days) {
  auto w = windowOf(scope, days);
  std::vector<DayFigures> out;
  std::map<std::string, std::size_t> at;
  for (auto d = daysFromDate(w.first); d <= daysFromDate(w.last); ++d) {
    at[dateFromDays(d)] = out.size();
    out.push_back({dateFromDays(d)});
  }
  auto guard = db_.lock();
  // A patient is new on their first visit in the scope, whenever that was.
  auto s = db_.prepare(std::string(kVisits) + R"SQL(
SELECT v.day, COUNT(DISTINCT v.patient_id),
       COUNT(DISTINCT CASE WHEN NOT EXISTS (
         SELECT 1 FROM visits e WHERE e.patient_id = v.patient_id AND e.day < v.day)
       THEN v.patient_id END)
  FROM visits v WHERE v.day BETWEEN ?4 AND ?5 GROUP BY v.day)SQL");
  bindScope(s, scope, w.offset).bind(4, w.first).bind(5, w.last);
  while (s.step()) {
    auto& d = out[at.at(s.text(0))];
    d.patients = static_cast<int>(s.integer(1));
    d.newPatients = static_cast<int>(s.integer(2));
    d.returningPatients = d.patients - d.newPatients;
  }
  auto r = db_.prepare(
      "SELECT date(payment_collected_at + ?3, 'unixepoch') AS day, "
      "SUM(COALESCE(payment_amount, consultation_fee)) " +
      std::string(kCollected) + " AND payment_collected_at BETWEEN ?4 AND ?5 GROUP BY day");
  bindScope(r, scope, w.offset).bind(4, w.from).bind(5, w.to);
  while (r.step())
    if (auto it = at.find(r.text(0)); it != at.end()) out[it->second].revenue = r.real(1);
  return out;
}

PeriodSummary AnalyticsStore::summary(const AnalyticsScope& scope, int days) {
  PeriodSummary out;
  int paid = 0;
  for (const auto& d : this->days(scope, days)) out.totalPatients += d.patients;
  auto w = windowOf(scope, days);
  auto guard = db_.lock();
  auto r = db_.prepare(
      "SELECT COALESCE(SUM(COALESCE(payment_amount, consultation_fee)), 0), "
      "COUNT(*) " +
      std::string(kCollected) + " AND payment_collected_at BETWEEN ?3 AND ?4");
  r.bindAll(scope.clinicId, scope.doctorId, w.from, w.to);
  if (r.step()) {
    out.totalRevenue = r.real(0);
    paid = static_cast<int>(r.integer(1));
  }
  auto c = db_.prepare(
      "SELECT COUNT(*) FROM consultations WHERE clinic_id = ?1 AND (?2 IS NULL OR doctor_id = "
      "?2) AND COALESCE(clinic_day, date(created_at + ?3, 'unixepoch')) BETWEEN ?4 AND ?5");
  bindScope(c, scope, w.offset).bind(4, w.first).bind(5, w.last);
  if (c.step()) out.totalConsultations = static_cast<int>(c.integer(0));
  out.averageFee = paid ? std::round(out.totalRevenue / paid) : 0;
  return out;
}

WaitTimes AnalyticsStore::waits(const AnalyticsScope& scope, int days) {
  WaitTimes out;
  auto w = windowOf(scope, days);
  auto guard = db_.lock();
  auto s = db_.prepare(
      "SELECT AVG(called_at - created_at) FILTER (WHERE called_at >= created_at), "
      "AVG(completed_at - called_at) FILTER (WHERE status = 'COMPLETED' AND completed_at >= "
      "called_at) FROM queue_entries WHERE clinic_id = ?1 AND removed_at IS NULL AND "
      "(?2 IS NULL OR COALESCE(doctor_id, called_by) = ?2) AND clinic_day BETWEEN ?3 AND ?4");
  s.bindAll(scope.clinicId, scope.doctorId, w.first, w.last);
  if (s.step()) {
    if (!s.isNull(0)) out.avgWaitMinutes = tenths(s.real(0) / 60);
    if (!s.isNull(1)) out.avgServiceMinutes = tenths(s.real(1) / 60);
  }
  // A doctor's waiting list holds their own patients and the ones not yet given to anyone.
  auto c = db_.prepare(
      "SELECT AVG(?3 - created_at) FROM queue_entries WHERE clinic_id = ?1 AND clinic_day = ?4 "
      "AND removed_at IS NULL AND status = 'WAITING' AND (?2 IS NULL OR doctor_id = ?2 OR "
      "doctor_id IS NULL)");
  c.bindAll(scope.clinicId, scope.doctorId, scope.now, w.last);
  if (c.step() && !c.isNull(0))
    out.currentAvgWaitMinutes = std::max(0.0, std::round(c.real(0) / 60));
  return out;
}

std::vector<HourCount> AnalyticsStore::hours(const AnalyticsScope& scope, int days) {
  auto w = windowOf(scope, days);
  std::map<int, int> counts;
  {
    auto guard = db_.lock();
    auto s = db_.prepare(std::string(kVisits) +
                         "SELECT CAST(strftime('%H', at + ?3, 'unixepoch') AS INTEGER) AS hour, "
                         "COUNT(*) FROM visits WHERE day BETWEEN ?4 AND ?5 GROUP BY hour");
    bindScope(s, scope, w.offset).bind(4, w.first).bind(5, w.last);
    while (s.step()) counts[static_cast<int>(s.integer(0))] = static_cast<int>(s.integer(1));
  }
  if (counts.empty()) return {};
  // Consulting hours are shown even when quiet, so the day's shape reads at a glance.
  for (int h = 8; h <= 20; ++h) counts.try_emplace(h, 0);
  int busiest = 0;
  for (auto [h, n] : counts) busiest = std::max(busiest, n);
  std::vector<HourCount> out;
  for (auto [h, n] : counts) out.push_back({h, n, n > 0 && n * 5 >= busiest * 4});
  return out;
}

std::vector<MonthFigures> AnalyticsStore::months(const AnalyticsScope& scope, int months) {
  auto today = clinicDay(scope.timeZone, scope.now);
  int year = std::stoi(today.substr(0, 4)), month = std::stoi(today.substr(5, 2));
  std::vector<MonthFigures> out;
  for (int back = months - 1; back >= 0; --back) {
    int index = year * 12 + (month - 1) - back;
    char label[16];
    std::snprintf(label, sizeof label, "%04d-%02d", index / 12, index % 12 + 1);
    out.push_back({label});
  }
  auto guard = db_.lock();
  auto s = db_.prepare(std::string(kVisits) + R"SQL(
SELECT substr(day, 1, 7) AS month, SUM(n) FROM (
  SELECT day, COUNT(DISTINCT patient_id) AS n FROM visits WHERE day >= ?4 GROUP BY day)
 GROUP BY month)SQL");
  bindScope(s, scope, utcOffsetAt(scope.timeZone, scope.now)).bind(4, out.front().month + "-01");
  while (s.step())
    for (auto& m : out)
      if (m.month == s.text(0)) m.patients = static_cast<int>(s.integer(1));
  return out;
}

}  // namespace halvora::service
