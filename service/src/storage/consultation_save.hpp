// Saving a consultation ends the visit: in one transaction the patient's entry of the day is
// completed, the consultation is stored with its pending payment and pending delivery. The same
// save sent twice (a double click, two tabs) stores one consultation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "storage/practice.hpp"

namespace halvora::service {

// A consultation this long ago or less makes today's visit a follow-up.
inline constexpr int kFollowUpWindowDays = 7;

struct VisitInfo {
  bool isFollowUp = false;
  double suggestedFee = 0;
  int visitNumber = 1;
};

enum class SaveRefusal { None, PatientNotFound, EntryHeldByAnother };

struct SaveOutcome {
  SaveRefusal refusal = SaveRefusal::None;
  Consultation consultation;  // as stored (or as stored by the first of two identical saves)
  bool created = false;
  bool entryCompleted = false;
  std::string patientName;
};

class ConsultationSave {
 public:
  explicit ConsultationSave(Database& db) : db_(db) {}

  // The visit number and follow-up status of the patient's visit now, with the fee to propose:
  // half the clinic's fee for a follow-up, else the clinic's fee.
  VisitInfo visitInfo(const std::string& clinicId, const std::string& patientId, std::int64_t now,
                      double clinicFee);

  // Stores `c` (its doctor, patient, clinic, day, time and body hash set by the caller). The
  // patient's "CURRENT" entry must be the doctor's: another doctor's is refused. Without one,
  // the patient's waiting entry that the doctor serves is completed; with neither, the
  // consultation stands alone (opened from the patient's history).
  SaveOutcome save(Consultation c, double clinicFee);

 private:
  Database& db_;
};

}  // namespace halvora::service
