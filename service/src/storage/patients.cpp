/*
 * Turns rows of patients, queue entries and report descriptions into structs or JSON and writes
 * them back. The read helpers pick columns by position, so a SELECT and its helper must change
 * together. createOrReuse and addToQueue write on the strength of what they have just read and
 * therefore run in a transaction, while the other methods hold a read or write guard. Times are
 * kept in seconds and multiplied by 1000 where they are formatted as ISO text. The search in list
 * is the involved part: it chooses its query by the length and kind of the text and by how many
 * rows match.
 */
#include "storage/patients.hpp"

#include <algorithm>
#include <cctype>

#include "crypto/random.hpp"
#include "storage/clinic_time.hpp"

namespace halvora::service {

namespace {

// The column order is a contract with readPatient, which reads by index. The trigram query in list
// spells out the same columns in the same order with a table prefix, so a new column has to be
// added in both.
constexpr const char* kSelectPatient =
    "SELECT id, clinic_id, name, age, gender, phone, email, dob, symptoms, height, weight, "
    "created_at, allergies FROM patients ";

// NULL has to be caught before the read: SQLite converts it to 0.0, which would pass for a
// measured height or weight.
std::optional<double> optionalReal(Statement& s, int column) {
  if (s.isNull(column)) return std::nullopt;
  return s.real(column);
}

Patient readPatient(Statement& s) {
  Patient p;
  p.id = s.text(0);
  p.clinicId = s.text(1);
  p.name = s.text(2);
  p.age = static_cast<int>(s.integer(3));
  p.gender = s.text(4);
  p.phone = s.text(5);
  p.email = s.optionalText(6);
  p.dob = s.optionalText(7);
  p.symptoms = s.text(8);
  p.height = optionalReal(s, 9);
  p.weight = optionalReal(s, 10);
  p.createdAt = s.integer(11);
  // Parsing runs with exceptions off, so text that is not JSON gives a discarded value, fails the
  // array test and leaves the list empty. Elements that are not strings are skipped, and the rest
  // of the patient is still read.
  auto allergies = nlohmann::json::parse(s.text(12), nullptr, false);
  if (allergies.is_array())
    for (const auto& a : allergies)
      if (a.is_string()) p.allergies.push_back(a.get<std::string>());
  return p;
}

nlohmann::json isoOrNull(const std::optional<std::int64_t>& seconds) {
  return seconds ? nlohmann::json(isoTimestamp(*seconds * 1000)) : nlohmann::json();
}

// The inner join also compares the clinic, so an entry shows up only with a patient of its own
// clinic. Columns 0 to 15 are read by index in readEntry.
constexpr const char* kSelectEntry =
    "SELECT q.id, q.token_number, q.status, q.source, q.missed_count, q.created_at, q.called_at, "
    "q.completed_at, q.doctor_id, q.doctor_name, q.symptoms, p.id, p.name, p.age, p.gender, "
    "q.called_by "
    "FROM queue_entries q JOIN patients p ON p.id = q.patient_id AND p.clinic_id = q.clinic_id ";

nlohmann::json readEntry(Statement& s) {
  // The patient's symptoms are taken from the entry, not from the patients row, so an entry keeps
  // showing the complaint it was queued with after a later visit has overwritten the patient's.
  nlohmann::json patient = {{"id", s.text(11)},
                            {"name", s.text(12)},
                            {"age", s.integer(13)},
                            {"gender", s.text(14)},
                            {"symptoms", s.text(10)}};
  nlohmann::json e = {{"id", s.text(0)},
                      {"tokenNumber", s.integer(1)},
                      {"status", s.text(2)},
                      {"source", s.text(3)},
                      {"missedCount", s.integer(4)},
                      {"createdAt", isoTimestamp(s.integer(5) * 1000)},
                      {"calledAt", isoOrNull(s.optionalInteger(6))},
                      {"completedAt", isoOrNull(s.optionalInteger(7))},
                      {"symptoms", s.text(10)},
                      {"patient", patient}};
  // These keys are left out when there is no value, whereas calledAt and completedAt are present
  // as null.
  if (auto d = s.optionalText(8)) e["doctorId"] = *d;
  if (auto d = s.optionalText(9)) e["doctorName"] = *d;
  // Who holds an unassigned entry once called; doctors' screens filter pushed queues by it.
  if (auto by = s.optionalText(15)) e["calledBy"] = *by;
  return e;
}

// Relies on the order id, patient_id, file_name, file_type, size, uploaded_at, which both report
// queries below select.
ReportFile readReport(Statement& s) {
  return {s.text(0), s.text(1), s.text(2), s.text(3), s.integer(4), s.integer(5)};
}

}  // namespace

nlohmann::json patientRecord(const Patient& p) {
  // An absent value becomes JSON null, so the record has the same keys for every patient.
  auto opt = [](const auto& v) -> nlohmann::json {
    return v ? nlohmann::json(*v) : nlohmann::json();
  };
  return {{"id", p.id},
          {"name", p.name},
          {"age", p.age},
          {"gender", p.gender},
          {"phone", p.phone},
          {"email", opt(p.email)},
          {"dob", opt(p.dob)},
          {"symptoms", p.symptoms},
          {"height", opt(p.height)},
          {"weight", opt(p.weight)},
          {"allergies", p.allergies},
          {"createdAt", isoTimestamp(p.createdAt * 1000)}};
}

std::optional<std::string> PatientStore::clinicTimeZone(const std::string& clinicId) {
  auto lock = db_.read();
  auto s = db_.prepare("SELECT time_zone FROM clinics WHERE id = ?");
  s.bindAll(clinicId);
  if (!s.step()) return std::nullopt;
  return s.text(0);
}

std::optional<Patient> PatientStore::find(const std::string& clinicId,
                                          const std::string& patientId) {
  auto lock = db_.read();
  auto s = db_.prepare(std::string(kSelectPatient) + "WHERE id = ? AND clinic_id = ?");
  s.bindAll(patientId, clinicId);
  if (!s.step()) return std::nullopt;
  return readPatient(s);
}

std::optional<Patient> PatientStore::findByPhone(const std::string& clinicId,
                                                 const std::string& phone) {
  auto lock = db_.read();
  auto s = db_.prepare(std::string(kSelectPatient) + "WHERE clinic_id = ? AND phone = ?");
  s.bindAll(clinicId, phone);
  if (!s.step()) return std::nullopt;
  return readPatient(s);
}

Patient PatientStore::createOrReuse(const std::string& clinicId, const PatientInput& in,
                                    std::int64_t now) {
  std::string id;
  // The lookup and the write belong in one transaction: apart, two registrations with the same new
  // phone could both find nothing and both go on to insert.
  db_.transaction([&] {
    auto existing = db_.prepare("SELECT id FROM patients WHERE clinic_id = ? AND phone = ?");
    existing.bindAll(clinicId, in.phone);
    if (existing.step()) {
      id = existing.text(0);
      // COALESCE falls back to the stored value when the input is NULL, so a visit without an
      // email does not erase the one on record. An empty string is not NULL and would replace it.
      db_.prepare(
             "UPDATE patients SET symptoms = ?, email = COALESCE(?, email), dob = COALESCE(?, "
             "dob), "
             "updated_at = ? WHERE id = ? AND clinic_id = ?")
          .bindAll(in.symptoms, in.email, in.dob, now, id, clinicId)
          .run();
      // Leaves the lambda, not the method: the transaction ends normally and the row is read back
      // below.
      return;
    }
    id = randomHex(12);
    db_.prepare(
           "INSERT INTO patients (id, clinic_id, name, age, gender, phone, email, dob, symptoms, "
           "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bindAll(id, clinicId, in.name, in.age, in.gender, in.phone, in.email, in.dob, in.symptoms,
                 now, now)
        .run();
  });
  // Both branches leave id naming a stored row. Reading it back returns what the table holds, such
  // as the name a known patient already had, rather than the input.
  return *find(clinicId, id);
}

bool PatientStore::update(const std::string& clinicId, const std::string& patientId,
                          const PatientChanges& c, std::int64_t now) {
  auto lock = db_.lock();
  // All six fields are overwritten, so an absent height, weight or date of birth clears the stored
  // one. Callers must pass the complete set, not just what changed.
  auto s = db_.prepare(
      "UPDATE patients SET name = ?, age = ?, gender = ?, height = ?, weight = ?, dob = ?, "
      "updated_at = ? WHERE id = ? AND clinic_id = ?");
  s.bindAll(c.name, c.age, c.gender, c.height, c.weight, c.dob, now, patientId, clinicId);
  s.run();
  // SQLite counts matched rows even when the values stay the same, so saving an unchanged record
  // still answers true.
  return s.changes() > 0;
}

std::vector<Patient> PatientStore::list(const std::string& clinicId, const std::string& search,
                                        int limit, int offset) {
  auto lock = db_.read();
  std::size_t chars = 0;
  // Counts characters rather than bytes by skipping UTF-8 continuation bytes (10xxxxxx). "Zoë" is
  // four bytes but three characters, just enough for one trigram.
  for (unsigned char c : search) chars += (c & 0xC0) != 0x80;
  // Three characters or more are looked up in the trigram index of names and phones, anywhere
  // inside them; shorter text has no trigram and matches the start of a name or a phone.
  if (chars >= 3) {
    // Quoting makes the text one literal phrase, so that words such as AND or a "*" are not taken
    // as query operators. A quote inside is doubled: a"bc becomes "a""bc".
    std::string phrase = "\"";
    for (char c : search) phrase += c == '"' ? std::string("\"\"") : std::string(1, c);
    phrase += '"';
    // The index drives, newest row first (a patient's row is written when they register, so row
    // order is registration order), and stops at the page's end: neither a common name nor a
    // rare phone digit walks or sorts the whole clinic.
    auto s = db_.prepare(
        "SELECT p.id, p.clinic_id, p.name, p.age, p.gender, p.phone, p.email, p.dob, p.symptoms, "
        "p.height, p.weight, p.created_at, p.allergies FROM patients_search f CROSS JOIN "
        "patients p ON p.rowid = f.rowid WHERE f.patients_search MATCH ?2 AND p.clinic_id = ?1 "
        "ORDER BY f.rowid DESC LIMIT ?3 OFFSET ?4");
    s.bindAll(clinicId, phrase, limit + 1, offset);
    std::vector<Patient> out;
    while (s.step()) out.push_back(readPatient(s));
    return out;
  }
  std::vector<Patient> out;
  if (search.empty()) {
    // created_at has a resolution of one second, so rowid settles ties; without it, patients
    // registered together could repeat or vanish between pages.
    auto s = db_.prepare(std::string(kSelectPatient) +
                         "WHERE clinic_id = ? ORDER BY created_at DESC, rowid DESC LIMIT ? OFFSET ?");
    s.bindAll(clinicId, limit + 1, offset);
    while (s.step()) out.push_back(readPatient(s));
    return out;
  }
  // One or two characters: the start of a word of the name, or of the phone. When few rows
  // match, the indexes hand them over and they are sorted; when many do, the newest-first walk
  // finds a page of them within a few rows. Either way no search reads the whole clinic.
  const std::string kMaxUtf8 = "\xf4\x8f\xbf\xbf";
  constexpr int kFew = 2000;
  // Text with neither letter nor digit starts no word and no phone.
  if (std::none_of(search.begin(), search.end(),
                   [](unsigned char c) { return std::isalnum(c) || c >= 0x80; }))
    return out;
  // A plus sign counts as part of a phone, so "+9" searches phones, while "a1" goes to the names.
  // A lone "+" has already returned above.
  bool digits = std::all_of(search.begin(), search.end(),
                            [](unsigned char c) { return std::isdigit(c) || c == '+'; });
  // Two forms of the same condition: few yields rowids from an index, dense tests one row during
  // the newest-first walk. They have to accept the same rows, or results would shift as the number
  // of matches passes kFew.
  std::string few, dense;
  if (digits) {
    // The range holds the phones that begin with the text: for "98" it runs from "98" up to "98"
    // followed by the highest code point, which sorts after any digit. Unlike LIKE, it is a plain
    // comparison that an index can serve.
    few = "SELECT rowid FROM patients WHERE clinic_id = ?1 AND phone >= ?2 AND phone < ?3";
    dense = "phone >= ?2 AND phone < ?3";
  } else {
    // This form names no clinic, so the clinic_id test in the page query is what keeps other
    // clinics' patients out. In the dense form separators become spaces and one is put in front,
    // so each word follows a space: "Mary-Jo" turns into " Mary Jo" and is found by "m" and by
    // "j".
    few = "SELECT rowid FROM patients_words WHERE patients_words MATCH ?4";
    // The word starts the index finds, for the separators that names hold.
    dense =
        "(' ' || replace(replace(replace(replace(name, '\"', ' '), '.', ' '), '-', ' '), '''', "
        "' ')) LIKE '% ' || ?5 || '%' ESCAPE '\\'";
  }
  // The star after the closing quote makes it a prefix query: jo becomes "jo"* and finds both Joan
  // and John.
  std::string phrase = "\"";
  for (char c : search) phrase += c == '"' ? std::string("\"\"") : std::string(1, c);
  phrase += "\"*";
  // Escapes the LIKE wildcards and the escape character itself, so "a_" is sent as "a\_" and the
  // underscore does not stand for any character.
  std::string escaped;
  for (char c : search) {
    if (c == '%' || c == '_' || c == '\\') escaped += '\\';
    escaped += c;
  }
  // The inner LIMIT stops the count at 2001 rows, enough to tell few from many without counting
  // every match of a common letter.
  auto count = db_.prepare("SELECT COUNT(*) FROM (" + few + " LIMIT ?6)");
  // All of ?1 to ?5 are bound although each form uses just some of them. That works because SQLite
  // numbers parameters up to the highest one named, here ?6. In the page query below, ?6 is the
  // page size instead.
  count.bindAll(clinicId, search, search + kMaxUtf8, phrase, escaped, kFew + 1);
  count.step();
  // Up to 2000 matches are collected and sorted; from 2001 on, the index is walked in order until
  // the page is full. INDEXED BY makes the statement fail to prepare if patients_clinic_created is
  // dropped or renamed, so change the two together.
  auto s = count.integer(0) <= kFew
               ? db_.prepare(std::string(kSelectPatient) + "WHERE clinic_id = ?1 AND rowid IN (" +
                             few + ") ORDER BY created_at DESC, rowid DESC LIMIT ?6 OFFSET ?7")
               : db_.prepare(std::string(kSelectPatient) +
                             "INDEXED BY patients_clinic_created WHERE clinic_id = ?1 AND " +
                             dense + " ORDER BY created_at DESC, rowid DESC LIMIT ?6 OFFSET ?7");
  s.bindAll(clinicId, search, search + kMaxUtf8, phrase, escaped, limit + 1, offset);
  while (s.step()) out.push_back(readPatient(s));
  return out;
}

// The doctors patients can be queued for: active, and with a password of their own, the same
// test as the team page's "Pending setup". An invitee who has not set up the account cannot
// sign in to see a queue.
std::vector<QueueDoctor> PatientStore::doctors(const std::string& clinicId) {
  auto lock = db_.read();
  auto s = db_.prepare(
      "SELECT id, name FROM users WHERE clinic_id = ? AND role = 'doctor' AND is_active = 1 "
      "AND removed_at IS NULL AND must_change_password = 0 ORDER BY name COLLATE NOCASE, id");
  s.bindAll(clinicId);
  std::vector<QueueDoctor> out;
  while (s.step()) out.push_back({s.text(0), s.text(1)});
  return out;
}

std::pair<std::string, int> PatientStore::addToQueue(const std::string& clinicId,
                                                     const std::string& clinicDay,
                                                     const NewQueueEntry& e, std::int64_t now) {
  std::string id = randomHex(12);
  int token = 0;
  // Reading the highest numbers and inserting the entry form one unit; split up, two additions at
  // once could draw the same token or position.
  db_.transaction([&] {
    // Removed entries keep their numbers, so a token is never handed out twice in a day.
    auto next = db_.prepare(
        "SELECT COALESCE(MAX(token_number), 0) + 1 FROM queue_entries "
        "WHERE clinic_id = ? AND clinic_day = ? AND doctor_id IS ?");
    // The query compares doctor_id with IS because "= NULL" matches nothing: every entry of the
    // unassigned line would then get token 1.
    next.bindAll(clinicId, clinicDay, e.doctorId);
    next.step();
    // With 4 as the highest token of this doctor's day the new one is 5; on an empty day MAX is
    // NULL, COALESCE makes it 0 and the token is 1.
    token = static_cast<int>(next.integer(0));
    // Positions run across the whole clinic day, not per doctor: after two entries for one doctor
    // and one for another, the next entry takes position 4, whatever its token.
    auto position = db_.prepare(
        "SELECT COALESCE(MAX(position), 0) + 1 FROM queue_entries WHERE clinic_id = ? AND "
        "clinic_day = ?");
    position.bindAll(clinicId, clinicDay);
    position.step();
    db_.prepare(
           "INSERT INTO queue_entries (id, clinic_id, clinic_day, patient_id, doctor_id, "
           "doctor_name, "
           "token_number, status, symptoms, source, position, created_at) "
           "VALUES (?, ?, ?, ?, ?, ?, ?, 'WAITING', ?, ?, ?, ?)")
        .bindAll(id, clinicId, clinicDay, e.patientId, e.doctorId, e.doctorName, token, e.symptoms,
                 e.source, position.integer(0), now)
        .run();
    // The patient's record takes the latest complaint as well, while the entry keeps its own copy.
    db_.prepare("UPDATE patients SET symptoms = ?, updated_at = ? WHERE id = ? AND clinic_id = ?")
        .bindAll(e.symptoms, now, e.patientId, clinicId)
        .run();
  });
  return {id, token};
}

void PatientStore::setAllergies(const std::string& clinicId, const std::string& patientId,
                                const std::vector<std::string>& allergies) {
  auto lock = db_.lock();
  // Replaces the whole list; an empty one is stored as "[]" and read back as empty. dump() throws
  // on text that is not valid UTF-8, in which case nothing is written.
  db_.prepare("UPDATE patients SET allergies = ? WHERE id = ? AND clinic_id = ?")
      .bindAll(nlohmann::json(allergies).dump(), patientId, clinicId)
      .run();
}

nlohmann::json PatientStore::queue(const std::string& clinicId, const std::string& clinicDay,
                                   const std::optional<std::string>& doctorId) {
  auto lock = db_.read();
  // With a doctor given, an unassigned entry is visible to each doctor while it waits, and once
  // called just to the one who called it. Entries assigned to the doctor appear in any status. The
  // two plain placeholders take numbers 1 and 2, so ?3 is the doctor.
  auto s = db_.prepare(std::string(kSelectEntry) +
                       "WHERE q.clinic_id = ? AND q.clinic_day = ? AND q.removed_at IS NULL "
                       "AND (?3 IS NULL OR q.doctor_id = ?3 OR (q.doctor_id IS NULL AND "
                       "(q.status = 'WAITING' OR q.called_by = ?3))) "
                       "ORDER BY q.position, q.rowid");
  s.bindAll(clinicId, clinicDay, doctorId);
  // Starting from an explicit array makes a day without entries come out as [] rather than null.
  auto out = nlohmann::json::array();
  while (s.step()) out.push_back(readEntry(s));
  return out;
}

std::optional<nlohmann::json> PatientStore::currentEntry(const std::string& clinicId,
                                                         const std::string& clinicDay,
                                                         const std::string& patientId) {
  auto lock = db_.read();
  // Rank is compared before time, so a waiting entry from the morning wins over a finished one
  // created later; the time only decides within a rank.
  auto s = db_.prepare(std::string(kSelectEntry) +
                       "WHERE q.clinic_id = ? AND q.clinic_day = ? AND q.patient_id = ? AND "
                       "q.removed_at IS NULL ORDER BY CASE q.status WHEN 'CURRENT' THEN 0 "
                       "WHEN 'WAITING' THEN 1 ELSE 2 END, q.created_at DESC, q.rowid DESC LIMIT 1");
  s.bindAll(clinicId, clinicDay, patientId);
  if (!s.step()) return std::nullopt;
  return readEntry(s);
}

void PatientStore::addReport(const std::string& clinicId, const ReportFile& r,
                             const nlohmann::json& visit, const std::string& uploadedBy) {
  auto lock = db_.lock();
  // Stores the description of the file, with the visit serialised as JSON text. The id and upload
  // time are the caller's, taken from r as they are.
  db_.prepare(
         "INSERT INTO patient_reports (id, clinic_id, patient_id, file_name, file_type, size, "
         "visit, uploaded_by, uploaded_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bindAll(r.id, clinicId, r.patientId, r.fileName, r.fileType, r.size, visit.dump(),
               uploadedBy, r.uploadedAt)
      .run();
}

std::vector<ReportFile> PatientStore::reports(const std::string& clinicId,
                                              const std::string& patientId) {
  auto lock = db_.read();
  // The visit and the uploader are stored but not selected, as ReportFile has no place for them.
  // rowid orders reports uploaded in the same second.
  auto s = db_.prepare(
      "SELECT id, patient_id, file_name, file_type, size, uploaded_at FROM patient_reports "
      "WHERE clinic_id = ? AND patient_id = ? ORDER BY uploaded_at DESC, rowid DESC");
  s.bindAll(clinicId, patientId);
  std::vector<ReportFile> out;
  while (s.step()) out.push_back(readReport(s));
  return out;
}

std::optional<ReportFile> PatientStore::findReport(const std::string& clinicId,
                                                   const std::string& reportId) {
  auto lock = db_.read();
  auto s = db_.prepare(
      "SELECT id, patient_id, file_name, file_type, size, uploaded_at FROM patient_reports "
      "WHERE clinic_id = ? AND id = ?");
  s.bindAll(clinicId, reportId);
  if (!s.step()) return std::nullopt;
  return readReport(s);
}

}  // namespace halvora::service
