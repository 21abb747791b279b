// The clinical assistant: the rule engine on small fixtures through its routes, and the shipped
// tables against the medicine catalogue.
#include <nlohmann/json.hpp>

#include "assistant/knowledge.hpp"
#include "practice_fixture.hpp"
#include "storage/medicines.hpp"

namespace halvora::service::testing {
namespace {

using Json = nlohmann::json;

struct AssistantRoutes : PracticeFixture {
  // Posts as the doctor and expects success. The status check does not end the test, so the body
  // is parsed even after a refusal; tests that expect a refusal use call directly.
  Json suggest(Json body) {
    auto r = call("POST", "/api/ai/suggest", doctorId, body.dump());
    EXPECT_EQ(r.status, 200) << r.body;
    return Json::parse(r.body);
  }
  // Gives the names in the order of the answer, with repeats kept, so that callers can count a
  // medicine as well as look for it.
  static std::vector<std::string> names(const Json& answer) {
    std::vector<std::string> out;
    for (const auto& m : answer["medicines"]) out.push_back(m["name"]);
    return out;
  }
  // Looks for a part of a warning, so the rest of its wording may change without breaking a test.
  // An empty list gives false.
  static bool anyContains(const Json& list, const std::string& text) {
    for (const auto& w : list)
      if (w.get<std::string>().find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(AssistantRoutes, SymptomsGiveTheExpectedConditionForThePatient) {
  struct Case {
    Json request;
    std::string diagnosis;
    std::string medicine;  // one medicine the answer must hold
    // A floor and not the exact figure, so that small changes to the scoring do not break the
    // case.
    int minConfidence;
  };
  // The last case is used again by its index after the loop, so a case added before it must move
  // that index too.
  const std::vector<Case> cases = {
      {{{"symptoms", "Fever, Body Pain, Headache"}, {"patientAge", 34}, {"patientGender", "MALE"}},
       "Viral fever",
       "Paracetamol Tablet",
       80},
      {{{"symptoms", "Fever, Cold & Cough"}, {"patientAge", 28}, {"patientGender", "FEMALE"}},
       "Upper respiratory tract infection (common cold)",
       "Levocetirizine Tablet",
       80},
      // Free text as typed at the desk, with one complaint the table does not know.
      {{{"symptoms", "loose motions since 2 days, vomiting, itchy scalp"}, {"patientAge", 40}},
       "Acute gastroenteritis",
       "Oral Rehydration Salts Sachet",
       50},
      // A child gets the children's forms.
      {{{"symptoms", "Fever"}, {"patientAge", 6}, {"patientGender", "MALE"}},
       "Viral fever",
       "Paracetamol Syrup",
       50},
      // Above 60 the oral anti-inflammatory gives way to paracetamol.
      {{{"symptoms", "Back Pain"}, {"patientAge", 70}, {"patientGender", "MALE"}},
       "Mechanical low back pain",
       "Paracetamol Tablet",
       50},
  };
  for (const auto& c : cases) {
    auto a = suggest(c.request);
    SCOPED_TRACE(c.request.dump());
    EXPECT_EQ(a["diagnosis"], c.diagnosis);
    auto meds = names(a);
    // The whole name has to match: a syrup does not pass for a tablet of the same medicine.
    EXPECT_NE(std::find(meds.begin(), meds.end(), c.medicine), meds.end()) << a.dump();
    EXPECT_GE(a["confidence"].get<int>(), c.minConfidence);
    EXPECT_FALSE(a["advice"].get<std::string>().empty());
  }
  // Asks again for the 70-year-old with back pain. The loop proves only that paracetamol is
  // offered; this proves that the tablet combining it with an anti-inflammatory is not offered
  // beside it.
  auto elderly = names(suggest(cases[4].request));
  EXPECT_EQ(std::count(elderly.begin(), elderly.end(), "Aceclofenac + Paracetamol Tablet"), 0);

  // Gender limits: a period complaint of a man matches no gynaecological condition.
  auto man =
      suggest({{"symptoms", "Period Problems"}, {"patientAge", 30}, {"patientGender", "MALE"}});
  // The complaint itself may still be answered, but with less confidence than the lowest floor in
  // the table above and with no medicine.
  EXPECT_LT(man["confidence"].get<int>(), 50);
  EXPECT_TRUE(man["medicines"].empty());
}

// Covers three sources of a warning: an allergy that stands for a group of medicines, an allergy
// that is itself a medicine's name, and a medicine the patient already takes.
TEST_F(AssistantRoutes, AllergiesAndCurrentMedicinesProduceWarnings) {
  auto a = suggest({{"symptoms", "Sore Throat, Fever"},
                    {"patientAge", 41},
                    {"patientGender", "MALE"},
                    {"allergies", {"Penicillin"}}});
  EXPECT_EQ(a["diagnosis"], "Acute pharyngitis");
  auto meds = names(a);
  // The warning alone is not enough: amoxicillin must be gone from the list, and azithromycin must
  // be there exactly once in its place.
  EXPECT_EQ(std::count(meds.begin(), meds.end(), "Amoxicillin Capsule"), 0);
  EXPECT_EQ(std::count(meds.begin(), meds.end(), "Azithromycin Tablet"), 1);
  EXPECT_TRUE(anyContains(a["warnings"], "Allergy to Penicillin: Amoxicillin Capsule left out"))
      << a.dump();

  // The plain rule catches an allergy the groups do not list.
  auto plain = suggest({{"symptoms", "Acidity"}, {"allergies", {"pantoprazole"}}});
  EXPECT_TRUE(anyContains(plain["warnings"], "Allergy to pantoprazole")) << plain.dump();

  auto onWarfarin = suggest(
      {{"symptoms", "Injury, Leg Pain"}, {"patientAge", 50}, {"currentMedications", {"Warfarin"}}});
  // Here the medicine is named in a warning about warfarin, which comes from the current medicines
  // and not from the allergies.
  EXPECT_TRUE(
      anyContains(onWarfarin["warnings"], "Major interaction: Ibuprofen Tablet with Warfarin"))
      << onWarfarin.dump();
}

TEST_F(AssistantRoutes, RegenerationLanguageAndBadInput) {
  // The diagnosis in the form decides the medicines on a regeneration.
  auto regen = suggest(
      {{"symptoms", "Fever"}, {"forceRefresh", true}, {"currentDiagnosis", "Acute pharyngitis"}});
  // Fever alone gives viral fever in the first test, so this answer can only come from the
  // diagnosis that was sent.
  EXPECT_EQ(regen["diagnosis"], "Acute pharyngitis");

  auto hindi = suggest({{"symptoms", "Fever"}, {"language", "hi"}});
  EXPECT_EQ(hindi["diagnosis"], "वायरल बुखार");
  // The headache entry has no Marathi advice: English stands in, and the notes say so.
  auto marathi = suggest({{"symptoms", "Headache"}, {"language", "mr"}});
  // rfind from position 0 can match only at the start, so this checks that the advice begins with
  // the English words.
  EXPECT_EQ(marathi["advice"].get<std::string>().rfind("Regular sleep", 0), 0u);
  EXPECT_NE(marathi["notes"].get<std::string>().find("English"), std::string::npos);

  // An empty text, one of separators and blanks only, and a missing field must all be refused with
  // the same message.
  for (const auto* body : {R"({"symptoms":""})", R"({"symptoms":" , ; "})", R"({})"}) {
    auto r = call("POST", "/api/ai/suggest", doctorId, body);
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_EQ(Json::parse(r.body)["error"], "Symptoms are required") << body;
  }
  // Allergies must be a list; a bare string is refused although the symptoms are good.
  EXPECT_EQ(
      call("POST", "/api/ai/suggest", doctorId, R"({"symptoms":"Fever","allergies":"x"})").status,
      400);
  // The body would be accepted from a doctor, so the 403 comes from the role.
  EXPECT_EQ(call("POST", "/api/ai/suggest", staffId, R"({"symptoms":"Fever"})").status, 403);
}

TEST_F(AssistantRoutes, ChatAnswersFromTheTablesAndOnlyTheGivenFacts) {
  // Sends a single user message with the given context and returns the reply's text, which the
  // checks below search for fragments.
  auto ask = [&](const std::string& question, Json context) {
    Json body = {{"messages", {{{"role", "user"}, {"content", question}, {"timestamp", "t"}}}},
                 {"patientContext", context}};
    auto r = call("POST", "/api/ai/chat", doctorId, body.dump());
    EXPECT_EQ(r.status, 200) << r.body;
    return Json::parse(r.body)["reply"].get<std::string>();
  };
  auto causes =
      ask("What could be causing fever?", {{"symptoms", "Fever, Cold & Cough"}, {"age", 34}});
  // The header cell shows that the causes come as a Markdown table.
  EXPECT_NE(causes.find("| Condition |"), std::string::npos) << causes;
  EXPECT_NE(causes.find("Viral fever"), std::string::npos);
  // The age that was sent appears in the reply, which shows that the context is used.
  EXPECT_NE(causes.find("34 y"), std::string::npos);
  // Nothing about allergies or weight was sent, so nothing is said about them.
  EXPECT_EQ(causes.find("allergies"), std::string::npos);
  EXPECT_EQ(causes.find(" kg"), std::string::npos);

  auto both = ask("Any interactions between Ibuprofen Tablet and Warfarin?", Json::object());
  // The question says "Ibuprofen Tablet" but the row says "Ibuprofen": the dosage form must not
  // keep the pair from being found.
  EXPECT_NE(both.find("| Ibuprofen | Warfarin | Major |"), std::string::npos) << both;

  auto alternative = ask("Safe alternatives considering allergy to Penicillin?",
                         {{"allergies", {"Penicillin"}}, {"currentMedications", {"Azithromycin"}}});
  // The table's own advice still names amoxicillin for patients without the allergy, so the row
  // has to carry the mark that rules it out for this one.
  EXPECT_NE(
      alternative.find("Amoxicillin (no penicillin allergy) — **avoid: allergy to Penicillin**"),
      std::string::npos)
      << alternative;

  // The only message is the assistant's, so there is no question to answer.
  auto noQuestion =
      call("POST", "/api/ai/chat", doctorId,
           R"({"messages":[{"role":"assistant","content":"Hi"}],"patientContext":{}})");
  EXPECT_EQ(noQuestion.status, 400);
}

// A complaint typed on the kiosk (or any text the workspace sends about the patient) is quoted
// in the reply as words: a link, a picture, emphasis or a tag in it must not become Markdown.
TEST_F(AssistantRoutes, PatientTextIsQuotedAsPlainText) {
  // Holds a link, a picture, emphasis, a tag, a bare web address and a heading. The line break
  // before the # matters, since Markdown sees a heading only at the start of a line.
  const std::string hostile =
      "fever [call us](https://evil.example/x) ![p](https://t.example/p.png) **URGENT** "
      "<img src=x> www.evil.example\n# Heading";
  struct Case {
    const char* what;
    const char* question;
    Json context;
  };
  // The same text goes through a different context field each time, with a question or greeting
  // meant to bring that field into the reply.
  for (const auto& c : std::vector<Case>{
           {"complaints", "What could be causing fever?", {{"symptoms", hostile}}},
           {"diagnosis", "Red flags?", {{"diagnosis", hostile}}},
           {"allergies", "Alternative to Ibuprofen?", {{"allergies", {hostile}}}},
           {"current medicines", "Best treatment protocol for fever?",
            {{"symptoms", "fever"}, {"currentMedications", {hostile}}}},
           {"earlier visits", "Hello", {{"history", hostile}}},
           {"report summaries", "Hello", {{"recentReports", {hostile}}}},
       }) {
    Json body = {{"messages", {{{"role", "user"}, {"content", c.question}, {"timestamp", "t"}}}},
                 {"patientContext", c.context}};
    auto r = call("POST", "/api/ai/chat", doctorId, body.dump());
    ASSERT_EQ(r.status, 200) << c.what << ": " << r.body;
    auto reply = Json::parse(r.body)["reply"].get<std::string>();
    // The space before the picture and tag marks is part of the check: a backslash put in front of
    // the sign breaks the match, so escaped text passes and raw text fails.
    for (const char* mark : {"](https", " ![", "**URGENT**", " <img", "www.evil", "\n# Heading"})
      EXPECT_EQ(reply.find(mark), std::string::npos) << c.what << " quotes " << mark << ":\n"
                                                     << reply;
    // Without this a reply that simply dropped the patient's text would pass every check above.
    EXPECT_NE(reply.find("call us"), std::string::npos) << c.what << ": the words stay";
  }
}

// The save's allergy question: a medicine of an allergy's class, not only a name holding the
// allergy's, with the group named for the question.
TEST_F(AssistantRoutes, AllergyCheckFindsAMedicinesAllergyGroupAndTheNamesThatMeet) {
  struct Case {
    std::vector<std::string> medicines, allergies;
    // The group is an empty string when only the names met and no group was found.
    Json conflicts;  // [medicine, allergy, group] per conflict
  };
  // Each case expects one conflict at most, so the order of several conflicts is not tested here.
  // In the case with dust and aspirin, only aspirin may give one.
  const std::vector<Case> cases = {
      {{"Amoxicillin"}, {"Penicillin"}, Json::array({{"Amoxicillin", "Penicillin", "penicillin"}})},
      {{"Amoxicillin Capsule"}, {"penicillin"},
       Json::array({{"Amoxicillin Capsule", "penicillin", "penicillin"}})},
      {{"Sulfamethoxazole"}, {"Sulfa drugs"},
       Json::array({{"Sulfamethoxazole", "Sulfa drugs", "sulfonamide"}})},
      {{"Paracetamol"}, {"Penicillin"}, Json::array()},
      {{"Ibuprofen Tablet", "Cetirizine"}, {"Dust", "Aspirin"},
       Json::array({{"Ibuprofen Tablet", "Aspirin", "NSAID"}})},
      {{"Cefixime Tablet"}, {"Cephalosporins"},
       Json::array({{"Cefixime Tablet", "Cephalosporins", "cephalosporin"}})},
      // The plain rule still holds where no group is known: one name holds the other.
      {{"Pantoprazole Tablet"}, {"pantoprazole"},
       Json::array({{"Pantoprazole Tablet", "pantoprazole", ""}})},
      {{"Amoxicillin + Penicillin V"}, {"Penicillin"},
       Json::array({{"Amoxicillin + Penicillin V", "Penicillin", "penicillin"}})},
      // Blanks match nothing.
      {{"Amoxicillin", " "}, {" ", ""}, Json::array()},
      {{}, {"Penicillin"}, Json::array()},
  };
  for (const auto& c : cases) {
    // An empty vector is sent as an empty list, so the last case tests a visit without medicines
    // and not a missing field.
    auto r = call("POST", "/api/ai/allergy-check", doctorId,
                  Json{{"medicines", c.medicines}, {"allergies", c.allergies}}.dump());
    ASSERT_EQ(r.status, 200) << r.body;
    Json got = Json::array();
    auto answer = Json::parse(r.body);
    // Reduces each conflict to the three values of the table; other fields in the answer would not
    // be noticed.
    for (const auto& x : answer["conflicts"])
      got.push_back({x["medicine"], x["allergy"], x["group"]});
    EXPECT_EQ(got, c.conflicts) << Json(c.medicines).dump() << " " << Json(c.allergies).dump();
  }
  // Medicines given as a string instead of a list are refused.
  EXPECT_EQ(call("POST", "/api/ai/allergy-check", doctorId, R"({"medicines":"x"})").status, 400);
}

// Works on the shipped data without the routes: a name or strength misspelt in the clinical tables
// fails here.
TEST(ClinicalKnowledge, EveryMedicineIsACatalogueMedicineWithItsStrength) {
  std::map<std::string, std::vector<std::string>> catalogue;
  for (const auto& m : parseMedicineCatalogue(shippedMedicineCatalogue()))
    catalogue[m.name] = m.dosages;
  auto tables = Json::parse(shippedClinicalKnowledge());
  std::vector<Json> medicines;
  // Collects the medicines from each place that names one: the conditions, their lists for
  // children and the allergy groups' alternatives. A new place in the tables has to be added here
  // to be checked.
  for (const auto& c : tables["conditions"]) {
    for (const auto& m : c["medicines"]) medicines.push_back(m);
    // The children's list is optional, and a condition without one adds nothing.
    for (const auto& m : c.value("childMedicines", Json::array())) medicines.push_back(m);
  }
  for (const auto& g : tables["allergyGroups"])
    for (const auto* key : {"alternative", "childAlternative"})
      if (g.contains(key)) medicines.push_back(g[key]);
  for (const auto& m : medicines) {
    auto found = catalogue.find(m["name"]);
    // Has to be an ASSERT: the next line reads through the iterator, which must not be the end.
    ASSERT_NE(found, catalogue.end()) << m["name"];
    const auto& strengths = found->second;
    // Strengths are compared as text, so "500 mg" and "500mg" would count as different.
    EXPECT_NE(std::find(strengths.begin(), strengths.end(), m["dosage"].get<std::string>()),
              strengths.end())
        << m.dump();
  }
  // Every condition's symptoms are ones the complaint reader knows.
  assistant::Knowledge k(shippedClinicalKnowledge());
  // An id that no symptom entry defines comes back as a null pointer, and the condition's id in
  // the message shows where it stands.
  for (const auto& c : k.conditions())
    for (const auto& id : c.symptoms) EXPECT_NE(k.symptom(id), nullptr) << c.id << " " << id;
}

}  // namespace
}  // namespace halvora::service::testing
