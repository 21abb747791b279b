/*
 * Connects the ClinicalAssistant interface to the knowledge tables. The tables are parsed once,
 * when the factory builds the object, and calls then only read them. Suggestions and chat replies
 * are handed on with the tables, while the allergy check over several medicines is put together
 * here from single lookups.
 */
#include "assistant/clinical_assistant.hpp"

#include "assistant/knowledge.hpp"

namespace halvora::service {

namespace {

class LocalClinicalAssistant : public ClinicalAssistant {
 public:
  explicit LocalClinicalAssistant(std::string_view json) : knowledge_(json) {}
  Suggestion suggest(const SuggestRequest& request) const override {
    return assistant::suggestWith(knowledge_, request);
  }
  std::string chat(const std::vector<ChatTurn>& conversation,
                   const PatientContext& patient) const override {
    return assistant::answerWith(knowledge_, conversation, patient);
  }
  std::vector<AllergyConflict> allergyConflicts(
      const std::vector<std::string>& medicines,
      const std::vector<std::string>& allergies) const override {
    std::vector<AllergyConflict> out;
    for (const auto& medicine : medicines) {
      // A group names the class a medicine belongs to; the plain rule only that the names meet.
      std::optional<AllergyConflict> plain;
      bool grouped = false;
      for (const auto& allergy : allergies) {
        auto conflict = knowledge_.allergyConflict(medicine, allergy);
        if (!conflict) continue;
        // A group match ends the search, even after a plain match was seen. A plain one waits
        // until all allergies have been tried, so one entry in medicines gives at most one
        // conflict.
        if (!conflict->group.empty()) {
          out.push_back({medicine, allergy, conflict->group});
          grouped = true;
          break;
        }
        if (!plain) plain = AllergyConflict{medicine, allergy, {}};
      }
      if (!grouped && plain) out.push_back(*plain);
    }
    return out;
  }

 private:
  assistant::Knowledge knowledge_;
};

}  // namespace

std::unique_ptr<ClinicalAssistant> makeLocalClinicalAssistant(std::string_view knowledgeJson) {
  return std::make_unique<LocalClinicalAssistant>(knowledgeJson);
}

}  // namespace halvora::service
