// Leave requests: filed by a clinic's team member for themselves, decided by the clinic's
// administrator. A decision is final.
//
//   GET  /api/attendance/leave     -> [{id, userId, userName, userRole, type, status, startDate,
//                                       endDate, reason, rejectionReason?, createdAt}]
//        (the administrator sees the clinic's requests, everyone else their own; newest first)
//   POST /api/attendance/leave {type, startDate, endDate, reason} -> 201 the request
//   POST /api/attendance/leave/{id}/approve                      -> the request's new state
//   POST /api/attendance/leave/{id}/reject {reason}              -> the same; 409 once decided
#include "storage/leave.hpp"

#include "http/json_body.hpp"
#include "routes/clinic_caller.hpp"
#include "routes/practice_caller.hpp"
#include "storage/clinic_time.hpp"

namespace halvora::service {

namespace {

constexpr std::size_t kMaxReason = 500;
constexpr std::int64_t kMaxLeaveDays = 90;

// Strips blanks from both ends: "  flu " gives a = 2 and a last index of 4, so 3 characters are
// kept. Text of blanks alone must return early, because substr would throw on npos.
std::string trimmed(const std::string& s) {
  auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// The reason of a request or of a rejection: required, trimmed, bounded.
std::string reasonOf(const nlohmann::json& body, const char* missing) {
  auto it = body.find("reason");
  // An absent reason, one that is not a string and, below, a blank one all answer with the
  // caller's own message. The iterator is dereferenced next, so invalidField must not return.
  if (it == body.end() || !it->is_string()) invalidField(missing);
  auto reason = trimmed(it->get<std::string>());
  if (reason.empty()) invalidField(missing);
  // Counted after trimming and through utf8Length rather than size(), so outer blanks don't use up
  // the limit.
  if (utf8Length(reason) > kMaxReason) invalidField("The reason is too long");
  return reason;
}

nlohmann::json leaveRecord(const LeaveRequest& l) {
  nlohmann::json out = {{"id", l.id},
                        {"userId", l.userId},
                        {"userName", l.userName},
                        {"userRole", l.userRole},
                        {"type", l.type},
                        {"status", l.status},
                        {"startDate", l.startDate},
                        {"endDate", l.endDate},
                        {"reason", l.reason},
                        {"createdAt", isoTimestamp(l.createdAt * 1000)}};
  // The key is left out, not sent as null, while there is no rejection reason.
  if (l.rejectionReason) out["rejectionReason"] = *l.rejectionReason;
  return out;
}

Response list(App& app, Request& req) {
  auto caller = requireClinicCaller(app, req);
  // An empty filter lists the whole clinic. The id comes from the authenticated caller, never from
  // the request, so other roles cannot ask for a colleague's leave.
  auto only = caller.user.role == "admin" ? std::nullopt : std::optional(caller.user.id);
  auto out = nlohmann::json::array();
  for (const auto& l : LeaveStore(app.db()).list(caller.clinicId, only))
    out.push_back(leaveRecord(l));
  return Response::json(200, out);
}

// Files for the caller's own id and clinic; the body has no say in either. Every check runs before
// the store is called, so a refused request writes nothing.
Response file(App& app, Request& req) {
  auto caller = requireClinicCaller(app, req);
  auto body = parseJsonObject(req.body);
  auto type = requireString(body, "type");
  if (!isLeaveType(type)) invalidField("Leave type must be casual, sick, earned or unpaid");
  auto start = requireString(body, "startDate");
  auto end = requireString(body, "endDate");
  if (!isDateText(start) || !isDateText(end))
    invalidField("Leave dates must be dates (YYYY-MM-DD)");
  // Plain string comparison orders YYYY-MM-DD dates correctly, but only once isDateText has passed
  // both. Equal dates are allowed and make a one-day leave.
  if (end < start) invalidField("The leave cannot end before it starts");
  // Both end days count, hence >= on the difference: 1 January to 31 March in a common year
  // differs by 89 and passes as 90 days, while 1 April differs by 90 and is refused.
  if (daysFromDate(end) - daysFromDate(start) >= kMaxLeaveDays)
    invalidField("One request covers at most 90 days");
  auto reason = reasonOf(body, "Please give a reason for the leave");
  auto l = LeaveStore(app.db()).file(caller.clinicId, caller.user.id, type, start, end, reason,
                                     app.now());
  return Response::json(201, leaveRecord(l));
}

// Serves both decision routes. The store gets no approve flag: an empty rejection means approval,
// a filled one carries the reason for refusing. That reason is checked before the store is
// touched, so a rejection without one leaves the request undecided.
Response decide(App& app, Request& req, bool approve) {
  auto caller = requireClinicCaller(app, req);
  if (caller.user.role != "admin")
    throw ApiError{403, "Only the clinic's administrator can decide on leave", "FORBIDDEN", {}};
  std::optional<std::string> rejection;
  if (!approve)
    rejection = reasonOf(parseJsonObject(req.body), "Please give a reason for the rejection");
  LeaveStore store(app.db());
  const auto& id = req.params["id"];
  switch (store.decide(caller.clinicId, id, caller.user.id, rejection, app.now())) {
    case DecisionRefusal::NotFound:
      throw ApiError{404, "Leave request not found", "NOT_FOUND", {}};
    case DecisionRefusal::AlreadyDecided:
      throw ApiError{409, "This leave request has already been decided", "ALREADY_DECIDED", {}};
    case DecisionRefusal::None:
      break;
  }
  // decide reports only whether it was refused, so the new state is read back from the clinic's
  // full list, with no user filter because the request belongs to someone else as a rule.
  for (const auto& l : store.list(caller.clinicId, std::nullopt))
    if (l.id == id) return Response::json(200, leaveRecord(l));
  // Reached when the list lacks the request; the decision has already gone through by then, so the
  // answer stays 200.
  return Response::json(200, nlohmann::json::object());
}

}  // namespace

void registerLeaveRoutes(App& app) {
  auto& r = app.router();
  r.add("GET", "/api/attendance/leave", [&app](Request& req) { return list(app, req); });
  r.add("POST", "/api/attendance/leave", [&app](Request& req) { return file(app, req); });
  r.add("POST", "/api/attendance/leave/:id/approve",
        [&app](Request& req) { return decide(app, req, true); });
  r.add("POST", "/api/attendance/leave/:id/reject",
        [&app](Request& req) { return decide(app, req, false); });
}

}  // namespace halvora::service
