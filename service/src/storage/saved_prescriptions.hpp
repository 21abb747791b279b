// A doctor's own prescription templates: a name, a diagnosis, medicine rows and advice, applied
// to later patients with one click. Each doctor sees and deletes only their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/practice.hpp"

namespace halvora::service {

struct SavedPrescription {
  std::string id;
  std::string name;
  std::string diagnosis;
  std::vector<PrescribedMedicine> medicines;
  std::string notes;  // the advice printed for the patient
  std::int64_t createdAt = 0;
};

class SavedPrescriptionStore {
 public:
  explicit SavedPrescriptionStore(Database& db) : db_(db) {}

  // Newest first.
  std::vector<SavedPrescription> list(const std::string& doctorId);
  SavedPrescription add(const std::string& clinicId, const std::string& doctorId,
                        SavedPrescription p);
  // False when the template is not this doctor's (or does not exist).
  bool remove(const std::string& doctorId, const std::string& id);

 private:
  Database& db_;
};

}  // namespace halvora::service
