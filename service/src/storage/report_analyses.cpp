/*
 * Keeps a report's analysis as JSON text on its patient_reports row, and its lab values as
 * separate rows that SQL can join. save writes both in one transaction, so they change together. A
 * null ai_analysis marks a report as not analysed: unread selects by it, and a save takes the
 * report off that list.
 */
#include "storage/report_analyses.hpp"

namespace halvora::service {

void ReportAnalysisStore::save(const std::string& clinicId, const std::string& reportId,
                               const nlohmann::json& analysis,
                               const std::vector<StoredLabValue>& values) {
  db_.transaction([&] {
    // Old values go first, so a repeated save replaces them; with an empty list the report ends up
    // with none.
    db_.prepare("DELETE FROM report_lab_values WHERE report_id = ?").bindAll(reportId).run();
    for (const auto& v : values)
      db_.prepare(
             "INSERT INTO report_lab_values (report_id, test_id, value, shown) VALUES (?, ?, ?, ?)")
          .bindAll(reportId, v.testId, v.value, v.shown)
          .run();
    db_.prepare("UPDATE patient_reports SET ai_analysis = ? WHERE clinic_id = ? AND id = ?")
        .bindAll(analysis.dump(), clinicId, reportId)
        .run();
  });
}

std::map<std::string, nlohmann::json> ReportAnalysisStore::forPatient(
    const std::string& clinicId, const std::string& patientId) {
  auto lock = db_.read();
  auto s = db_.prepare(
      "SELECT id, ai_analysis FROM patient_reports WHERE clinic_id = ? AND patient_id = ? AND "
      "ai_analysis IS NOT NULL");
  s.bindAll(clinicId, patientId);
  std::map<std::string, nlohmann::json> out;
  while (s.step()) {
    // With exceptions turned off, unparsable text comes back as a discarded value, which is not an
    // object, so one bad record drops out and the rest still load.
    auto analysis = nlohmann::json::parse(s.text(1), nullptr, false);
    if (analysis.is_object()) out[s.text(0)] = std::move(analysis);
  }
  return out;
}

std::map<std::string, EarlierLabValue> ReportAnalysisStore::earlierValues(
    const std::string& clinicId, const std::string& reportId) {
  auto lock = db_.read();
  // Rows arrive newest first and try_emplace keeps the first per test: values 6.1 uploaded at 100
  // and 6.4 at 200 give 6.4. The rowid decides between reports uploaded at the same time.
  auto s = db_.prepare(
      "SELECT v.test_id, v.value, v.shown, r.uploaded_at FROM patient_reports me "
      "JOIN patient_reports r ON r.clinic_id = me.clinic_id AND r.patient_id = me.patient_id "
      "AND (r.uploaded_at < me.uploaded_at OR (r.uploaded_at = me.uploaded_at AND "
      "r.rowid < me.rowid)) "
      "JOIN report_lab_values v ON v.report_id = r.id "
      "WHERE me.clinic_id = ? AND me.id = ? ORDER BY r.uploaded_at DESC, r.rowid DESC");
  s.bindAll(clinicId, reportId);
  std::map<std::string, EarlierLabValue> out;
  while (s.step()) out.try_emplace(s.text(0), EarlierLabValue{s.real(1), s.text(2), s.integer(3)});
  return out;
}

std::vector<UnreadReport> ReportAnalysisStore::unread() {
  auto lock = db_.read();
  auto s = db_.prepare(
      "SELECT clinic_id, id FROM patient_reports WHERE ai_analysis IS NULL "
      "ORDER BY uploaded_at, rowid");
  std::vector<UnreadReport> out;
  while (s.step()) out.push_back({s.text(0), s.text(1)});
  return out;
}

}  // namespace halvora::service
