// The doctor's moves on the day's queue: call the next patient, send a called patient back
// (not here), take an entry off the list, and put a walk-in straight into consultation. A
// doctor acts on their own entries and on those registered for no particular doctor; an
// unassigned entry a doctor calls is that doctor's patient in consultation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "storage/database.hpp"

namespace halvora::service {

struct QueueCall {
  std::string queueId;
  std::string patientId;
  int tokenNumber = 0;
  std::string patientName;
};

struct CallOutcome {
  QueueCall called;
  std::optional<QueueCall> next;  // the patient now first in line, if any
};

enum class QueueMove { Done, NotFound, WrongState };

class QueueActions {
 public:
  explicit QueueActions(Database& db) : db_(db) {}

  // The first waiting entry becomes "CURRENT" (called now, by the doctor); the doctor's
  // previous current entry is completed. Nobody waiting: nothing changes, nullopt.
  std::optional<CallOutcome> callNext(const std::string& clinicId, const std::string& day,
                                      const std::string& doctorId, std::int64_t now);
  // "CURRENT" back to "WAITING" with one more missed call, placed at the end of the line.
  QueueMove skip(const std::string& clinicId, const std::string& day, const std::string& doctorId,
                 const std::string& queueId);
  // A waiting or current entry leaves the list (it stays stored, marked removed).
  QueueMove remove(const std::string& clinicId, const std::string& day, const std::string& doctorId,
                   const std::string& queueId, std::int64_t now);
  // The entry becomes the doctor's "CURRENT" one at once, completing the previous current one.
  void startNow(const std::string& clinicId, const std::string& day, const std::string& doctorId,
                const std::string& queueId, std::int64_t now);

 private:
  Database& db_;
};

}  // namespace halvora::service
