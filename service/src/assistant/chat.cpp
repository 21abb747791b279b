// The assistant's answers in the consultation chat. Each question is read for its topic
// (causes, treatment, interactions, side effects, doses, tests, red flags, referral, follow-up)
// and answered from the reference tables, as Markdown. About the patient it repeats only what the
// workspace sent; it never adds a finding of its own.
#include <algorithm>
#include <sstream>

#include "assistant/knowledge.hpp"

namespace halvora::service::assistant {

namespace {

// The separator goes in front of every item once the output has text, so no trailing one needs
// trimming: "a" and "b" give "a, b". An empty list gives an empty string.
std::string joined(const std::vector<std::string>& items, const char* separator = ", ") {
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "" : separator) + i;
  return out;
}

// Table cells must not break the table.
std::string cell(std::string text) {
  // An unescaped pipe would start a new column and a line break would end the row, so "5|10"
  // becomes "5\|10" and a break becomes a space. Other Markdown marks pass through unchanged;
  // escaping those is the job of plain().
  std::string out;
  for (char c : text) {
    if (c == '|')
      out += "\\|";
    else if (c == '\n' || c == '\r')
      out += ' ';
    else
      out += c;
  }
  return out;
}

// Text the workspace sent (a complaint typed on the kiosk, an allergy, earlier visits) read as
// words, never as Markdown: every mark that could make a link, a picture, an emphasis, an HTML
// tag or an automatic link is escaped, and line breaks become spaces.
std::string plain(const std::string& text) {
  // A backslash is itself in the set, so one typed by the sender is doubled and cannot cancel the
  // escape put before the next mark. For example, "a_b" becomes "a\_b".
  static constexpr std::string_view kMarks = "\\`*_{}[]()#+-.!|<>~:&=\"'$%^@/?";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n' || c == '\r')
      out += ' ';
    else if (kMarks.find(c) != std::string_view::npos)
      out += std::string{'\\', c};
    else
      out += c;
  }
  return out;
}

// Escapes item by item, before any joining or bulleting, so the commas and dashes added later keep
// their Markdown meaning and each item stays on one line.
std::vector<std::string> plain(const std::vector<std::string>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(plain(i));
  return out;
}

// Each item ends its own line, so callers can append text straight after the list. An empty list
// adds nothing. Items are not escaped here: text from the workspace must go through plain() first.
std::string bullets(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& i : items) out += "- " + i + "\n";
  return out;
}

// Default stream formatting drops trailing zeros, so 70.0 prints as "70" and 12.5 as "12.5", where
// std::to_string would print "70.000000". It keeps six significant digits.
std::string formatNumber(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// Plain, case-sensitive substring search: the question must already be lower-cased and the words
// written in lower case. Stems are allowed, so "pregnan" finds both "pregnant" and "pregnancy".
bool asks(const std::string& question, std::initializer_list<const char*> words) {
  return std::any_of(words.begin(), words.end(),
                     [&](const char* w) { return question.find(w) != std::string::npos; });
}

// Answers one question. build() picks a single topic method by keyword, and those methods draw on
// condition() and medicines() to decide what the question is about. It holds references to the
// tables, question and patient, so an instance must not outlive them; only the lower-cased
// question is its own copy.
class Answer {
 public:
  Answer(const Knowledge& k, const std::string& question, const PatientContext& p)
      : k_(k), question_(question), q_(lower(question)), p_(p) {}

  // The first matching topic wins, so the order of the tests matters: narrow topics stand before
  // the broad treatment words. "Dose for a child?" contains both "child" and "dose" and gets the
  // children's dose, because that test comes first. A question that matches no word gets the
  // overview of what can be asked.
  std::string build() {
    std::string body;
    if (asks(q_, {"interaction", "together with", "combine"}))
      body = interactions();
    else if (asks(q_, {"side effect", "adverse"}))
      body =
          medicineNotes("Side effects", [](const DrugNote& d) { return bullets(d.sideEffects); });
    else if (asks(q_, {"renal", "kidney"}))
      body =
          medicineNotes("In kidney impairment", [](const DrugNote& d) { return d.renal + "\n"; });
    else if (asks(q_, {"pediatric", "paediatric", "child"}))
      body = medicineNotes("Children's dose", [](const DrugNote& d) { return d.pediatric + "\n"; });
    else if (asks(q_, {"elderly", "older", "geriatric"}))
      body = medicineNotes("In older patients", [](const DrugNote& d) { return d.elderly + "\n"; });
    else if (asks(q_, {"pregnan", "lactat", "breastfeed"}))
      body = medicineNotes("In pregnancy", [](const DrugNote& d) { return d.pregnancy + "\n"; });
    else if (asks(q_, {"alternative", "instead", "allergy", "safer"}))
      body = alternatives();
    else if (asks(q_, {"causing", "cause", "differential", "what could"}))
      body = differential();
    else if (asks(q_, {"red flag", "warning sign", "danger"}))
      body = conditionList("Red flags", &Condition::redFlags);
    else if (asks(q_, {"refer"}))
      body = conditionList("Refer when", &Condition::refer);
    else if (asks(q_, {"lab", "test", "investigat"}))
      body = conditionList("Investigations", &Condition::tests);
    else if (asks(q_, {"follow"}))
      body = followUp();
    else if (asks(q_, {"treatment", "protocol", "guideline", "manage", "treat", "prescribe", "dose",
                       "dosage"}))
      body = treatment();
    else
      body = overview();
    return patientLine() + body;
  }

 private:
  // Only the facts the workspace sent, in one line.
  std::string patientLine() const {
    // Facts are parted by semicolons because the allergy and medicine lists use commas inside. A
    // weight of 70 and an allergy to Penicillin give "**This patient:** 70 kg; allergies:
    // Penicillin." With no facts the line is left out entirely.
    std::vector<std::string> facts;
    if (p_.age) facts.push_back(std::to_string(*p_.age) + " y");
    if (!p_.gender.empty()) facts.push_back(plain(lower(p_.gender)));
    if (p_.weight) facts.push_back(formatNumber(*p_.weight) + " kg");
    if (!p_.symptoms.empty()) facts.push_back("complaints: " + plain(p_.symptoms));
    if (!p_.diagnosis.empty()) facts.push_back("working diagnosis: " + plain(p_.diagnosis));
    if (!p_.allergies.empty()) facts.push_back("allergies: " + joined(plain(p_.allergies)));
    if (!p_.currentMedications.empty())
      facts.push_back("current medicines: " + joined(plain(p_.currentMedications)));
    if (facts.empty()) return {};
    return "**This patient:** " + joined(facts, "; ") + ".\n\n";
  }

  // The condition the question or the workspace is about: named in the question, else the
  // working diagnosis, else the best match for the complaints.
  const Condition* condition() const {
    if (const auto* c = k_.conditionNamed(q_)) return c;
    if (const auto* c = k_.conditionNamed(p_.diagnosis)) return c;
    // The ranked list is local, so the pointer returned must refer to the table's own entry and
    // not into the list. With no match the result is null, which every caller has to check.
    auto ranked = k_.rank(k_.readComplaint(p_.symptoms), p_.age, p_.gender);
    return ranked.empty() ? nullptr : ranked.front().condition;
  }

  // The medicines the question names, else the patient's current ones, else the first-line ones
  // of the condition in view.
  std::vector<std::string> medicines() const {
    auto named = k_.medicinesMentioned(question_);
    if (!named.empty()) return named;
    if (!p_.currentMedications.empty()) return p_.currentMedications;
    std::vector<std::string> out;
    if (const auto* c = condition())
      for (const auto& m : c->medicines) out.push_back(m.name);
    return out;
  }

  // The caller's function picks which part of the note to print and must end its text with a line
  // break, as the lambdas in build() do; the heading and the drug class are the same for every
  // topic.
  template <typename Text>
  std::string medicineNotes(const std::string& title, Text text) const {
    std::string out;
    // Notes are compared by address, so two names that lead to the same note give one section.
    // Names without a note are skipped, and the hint below appears only when none of them had one.
    std::vector<const DrugNote*> seen;
    for (const auto& m : medicines()) {
      const auto* d = k_.drugNote(m);
      if (!d || std::find(seen.begin(), seen.end(), d) != seen.end()) continue;
      seen.push_back(d);
      out += "### " + title + ": " + d->name + "\n_" + d->drugClass + "_\n\n" + text(*d) + "\n";
    }
    if (out.empty())
      return "The reference table has no notes on the medicines in question. Name the medicine, "
             "for example: *Side effects of Paracetamol?*\n";
    return out;
  }

  // Unlike medicines(), this adds the current medicines to those named in the question. A question
  // naming only Ibuprofen, for a patient on Warfarin, therefore still has a pair to check.
  std::string interactions() const {
    auto names = k_.medicinesMentioned(question_);
    for (const auto& m : p_.currentMedications) names.push_back(m);
    std::string rows;
    // Starting j after i checks each pair of positions once and never an entry against itself:
    // three names give three lookups.
    for (std::size_t i = 0; i < names.size(); ++i)
      for (std::size_t j = i + 1; j < names.size(); ++j)
        if (const auto* x = k_.interaction(names[i], names[j]))
          rows += "| " + cell(names[i]) + " | " + cell(names[j]) + " | " + x->severity + " | " +
                  cell(x->text) + " |\n";
    // This has to come before the test for empty rows: a single name also yields no rows, and
    // would otherwise be reported as having no listed interaction.
    if (names.size() < 2)
      return "Name two medicines to check, for example: *Any interactions between Ibuprofen and "
             "Warfarin?*\n";
    if (rows.empty())
      return "No interaction between " + joined(names) +
             " is listed in the clinic's reference table. The table holds the common, "
             "clinically important pairs only: check a full interaction reference before "
             "combining less common medicines.\n";
    return "| Medicine | With | Severity | What to do |\n|---|---|---|---|\n" + rows;
  }

  // Works from the medicines in view: those named, else the current ones, else the first-line
  // ones. Conflicting alternatives stay in the list with a mark, so the reader sees why they are
  // unsuitable.
  std::string alternatives() const {
    std::string out;
    for (const auto& m : medicines()) {
      const auto* d = k_.drugNote(m);
      if (!d) continue;
      out += "### Instead of " + d->name + "\n";
      for (const auto& alt : d->alternatives) {
        std::string flag;
        // One conflicting allergy is enough to set the mark. The allergy was typed by someone, so
        // it is escaped; the alternative's name comes from the table.
        for (const auto& a : p_.allergies)
          if (k_.allergyConflict(alt, a)) flag = " — **avoid: allergy to " + plain(a) + "**";
        out += "- " + alt + flag + "\n";
      }
      out += "\n";
    }
    if (!p_.allergies.empty()) {
      out += "Checked against the recorded allergies (" + joined(plain(p_.allergies)) + ").\n";
    }
    if (out.empty())
      return "Name the medicine to replace, for example: *Alternative to Ibuprofen?*\n";
    return out;
  }

  // Complaints named in the question take precedence; the patient's recorded ones are read only
  // when the question names none, as in "What could this be?".
  std::string differential() const {
    auto complaint = k_.readComplaint(q_);
    if (complaint.symptoms.empty()) complaint = k_.readComplaint(p_.symptoms);
    auto ranked = k_.rank(complaint, p_.age, p_.gender);
    if (ranked.empty())
      return "The complaints do not match a condition in the clinic's reference table; a full "
             "history and examination should guide the work-up.\n";
    std::string out =
        "Conditions from the reference table that fit the complaints, best fit first:\n\n"
        "| Condition | Matching complaints | Fit | First-line treatment |\n|---|---|---|---|\n";
    // At most five rows: seven matches show the first five, two show both.
    for (std::size_t i = 0; i < ranked.size() && i < 5; ++i) {
      const auto& m = ranked[i];
      std::vector<std::string> labels, meds;
      // Lists only the complaints this condition shares with the patient, in the order they were
      // read. Each id must be known to symptom(), as its result is dereferenced directly.
      for (const auto& id : complaint.symptoms)
        if (std::find(m.condition->symptoms.begin(), m.condition->symptoms.end(), id) !=
            m.condition->symptoms.end())
          labels.push_back(k_.symptom(id)->label);
      for (const auto& med : m.condition->medicines) meds.push_back(med.name);
      out += "| " + cell(m.condition->diagnosis.english()) + " | " + cell(joined(labels)) + " | " +
             std::to_string(m.confidence()) + "% | " +
             cell(meds.empty() ? "Evaluate first" : joined(meds)) + " |\n";
    }
    // Red flags are given for the first-ranked condition alone, not for every row of the table.
    const auto& top = *ranked.front().condition;
    if (!top.redFlags.empty())
      out += "\n**Red flags for " + top.diagnosis.english() + ":**\n" + bullets(top.redFlags);
    return out;
  }

  // The member pointer selects which list of the condition to print, so red flags, referral and
  // tests share this code. No condition and an empty list get the same reply.
  std::string conditionList(const std::string& title,
                            std::vector<std::string> Condition::*list) const {
    const auto* c = condition();
    if (!c || (c->*list).empty())
      return "The reference table has nothing on this for the current diagnosis. Enter a "
             "diagnosis in the form to get condition-specific answers.\n";
    return "### " + title + ": " + c->diagnosis.english() + "\n" + bullets(c->*list);
  }

  // The condition's red flags double as the reasons to come back early, so they are printed with
  // the interval.
  std::string followUp() const {
    const auto* c = condition();
    if (!c || c->followUp.empty())
      return "No follow-up interval is listed for this condition; review if symptoms persist or "
             "worsen.\n";
    return "**Follow-up for " + c->diagnosis.english() + ":** " + c->followUp + "\n\n" +
           "Come back sooner with any of:\n" + bullets(c->redFlags);
  }

  // The condition is chosen here, but the medicines come from suggestWith, which is given the
  // patient's age, allergies and current medicines rather than just the condition's list.
  std::string treatment() const {
    const auto* c = condition();
    if (!c)
      return "The complaints do not match a condition in the clinic's reference table, so there "
             "is no first-line treatment to propose.\n";
    SuggestRequest r;
    // With no complaints recorded, the diagnosis name stands in for them, so the request does not
    // go out with empty symptoms.
    r.symptoms = p_.symptoms.empty() ? c->diagnosis.english() : p_.symptoms;
    r.age = p_.age;
    r.gender = p_.gender;
    r.forceRefresh = true;
    r.currentDiagnosis = c->diagnosis.english();
    r.allergies = p_.allergies;
    r.currentMedications = p_.currentMedications;
    auto s = suggestWith(k_, r);
    std::string out = "### First-line treatment: " + c->diagnosis.english() + "\n";
    // An empty medicine list is a valid result: the warnings and advice still follow.
    if (s.medicines.empty()) {
      out += "No medicine before evaluation.\n";
    } else {
      out += "| Medicine | Dose | Frequency | Duration |\n|---|---|---|---|\n";
      for (const auto& m : s.medicines)
        out += "| " + cell(m.name) + " | " + cell(m.dosage) + " | " + cell(m.frequency) + " | " +
               cell(m.duration) + " |\n";
    }
    // Warnings quote the medicines and allergies the workspace sent.
    if (!s.warnings.empty()) out += "\n**Check:**\n" + bullets(plain(s.warnings));
    out += "\n**Advice:** " + c->advice.english() + "\n";
    return out;
  }

  // The fallback when no topic word matches. Reports and earlier visits are escaped like other
  // workspace text, which also keeps each report on a single bullet.
  std::string overview() const {
    std::string out =
        "I answer from the clinic's reference tables. I can help with:\n\n"
        "- causes and differential diagnosis of the complaints\n"
        "- first-line treatment, red flags, tests, referral and follow-up for a diagnosis\n"
        "- interactions, side effects and alternatives of a medicine\n"
        "- doses for children, older patients and kidney impairment\n";
    if (!p_.recentReports.empty())
      out += "\nRecent report summaries on file:\n" + bullets(plain(p_.recentReports));
    if (!p_.history.empty()) out += "\nEarlier visits: " + plain(p_.history) + "\n";
    return out;
  }

  const Knowledge& k_;
  const std::string& question_;
  std::string q_;
  const PatientContext& p_;
};

}  // namespace

// Only the latest user turn is answered; earlier turns do not influence the reply. Searching from
// the back finds it even when assistant turns follow. A conversation without a user turn throws
// std::invalid_argument, while an empty question gets the overview.
std::string answerWith(const Knowledge& knowledge, const std::vector<ChatTurn>& conversation,
                       const PatientContext& patient) {
  auto last = std::find_if(conversation.rbegin(), conversation.rend(),
                           [](const ChatTurn& t) { return t.role == "user"; });
  if (last == conversation.rend()) throw std::invalid_argument("A question is required");
  return Answer(knowledge, last->content, patient).build();
}

}  // namespace halvora::service::assistant
