// Translating a doctor's call wording into another announcement language.
//
//   POST /api/users/me/translate-template {text, targetLang} -> {translated, wasTranslated}
// Only the built-in sentences are known in every language: a template that is one of them (in
// any language) answers the same sentence in the target language. Any other wording is the
// doctor's own; it comes back unchanged with `wasTranslated` false, so the page can say so
// rather than claim a translation that did not happen.
#include <algorithm>

#include "http/json_body.hpp"
#include "routes/clinic_caller.hpp"

namespace halvora::service {

namespace {

constexpr std::size_t kMaxTemplate = 300;

struct BuiltInSentences {
  const char* language;
  const char* call;
  const char* next;
};

// The same sentences the announcer speaks when a doctor has no wording of their own.
constexpr BuiltInSentences kSentences[] = {
    {"en", "Token number {token}, {name}, please come inside the consultation room",
     "Next token number {token}[, {name}], please be ready"},
    {"hi", "टोकन नंबर {token}, {name}, कृपया आप अंदर आ जाइए",
     "अगला टोकन नंबर {token}[, {name}], कृपया तैयार रहिए"},
    {"mr", "टोकन नंबर {token}, {name}, कृपया तुम्ही आत या",
     "पुढचा टोकन नंबर {token}[, {name}], कृपया तयार राहा"},
    {"ta", "டோக்கன் எண் {token}, {name}, தயவுசெய்து உள்ளே வாருங்கள்",
     "அடுத்த டோக்கன் எண் {token}[, {name}], தயவுசெய்து தயாராக இருங்கள்"},
    {"te", "టోకెన్ నంబర్ {token}, {name}, దయచేసి లోపలికి రండి",
     "తదుపరి టోకెన్ నంబర్ {token}[, {name}], దయచేసి సిద్ధంగా ఉండండి"},
    {"kn", "ಟೋಕನ್ ನಂಬರ್ {token}, {name}, ದಯವಿಟ್ಟು ಒಳಗೆ ಬನ್ನಿ",
     "ಮುಂದಿನ ಟೋಕನ್ ನಂಬರ್ {token}[, {name}], ದಯವಿಟ್ಟು ಸಿದ್ಧರಾಗಿ"},
    {"bn", "টোকেন নম্বর {token}, {name}, অনুগ্রহ করে ভেতরে আসুন",
     "পরবর্তী টোকেন নম্বর {token}[, {name}], অনুগ্রহ করে প্রস্তুত থাকুন"},
    {"gu", "ટોકન નંબર {token}, {name}, કૃપા કરીને અંદર આવો",
     "આગળનો ટોકન નંબર {token}[, {name}], કૃપા કરીને તૈયાર રહો"},
    {"ml", "ടോക്കൺ നമ്പർ {token}, {name}, ദയവായി അകത്ത് വരൂ",
     "അടുത്ത ടോക്കൺ നമ്പർ {token}[, {name}], ദയവായി തയ്യാറായിരിക്കുക"},
    {"pa", "ਟੋਕਨ ਨੰਬਰ {token}, {name}, ਕਿਰਪਾ ਕਰਕੇ ਅੰਦਰ ਆ ਜਾਓ",
     "ਅਗਲਾ ਟੋਕਨ ਨੰਬਰ {token}[, {name}], ਕਿਰਪਾ ਕਰਕੇ ਤਿਆਰ ਰਹੋ"},
    {"ur", "ٹوکن نمبر {token}، {name}، براہ کرم اندر آ جائیں",
     "اگلا ٹوکن نمبر {token}[، {name}]، براہ کرم تیار رہیں"},
    {"or", "ଟୋକେନ୍ ନମ୍ବର {token}, {name}, ଦୟାକରି ଭିତରକୁ ଆସନ୍ତୁ",
     "ପରବର୍ତ୍ତୀ ଟୋକେନ୍ ନମ୍ବର {token}[, {name}], ଦୟାକରି ପ୍ରସ୍ତୁତ ରୁହନ୍ତୁ"},
    {"as", "টোকেন নম্বৰ {token}, {name}, অনুগ্ৰহ কৰি ভিতৰলৈ আহক",
     "পৰৱৰ্তী টোকেন নম্বৰ {token}[, {name}], অনুগ্ৰহ কৰি সাজু থাকক"},
};

std::string trim(std::string s) {
  s.erase(0, s.find_first_not_of(" \t\r\n"));
  s.erase(s.find_last_not_of(" \t\r\n") + 1);
  return s;
}

Response translateTemplate(App& app, Request& req) {
  app.requireUser(req);
  auto body = parseJsonObject(req.body);
  auto text = requireString(body, "text");
  auto target = requireString(body, "targetLang");
  if (std::none_of(std::begin(kAnnouncementLanguages), std::end(kAnnouncementLanguages),
                   [&](const char* code) { return target == code; }))
    throw ApiError{400, "Unknown target language", "VALIDATION_ERROR", {}};
  if (text.size() > kMaxTemplate * 4)
    throw ApiError{400, "The message is too long", "VALIDATION_ERROR", {}};
  auto wording = trim(text);
  const auto& into = *std::find_if(std::begin(kSentences), std::end(kSentences),
                                   [&](const auto& s) { return target == s.language; });
  for (const auto& s : kSentences) {
    if (wording == s.call)
      return Response::json(200, {{"translated", into.call}, {"wasTranslated", true}});
    if (wording == s.next)
      return Response::json(200, {{"translated", into.next}, {"wasTranslated", true}});
  }
  return Response::json(200, {{"translated", text}, {"wasTranslated", false}});
}

}  // namespace

void registerTemplateTranslationRoutes(App& app) {
  app.router().add("POST", "/api/users/me/translate-template",
                   [&app](Request& req) { return translateTemplate(app, req); });
}

}  // namespace halvora::service
