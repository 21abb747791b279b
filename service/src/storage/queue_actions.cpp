/*
 * Moves patients through a doctor's queue for one clinic day: calling the next, skipping, removing
 * and starting a chosen one. Each action runs in a transaction, so its checks and updates belong
 * together. callNext, skip and remove look entries up through the shared kScope condition, whose
 * ?1 to ?3 are clinic, day and doctor. An entry goes from WAITING to CURRENT to COMPLETED, and a
 * skip takes it back to WAITING.
 */
#include "storage/queue_actions.hpp"

namespace halvora::service {

namespace {

// The entries a doctor acts on: theirs, and the unassigned ones of the day that are still
// waiting or that this doctor called. Once called, an unassigned patient is the caller's
// until sent back to the waiting line.
constexpr const char* kScope =
    " q.clinic_id = ?1 AND q.clinic_day = ?2 AND q.removed_at IS NULL AND (q.doctor_id = ?3 OR "
    "(q.doctor_id IS NULL AND (q.status = 'WAITING' OR q.called_by = ?3))) ";

// The join drops an entry whose patient is not registered at the same clinic. Equal positions fall
// back to rowid, the order of insertion.
std::optional<QueueCall> firstWaiting(Database& db, const std::string& clinicId,
                                      const std::string& day, const std::string& doctorId) {
  auto s = db.prepare(
      std::string("SELECT q.id, q.patient_id, q.token_number, p.name FROM queue_entries q "
                  "JOIN patients p ON p.id = q.patient_id AND p.clinic_id = q.clinic_id WHERE") +
      kScope + "AND q.status = 'WAITING' ORDER BY q.position, q.rowid LIMIT 1");
  s.bindAll(clinicId, day, doctorId);
  if (!s.step()) return std::nullopt;
  return QueueCall{s.text(0), s.text(1), static_cast<int>(s.integer(2)), s.text(3)};
}

// Answers nullopt for an entry outside the doctor's scope, including an unassigned one that
// another doctor has called, so callers report it as not found.
std::optional<std::string> statusOf(Database& db, const std::string& clinicId,
                                    const std::string& day, const std::string& doctorId,
                                    const std::string& queueId) {
  auto s = db.prepare(std::string("SELECT q.status FROM queue_entries q WHERE") + kScope +
                      "AND q.id = ?4");
  s.bindAll(clinicId, day, doctorId, queueId);
  if (!s.step()) return std::nullopt;
  return s.text(0);
}

void completeCurrent(Database& db, const std::string& clinicId, const std::string& day,
                     const std::string& doctorId, std::int64_t now) {
  // Only the doctor's own patient in consultation: an unassigned one counts as the doctor's
  // who called it.
  db.prepare(
        "UPDATE queue_entries SET status = 'COMPLETED', completed_at = ?4 WHERE clinic_id = ?1 "
        "AND clinic_day = ?2 AND removed_at IS NULL AND status = 'CURRENT' AND "
        "(doctor_id = ?3 OR (doctor_id IS NULL AND called_by = ?3))")
      .bindAll(clinicId, day, doctorId, now)
      .run();
}

void makeCurrent(Database& db, const std::string& queueId, const std::string& doctorId,
                 std::int64_t now) {
  // The entry keeps its line (doctor_id): its token number belongs to that line.
  db.prepare(
        "UPDATE queue_entries SET status = 'CURRENT', called_at = ?1, called_by = ?2 WHERE id = ?3")
      .bindAll(now, doctorId, queueId)
      .run();
}

}  // namespace

std::optional<CallOutcome> QueueActions::callNext(const std::string& clinicId,
                                                  const std::string& day,
                                                  const std::string& doctorId, std::int64_t now) {
  std::optional<CallOutcome> outcome;
  db_.transaction([&] {
    auto first = firstWaiting(db_, clinicId, day, doctorId);
    // With nobody waiting, nothing is written: the patient in consultation stays CURRENT and the
    // caller gets nullopt.
    if (!first) return;
    // Must come before makeCurrent, or the patient just called would match as the doctor's current
    // one and be completed at once.
    completeCurrent(db_, clinicId, day, doctorId, now);
    makeCurrent(db_, first->queueId, doctorId, now);
    // The second lookup runs after the call, so it finds the one who follows. With token 3 current
    // and 4 and 5 waiting, 3 is completed, 4 is called and 5 is reported as next.
    outcome = CallOutcome{*first, firstWaiting(db_, clinicId, day, doctorId)};
  });
  return outcome;
}

QueueMove QueueActions::skip(const std::string& clinicId, const std::string& day,
                             const std::string& doctorId, const std::string& queueId) {
  QueueMove result = QueueMove::Done;
  db_.transaction([&] {
    auto status = statusOf(db_, clinicId, day, doctorId, queueId);
    if (!status) {
      result = QueueMove::NotFound;
      return;
    }
    // Only a patient who has been called can be skipped; one still waiting keeps their place. The
    // new position is one above the highest of the whole clinic day, across all doctors: if that
    // is 7, the entry gets 8.
    if (*status != "CURRENT") {
      result = QueueMove::WrongState;
      return;
    }
    // At the end of the line: the others who came on time are not held up a second time.
    db_.prepare(
           "UPDATE queue_entries SET status = 'WAITING', missed_count = missed_count + 1, "
           "position = (SELECT COALESCE(MAX(position), 0) + 1 FROM queue_entries "
           "WHERE clinic_id = ?1 AND clinic_day = ?2) WHERE id = ?3")
        .bindAll(clinicId, day, queueId)
        .run();
  });
  return result;
}

QueueMove QueueActions::remove(const std::string& clinicId, const std::string& day,
                               const std::string& doctorId, const std::string& queueId,
                               std::int64_t now) {
  QueueMove result = QueueMove::Done;
  db_.transaction([&] {
    auto status = statusOf(db_, clinicId, day, doctorId, queueId);
    if (!status) {
      result = QueueMove::NotFound;
      return;
    }
    if (*status != "WAITING" && *status != "CURRENT") {
      result = QueueMove::WrongState;
      return;
    }
    // The row stays and keeps its status; removed_at alone hides it from kScope. Removing it a
    // second time therefore answers NotFound, while a completed entry gives WrongState.
    db_.prepare("UPDATE queue_entries SET removed_at = ?1 WHERE id = ?2")
        .bindAll(now, queueId)
        .run();
  });
  return result;
}

void QueueActions::startNow(const std::string& clinicId, const std::string& day,
                            const std::string& doctorId, const std::string& queueId,
                            std::int64_t now) {
  db_.transaction([&] {
    // Same order as in callNext, for the same reason. makeCurrent matches on the id alone, so the
    // caller must already know that the entry is one this doctor may start.
    completeCurrent(db_, clinicId, day, doctorId, now);
    makeCurrent(db_, queueId, doctorId, now);
  });
}

}  // namespace halvora::service
