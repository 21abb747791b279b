// The team's attendance: one check-in and one check-out per person per clinic day, and the
// monthly report the administrator reads.
//
// How a day counts (the service decides; the pages only show the figures):
// - Working days are Monday to Saturday in the clinic's time zone. Sunday is the weekly off; a
//   check-in on a Sunday still counts.
// - A check-in later than 09:30 clinic time (the day starts at 09:00, with 30 minutes' grace) is
//   late.
// - A day checked out after less than 4 hours of work is a half day; any other day with a
//   check-in is a present day (a check-in never checked out included).
// - A working day without a check-in is a leave day when an approved leave covers it, else an
//   absence. Absences are counted only for days that are over (today is not yet absent) and only
//   from the person's first day: for front-desk staff the day the account was made, or an earlier
//   recorded check-in; for anyone else (doctors have no check-in card) their first check-in.
// - Hours are the time between check-in and check-out, summed over the days checked out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/database.hpp"

namespace halvora::service {

inline constexpr int kLateAfterMinute = 9 * 60 + 30;
inline constexpr std::int64_t kHalfDayBelowSeconds = 4 * 3600;

struct AttendanceDay {
  std::int64_t checkInAt = 0;
  std::optional<std::int64_t> checkOutAt;
  bool isLate = false;
};

enum class AttendanceRefusal { None, AlreadyCheckedIn, NotCheckedIn, AlreadyCheckedOut };

struct AttendanceOutcome {
  AttendanceRefusal refusal = AttendanceRefusal::None;
  AttendanceDay day;
};

struct AttendanceRow {
  std::string userId, userName, userRole;
  int present = 0, leave = 0, absent = 0, halfDay = 0, lateCount = 0;
  double totalHours = 0;
};

class AttendanceStore {
 public:
  explicit AttendanceStore(Database& db) : db_(db) {}

  std::optional<AttendanceDay> today(const std::string& userId, const std::string& clinicDay);
  // Keyed by the clinic day, so a check-out forgotten yesterday never stands in today's way.
  AttendanceOutcome checkIn(const std::string& clinicId, const std::string& userId,
                            const std::string& clinicDay, std::int64_t now, bool late);
  AttendanceOutcome checkOut(const std::string& userId, const std::string& clinicDay,
                             std::int64_t now);

  // `month` is YYYY-MM; `today` the clinic's day now. Rows, by name: every active doctor and
  // front-desk staff member who has set up their account (zeros when they have no records), and
  // anyone else of the clinic with a check-in or approved leave in the month (a removed or
  // deactivated member's month of work still shows).
  std::vector<AttendanceRow> report(const std::string& clinicId, const std::string& timeZone,
                                    const std::string& month, const std::string& today);

 private:
  Database& db_;
};

}  // namespace halvora::service
