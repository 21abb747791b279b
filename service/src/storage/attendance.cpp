/*
 * Records check-ins and check-outs by user and clinic day, and builds a month's report from those
 * records, approved leave and the users table. Checking in or out reads the day and writes it in
 * one transaction, and reports a refusal in the outcome instead of throwing. The report first
 * decides who gets a row, then counts attended days, then collects leave days, and last walks the
 * month day by day to tell leave from absence. That walk relies on the sets filled by the earlier
 * steps, so their order matters.
 */
#include "storage/attendance.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "crypto/random.hpp"
#include "storage/clinic_time.hpp"

namespace halvora::service {

namespace {

// Takes no guard itself: callers hold the lock or run it inside a transaction.
std::optional<AttendanceDay> readDay(Database& db, const std::string& userId,
                                     const std::string& clinicDay) {
  auto s = db.prepare(
      "SELECT check_in_at, check_out_at, is_late FROM attendance WHERE user_id = ?1 AND "
      "clinic_day = ?2");
  s.bindAll(userId, clinicDay);
  if (!s.step()) return std::nullopt;
  return AttendanceDay{s.integer(0), s.optionalInteger(1), s.integer(2) != 0};
}

// 1970-01-01 was a Thursday.
bool isSunday(std::int64_t days) { return ((days % 7) + 7 + 4) % 7 == 0; }

}  // namespace

std::optional<AttendanceDay> AttendanceStore::today(const std::string& userId,
                                                    const std::string& clinicDay) {
  auto guard = db_.lock();
  return readDay(db_, userId, clinicDay);
}

// The read and the insert share a transaction, so the check for an existing record still holds
// when the new one is written. A refusal carries the day already on record and leaves its times as
// they were.
AttendanceOutcome AttendanceStore::checkIn(const std::string& clinicId, const std::string& userId,
                                           const std::string& clinicDay, std::int64_t now,
                                           bool late) {
  AttendanceOutcome out;
  db_.transaction([&] {
    if (auto day = readDay(db_, userId, clinicDay)) {
      out.refusal = AttendanceRefusal::AlreadyCheckedIn;
      out.day = *day;
      return;
    }
    db_.prepare(
           "INSERT INTO attendance (id, clinic_id, user_id, clinic_day, check_in_at, is_late) "
           "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
        .bindAll(randomHex(12), clinicId, userId, clinicDay, now, late)
        .run();
    out.day = AttendanceDay{now, std::nullopt, late};
  });
  return out;
}

AttendanceOutcome AttendanceStore::checkOut(const std::string& userId, const std::string& clinicDay,
                                            std::int64_t now) {
  AttendanceOutcome out;
  db_.transaction([&] {
    auto day = readDay(db_, userId, clinicDay);
    if (!day) {
      out.refusal = AttendanceRefusal::NotCheckedIn;
      return;
    }
    // Copied before the second check, so that an AlreadyCheckedOut refusal still shows the
    // recorded times.
    out.day = *day;
    if (day->checkOutAt) {
      out.refusal = AttendanceRefusal::AlreadyCheckedOut;
      return;
    }
    db_.prepare("UPDATE attendance SET check_out_at = ?1 WHERE user_id = ?2 AND clinic_day = ?3")
        .bindAll(now, userId, clinicDay)
        .run();
    out.day.checkOutAt = now;
  });
  return out;
}

std::vector<AttendanceRow> AttendanceStore::report(const std::string& clinicId,
                                                   const std::string& timeZone,
                                                   const std::string& month,
                                                   const std::string& today) {
  const auto first = month + "-01";
  const auto firstDay = daysFromDate(first);
  // The first of the next month: day 28 plus four days always lands in it.
  const auto endDay = daysFromDate(dateFromDays(firstDay + 31).substr(0, 8) + "01");  // exclusive
  const auto last = dateFromDays(endDay - 1);

  auto guard = db_.read();
  std::map<std::string, AttendanceRow> rows;
  std::map<std::string, std::int64_t> since;  // the first day each person could attend
  auto member = [&](const std::string& id, const std::string& name, const std::string& role,
                    std::int64_t createdAt) {
    auto& row = rows[id];
    row.userId = id;
    row.userName = name;
    row.userRole = role;
    since[id] = daysFromDate(clinicDay(timeZone, createdAt));
  };
  // The two EXISTS branches must use the same month bounds and leave status as the queries below,
  // or people with records to count would have no row to hold them.
  auto users = db_.prepare(
      "SELECT u.id, u.name, u.role, u.created_at FROM users u WHERE u.clinic_id = ?1 AND "
      "((u.role IN ('doctor', 'staff') AND u.is_active = 1 AND u.removed_at IS NULL AND "
      "u.must_change_password = 0) OR EXISTS (SELECT 1 FROM attendance a WHERE "
      "a.user_id = u.id AND a.clinic_id = ?1 AND a.clinic_day BETWEEN ?2 AND ?3) OR EXISTS "
      "(SELECT 1 FROM leave_requests l WHERE l.user_id = u.id AND l.clinic_id = ?1 AND l.status "
      "= 'approved' AND l.start_date <= ?3 AND l.end_date >= ?2))");
  users.bindAll(clinicId, first, last);
  while (users.step()) member(users.text(0), users.text(1), users.text(2), users.integer(3));

  std::map<std::string, std::set<std::int64_t>> attended;
  auto days = db_.prepare(
      "SELECT user_id, clinic_day, check_in_at, check_out_at, is_late FROM attendance WHERE "
      "clinic_id = ?1 AND clinic_day BETWEEN ?2 AND ?3");
  days.bindAll(clinicId, first, last);
  while (days.step()) {
    auto it = rows.find(days.text(0));
    // Attendance is chosen by its own clinic_id but rows by the user's, so a record may have no
    // row here; it is skipped.
    if (it == rows.end()) continue;
    auto& row = it->second;
    attended[row.userId].insert(daysFromDate(days.text(1)));
    auto out = days.optionalInteger(3);
    // A day not checked out adds no hours and counts as present. With a check-out, 14399 seconds
    // make a half day and 14400 a present one.
    auto worked = out ? *out - days.integer(2) : std::int64_t(0);
    if (out && worked < kHalfDayBelowSeconds)
      row.halfDay++;
    else
      row.present++;
    if (days.integer(4) != 0) row.lateCount++;
    row.totalHours += static_cast<double>(worked) / 3600.0;
  }

  std::map<std::string, std::set<std::int64_t>> onLeave;
  auto leaves = db_.prepare(
      "SELECT user_id, start_date, end_date FROM leave_requests WHERE clinic_id = ?1 AND status "
      "= 'approved' AND start_date <= ?3 AND end_date >= ?2");
  leaves.bindAll(clinicId, first, last);
  while (leaves.step()) {
    // Clamping to the month keeps other months' days out: leave from 30 January to 2 February
    // gives a February report two days. Days go into a set, so overlapping leaves count once.
    auto from = std::max(daysFromDate(leaves.text(1)), firstDay);
    auto to = std::min(daysFromDate(leaves.text(2)), endDay - 1);
    for (auto d = from; d <= to; ++d) onLeave[leaves.text(0)].insert(d);
  }

  // The first day each person ever checked in, in any month.
  std::map<std::string, std::int64_t> firstCheckIn;
  auto firsts = db_.prepare(
      "SELECT user_id, MIN(clinic_day) FROM attendance WHERE clinic_id = ?1 GROUP BY user_id");
  firsts.bindAll(clinicId);
  while (firsts.step()) firstCheckIn[firsts.text(0)] = daysFromDate(firsts.text(1));

  const auto todayDays = daysFromDate(today);
  std::vector<AttendanceRow> out;
  for (auto& [id, row] : rows) {
    // Front-desk staff check in from their dashboard, so their days count from the day the
    // account was made (or an earlier imported record). Doctors and administrators have no
    // check-in card: a day without a record is an absence only once they have started checking
    // in, else a month without records would read as a month of absences.
    auto first = firstCheckIn.find(id);
    // Starting at endDay means no absences at all, since the loop below stops before it; this is
    // what someone other than staff gets without any check-in.
    auto start = endDay;
    if (row.userRole == "staff") start = since[id];
    if (first != firstCheckIn.end()) start = std::min(start, first->second);
    for (auto d = firstDay; d < endDay; ++d) {
      // The order of tests decides the count: a Sunday or an attended day is done with first, so a
      // check-in during approved leave is not also a leave day. Leave is counted for days still to
      // come, absence is not.
      if (isSunday(d) || attended[id].count(d)) continue;
      if (onLeave[id].count(d))
        row.leave++;
      else if (d < todayDays && d >= start)
        row.absent++;
    }
    // Rounded to hundredths once, after summing, so that daily rounding does not add up: 10000
    // seconds give 2.78.
    row.totalHours = static_cast<double>(std::llround(row.totalHours * 100)) / 100;
    out.push_back(row);
  }
  std::sort(out.begin(), out.end(),
            [](const auto& a, const auto& b) { return a.userName < b.userName; });
  return out;
}

}  // namespace halvora::service
