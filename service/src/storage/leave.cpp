/*
 * Records leave requests of a clinic's team and the decisions on them. A request is inserted
 * without a status, which the table's default supplies, and is then read back joined with its
 * user's name and role. A decision is one conditional update on the pending status, and a second
 * query runs only when that update changed nothing, to tell the caller why.
 */
#include "storage/leave.hpp"

#include "crypto/random.hpp"

namespace halvora::service {

namespace {

// readLeave reads these columns by position, so both must change together. The inner join leaves
// out a request whose user row no longer exists.
constexpr const char* kSelectLeave =
    "SELECT l.id, l.user_id, u.name, u.role, l.type, l.status, l.start_date, l.end_date, "
    "l.reason, l.rejection_reason, l.created_at FROM leave_requests l JOIN users u ON u.id = "
    "l.user_id ";

LeaveRequest readLeave(Statement& s) {
  return LeaveRequest{s.text(0), s.text(1), s.text(2), s.text(3),         s.text(4),    s.text(5),
                      s.text(6), s.text(7), s.text(8), s.optionalText(9), s.integer(10)};
}

}  // namespace

// The match is exact and case-sensitive, so "Casual" is refused. LeaveStore::file does not call
// this itself.
bool isLeaveType(const std::string& type) {
  return type == "casual" || type == "sick" || type == "earned" || type == "unpaid";
}

LeaveRequest LeaveStore::file(const std::string& clinicId, const std::string& userId,
                              const std::string& type, const std::string& startDate,
                              const std::string& endDate, const std::string& reason,
                              std::int64_t now) {
  auto guard = db_.lock();
  auto id = randomHex(12);
  db_.prepare(
         "INSERT INTO leave_requests (id, clinic_id, user_id, type, start_date, end_date, "
         "reason, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
      .bindAll(id, clinicId, userId, type, startDate, endDate, reason, now)
      .run();
  // Reading the row back under the same guard returns what the table filled in, such as the
  // status, along with the user's name and role.
  auto s = db_.prepare(std::string(kSelectLeave) + "WHERE l.id = ?1");
  s.bind(1, id);
  s.step();
  return readLeave(s);
}

std::vector<LeaveRequest> LeaveStore::list(const std::string& clinicId,
                                           const std::optional<std::string>& userId) {
  auto guard = db_.lock();
  // A missing userId makes ?2 NULL, which switches the user filter off, so one statement serves
  // both listings.
  auto s = db_.prepare(std::string(kSelectLeave) +
                       "WHERE l.clinic_id = ?1 AND (?2 IS NULL OR l.user_id = ?2) ORDER BY "
                       "l.created_at DESC, l.rowid DESC");
  s.bindAll(clinicId, userId);
  std::vector<LeaveRequest> out;
  while (s.step()) out.push_back(readLeave(s));
  return out;
}

DecisionRefusal LeaveStore::decide(const std::string& clinicId, const std::string& id,
                                   const std::string& deciderId,
                                   const std::optional<std::string>& rejectionReason,
                                   std::int64_t now) {
  auto guard = db_.lock();
  // Only a pending request changes, so of two decisions racing each other one wins whole.
  auto s = db_.prepare(
      "UPDATE leave_requests SET status = ?1, rejection_reason = ?2, decided_by = ?3, "
      "decided_at = ?4 WHERE clinic_id = ?5 AND id = ?6 AND status = 'pending'");
  // The presence of a reason decides, not its content: an empty string still rejects.
  s.bindAll(rejectionReason ? "rejected" : "approved", rejectionReason, deciderId, now, clinicId,
            id);
  s.run();
  if (s.changes() > 0) return DecisionRefusal::None;
  // The guard is still held, so this lookup sees the state the update met. A request of another
  // clinic counts as not found.
  auto exists = db_.prepare("SELECT 1 FROM leave_requests WHERE clinic_id = ?1 AND id = ?2");
  exists.bindAll(clinicId, id);
  return exists.step() ? DecisionRefusal::AlreadyDecided : DecisionRefusal::NotFound;
}

}  // namespace halvora::service
