// The diagnosis suggestion: the condition that best explains the complaint (or the one the
// doctor's diagnosis names, on a regeneration), its first-line medicines adjusted to the
// patient's age, gender, allergies and current medicines, and its advice in the prescription
// language where the table has it.
#include <algorithm>
#include <stdexcept>

#include "assistant/knowledge.hpp"

namespace halvora::service::assistant {

namespace {

// Both bounds are exclusive: a patient of exactly 12 is not a child, and one of exactly 60 is not
// elderly.
constexpr int kChildBelow = 12;
constexpr int kElderlyAbove = 60;

std::string joined(const std::vector<std::string>& items, const char* separator = ", ") {
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "" : separator) + i;
  return out;
}

bool startsWith(const std::string& text, std::string_view prefix) {
  return text.rfind(prefix, 0) == 0;
}

bool listed(const std::vector<SuggestedMedicine>& list, const std::string& name) {
  return std::any_of(list.begin(), list.end(), [&](const auto& m) { return m.name == name; });
}

// With an unknown age neither child() nor elderly() holds, so no age adjustment follows, yet
// mayBePregnant() stays true for a female patient. Once child() or elderly() has held, the age is
// present and may be dereferenced.
struct Patient {
  std::optional<int> age;
  std::string gender;
  bool child() const { return age && *age < kChildBelow; }
  bool elderly() const { return age && *age > kElderlyAbove; }
  bool mayBePregnant() const { return gender == "FEMALE" && (!age || (*age >= 15 && *age <= 45)); }
};

// Serves one request: build() adds to out_, notes_ and fellBack_, so a second call would mix in
// the results of the first. The knowledge and the request are held by reference, and both must
// outlive the builder.
class Builder {
 public:
  Builder(const Knowledge& k, const SuggestRequest& r) : k_(k), r_(r), patient_{r.age, r.gender} {
    language_ = (r.language == "hi" || r.language == "mr") ? r.language : "en";
  }

  Suggestion build() {
    auto complaint = k_.readComplaint(r_.symptoms);
    if (complaint.parts.empty()) throw std::invalid_argument("Symptoms are required");

    const Condition* named = nullptr;
    // The doctor's diagnosis counts only on a regeneration. If the table knows it, it wins over
    // the ranking, even where rank would leave that condition out.
    if (r_.forceRefresh) named = k_.conditionNamed(r_.currentDiagnosis);
    auto ranked = k_.rank(complaint, r_.age, r_.gender);
    Match chosen;
    if (named) {
      chosen = k_.match(*named, complaint);
      notes_.push_back("Medicines and advice for " + named->diagnosis.english() +
                       ", the diagnosis in the form.");
    } else if (!ranked.empty()) {
      chosen = ranked.front();
      if (r_.forceRefresh && !r_.currentDiagnosis.empty())
        out_.warnings.push_back("\"" + r_.currentDiagnosis +
                                "\" is not in the reference table: the medicines are for " +
                                chosen.condition->diagnosis.english() + ", from the symptoms.");
    }

    if (!chosen.condition) {
      out_.diagnosis = k_.fallbackDiagnosis().in(language_, &fellBack_);
      out_.advice = k_.fallbackAdvice().in(language_, &fellBack_);
      out_.confidence = 15;
      notes_.push_back("None of the complaints (" + joined(complaint.parts) +
                       ") matches a condition in the reference table.");
    } else {
      const auto& c = *chosen.condition;
      out_.diagnosis = c.diagnosis.in(language_, &fellBack_);
      out_.advice = c.advice.in(language_, &fellBack_);
      out_.confidence = chosen.confidence();
      explain(chosen, complaint, ranked);
      medicinesFor(c);
      out_.warnings.insert(out_.warnings.end(), c.warnings.begin(), c.warnings.end());
      sameAsBefore(c);
    }
    // Allergies are checked after the age adjustments, so that swapped-in medicines are tested as
    // well, and interactions last, on the list as it finally stands. The language note has to
    // follow, since translating an alternative's instructions can still set fellBack_.
    checkAllergies();
    checkInteractions();
    if (fellBack_)
      notes_.push_back("Answered in English where the reference table has no " +
                       k_.languageName(language_) + " text.");
    out_.notes = joined(notes_, " ");
    return out_;
  }

 private:
  // symptom(id) cannot return null here, because the ids come from readComplaint, which takes them
  // from the same table. When the diagnosis was named by the doctor, the best-ranked condition can
  // itself appear among the others.
  void explain(const Match& m, const Complaint& complaint, const std::vector<Match>& ranked) {
    std::vector<std::string> matched;
    for (const auto& id : complaint.symptoms)
      if (std::find(m.condition->symptoms.begin(), m.condition->symptoms.end(), id) !=
          m.condition->symptoms.end())
        matched.push_back(k_.symptom(id)->label);
    if (!matched.empty())
      notes_.push_back("Matched " + joined(matched) + " (" + std::to_string(m.partsExplained) +
                       " of " + std::to_string(m.parts) + " complaints explained).");
    std::vector<std::string> others;
    for (const auto& r : ranked)
      if (r.condition != m.condition && others.size() < 2)
        others.push_back(r.condition->diagnosis.english());
    if (!others.empty()) notes_.push_back("Also considered: " + joined(others) + ".");
  }

  // For a child, children's forms win even when the condition is marked adultOnly. Without them,
  // adultOnly empties the list and leaves a warning in its place; otherwise the ordinary list
  // stands.
  void medicinesFor(const Condition& c) {
    std::vector<SuggestedMedicine> list = c.medicines;
    if (patient_.child()) {
      if (!c.childMedicines.empty()) {
        list = c.childMedicines;
        notes_.push_back("Children's forms chosen for age " + std::to_string(*r_.age) + ".");
      } else if (c.adultOnly) {
        list.clear();
        out_.warnings.push_back("The usual medicines for " + c.diagnosis.english() +
                                " are for adults: choose a child's dose for age " +
                                std::to_string(*r_.age) + " separately.");
      }
    }
    for (auto& m : list) {
      if (patient_.elderly()) m = forElderly(m);
      if (patient_.mayBePregnant()) pregnancyCheck(m);
    }
    // Translation waits until the swaps are done, since phrase looks up the English text and a
    // swapped-in medicine brings its own. Two medicines replaced by the same alternative are kept
    // once.
    for (auto& m : list) {
      m.instructions = k_.phrase(m.instructions, language_, &fellBack_);
      if (!listed(out_.medicines, m.name)) out_.medicines.push_back(m);
    }
  }

  // Oral anti-inflammatories are swapped for paracetamol above 60; gels stay.
  SuggestedMedicine forElderly(const SuggestedMedicine& m) {
    const auto* nsaid = k_.group("NSAID");
    const DrugNote* note = nullptr;
    for (const auto* n : k_.drugNotes(m.name))
      if (startsWith(n->elderly, "Avoid")) note = n;
    bool topical = lower(m.name).find("gel") != std::string::npos;
    if (!nsaid || !nsaid->alternative || topical || !note) return m;
    auto alt = *nsaid->alternative;
    // Dosage and frequency come from the group's alternative; only the duration is carried over
    // from the medicine it replaces.
    alt.duration = m.duration;
    notes_.push_back(m.name + " replaced by " + alt.name + " for age " + std::to_string(*r_.age) +
                     ": " + note->elderly);
    return alt;
  }

  // Only warns and leaves the medicine in the list. The return limits a combination to one
  // warning, even if several of its ingredients carry such a note.
  void pregnancyCheck(const SuggestedMedicine& m) {
    if (lower(m.name).find("gel") != std::string::npos) return;
    for (const auto* note : k_.drugNotes(m.name))
      if (startsWith(note->pregnancy, "Avoid") || startsWith(note->pregnancy, "Contra")) {
        out_.warnings.push_back("Ask about pregnancy before prescribing " + m.name + ": " +
                                note->pregnancy);
        return;
      }
  }

  // Entries are cut at semicolons alone, because the default separators would also break a
  // diagnosis or date that holds a comma or slash. Text from the last opening bracket on is
  // dropped; without a bracket, rfind gives npos and substr keeps the whole entry. Addresses can
  // be compared because conditionNamed returns pointers into the same table that c comes from.
  void sameAsBefore(const Condition& c) {
    for (const auto& visit : splitList(r_.history, ";")) {
      if (k_.conditionNamed(visit.substr(0, visit.rfind('('))) == &c) {
        notes_.push_back("An earlier visit had the same diagnosis: " + visit +
                         ". Consider why it has come back.");
        return;
      }
    }
  }

  // A medicine the patient is allergic to is left out, with the group's alternative in its place
  // when the table has one that is itself safe.
  void checkAllergies() {
    std::vector<SuggestedMedicine> kept;
    for (const auto& m : out_.medicines) {
      auto conflict = allergyOf(m.name);
      if (!conflict) {
        kept.push_back(m);
        continue;
      }
      auto& [allergy, group] = *conflict;
      std::string warning = "Allergy to " + allergy + ": " + m.name + " left out" +
                            (group.group.empty() ? "" : " (" + group.group + " group)");
      // A child gets the group's childAlternative if there is one, otherwise the ordinary
      // alternative. A plain name match comes with an unnamed group that has no alternatives, so
      // the medicine is just left out.
      auto alt =
          patient_.child() && group.childAlternative ? group.childAlternative : group.alternative;
      // The alternative must pass the patient's allergies itself, and is skipped when already kept
      // or still listed in out_.medicines. That list is read here, so it may be replaced only
      // after the loop.
      if (alt && !allergyOf(alt->name) && !listed(kept, alt->name) &&
          !listed(out_.medicines, alt->name)) {
        alt->instructions = k_.phrase(alt->instructions, language_, &fellBack_);
        kept.push_back(*alt);
        warning += "; " + alt->name + " suggested instead";
      }
      out_.warnings.push_back(warning + ".");
    }
    out_.medicines = std::move(kept);
  }

  std::optional<std::pair<std::string, AllergyGroup>> allergyOf(const std::string& medicine) {
    for (const auto& a : r_.allergies)
      if (auto g = k_.allergyConflict(medicine, a)) return std::make_pair(a, *g);
    return std::nullopt;
  }

  // Warns without removing anything. Alternatives put in by checkAllergies are covered too, and a
  // pair of medicines gives at most one warning, from the first table entry that fits.
  void checkInteractions() {
    for (const auto& m : out_.medicines)
      for (const auto& current : r_.currentMedications)
        if (const auto* i = k_.interaction(m.name, current))
          out_.warnings.push_back(i->severity + " interaction: " + m.name + " with " + current +
                                  " (current medicine). " + i->text);
  }

  const Knowledge& k_;
  const SuggestRequest& r_;
  Patient patient_;
  std::string language_;
  bool fellBack_ = false;
  Suggestion out_;
  std::vector<std::string> notes_;
};

}  // namespace

Suggestion suggestWith(const Knowledge& knowledge, const SuggestRequest& request) {
  return Builder(knowledge, request).build();
}

}  // namespace halvora::service::assistant
