// Leave requests of a clinic's team and the administrator's decisions on them. A decision is
// final: a request leaves "pending" once, to "approved" or to "rejected" with a reason.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/database.hpp"

namespace halvora::service {

bool isLeaveType(const std::string& type);

struct LeaveRequest {
  std::string id;
  std::string userId, userName, userRole;
  std::string type;
  std::string status;
  std::string startDate, endDate;
  std::string reason;
  std::optional<std::string> rejectionReason;
  std::int64_t createdAt = 0;
};

enum class DecisionRefusal { None, NotFound, AlreadyDecided };

class LeaveStore {
 public:
  explicit LeaveStore(Database& db) : db_(db) {}

  LeaveRequest file(const std::string& clinicId, const std::string& userId, const std::string& type,
                    const std::string& startDate, const std::string& endDate,
                    const std::string& reason, std::int64_t now);
  // The clinic's requests, newest first; only `userId`'s when given.
  std::vector<LeaveRequest> list(const std::string& clinicId,
                                 const std::optional<std::string>& userId);
  // `rejectionReason` present means a rejection.
  DecisionRefusal decide(const std::string& clinicId, const std::string& id,
                         const std::string& deciderId,
                         const std::optional<std::string>& rejectionReason, std::int64_t now);

 private:
  Database& db_;
};

}  // namespace halvora::service
