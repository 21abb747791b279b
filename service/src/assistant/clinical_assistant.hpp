// The clinical assistant of the consultation: a diagnosis, medicines and advice proposed from
// the presenting symptoms, and answers to the doctor's questions about the patient in front of
// them. One small interface; the local implementation is a rule engine over the shipped
// knowledge tables, deterministic and explainable. It states about the patient only what the
// request carries.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvora::service {

struct SuggestRequest {
  std::string symptoms;
  std::optional<int> age;
  std::string gender;    // "MALE", "FEMALE", "OTHER" or empty
  std::string language;  // "en", "hi", "mr"; anything else reads as English
  std::string history;   // "{diagnosis} ({date}); ..." newest first
  bool forceRefresh = false;
  std::string currentDiagnosis;  // only for a regeneration
  std::vector<std::string> allergies;
  std::vector<std::string> currentMedications;
};

struct SuggestedMedicine {
  std::string name, dosage, frequency, duration, instructions;
};

struct Suggestion {
  std::string diagnosis;
  std::vector<SuggestedMedicine> medicines;
  std::string advice;
  std::string notes;  // why: what matched, what was changed for this patient, the language used
  int confidence = 0;
  std::vector<std::string> warnings;
};

struct ChatTurn {
  std::string role;  // "user" or "assistant"
  std::string content;
};

// What the workspace tells about its patient; nothing else is known.
struct PatientContext {
  std::string symptoms;
  std::optional<int> age;
  std::string gender;
  std::optional<double> weight;
  std::string diagnosis;
  std::vector<std::string> allergies;
  std::vector<std::string> currentMedications;
  std::string history;
  std::vector<std::string> recentReports;
};

// A prescribed medicine that may harm a patient with a recorded allergy.
struct AllergyConflict {
  std::string medicine;  // as prescribed
  std::string allergy;   // as recorded
  std::string group;     // the allergy group both belong to ("penicillin"); empty when the two
                         // names merely hold one another
};

class ClinicalAssistant {
 public:
  virtual ~ClinicalAssistant() = default;
  // Throws std::invalid_argument when the symptoms name nothing.
  virtual Suggestion suggest(const SuggestRequest& request) const = 0;
  // A Markdown reply to the last user turn of `conversation`.
  virtual std::string chat(const std::vector<ChatTurn>& conversation,
                           const PatientContext& patient) const = 0;
  // Each medicine that conflicts with one of the allergies, in prescription order, with the
  // first such allergy: one of its allergy groups, or one name holding the other.
  virtual std::vector<AllergyConflict> allergyConflicts(
      const std::vector<std::string>& medicines, const std::vector<std::string>& allergies) const = 0;
};

// The rule engine over the knowledge tables (JSON text, see service/data/clinical_knowledge.json).
std::unique_ptr<ClinicalAssistant> makeLocalClinicalAssistant(std::string_view knowledgeJson);

// The knowledge tables shipped with the service (compiled in).
std::string_view shippedClinicalKnowledge();

}  // namespace halvora::service
