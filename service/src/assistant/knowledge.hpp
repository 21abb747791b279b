// The assistant's knowledge tables, read once from their JSON text, and the matching rules that
// both the suggestion and the chat use: complaint words to symptoms, diagnoses to conditions,
// medicines to allergy groups, interactions and medicine notes.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assistant/clinical_assistant.hpp"

namespace halvora::service::assistant {

// Lower-case ASCII letters; other bytes (Devanagari) are left as they are.
std::string lower(std::string_view text);
// Whether `needle` (lower case) occurs in `haystack` (lower case) as whole words: no ASCII letter
// or digit right before or after it.
bool mentions(std::string_view haystack, std::string_view needle);
// Text split at commas, semicolons, slashes and line breaks, trimmed, blanks dropped.
std::vector<std::string> splitList(std::string_view text, std::string_view separators = ",;/\n");

// A text per language code; English is always present.
struct Localized {
  std::map<std::string, std::string> byLanguage;
  // The text in `language`, else English; `fellBack` is set when English stood in.
  const std::string& in(const std::string& language, bool* fellBack = nullptr) const;
  const std::string& english() const { return byLanguage.at("en"); }
};

struct SymptomTerm {
  std::string id, label;
  std::vector<std::string> words;
};

struct Condition {
  std::string id;
  Localized diagnosis, advice;
  std::vector<std::string> aliases, symptoms, required, anyOf;
  std::optional<std::string> gender;
  std::optional<int> minAge, maxAge;
  bool adultOnly = false;
  std::vector<SuggestedMedicine> medicines, childMedicines;
  std::vector<std::string> redFlags, tests, refer, warnings;
  std::string followUp;
};

struct AllergyGroup {
  std::string group;
  std::vector<std::string> allergies, medicines;
  std::optional<SuggestedMedicine> alternative, childAlternative;
};

struct Interaction {
  std::vector<std::string> a, b;
  std::string severity, text;
};

struct DrugNote {
  std::vector<std::string> match;
  std::string name, drugClass, pediatric, elderly, renal, pregnancy;
  std::vector<std::string> sideEffects, alternatives;
};

// A complaint as the front desk wrote it: its parts and the symptoms each names.
struct Complaint {
  std::vector<std::string> parts;
  std::vector<std::vector<std::string>> partSymptoms;  // symptom ids per part, may be empty
  std::vector<std::string> symptoms;                   // every id named, first mention first
  bool names(const std::string& id) const;
};

// How well a condition explains a complaint.
struct Match {
  const Condition* condition = nullptr;
  int matched = 0;         // symptoms of the complaint the condition lists
  int partsExplained = 0;  // parts of the complaint with at least one such symptom
  int parts = 0;
  double score() const;
  // 15 to 95: half from how much of the complaint is explained, the rest from how many of the
  // condition's symptoms are present (three count as full evidence).
  int confidence() const;
};

class Knowledge {
 public:
  explicit Knowledge(std::string_view json);

  Complaint readComplaint(std::string_view text) const;
  const SymptomTerm* symptom(const std::string& id) const;
  // The condition a written diagnosis names (its name in any language, or an alias), if any.
  const Condition* conditionNamed(std::string_view diagnosis) const;
  // Whether the condition may apply to this patient (age and gender limits, required symptoms).
  bool applies(const Condition& c, const Complaint& complaint, std::optional<int> age,
               const std::string& gender) const;
  Match match(const Condition& c, const Complaint& complaint) const;
  // Conditions that apply and share a symptom with the complaint, best first (ties in table order).
  std::vector<Match> rank(const Complaint& complaint, std::optional<int> age,
                          const std::string& gender) const;

  // The allergy group that makes `medicine` unsafe for someone allergic to `allergy`, or the
  // plain rule (one name holds the other) as a group without a name; none when safe.
  std::optional<AllergyGroup> allergyConflict(const std::string& medicine,
                                              const std::string& allergy) const;
  const AllergyGroup* group(const std::string& name) const;
  // The listed interaction between two medicine names, in either order.
  const Interaction* interaction(const std::string& first, const std::string& second) const;
  // The note of the medicine's first named ingredient; every ingredient's note.
  const DrugNote* drugNote(const std::string& medicine) const;
  std::vector<const DrugNote*> drugNotes(const std::string& medicine) const;
  // Medicine words (from the notes and the interaction lists) the text mentions, in text order,
  // as the text writes them.
  std::vector<std::string> medicinesMentioned(std::string_view text) const;
  // An instruction phrase in `language`; the English phrase when there is none.
  std::string phrase(const std::string& text, const std::string& language, bool* fellBack) const;
  const std::string& languageName(const std::string& code) const;

  const std::vector<Condition>& conditions() const { return conditions_; }
  const Localized& fallbackDiagnosis() const { return fallbackDiagnosis_; }
  const Localized& fallbackAdvice() const { return fallbackAdvice_; }

 private:
  std::vector<SymptomTerm> symptoms_;
  std::vector<Condition> conditions_;
  std::vector<AllergyGroup> groups_;
  std::vector<Interaction> interactions_;
  std::vector<DrugNote> drugs_;
  std::map<std::string, std::map<std::string, std::string>> phrases_;
  std::map<std::string, std::string> languages_;
  Localized fallbackDiagnosis_, fallbackAdvice_;
};

// The two halves of the local assistant (suggest.cpp, chat.cpp).
Suggestion suggestWith(const Knowledge& knowledge, const SuggestRequest& request);
std::string answerWith(const Knowledge& knowledge, const std::vector<ChatTurn>& conversation,
                       const PatientContext& patient);

}  // namespace halvora::service::assistant
