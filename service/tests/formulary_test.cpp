// The doctor's formulary through App::handle: names kept once whatever their case and spacing,
// names with "/" in the path, learning from saved consultations, and the formulary leading the
// prescription search.
#include "storage/formulary.hpp"

#include "practice_fixture.hpp"

using namespace halvora::service;
using namespace halvora::service::testing;

namespace {

// Reads and changes the formulary over HTTP. save() goes through the consultation route, so
// learning is tested as a result of ordinary work and not by calling the store.
struct FormularyTest : PracticeFixture {
  nlohmann::json formulary(const std::string& doctor) {
    auto r = call("GET", "/api/formulary", doctor);
    EXPECT_EQ(r.status, 200) << r.body;
    return json(r);
  }
  std::vector<std::string> medicineNames(const std::string& doctor) {
    std::vector<std::string> out;
    // Kept in a variable because a loop over a member of the returned temporary would refer to a
    // value already destroyed.
    auto all = formulary(doctor);
    for (const auto& m : all["medicines"]) out.push_back(m["name"]);
    return out;
  }
  int addMedicine(const nlohmann::json& body, const std::string& doctor = "") {
    return call("POST", "/api/formulary/medicines", doctor.empty() ? doctorId : doctor, body.dump())
        .status;
  }
  std::string patient(const std::string& phone) {
    // The fields are filled by position, so a change to their order in PatientInput must be
    // followed here.
    PatientInput in{"Meena Joshi", 41, "FEMALE", phone, std::nullopt, std::nullopt, "Cough"};
    return app->patients().createOrReuse(clinicId, in, clock).id;
  }
  void save(const std::string& patientId, const std::vector<std::string>& medicines) {
    auto list = nlohmann::json::array();
    for (const auto& name : medicines)
      list.push_back({{"name", name},
                      {"dosage", "1 tab"},
                      {"frequency", "Twice daily"},
                      {"duration", "5 days"},
                      {"instructions", "After food"}});
    auto r = call("POST", "/api/consultations", doctorId,
                  nlohmann::json{{"patientId", patientId},
                                 {"diagnosis", "Bronchitis"},
                                 {"medicines", list},
                                 {"consultationFee", 500}}
                      .dump());
    ASSERT_EQ(r.status, 201) << r.body;
    // Moves the clock by a minute, so that consultations saved one after another do not share a
    // time.
    clock += 60;
  }
};

}  // namespace

TEST_F(FormularyTest, ANameWithASlashIsAddedAndRemovedByItsEncodedName) {
  ASSERT_EQ(addMedicine({{"name", "Amox/Clav 625"}, {"defaultDosage", "1 tab"}}), 201);
  EXPECT_EQ(medicineNames(doctorId), std::vector<std::string>{"Amox/Clav 625"});
  EXPECT_EQ(formulary(doctorId)["medicines"][0]["addedManually"], true);

  // The raw "/" splits the path: no such route.
  EXPECT_EQ(call("DELETE", "/api/formulary/medicines/Amox/Clav%20625", doctorId).status, 404);
  // Another doctor's formulary does not hold it.
  EXPECT_EQ(call("DELETE", "/api/formulary/medicines/Amox%2FClav%20625", doctor2Id).status, 404);
  // Lower case and two encoded spaces still find "Amox/Clav 625", because removal compares folded
  // keys and not the names as shown.
  EXPECT_EQ(call("DELETE", "/api/formulary/medicines/amox%2Fclav%20%20625", doctorId).status, 200);
  EXPECT_TRUE(medicineNames(doctorId).empty());
}

TEST_F(FormularyTest, NamesDifferingInCaseOrSpacingAreOneEntryThatKeepsItsUsage) {
  // The consultation comes first, so the manual add below meets an entry that has already been
  // learned and used once.
  save(patient("9811111111"), {"Azithromycin 500"});
  ASSERT_EQ(addMedicine({{"name", "  azithromycin   500 "},
                         {"composition", "Azithromycin (500mg)"},
                         {"defaultFrequency", "Once daily"}}),
            201);
  auto medicines = formulary(doctorId)["medicines"];
  ASSERT_EQ(medicines.size(), 1u) << medicines;
  // The outer spaces are trimmed but the three inner ones stay: the name is shown as last typed,
  // and only the key folds case and spacing.
  EXPECT_EQ(medicines[0]["name"], "azithromycin   500");
  // The manual add updates the learned entry in place; replacing it would have lost this count.
  EXPECT_EQ(medicines[0]["usageCount"], 1);
  EXPECT_EQ(medicines[0]["defaultFrequency"], "Once daily");
  EXPECT_EQ(medicines[0]["addedManually"], true);

  // A tab or a run of spaces becomes one space, the ends are dropped and letters are lowered. Two
  // names with the same result are one entry.
  EXPECT_EQ(formularyKey(" Amox \t Clav  625 "), "amox clav 625");
  // Nothing is left of this name after trimming, so it is refused.
  EXPECT_EQ(addMedicine({{"name", "   "}}), 400);
}

TEST_F(FormularyTest, SavedConsultationsTeachTheFormularyAndCountUses) {
  // The first and third names share a key and count once for this consultation. The next save
  // brings paracetamol to 2, and the five names in all make three entries.
  save(patient("9822222222"), {"Paracetamol Tablet", "Cetirizine Tablet", "paracetamol  tablet"});
  save(patient("9833333333"), {"Paracetamol Tablet", "Ambroxol Syrup"});

  std::map<std::string, nlohmann::json> byName;
  auto all = formulary(doctorId);
  for (const auto& m : all["medicines"]) byName[m["name"]] = m;
  ASSERT_EQ(byName.size(), 3u);
  EXPECT_EQ(byName["Paracetamol Tablet"]["usageCount"], 2);  // once per consultation
  EXPECT_EQ(byName["Cetirizine Tablet"]["usageCount"], 1);
  EXPECT_EQ(byName["Paracetamol Tablet"]["addedManually"], false);
  EXPECT_EQ(byName["Paracetamol Tablet"]["defaultDosage"], "1 tab");
  EXPECT_EQ(byName["Paracetamol Tablet"]["composition"],
            "Paracetamol");  // "1 tab" names no strength
  // Used twice against once for the other two, so it leads the list.
  EXPECT_EQ(formulary(doctorId)["medicines"][0]["name"], "Paracetamol Tablet");  // most used
  EXPECT_TRUE(formulary(doctor2Id)["medicines"].empty());
}

TEST_F(FormularyTest, TheDoctorsFormularyLeadsThePrescriptionSearch) {
  // Serves as the baseline twice: the injection must not lead before it is added, and the other
  // doctor's search must still equal this at the end.
  auto before = json(call("GET", "/api/medicines/search?q=para", doctorId));
  ASSERT_GE(before.size(), 2u);
  ASSERT_NE(before[0]["name"], "Paracetamol Injection");
  ASSERT_EQ(addMedicine({{"name", "Paracetamol Injection"}, {"defaultDosage", "0.6 ml"}}), 201);
  ASSERT_EQ(addMedicine({{"name", "Para-Home Mix"}, {"defaultFrequency", "At night"}}), 201);

  auto after = json(call("GET", "/api/medicines/search?q=para", doctorId));
  ASSERT_EQ(after.size(), 10u);
  std::vector<std::string> names;
  for (const auto& m : after) names.push_back(m["name"]);
  // Both formulary entries lead, alike in use and so by name; one not in the catalogue is
  // offered too.
  EXPECT_EQ(names[0], "Para-Home Mix");
  // This name has no catalogue entry to draw on, so the doctor's own frequency is the only one
  // offered.
  EXPECT_EQ(after[0]["frequencies"], nlohmann::json({"At night"}));
  EXPECT_EQ(names[1], "Paracetamol Injection");
  // The category was not in the posted body, so it shows that the doctor's entry was joined with
  // the catalogue's.
  EXPECT_EQ(after[1]["category"], "Analgesic / Antipyretic");
  EXPECT_EQ(after[1]["dosages"][0], "0.6 ml");  // the doctor's usual dose first
  // The joined entry moves to the front; it must not also appear at its former place in the
  // catalogue results.
  EXPECT_EQ(std::count(names.begin(), names.end(), "Paracetamol Injection"), 1);

  // Another doctor's search is unchanged.
  EXPECT_EQ(json(call("GET", "/api/medicines/search?q=para", doctor2Id)), before);
}

TEST_F(FormularyTest, DrugSearchShowsCompositionMakerAndPack) {
  auto found = json(call("GET", "/api/formulary/drugs/search?q=combiflam", doctorId));
  // A single match for a drug with two ingredients, which are split into two fields, each with its
  // own strength.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["composition1"], "Ibuprofen (400mg)");
  EXPECT_EQ(found[0]["composition2"], "Paracetamol (325mg)");
  EXPECT_EQ(found[0]["manufacturerName"], "Sanofi");
  EXPECT_EQ(found[0]["packSizeLabel"], "strip of 10 tablets");

  // The plus is sent as %2B because a bare + in a query can be read as a space.
  auto generic =
      json(call("GET", "/api/formulary/drugs/search?q=Amoxicillin%20%2B%20Clav", doctorId));
  ASSERT_FALSE(generic.empty());
  EXPECT_EQ(generic[0]["name"], "Amoxicillin + Clavulanic Acid Tablet");
  EXPECT_EQ(generic[0]["composition1"], "Amoxicillin");  // one strength for two: none shown
  EXPECT_EQ(generic[0]["composition2"], "Clavulanic Acid");
  // One letter is too little to search by and gives an empty list.
  EXPECT_EQ(json(call("GET", "/api/formulary/drugs/search?q=p", doctorId)).size(), 0u);
  // The same kind of search that works for a doctor is forbidden to staff.
  EXPECT_EQ(call("GET", "/api/formulary/drugs/search?q=para", staffId).status, 403);
}

TEST_F(FormularyTest, TemplatesKeepTheirNamedRowsAndBelongToTheirDoctor) {
  // The input holds things to be cleaned: a keyword with outer spaces, an empty keyword, and a
  // medicine whose name is only spaces. The last two are dropped, and the rest of the template is
  // kept.
  auto r = call("POST", "/api/formulary/templates", doctorId,
                nlohmann::json{{"name", "Fever + Sore Throat"},
                               {"condition", "Viral Fever with Pharyngitis"},
                               {"conditionKeywords", {"fever", " sore throat ", ""}},
                               {"medicines",
                                {{{"name", "Paracetamol Tablet"}, {"dosage", "650mg"}},
                                 {{"name", "  "}, {"dosage", "1 tab"}}}}}
                    .dump());
  ASSERT_EQ(r.status, 201) << r.body;
  auto id = json(r)["id"].get<std::string>();
  auto stored = formulary(doctorId)["templates"];
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["conditionKeywords"], nlohmann::json({"fever", "sore throat"}));
  EXPECT_EQ(stored[0]["medicines"].size(), 1u);
  // No advice was sent, so the field is left out of the answer and not returned as null.
  EXPECT_FALSE(stored[0].contains("advice"));
  EXPECT_EQ(stored[0]["usageCount"], 0);

  EXPECT_EQ(call("POST", "/api/formulary/templates", doctorId,
                 R"({"name":"Cold","condition":" ","conditionKeywords":[]})")
                .status,
            400);
  // Another doctor's template is answered as if it did not exist. The owner's delete that follows
  // succeeds, which shows that the refused one removed nothing.
  EXPECT_EQ(call("DELETE", "/api/formulary/templates/" + id, doctor2Id).status, 404);
  EXPECT_EQ(call("DELETE", "/api/formulary/templates/" + id, doctorId).status, 200);
  EXPECT_TRUE(formulary(doctorId)["templates"].empty());
}
