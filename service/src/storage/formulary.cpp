/*
 * Keeps each doctor's medicines and condition templates in two tables. Medicines are identified by
 * doctor and normalised name key, so adding, learning, removing and searching all pass the name
 * through the same key function first. Rows arrive by hand, with a usage count of 0, or from saved
 * prescriptions, with a count of 1 that grows on later uses; in both cases an upsert settles the
 * clash with an existing row. Templates have random ids and hold their keywords and medicines as
 * JSON text.
 */
#include "storage/formulary.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "crypto/random.hpp"
#include "storage/medicines.hpp"

namespace halvora::service {

namespace {

// readMedicine picks these columns by position, so the order here and there must change together.
// The trailing space lets callers append their WHERE clause directly.
constexpr const char* kSelectMedicine =
    "SELECT name, composition, default_dosage, default_frequency, default_duration, "
    "default_instructions, usage_count, added_manually FROM formulary_medicines ";

FormularyMedicine readMedicine(Statement& s) {
  return {s.text(0),
          s.text(1),
          s.text(2),
          s.text(3),
          s.text(4),
          s.text(5),
          static_cast<int>(s.integer(6)),
          s.integer(7) != 0};
}

// Puts a backslash before the LIKE wildcards and before the backslash itself, so typed text
// matches literally: "0.5%" becomes "0.5\%". It works only in a query that declares ESCAPE '\'.
std::string likeEscaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Once a non-blank character is found at a, the search from the end must find one too, so the
// length is at least 1.
std::string trim(const std::string& s) {
  auto a = s.find_first_not_of(" \t\r\n");
  return a == std::string::npos ? std::string()
                                : s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// The catalogue's composition of a prescribed medicine, with the strength that was prescribed
// (none when the prescription names a strength the catalogue does not list).
std::string catalogueComposition(Database& db, const PrescribedMedicine& m) {
  auto found = MedicineStore(db).find(m.name);
  if (!found) return "";
  // The strength must equal a listed one exactly after trimming; "400 mg" does not match "400mg".
  auto listed = std::find(found->dosages.begin(), found->dosages.end(), trim(m.dosage));
  // drugEntry takes its strengths from the first dosage, so the list is cut down to the prescribed
  // one. With ingredients "A + B" and "400mg+325mg" the result is "A (400mg) + B (325mg)"; with an
  // empty list it is plain "A + B".
  found->dosages = listed == found->dosages.end() ? std::vector<std::string>{}
                                                  : std::vector<std::string>{*listed};
  auto d = drugEntry(*found);
  return d.composition2.empty() ? d.composition1 : d.composition1 + " + " + d.composition2;
}

}  // namespace

std::string formularyKey(std::string_view name) {
  std::string key;
  bool gap = false;
  for (char c : name) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      // A blank is only remembered here and written before the next visible character. In "  Amox
      // Clav " the leading blanks leave gap false because the key is still empty, the inner two
      // give one space before "c", and the trailing one is never written.
      gap = !key.empty();
      continue;
    }
    if (gap) key += ' ';
    gap = false;
    key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return key;
}

std::vector<FormularyMedicine> FormularyStore::medicines(const std::string& doctorId) {
  auto guard = db_.lock();
  auto s = db_.prepare(std::string(kSelectMedicine) +
                       "WHERE doctor_id = ?1 ORDER BY usage_count DESC, name_key");
  s.bind(1, doctorId);
  std::vector<FormularyMedicine> out;
  while (s.step()) out.push_back(readMedicine(s));
  return out;
}

// The rowid breaks ties between templates created in the same second, the later insert first.
std::vector<FormularyTemplate> FormularyStore::templates(const std::string& doctorId) {
  auto guard = db_.read();
  auto s = db_.prepare(
      "SELECT id, name, condition, condition_keywords, medicines, advice, usage_count, "
      "created_at FROM formulary_templates WHERE doctor_id = ?1 ORDER BY created_at DESC, rowid "
      "DESC");
  s.bind(1, doctorId);
  std::vector<FormularyTemplate> out;
  while (s.step()) {
    FormularyTemplate t;
    t.id = s.text(0);
    t.name = s.text(1);
    t.condition = s.text(2);
    // Parsing with exceptions off turns malformed text into a value that is not an array, so a
    // damaged keyword column gives an empty list instead of failing the whole listing.
    auto keywords = nlohmann::json::parse(s.text(3), nullptr, false);
    if (keywords.is_array())
      for (const auto& k : keywords)
        if (k.is_string()) t.conditionKeywords.push_back(k.get<std::string>());
    t.medicines = medicinesFromJson(s.text(4));
    t.advice = s.optionalText(5);
    t.usageCount = static_cast<int>(s.integer(6));
    t.createdAt = s.integer(7);
    out.push_back(std::move(t));
  }
  return out;
}

// On a name clash the typed values replace the stored ones, including defaults learnt from
// prescriptions, and the row becomes manually added. usage_count is absent from the update list,
// which is what preserves it.
void FormularyStore::addMedicine(const std::string& doctorId, const FormularyMedicine& m,
                                 std::int64_t now) {
  auto guard = db_.lock();
  db_.prepare(
         "INSERT INTO formulary_medicines (doctor_id, name_key, name, composition, "
         "default_dosage, default_frequency, default_duration, default_instructions, "
         "usage_count, added_manually, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, 1, "
         "?9) ON CONFLICT (doctor_id, name_key) DO UPDATE SET name = excluded.name, composition "
         "= excluded.composition, default_dosage = excluded.default_dosage, default_frequency = "
         "excluded.default_frequency, default_duration = excluded.default_duration, "
         "default_instructions = excluded.default_instructions, added_manually = 1, updated_at "
         "= excluded.updated_at")
      .bindAll(doctorId, formularyKey(m.name), m.name, m.composition, m.defaultDosage,
               m.defaultFrequency, m.defaultDuration, m.defaultInstructions, now)
      .run();
}

// Since the name is reduced to its key, any spelling that differs only in blanks or ASCII case
// removes the entry. False means the doctor had no such medicine.
bool FormularyStore::removeMedicine(const std::string& doctorId, std::string_view name) {
  auto guard = db_.lock();
  auto s = db_.prepare("DELETE FROM formulary_medicines WHERE doctor_id = ?1 AND name_key = ?2");
  s.bindAll(doctorId, formularyKey(name));
  s.run();
  return s.changes() > 0;
}

// An id passed in is overwritten, while the creation time is stored as the caller set it, so it
// must be filled in beforehand.
FormularyTemplate FormularyStore::addTemplate(const std::string& clinicId,
                                              const std::string& doctorId, FormularyTemplate t) {
  t.id = randomHex(12);
  auto guard = db_.lock();
  db_.prepare(
         "INSERT INTO formulary_templates (id, clinic_id, doctor_id, name, condition, "
         "condition_keywords, medicines, advice, usage_count, created_at) VALUES (?1, ?2, ?3, "
         "?4, ?5, ?6, ?7, ?8, 0, ?9)")
      .bindAll(t.id, clinicId, doctorId, t.name, t.condition,
               nlohmann::json(t.conditionKeywords).dump(), medicinesJson(t.medicines).dump(),
               t.advice, t.createdAt)
      .run();
  return t;
}

// The doctor is part of the condition, so another doctor's template id deletes nothing and returns
// false.
bool FormularyStore::removeTemplate(const std::string& doctorId, const std::string& id) {
  auto guard = db_.lock();
  auto s = db_.prepare("DELETE FROM formulary_templates WHERE id = ?1 AND doctor_id = ?2");
  s.bindAll(id, doctorId);
  s.run();
  return s.changes() > 0;
}

// Works in two passes: the first drops nameless and repeated medicines and looks up compositions,
// the second writes the rest in one transaction, so the counts of a consultation are saved
// together or not at all.
void FormularyStore::learn(const std::string& doctorId,
                           const std::vector<PrescribedMedicine>& medicines, std::int64_t now) {
  std::vector<std::string> keys;
  std::vector<std::pair<const PrescribedMedicine*, std::string>> fresh;
  for (const auto& m : medicines) {
    auto key = formularyKey(m.name);
    // Of two entries with one key the first wins, so its dosage and instructions become the
    // defaults if the medicine is new.
    if (key.empty() || std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
    keys.push_back(key);
    // The pointer refers into the caller's vector, which outlives this call. The catalogue lookup
    // takes its own read guard, so it is done here, ahead of the transaction.
    fresh.emplace_back(&m, catalogueComposition(db_, m));
  }
  if (fresh.empty()) return;
  db_.transaction([&] {
    // On a clash only the count and time change: defaults the doctor edited, the composition and
    // the manual flag survive later prescriptions.
    auto upsert = db_.prepare(
        "INSERT INTO formulary_medicines (doctor_id, name_key, name, composition, "
        "default_dosage, default_frequency, default_duration, default_instructions, "
        "usage_count, added_manually, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 1, 0, "
        "?9) ON CONFLICT (doctor_id, name_key) DO UPDATE SET usage_count = usage_count + 1, "
        "updated_at = excluded.updated_at");
    for (const auto& [m, composition] : fresh) {
      upsert.bindAll(doctorId, formularyKey(m->name), trim(m->name), composition, trim(m->dosage),
                     trim(m->frequency), trim(m->duration), trim(m->instructions), now);
      upsert.run();
      // The one prepared statement serves all rows, so it is reset before the next round binds new
      // values.
      upsert.reset();
    }
  });
}

// The CASE ranks each match by where the text occurs. For "clav", "clavam" gets 0, "amox clav"
// gets 1 through the space before the word, and "enclave" gets 2. Keys hold single spaces only, so
// a space reliably marks the start of a later word.
std::vector<FormularyMedicine> FormularyStore::matching(const std::string& doctorId,
                                                        std::string_view typed, int limit) {
  auto key = formularyKey(typed);
  std::vector<FormularyMedicine> out;
  // An empty key would match the doctor's whole list, and SQLite reads a negative LIMIT as no
  // limit, so both return early.
  if (key.empty() || limit <= 0) return out;
  auto pattern = likeEscaped(key);
  auto guard = db_.lock();
  auto s = db_.prepare(
      std::string(kSelectMedicine) +
      "WHERE doctor_id = ?1 AND name_key LIKE '%' || ?2 || '%' ESCAPE '\\' ORDER BY CASE WHEN "
      "name_key LIKE ?2 || '%' ESCAPE '\\' THEN 0 WHEN name_key LIKE '% ' || ?2 || '%' ESCAPE "
      "'\\' THEN 1 ELSE 2 END, usage_count DESC, name_key LIMIT ?3");
  s.bindAll(doctorId, pattern, limit);
  while (s.step()) out.push_back(readMedicine(s));
  return out;
}

}  // namespace halvora::service
