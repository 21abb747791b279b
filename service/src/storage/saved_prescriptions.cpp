/*
 * Keeps each doctor's prescription templates as rows of saved_prescriptions, with the medicines
 * packed into one JSON text column. add writes that text with medicinesJson and list turns it back
 * with medicinesFromJson, so a change to one has to suit the other and the rows already stored.
 * list and remove both filter on the doctor's id.
 */
#include "storage/saved_prescriptions.hpp"

#include "crypto/random.hpp"

namespace halvora::service {

std::vector<SavedPrescription> SavedPrescriptionStore::list(const std::string& doctorId) {
  auto guard = db_.read();
  // rowid puts the later insert first when two templates share a created_at.
  auto s = db_.prepare(
      "SELECT id, name, diagnosis, medicines, notes, created_at FROM saved_prescriptions WHERE "
      "doctor_id = ?1 ORDER BY created_at DESC, rowid DESC");
  s.bind(1, doctorId);
  std::vector<SavedPrescription> out;
  while (s.step()) {
    SavedPrescription p;
    p.id = s.text(0);
    p.name = s.text(1);
    p.diagnosis = s.text(2);
    p.medicines = medicinesFromJson(s.text(3));
    p.notes = s.text(4);
    p.createdAt = s.integer(5);
    out.push_back(std::move(p));
  }
  return out;
}

SavedPrescription SavedPrescriptionStore::add(const std::string& clinicId,
                                              const std::string& doctorId, SavedPrescription p) {
  // Replaces any id the caller set, while createdAt is stored as given; the returned copy carries
  // the new id.
  p.id = randomHex(12);
  auto guard = db_.lock();
  db_.prepare(
         "INSERT INTO saved_prescriptions (id, clinic_id, doctor_id, name, diagnosis, medicines, "
         "notes, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
      .bindAll(p.id, clinicId, doctorId, p.name, p.diagnosis, medicinesJson(p.medicines).dump(),
               p.notes, p.createdAt)
      .run();
  return p;
}

bool SavedPrescriptionStore::remove(const std::string& doctorId, const std::string& id) {
  auto guard = db_.lock();
  auto s = db_.prepare("DELETE FROM saved_prescriptions WHERE id = ?1 AND doctor_id = ?2");
  s.bindAll(id, doctorId);
  s.run();
  return s.changes() > 0;
}

}  // namespace halvora::service
