#include "reports/report_reading.hpp"

#include <fstream>
#include <iostream>
#include <sstream>

#include "reports/report_analysis.hpp"
#include "storage/clinic_time.hpp"

namespace halvora::service {

namespace {

// "2026-03-12" as "12/03/2026".
std::string dayMonthYear(const std::string& ymd) {
  if (ymd.size() != 10) return ymd;
  return ymd.substr(8, 2) + "/" + ymd.substr(5, 2) + "/" + ymd.substr(0, 4);
}

}  // namespace

std::filesystem::path reportFilePath(const std::filesystem::path& dataDir,
                                     const std::string& clinicId, const std::string& reportId) {
  return dataDir / "reports" / clinicId / reportId;
}

ReportReader::ReportReader(Database& db, PatientStore& patients, Hub& hub,
                           std::filesystem::path dataDir)
    : analyses_(db), patients_(patients), hub_(hub), dataDir_(std::move(dataDir)) {}

void ReportReader::read(const std::string& clinicId, const std::string& reportId) {
  // A full queue drops the report for now; it is read after the next start.
  work_.post([this, clinicId, reportId] { analyse(clinicId, reportId); });
}

void ReportReader::resumeUnread() {
  for (const auto& r : analyses_.unread()) read(r.clinicId, r.reportId);
}

void ReportReader::analyse(const std::string& clinicId, const std::string& reportId) {
  auto report = patients_.findReport(clinicId, reportId);
  if (!report) return;
  auto patient = patients_.find(clinicId, report->patientId);
  std::string gender = patient ? patient->gender : "";

  nlohmann::json analysis;
  std::vector<StoredLabValue> stored;
  std::ifstream in(reportFilePath(dataDir_, clinicId, reportId), std::ios::binary);
  std::ostringstream data;
  bool opened = static_cast<bool>(in);
  if (opened) data << in.rdbuf();
  if (!opened) {
    analysis = unreadableReport("its file is missing");
  } else {
    ReportText text;
    try {
      text = text_.read(data.view(), report->fileType);
    } catch (const std::exception& e) {
      // The reader itself failed (OCR data missing): not this report's fault, so it stays
      // unread and is tried again after a restart.
      std::cerr << "halvora-service: cannot read report " << reportId << ": " << e.what() << "\n";
      return;
    }
    if (!text.readable) {
      analysis = unreadableReport(text.problem);
    } else {
      auto readings = readLabValues(LabTable::shipped(), text.text, gender);
      auto zone = patients_.clinicTimeZone(clinicId).value_or("Asia/Kolkata");
      std::map<std::string, EarlierValue> earlier;
      for (const auto& [testId, e] : analyses_.earlierValues(clinicId, reportId))
        earlier[testId] = {e.value, e.shown, dayMonthYear(clinicDay(zone, e.uploadedAt))};
      analysis = analyseReport(text, readings, earlier, gender);
      for (const auto& r : readings) stored.push_back({r.test->id, r.value, r.shown});
    }
  }
  analyses_.save(clinicId, reportId, analysis, stored);
  hub_.publish("clinic:" + clinicId, "reportAnalyzed",
               {{"patientId", report->patientId}, {"reportId", reportId}});
}

}  // namespace halvora::service
