#include "storage/queue_actions.hpp"

#include "crypto/random.hpp"
#include "storage/practice.hpp"

namespace halvora::service {

namespace {

// The entries a doctor acts on: theirs and the unassigned ones of the day, not removed.
constexpr const char* kScope =
    " q.clinic_id = ?1 AND q.clinic_day = ?2 AND q.removed_at IS NULL AND "
    "(q.doctor_id IS NULL OR q.doctor_id = ?3) ";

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
  db.prepare(std::string("UPDATE queue_entries SET status = 'COMPLETED', completed_at = ?4 "
                         "WHERE id IN (SELECT q.id FROM queue_entries q WHERE") +
             kScope + "AND q.status = 'CURRENT')")
      .bindAll(clinicId, day, doctorId, now)
      .run();
}

void makeCurrent(Database& db, const std::string& queueId, const std::string& doctorId,
                 std::int64_t now) {
  db.prepare(
        "UPDATE queue_entries SET status = 'CURRENT', called_at = ?1, doctor_id = ?2, "
        "doctor_name = (SELECT name FROM users WHERE id = ?2) WHERE id = ?3")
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
    if (!first) return;
    completeCurrent(db_, clinicId, day, doctorId, now);
    makeCurrent(db_, first->queueId, doctorId, now);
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
    completeCurrent(db_, clinicId, day, doctorId, now);
    makeCurrent(db_, queueId, doctorId, now);
  });
}

nlohmann::json QueueActions::list(const std::string& clinicId, const std::string& day,
                                  const std::optional<std::string>& doctorId) {
  auto guard = db_.lock();
  auto s = db_.prepare(
      "SELECT q.id, q.token_number, q.status, q.source, q.missed_count, q.created_at, q.called_at, "
      "q.completed_at, q.doctor_id, q.doctor_name, q.symptoms, p.id, p.name, p.age, p.gender "
      "FROM queue_entries q JOIN patients p ON p.id = q.patient_id AND p.clinic_id = q.clinic_id "
      "WHERE q.clinic_id = ?1 AND q.clinic_day = ?2 AND q.removed_at IS NULL "
      "AND (?3 IS NULL OR q.doctor_id IS NULL OR q.doctor_id = ?3) ORDER BY q.position, q.rowid");
  s.bindAll(clinicId, day, doctorId);
  auto out = nlohmann::json::array();
  auto time = [&](int col) {
    auto v = s.optionalInteger(col);
    return v ? nlohmann::json(isoUtc(*v)) : nlohmann::json();
  };
  while (s.step()) {
    nlohmann::json e = {{"id", s.text(0)},
                        {"tokenNumber", s.integer(1)},
                        {"status", s.text(2)},
                        {"source", s.text(3)},
                        {"missedCount", s.integer(4)},
                        {"createdAt", isoUtc(s.integer(5))},
                        {"calledAt", time(6)},
                        {"completedAt", time(7)},
                        {"patient",
                         {{"id", s.text(11)},
                          {"name", s.text(12)},
                          {"age", s.integer(13)},
                          {"gender", s.text(14)},
                          {"symptoms", s.text(10)}}}};
    if (auto d = s.optionalText(8)) e["doctorId"] = *d;
    if (auto d = s.optionalText(9)) e["doctorName"] = *d;
    out.push_back(std::move(e));
  }
  return out;
}

std::string QueueActions::patientForPhone(const std::string& clinicId, const std::string& name,
                                          int age, const std::string& gender,
                                          const std::string& phone, const std::string& symptoms,
                                          std::int64_t now) {
  std::string id;
  db_.transaction([&] {
    auto existing = db_.prepare("SELECT id FROM patients WHERE clinic_id = ?1 AND phone = ?2");
    existing.bindAll(clinicId, phone);
    if (existing.step()) {
      id = existing.text(0);
      db_.prepare("UPDATE patients SET symptoms = ?1, updated_at = ?2 WHERE id = ?3")
          .bindAll(symptoms, now, id)
          .run();
      return;
    }
    id = randomHex(12);
    db_.prepare(
           "INSERT INTO patients (id, clinic_id, name, age, gender, phone, symptoms, created_at, "
           "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8)")
        .bindAll(id, clinicId, name, age, gender, phone, symptoms, now)
        .run();
  });
  return id;
}

std::pair<std::string, int> QueueActions::add(const std::string& clinicId, const std::string& day,
                                              const std::string& patientId,
                                              const std::optional<std::string>& doctorId,
                                              const std::string& symptoms,
                                              const std::string& source, std::int64_t now) {
  std::string id = randomHex(12);
  int token = 0;
  db_.transaction([&] {
    auto t = db_.prepare(
        "SELECT COALESCE(MAX(token_number), 0) + 1 FROM queue_entries WHERE clinic_id = ?1 AND "
        "clinic_day = ?2 AND COALESCE(doctor_id, '') = COALESCE(?3, '')");
    t.bindAll(clinicId, day, doctorId);
    t.step();
    token = static_cast<int>(t.integer(0));
    auto p = db_.prepare(
        "SELECT COALESCE(MAX(position), 0) + 1 FROM queue_entries WHERE clinic_id = ?1 AND "
        "clinic_day = ?2");
    p.bindAll(clinicId, day);
    p.step();
    db_.prepare(
           "INSERT INTO queue_entries (id, clinic_id, clinic_day, patient_id, doctor_id, "
           "doctor_name, token_number, status, symptoms, source, position, created_at) VALUES "
           "(?1, ?2, ?3, ?4, ?5, (SELECT name FROM users WHERE id = ?5), ?6, 'WAITING', ?7, ?8, "
           "?9, ?10)")
        .bindAll(id, clinicId, day, patientId, doctorId, token, symptoms, source, p.integer(0), now)
        .run();
  });
  return {id, token};
}

}  // namespace halvora::service
