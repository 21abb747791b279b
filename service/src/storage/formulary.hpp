// A doctor's formulary: the medicines the doctor prescribes, learnt from saved consultations or
// added by hand, and the condition templates the doctor keeps. Entries belong to one doctor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/database.hpp"
#include "storage/practice.hpp"

namespace halvora::service {

struct FormularyMedicine {
  std::string name;
  std::string composition;
  std::string defaultDosage;
  std::string defaultFrequency;
  std::string defaultDuration;
  std::string defaultInstructions;
  int usageCount = 0;
  bool addedManually = false;
};

struct FormularyTemplate {
  std::string id;
  std::string name;
  std::string condition;
  std::vector<std::string> conditionKeywords;
  std::vector<PrescribedMedicine> medicines;
  std::optional<std::string> advice;
  int usageCount = 0;
  std::int64_t createdAt = 0;
};

// The key two spellings of one medicine share: trimmed, inner runs of blanks as one space, ASCII
// letters in lower case ("  Amox  Clav " and "amox clav" are one medicine).
std::string formularyKey(std::string_view name);

class FormularyStore {
 public:
  explicit FormularyStore(Database& db) : db_(db) {}

  // Most used first.
  std::vector<FormularyMedicine> medicines(const std::string& doctorId);
  // Newest first.
  std::vector<FormularyTemplate> templates(const std::string& doctorId);

  // Adds the medicine by hand, or updates the entry of the same name (keeping its usage count).
  void addMedicine(const std::string& doctorId, const FormularyMedicine& m, std::int64_t now);
  bool removeMedicine(const std::string& doctorId, std::string_view name);
  FormularyTemplate addTemplate(const std::string& clinicId, const std::string& doctorId,
                                FormularyTemplate t);
  bool removeTemplate(const std::string& doctorId, const std::string& id);

  // Counts one use of each named medicine of a saved consultation (a name given twice counts
  // once). A medicine new to the formulary takes the prescription's dosage, frequency, duration
  // and instructions as its defaults, and its composition from the catalogue.
  void learn(const std::string& doctorId, const std::vector<PrescribedMedicine>& medicines,
             std::int64_t now);

  // The doctor's medicines whose name starts with the text, then those with a word starting with
  // it, then those containing it; most used first within each.
  std::vector<FormularyMedicine> matching(const std::string& doctorId, std::string_view typed,
                                          int limit);

 private:
  Database& db_;
};

}  // namespace halvora::service
