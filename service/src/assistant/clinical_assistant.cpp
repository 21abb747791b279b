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

 private:
  assistant::Knowledge knowledge_;
};

}  // namespace

std::unique_ptr<ClinicalAssistant> makeLocalClinicalAssistant(std::string_view knowledgeJson) {
  return std::make_unique<LocalClinicalAssistant>(knowledgeJson);
}

}  // namespace halvora::service
