// The medicine search over the shipped catalogue, and doctors' own prescription templates.
#include "storage/medicines.hpp"

#include "practice_fixture.hpp"

using namespace halvora::service;
using namespace halvora::service::testing;

namespace {

// Adds names(), which runs a search as doctorId and returns only the medicine names, in the order
// the service ranked them.
struct MedicineSearch : PracticeFixture {
  std::vector<std::string> names(const std::string& q) {
    std::string target = "/api/medicines/search?q=";
    // Everything but letters and digits is percent-encoded, so a space travels as %20 and a plus
    // as %2B, and the query reaches the search unchanged. The bytes are read as unsigned because
    // isalnum is undefined for negative values.
    for (unsigned char c : q) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      target += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : std::string(hex);
    }
    auto r = call("GET", target, doctorId);
    EXPECT_EQ(r.status, 200) << q << ": " << r.body;
    std::vector<std::string> out;
    for (const auto& m : json(r)) out.push_back(m["name"]);
    return out;
  }
};

}  // namespace

// The parsed catalogue is the yardstick: every row needs a category, dosages and frequencies, and
// the table must hold exactly as many rows as were parsed, even after a repeated load.
TEST_F(MedicineSearch, TheCatalogueShipsWithTheServiceAndLoadsOnce) {
  auto rows = parseMedicineCatalogue(shippedMedicineCatalogue());
  EXPECT_GE(rows.size(), 300u);
  for (const auto& m : rows) {
    EXPECT_FALSE(m.category.empty()) << m.name;
    EXPECT_FALSE(m.dosages.empty()) << m.name;
    EXPECT_FALSE(m.frequencies.empty()) << m.name;
  }
  // A second start with the same file keeps the rows as they are.
  MedicineStore(app->db()).loadCatalogue(shippedMedicineCatalogue());
  // The guard is declared before the statement, so it is destroyed after it and the lock is held
  // for the statement's whole life.
  auto guard = app->db().lock();
  auto s = app->db().prepare("SELECT COUNT(*) FROM medicines");
  s.step();
  EXPECT_EQ(static_cast<std::size_t>(s.integer(0)), rows.size());
}

// The expected lists are prefixes of the answer, so further matches may follow them. The order is
// not plain alphabetical: for "cillin", Ampicillin comes before Amoxicillin. "metf sr" shows that
// the words of a query may match different words of a name.
TEST_F(MedicineSearch, NamesStartingWithTheTextComeFirstThenWordsThenParts) {
  struct Case {
    std::string q;
    std::vector<std::string> first;  // the answer starts with these, in this order
  } cases[] = {
      {"para", {"Paracetamol Drops", "Paracetamol Syrup", "Paracetamol Tablet"}},
      {"PARA", {"Paracetamol Drops", "Paracetamol Syrup", "Paracetamol Tablet"}},
      {"amox", {"Amoxicillin Capsule", "Amoxicillin Suspension"}},
      {"clav",
       {"Amoxicillin + Clavulanic Acid Tablet", "Amoxicillin + Clavulanic Acid Suspension"}},
      {"dolo", {"Dolo 650"}},
      {"cillin", {"Ampicillin Capsule", "Amoxicillin Capsule", "Cloxacillin Capsule"}},
      {"metf sr", {"Metformin SR Tablet"}},
  };
  for (const auto& c : cases) {
    auto got = names(c.q);
    // This has to stop the test when the answer is too short, since the next line would otherwise
    // step past the end of got.
    ASSERT_GE(got.size(), c.first.size()) << c.q;
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + c.first.size()), c.first) << c.q;
  }
  // A word match ranks above a name that only contains the text.
  auto cet = names("cet");
  auto word = std::find(cet.begin(), cet.end(), "Cetirizine Tablet");
  auto part = std::find(cet.begin(), cet.end(), "Levocetirizine Syrup");
  // Both names must be found before their positions are compared. A missing part would be end(),
  // which lies after any found word, and the comparison would pass for the wrong reason.
  ASSERT_NE(word, cet.end());
  ASSERT_NE(part, cet.end()) << ::testing::PrintToString(cet);
  EXPECT_LT(word, part);
  // A single letter is too little to search for and gives an empty list, not an error.
  EXPECT_LE(names("a").size(), 0u);
  // An answer holds at most ten rows, even for a text as common in medicine names as "tab".
  EXPECT_EQ(names("tab").size(), 10u);
}

// The inputs carry quotes, stars, operators and wildcards that a full-text or LIKE query would
// interpret. They are put into the target raw, without the encoding names() does, so broken
// percent sequences such as "%%" are covered as well.
TEST_F(MedicineSearch, QuerySyntaxIsMatchedAsText) {
  const char* inputs[] = {"\"para",  "para\"",    "para*",   "*",      "-para",
                          "para OR", "NEAR(a b)", "a AND b", "para:x", "(para)",
                          "'; DROP", "\\%",       "%%",      "__",     "ab\"\"cd"};
  for (const char* q : inputs) {
    auto r = call("GET", std::string("/api/medicines/search?q=") + q, doctorId);
    // Control characters and spaces in a raw target are the client's business; the answer is
    // always a list, never a syntax error.
    EXPECT_EQ(r.status, 200) << q << ": " << r.body;
    EXPECT_TRUE(json(r).is_array()) << q;
  }
  // Here names() encodes the signs, so the search really receives two percent signs. Taken as
  // wildcards they would match every row; taken as text they match none.
  EXPECT_EQ(names("%%"), std::vector<std::string>{});
  EXPECT_EQ(call("GET", "/api/medicines/search?q=para", "").status, 401);
}

// Follows one template from creation to deletion; the other doctors, the staff member and the
// invalid bodies are tried while it still exists.
TEST_F(MedicineSearch, TemplatesBelongToTheirDoctor) {
  auto mine = call("POST", "/api/saved-prescriptions", doctorId,
                   R"({"name":"Fever + Cold","diagnosis":"Viral fever","notes":"Rest",
                       "medicines":[{"name":"Paracetamol Tablet","dosage":"650mg",
                       "frequency":"Three times daily","duration":"3 days","instructions":""},
                       {"name":" ","dosage":"","frequency":"","duration":"","instructions":""}]})");
  ASSERT_EQ(mine.status, 201) << mine.body;
  auto id = json(mine)["id"].get<std::string>();
  // Two medicines were sent, but the second has only a space for a name and is dropped instead of
  // failing the whole template.
  EXPECT_EQ(json(mine)["medicines"].size(), 1u);
  auto list = json(call("GET", "/api/saved-prescriptions", doctorId));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["notes"], "Rest");
  EXPECT_TRUE(json(call("GET", "/api/saved-prescriptions", doctor2Id)).empty());

  // The order of the cases matters. The refused deletions come first and must leave the template
  // in place, so that the owner's own deletion still answers 200; repeating it then gives 404.
  // Another doctor also gets 404, as if the template did not exist, while staff are turned away by
  // role with 403.
  struct Case {
    const char* method;
    std::string path, user, body;
    int status;
  } cases[] = {
      {"DELETE", "/api/saved-prescriptions/" + id, doctor2Id, "", 404},
      {"DELETE", "/api/saved-prescriptions/" + id, otherDoctorId, "", 404},
      {"DELETE", "/api/saved-prescriptions/" + id, staffId, "", 403},
      {"POST", "/api/saved-prescriptions", doctorId, R"({"name":"  "})", 400},
      {"POST", "/api/saved-prescriptions", doctorId, R"({"name":"X","medicines":"Paracetamol"})",
       400},
      {"DELETE", "/api/saved-prescriptions/" + id, doctorId, "", 200},
      {"DELETE", "/api/saved-prescriptions/" + id, doctorId, "", 404},
  };
  for (const auto& c : cases) {
    auto r = call(c.method, c.path, c.user, c.body);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path << ": " << r.body;
  }
  EXPECT_EQ(json(call("POST", "/api/saved-prescriptions", doctorId, R"({"name":"  "})"))["error"],
            "Template name is required");
}
