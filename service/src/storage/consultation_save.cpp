/*
 * Works out a visit's number and fee, and stores a finished consultation together with the end of
 * the patient's queue entry. A save checks the patient, looks for an identical earlier save, picks
 * the queue entry, counts earlier visits, completes the entry and inserts the consultation, all in
 * one transaction. That order matters: the repeat check must come before the entry is looked up,
 * and the count before the insert.
 */
#include "storage/consultation_save.hpp"

#include <cmath>

namespace halvora::service {

namespace {

// A repeated save arriving within this many seconds is taken as the same save.
constexpr std::int64_t kRepeatWindowSeconds = 15 * 60;

// Takes no lock itself: visitInfo holds one around it, and save calls it inside its transaction.
VisitInfo readVisitInfo(Database& db, const std::string& clinicId, const std::string& patientId,
                        std::int64_t now, double clinicFee) {
  auto s = db.prepare(
      "SELECT COUNT(*), MAX(created_at) FROM consultations WHERE clinic_id = ?1 AND "
      "patient_id = ?2");
  s.bindAll(clinicId, patientId);
  s.step();
  VisitInfo info;
  info.visitNumber = static_cast<int>(s.integer(0)) + 1;
  auto last = s.optionalInteger(1);
  // MAX is NULL on a first visit, so that is no follow-up. The limit is inclusive: a visit exactly
  // 604800 seconds ago still counts.
  info.isFollowUp = last && now - *last <= std::int64_t(kFollowUpWindowDays) * 86400;
  // Half a fee is rounded to a whole number, halves up: 525 gives 263.
  info.suggestedFee = info.isFollowUp ? std::round(clinicFee / 2) : clinicFee;
  return info;
}

struct DayEntry {
  std::string id;
  std::string status;
  int tokenNumber = 0;
  std::string symptoms;
  bool mine = false;
};

// The patient's entry of the day that this save ends: the current one first, else the first
// waiting one. `mine` tells whether the doctor holds (or may take) it.
std::optional<DayEntry> entryOfTheDay(Database& db, const Consultation& c) {
  // An entry with no doctor is open to anyone while it waits, but once current it belongs to
  // whoever called it.
  auto s = db.prepare(
      "SELECT id, status, token_number, symptoms, (doctor_id = ?4 OR (doctor_id IS NULL AND "
      "(status = 'WAITING' OR called_by = ?4))) FROM queue_entries WHERE clinic_id = ?1 AND "
      "clinic_day = ?2 AND patient_id = ?3 AND removed_at IS NULL AND status IN ('CURRENT', "
      "'WAITING') ORDER BY CASE status WHEN 'CURRENT' THEN 0 ELSE 1 END, position, rowid");
  s.bindAll(c.clinicId, c.clinicDay, c.patientId, c.doctorId);
  std::optional<DayEntry> current;
  // Current entries come first. The doctor's own is returned at once; another's is remembered, and
  // it wins over any waiting entry, which makes save refuse. Waiting entries of other doctors are
  // passed over, so if there is nothing else the result is empty and the consultation is stored
  // without an entry.
  while (s.step()) {
    DayEntry e{s.text(0), s.text(1), static_cast<int>(s.integer(2)), s.text(3), s.integer(4) != 0};
    if (e.status == "CURRENT") {
      if (!current) current = e;
      if (e.mine) return e;
      continue;
    }
    // A waiting entry is taken only when no current one stands in the way.
    if (current) return current;
    if (e.mine) return e;
  }
  return current;
}

}  // namespace

VisitInfo ConsultationSave::visitInfo(const std::string& clinicId, const std::string& patientId,
                                      std::int64_t now, double clinicFee) {
  auto guard = db_.lock();
  return readVisitInfo(db_, clinicId, patientId, now, clinicFee);
}

SaveOutcome ConsultationSave::save(Consultation c, double clinicFee) {
  SaveOutcome out;
  db_.transaction([&] {
    auto patient =
        db_.prepare("SELECT name, symptoms FROM patients WHERE clinic_id = ?1 AND id = ?2");
    patient.bindAll(c.clinicId, c.patientId);
    if (!patient.step()) {
      out.refusal = SaveRefusal::PatientNotFound;
      return;
    }
    out.patientName = patient.text(0);
    auto registeredSymptoms = patient.text(1);

    // IS rather than = lets a missing doctor match a missing doctor.
    auto repeat = db_.prepare(
        "SELECT id FROM consultations WHERE clinic_id = ?1 AND patient_id = ?2 AND doctor_id IS "
        "?3 AND body_hash = ?4 AND created_at >= ?5 ORDER BY created_at DESC LIMIT 1");
    repeat.bindAll(c.clinicId, c.patientId, c.doctorId, c.bodyHash,
                   c.createdAt - kRepeatWindowSeconds);
    if (repeat.step()) {
      auto id = repeat.text(0);
      auto s = db_.prepare(
          "SELECT payment_status, token_number, visit_number, is_follow_up, created_at FROM "
          "consultations WHERE id = ?1");
      s.bind(1, id);
      s.step();
      // The answer carries the first save's id, number, time and payment status; created stays
      // false and nothing is written.
      c.id = id;
      c.paymentStatus = s.text(0);
      if (auto t = s.optionalInteger(1)) c.tokenNumber = static_cast<int>(*t);
      c.visitNumber = static_cast<int>(s.integer(2));
      c.isFollowUp = s.integer(3) != 0;
      c.createdAt = s.integer(4);
      out.consultation = c;
      return;
    }

    // On a repeat the entry is already completed, so this lookup could pick a different one of the
    // day.
    auto entry = entryOfTheDay(db_, c);
    if (entry && !entry->mine) {
      out.refusal = SaveRefusal::EntryHeldByAnother;
      return;
    }
    // Counted before the insert, or the consultation would count itself as an earlier visit.
    auto info = readVisitInfo(db_, c.clinicId, c.patientId, c.createdAt, clinicFee);
    c.visitNumber = info.visitNumber;
    c.isFollowUp = info.isFollowUp;
    if (entry) {
      c.queueEntryId = entry->id;
      c.tokenNumber = entry->tokenNumber;
      // Symptoms sent with the save win, then those of the queue entry, then those on the
      // patient's record.
      if (c.presentingSymptoms.empty()) c.presentingSymptoms = entry->symptoms;
      // COALESCE keeps the call already recorded; an entry completed straight from waiting gets
      // the save's time and doctor as its call.
      db_.prepare(
             "UPDATE queue_entries SET status = 'COMPLETED', completed_at = ?1, called_at = "
             "COALESCE(called_at, ?1), called_by = COALESCE(called_by, ?2) WHERE id = ?3")
          .bindAll(c.createdAt, c.doctorId, entry->id)
          .run();
      out.entryCompleted = true;
    }
    if (c.presentingSymptoms.empty()) c.presentingSymptoms = registeredSymptoms;
    c.id = insertConsultation(db_, c);
    out.consultation = c;
    out.created = true;
  });
  return out;
}

}  // namespace halvora::service
