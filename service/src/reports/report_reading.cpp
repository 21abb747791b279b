#include "reports/report_reading.hpp"

#include <cairo.h>

#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>

#include "reports/report_analysis.hpp"
#include "storage/clinic_time.hpp"

namespace halvora::service {

namespace {

// A blank 8 × 8 PNG: read once by the service itself so that the recogniser is loaded before the
// first child is made, and every reading inherits it instead of loading it again.
std::string blankPicture() {
  std::string out;
  auto* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, 8);
  cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &out);
  cairo_surface_destroy(surface);
  return out;
}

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
    : analyses_(db), patients_(patients), hub_(hub), dataDir_(std::move(dataDir)) {
  source_ = [this](std::string_view data, const std::string& fileType) {
    return text_.read(data, fileType);
  };
}

void ReportReader::setTextSource(TextSource source, ReadLimits limits) {
  source_ = std::move(source);
  limits_ = limits;
  ownReader_ = false;
}

void ReportReader::read(const std::string& clinicId, const std::string& reportId) {
  // A full queue drops the report for now; it is read after the next start.
  work_.post([this, clinicId, reportId] { analyse(clinicId, reportId); });
}

void ReportReader::resumeUnread() {
  for (const auto& r : analyses_.unread()) {
    if (!r.started) {
      read(r.clinicId, r.reportId);
      continue;
    }
    // Its reading was under way when the service stopped: reading it first again could stop
    // the service again, at every start.
    auto report = patients_.findReport(r.clinicId, r.reportId);
    analyses_.save(r.clinicId, r.reportId,
                   unreadableReport("reading it was interrupted and is not tried again"), {});
    if (report)
      hub_.publish("clinic:" + r.clinicId, "reportAnalyzed",
                   {{"patientId", report->patientId}, {"reportId", r.reportId}});
  }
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
    if (ownReader_ && !readerWarm_) {
      readerWarm_ = true;
      try {
        text_.read(blankPicture(), "image/png");
      } catch (const std::exception&) {
        // The child meets the same failure and reports it.
      }
    }
    analyses_.markReading(clinicId, reportId, true, std::time(nullptr));
    auto bytes = data.view();
    const auto& fileType = report->fileType;
    auto isolated = readIsolated([&] { return source_(bytes, fileType); }, limits_);
    const auto& text = isolated.text;
    if (isolated.outcome == IsolatedRead::Outcome::ReaderFailed) {
      // The reader itself failed (OCR data missing): not this report's fault, so it stays
      // unread and is tried again after a restart.
      std::cerr << "halvora-service: cannot read report " << reportId << ": " << isolated.problem
                << "\n";
      analyses_.markReading(clinicId, reportId, false, 0);
      return;
    }
    if (isolated.outcome == IsolatedRead::Outcome::ReportFailed) {
      std::cerr << "halvora-service: report " << reportId << " could not be read: "
                << isolated.problem << "\n";
      analysis = unreadableReport(isolated.problem);
    } else if (!text.readable) {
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
