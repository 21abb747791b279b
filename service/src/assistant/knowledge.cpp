/*
 * Loads the clinical tables from JSON and answers lookups over them by plain text search. The
 * constructor does all the writing and lower-cases the search words; the text searches lower-case
 * their input too, so both sides compare alike. A complaint goes through readComplaint and then
 * rank, which filters with applies, counts with match and sorts by Match::score. Pointers handed
 * out point into the table vectors, so they hold only while the Knowledge object lives.
 */
#include "assistant/knowledge.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>

namespace halvora::service::assistant {

namespace {

using nlohmann::json;

// Bytes from 0x80 up, such as those of Devanagari in UTF-8, never count as word bytes. The cast is
// needed because std::isalnum is undefined for a negative char.
bool isWordByte(char c) {
  auto u = static_cast<unsigned char>(c);
  return u < 0x80 && std::isalnum(u);
}

std::string trim(std::string_view s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

std::vector<std::string> strings(const json& j, const char* key) {
  std::vector<std::string> out;
  if (j.contains(key))
    for (const auto& v : j.at(key)) out.push_back(v.get<std::string>());
  return out;
}

std::vector<std::string> lowered(std::vector<std::string> words) {
  for (auto& w : words) w = lower(w);
  return words;
}

// English is checked here, at load, because Localized::english() reads it with at() and would
// otherwise throw in the middle of a request.
Localized localized(const json& j) {
  Localized l;
  for (const auto& [lang, text] : j.items()) l.byLanguage[lang] = text.get<std::string>();
  if (!l.byLanguage.count("en")) throw std::runtime_error("knowledge text without English");
  return l;
}

SuggestedMedicine medicine(const json& j) {
  return {j.at("name").get<std::string>(), j.value("dosage", ""), j.value("frequency", ""),
          j.value("duration", ""), j.value("instructions", "")};
}

std::vector<SuggestedMedicine> medicines(const json& j, const char* key) {
  std::vector<SuggestedMedicine> out;
  if (j.contains(key))
    for (const auto& m : j.at(key)) out.push_back(medicine(m));
  return out;
}

bool mentionsAny(std::string_view text, const std::vector<std::string>& words) {
  return std::any_of(words.begin(), words.end(), [&](const auto& w) { return mentions(text, w); });
}

// Plain substring test: "cillin" is found in "amoxicillin", where mentions refuses it. An empty
// word would match any text, so the lists must not hold one.
bool containsAny(std::string_view text, const std::vector<std::string>& words) {
  return std::any_of(words.begin(), words.end(),
                     [&](const auto& w) { return text.find(w) != std::string_view::npos; });
}

}  // namespace

// Bytes are changed in place, so offsets in the result equal those in the input;
// medicinesMentioned relies on this to cut words from the original text.
std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool mentions(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return false;
  for (auto at = haystack.find(needle); at != std::string_view::npos;
       at = haystack.find(needle, at + 1)) {
    // A boundary is needed only where the needle's own edge is an ASCII letter or digit. Needle
    // "ear" fails in "heart" because of the h before it but passes in "ear pain"; a Devanagari
    // needle matches at any position.
    bool before = at == 0 || !isWordByte(haystack[at - 1]) || !isWordByte(needle.front());
    auto end = at + needle.size();
    bool after = end == haystack.size() || !isWordByte(haystack[end]) || !isWordByte(needle.back());
    if (before && after) return true;
  }
  return false;
}

std::vector<std::string> splitList(std::string_view text, std::string_view separators) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || separators.find(text[i]) != std::string_view::npos) {
      auto part = trim(text.substr(start, i - start));
      if (!part.empty()) out.push_back(std::move(part));
      start = i + 1;
    }
  }
  return out;
}

// An empty translation counts as missing. The flag is set but never cleared, so one flag can go
// through many calls and tell whether any of them fell back.
const std::string& Localized::in(const std::string& language, bool* fellBack) const {
  auto it = byLanguage.find(language);
  if (it != byLanguage.end() && !it->second.empty()) return it->second;
  if (fellBack && language != "en") *fellBack = true;
  return english();
}

bool Complaint::names(const std::string& id) const {
  return std::find(symptoms.begin(), symptoms.end(), id) != symptoms.end();
}

// The explained share of the complaint gives up to 100 points, each matched symptom 10, and the
// share of the condition's own list up to 5. Two parts both explained by two of four listed
// symptoms score 100 + 20 + 2.5 = 122.5.
double Match::score() const {
  if (parts == 0 || !condition) return 0;
  double specificity =
      condition->symptoms.empty() ? 0 : double(matched) / double(condition->symptoms.size());
  return 100.0 * partsExplained / parts + 10.0 * matched + 5.0 * specificity;
}

// Two of three parts explained by two matched symptoms give 15 + 33.3 + 20, rounded to 68. A
// complaint without parts returns early, before the division.
int Match::confidence() const {
  if (parts == 0) return 15;
  double explained = double(partsExplained) / parts;
  double evidence = std::min(matched, 3) / 3.0;
  return std::min(95, static_cast<int>(std::lround(15 + 50 * explained + 30 * evidence)));
}

// Keys read with at() are mandatory and throw when missing; those read through contains, value or
// strings may be left out. Search words are lower-cased, but ids, group names and phrases keep
// their spelling because they are compared exactly.
Knowledge::Knowledge(std::string_view text) {
  auto j = json::parse(text);
  for (const auto& [code, name] : j.at("languages").items()) languages_[code] = name;
  for (const auto& s : j.at("symptoms"))
    symptoms_.push_back({s.at("id"), s.at("label"), lowered(strings(s, "words"))});
  for (const auto& [english, byLanguage] : j.at("phrases").items())
    for (const auto& [lang, text] : byLanguage.items()) phrases_[english][lang] = text;
  for (const auto& c : j.at("conditions")) {
    Condition out;
    out.id = c.at("id");
    out.diagnosis = localized(c.at("diagnosis"));
    out.advice = localized(c.at("advice"));
    out.aliases = lowered(strings(c, "aliases"));
    out.symptoms = strings(c, "symptoms");
    out.required = strings(c, "required");
    out.anyOf = strings(c, "anyOf");
    if (c.contains("gender")) out.gender = c.at("gender").get<std::string>();
    if (c.contains("minAge")) out.minAge = c.at("minAge").get<int>();
    if (c.contains("maxAge")) out.maxAge = c.at("maxAge").get<int>();
    out.adultOnly = c.value("adultOnly", false);
    out.medicines = medicines(c, "medicines");
    out.childMedicines = medicines(c, "childMedicines");
    out.redFlags = strings(c, "redFlags");
    out.tests = strings(c, "tests");
    out.refer = strings(c, "refer");
    out.warnings = strings(c, "warnings");
    out.followUp = c.value("followUp", "");
    conditions_.push_back(std::move(out));
  }
  fallbackDiagnosis_ = localized(j.at("fallback").at("diagnosis"));
  fallbackAdvice_ = localized(j.at("fallback").at("advice"));
  for (const auto& g : j.at("allergyGroups")) {
    AllergyGroup out{g.at("group"), lowered(strings(g, "allergies")),
                     lowered(strings(g, "medicines")), std::nullopt, std::nullopt};
    if (g.contains("alternative")) out.alternative = medicine(g.at("alternative"));
    if (g.contains("childAlternative")) out.childAlternative = medicine(g.at("childAlternative"));
    groups_.push_back(std::move(out));
  }
  for (const auto& i : j.at("interactions"))
    interactions_.push_back(
        {lowered(strings(i, "a")), lowered(strings(i, "b")), i.at("severity"), i.at("text")});
  for (const auto& d : j.at("drugs"))
    drugs_.push_back({lowered(strings(d, "match")), d.at("name"), d.at("class"),
                      d.value("pediatric", ""), d.value("elderly", ""), d.value("renal", ""),
                      d.value("pregnancy", ""), strings(d, "sideEffects"),
                      strings(d, "alternatives")});
}

// partSymptoms must stay in step with parts, so a part that names nothing still adds an empty
// list, and match counts it as unexplained. A symptom named in two parts stands in both lists but
// only once in symptoms.
Complaint Knowledge::readComplaint(std::string_view text) const {
  Complaint out;
  for (auto& part : splitList(text)) {
    auto low = lower(part);
    std::vector<std::string> ids;
    for (const auto& s : symptoms_)
      if (mentionsAny(low, s.words)) {
        ids.push_back(s.id);
        if (!out.names(s.id)) out.symptoms.push_back(s.id);
      }
    out.parts.push_back(std::move(part));
    out.partSymptoms.push_back(std::move(ids));
  }
  return out;
}

const SymptomTerm* Knowledge::symptom(const std::string& id) const {
  for (const auto& s : symptoms_)
    if (s.id == id) return &s;
  return nullptr;
}

const Condition* Knowledge::conditionNamed(std::string_view diagnosis) const {
  auto low = lower(diagnosis);
  if (trim(low).empty()) return nullptr;
  // An exact name first, then the longest alias mentioned, so that "viral fever" is not read as
  // the shorter alias "fever" of another condition.
  for (const auto& c : conditions_)
    for (const auto& [lang, name] : c.diagnosis.byLanguage)
      if (lower(name) == trim(low)) return &c;
  // Only a strictly longer alias replaces the best one, so equal lengths go to the earlier
  // condition in the table.
  const Condition* best = nullptr;
  std::size_t bestLength = 0;
  for (const auto& c : conditions_)
    for (const auto& alias : c.aliases)
      if (alias.size() > bestLength && mentions(low, alias)) {
        best = &c;
        bestLength = alias.size();
      }
  return best;
}

bool Knowledge::applies(const Condition& c, const Complaint& complaint, std::optional<int> age,
                        const std::string& gender) const {
  // An unknown gender rules out a condition limited to one gender, while an unknown age passes
  // both age limits. The limits are inclusive: with minAge 12, a patient of 12 passes.
  if (c.gender && !gender.empty() && *c.gender != gender) return false;
  if (c.gender && gender.empty()) return false;
  if (age && c.minAge && *age < *c.minAge) return false;
  if (age && c.maxAge && *age > *c.maxAge) return false;
  for (const auto& id : c.required)
    if (!complaint.names(id)) return false;
  if (!c.anyOf.empty() && std::none_of(c.anyOf.begin(), c.anyOf.end(),
                                       [&](const auto& id) { return complaint.names(id); }))
    return false;
  return true;
}

// Does not test applies, so a condition the doctor named can be measured even when its limits
// exclude the patient. Symptoms and parts are counted apart: "fever and cough" is one part, so it
// can give two matches but only one explained part.
Match Knowledge::match(const Condition& c, const Complaint& complaint) const {
  Match m{&c, 0, 0, static_cast<int>(complaint.parts.size())};
  auto listed = [&](const std::string& id) {
    return std::find(c.symptoms.begin(), c.symptoms.end(), id) != c.symptoms.end();
  };
  for (const auto& id : complaint.symptoms)
    if (listed(id)) ++m.matched;
  for (const auto& ids : complaint.partSymptoms)
    if (std::any_of(ids.begin(), ids.end(), listed)) ++m.partsExplained;
  return m;
}

std::vector<Match> Knowledge::rank(const Complaint& complaint, std::optional<int> age,
                                   const std::string& gender) const {
  std::vector<Match> out;
  for (const auto& c : conditions_) {
    if (!applies(c, complaint, age, gender)) continue;
    auto m = match(c, complaint);
    // A condition without required or anyOf applies to any complaint within its limits; this test
    // drops it when no symptom is shared.
    if (m.matched > 0) out.push_back(m);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Match& a, const Match& b) { return a.score() > b.score(); });
  return out;
}

// Groups are tried before the plain rule, so that a hit carries the group's name and alternatives
// where one fits. Blank names must stop first: an empty string is found in every string and would
// conflict with everything.
std::optional<AllergyGroup> Knowledge::allergyConflict(const std::string& medicine,
                                                       const std::string& allergy) const {
  auto name = lower(trim(medicine));
  auto allergen = lower(trim(allergy));
  if (name.empty() || allergen.empty()) return std::nullopt;
  for (const auto& g : groups_)
    if (containsAny(allergen, g.allergies) && containsAny(name, g.medicines)) return g;
  // The form's own rule: one name holds the other ("Penicillin" and "Amoxicillin + Penicillin V").
  if (name.find(allergen) != std::string::npos || allergen.find(name) != std::string::npos)
    return AllergyGroup{};
  return std::nullopt;
}

const AllergyGroup* Knowledge::group(const std::string& name) const {
  for (const auto& g : groups_)
    if (g.group == name) return &g;
  return nullptr;
}

const Interaction* Knowledge::interaction(const std::string& first,
                                          const std::string& second) const {
  auto x = lower(first), y = lower(second);
  for (const auto& i : interactions_)
    if ((containsAny(x, i.a) && containsAny(y, i.b)) ||
        (containsAny(x, i.b) && containsAny(y, i.a)))
      return &i;
  return nullptr;
}

// A table row gives at most one note, however many of its words the name holds. The notes are
// ordered by the position found, and drugNote relies on that order when it takes the first.
std::vector<const DrugNote*> Knowledge::drugNotes(const std::string& medicine) const {
  auto name = lower(medicine);
  std::vector<std::pair<std::size_t, const DrugNote*>> found;
  for (const auto& d : drugs_)
    for (const auto& w : d.match)
      if (mentions(name, w)) {
        found.emplace_back(name.find(w), &d);
        break;
      }
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<const DrugNote*> out;
  for (const auto& [at, d] : found) out.push_back(d);
  return out;
}

const DrugNote* Knowledge::drugNote(const std::string& medicine) const {
  auto notes = drugNotes(medicine);
  return notes.empty() ? nullptr : notes.front();
}

std::vector<std::string> Knowledge::medicinesMentioned(std::string_view text) const {
  auto low = lower(text);
  // The set merges words that several entries share, so a medicine listed in both the notes and
  // the interactions is reported once. Words of three bytes or fewer are passed over below.
  std::set<std::string> words;
  for (const auto& d : drugs_) words.insert(d.match.begin(), d.match.end());
  for (const auto& i : interactions_) {
    words.insert(i.a.begin(), i.a.end());
    words.insert(i.b.begin(), i.b.end());
  }
  std::vector<std::pair<std::size_t, std::string>> found;
  for (const auto& w : words)
    if (w.size() > 3 && mentions(low, w)) found.emplace_back(low.find(w), w);
  std::sort(found.begin(), found.end());
  // As written in the text, not in the table's lower case.
  std::vector<std::string> out;
  for (const auto& [at, w] : found) out.emplace_back(text.substr(at, w.size()));
  return out;
}

// The English text is itself the lookup key, so rewording an instruction in one table but not in
// phrases loses its translation. Empty text and English return early and leave fellBack alone.
std::string Knowledge::phrase(const std::string& text, const std::string& language,
                              bool* fellBack) const {
  if (text.empty() || language == "en") return text;
  auto it = phrases_.find(text);
  if (it != phrases_.end()) {
    auto t = it->second.find(language);
    if (t != it->second.end()) return t->second;
  }
  if (fellBack) *fellBack = true;
  return text;
}

// An unknown code gets the English name; the table must hold "en", or at() throws.
const std::string& Knowledge::languageName(const std::string& code) const {
  auto it = languages_.find(code);
  return it != languages_.end() ? it->second : languages_.at("en");
}

}  // namespace halvora::service::assistant
