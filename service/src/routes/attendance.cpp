// Each team member's check-in and check-out, and the administrator's monthly report.
//
//   GET  /api/attendance/today      -> {checkInTime?, checkOutTime?, isLate}  ({} before check-in)
//   POST /api/attendance/check-in   -> the same record; 409 when already checked in today
//   POST /api/attendance/check-out  -> the same record; 409 before check-in or when done
//   GET  /api/attendance/report?month=YYYY-MM  (the clinic's admin)
//        -> [{userId, userName, userRole, present, leave, absent, halfDay, lateCount, totalHours}]
// "Today" is the clinic's calendar day; how days count is written in storage/attendance.hpp.
#include "storage/attendance.hpp"

#include "routes/clinic_caller.hpp"
#include "storage/clinic_time.hpp"

namespace halvora::service {

namespace {

// Shared by the three personal routes, so a page reads the same shape whether it asks, checks in
// or checks out. No record gives an empty object rather than null.
nlohmann::json dayRecord(const std::optional<AttendanceDay>& day) {
  if (!day) return nlohmann::json::object();
  // The record holds seconds and isoTimestamp takes milliseconds, hence the factor: 1700000000 is
  // passed on as 1700000000000.
  nlohmann::json out = {{"checkInTime", isoTimestamp(day->checkInAt * 1000)},
                        {"isLate", day->isLate}};
  // The key is left out until check-out, so its presence is what tells a finished day from an open
  // one.
  if (day->checkOutAt) out["checkOutTime"] = isoTimestamp(*day->checkOutAt * 1000);
  return out;
}

Response today(App& app, Request& req) {
  auto caller = requireClinicCaller(app, req);
  return Response::json(200,
                        dayRecord(AttendanceStore(app.db()).today(caller.user.id, caller.today)));
}

Response checkIn(App& app, Request& req) {
  auto caller = requireClinicCaller(app, req);
  // One reading of the clock serves both the lateness test and the stored time, so the two cannot
  // disagree when a minute turns in between.
  auto now = app.now();
  // Strictly greater: a check-in within the minute kLateAfterMinute itself is still on time, and
  // the next minute is the first late one. The minute is taken in the clinic's time zone, not the
  // server's.
  bool late = minuteOfDay(caller.timeZone, now) > kLateAfterMinute;
  auto outcome =
      AttendanceStore(app.db()).checkIn(caller.clinicId, caller.user.id, caller.today, now, late);
  if (outcome.refusal == AttendanceRefusal::AlreadyCheckedIn)
    throw ApiError{409, "You have already checked in today", "ALREADY_CHECKED_IN", {}};
  return Response::json(200, dayRecord(outcome.day));
}

Response checkOut(App& app, Request& req) {
  auto caller = requireClinicCaller(app, req);
  auto outcome = AttendanceStore(app.db()).checkOut(caller.user.id, caller.today, app.now());
  // The two refusals share status 409, so the code is what tells a client whether the day was
  // never begun or is already done.
  if (outcome.refusal == AttendanceRefusal::NotCheckedIn)
    throw ApiError{409, "You have not checked in today", "NOT_CHECKED_IN", {}};
  if (outcome.refusal == AttendanceRefusal::AlreadyCheckedOut)
    throw ApiError{409, "You have already checked out today", "ALREADY_CHECKED_OUT", {}};
  return Response::json(200, dayRecord(outcome.day));
}

// The clinic comes from the caller, not from the request, so an administrator can only ask for
// their own team.
Response report(App& app, Request& req) {
  auto caller = requireClinicCaller(app, req);
  if (caller.user.role != "admin")
    throw ApiError{403, "Only the clinic's administrator can see attendance", "FORBIDDEN", {}};
  // Without a month the clinic's current one is used: "2025-03-14" is cut to "2025-03".
  auto month = req.queryValue("month").value_or(caller.today.substr(0, 7));
  // A month is checked as the date of its first day: "2025-03" is tested as "2025-03-01". Text of
  // any other length is refused before that.
  if (month.size() != 7 || !isDateText(month + "-01"))
    throw ApiError{400, "Month must be a month (YYYY-MM)", "VALIDATION_ERROR", {}};
  auto out = nlohmann::json::array();
  for (const auto& r :
       AttendanceStore(app.db()).report(caller.clinicId, caller.timeZone, month, caller.today))
    out.push_back({{"userId", r.userId},
                   {"userName", r.userName},
                   {"userRole", r.userRole},
                   {"present", r.present},
                   {"leave", r.leave},
                   {"absent", r.absent},
                   {"halfDay", r.halfDay},
                   {"lateCount", r.lateCount},
                   {"totalHours", r.totalHours}});
  return Response::json(200, out);
}

}  // namespace

void registerAttendanceRoutes(App& app) {
  // The handlers hold the app by reference, so it must outlive the routes added here.
  auto& r = app.router();
  r.add("GET", "/api/attendance/today", [&app](Request& req) { return today(app, req); });
  r.add("POST", "/api/attendance/check-in", [&app](Request& req) { return checkIn(app, req); });
  r.add("POST", "/api/attendance/check-out", [&app](Request& req) { return checkOut(app, req); });
  r.add("GET", "/api/attendance/report", [&app](Request& req) { return report(app, req); });
}

}  // namespace halvora::service
