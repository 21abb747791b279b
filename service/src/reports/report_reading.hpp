// Reads uploaded reports in the background, one at a time on a thread of its own, so that an
// upload answers at once and OCR never holds a request thread. Each reading runs in a child
// process within a time and memory limit (reports/report_isolation.hpp); a report whose reading
// fails that way, or was under way when the service last stopped, is marked as not readable once
// and never read again. When a report has been read its analysis is stored and the clinic hears
// "reportAnalyzed" with the patient and report ids.
#pragma once

#include <filesystem>
#include <string>

#include "background_work.hpp"
#include "realtime/hub.hpp"
#include "reports/report_isolation.hpp"
#include "reports/report_text.hpp"
#include "storage/database.hpp"
#include "storage/patients.hpp"
#include "storage/report_analyses.hpp"

namespace halvora::service {

// Where an uploaded report's file is kept: <data>/reports/<clinicId>/<reportId>.
std::filesystem::path reportFilePath(const std::filesystem::path& dataDir,
                                     const std::string& clinicId, const std::string& reportId);

class ReportReader {
 public:
  ReportReader(Database& db, PatientStore& patients, Hub& hub, std::filesystem::path dataDir);

  // Queues a report for reading.
  void read(const std::string& clinicId, const std::string& reportId);
  // Queues every report not yet read (those uploaded before a restart), oldest first.
  void resumeUnread();
  // Waits until every queued report has been read.
  void drain() { work_.drain(); }
  // Drops the queue; the report being read finishes. The rest are read after the next start.
  void stop() { work_.discardPending(); }

  ReportAnalysisStore& analyses() { return analyses_; }

  // What reads a report's text, and within which limits. The reader's own by default; tests put
  // a misbehaving one here. Set before any report is queued.
  using TextSource = std::function<ReportText(std::string_view data, const std::string& fileType)>;
  void setTextSource(TextSource source, ReadLimits limits);

 private:
  void analyse(const std::string& clinicId, const std::string& reportId);

  ReportAnalysisStore analyses_;
  PatientStore& patients_;
  Hub& hub_;
  std::filesystem::path dataDir_;
  ReportTextReader text_;  // used on work_'s thread only (and in its children)
  TextSource source_;
  ReadLimits limits_;
  bool ownReader_ = true;    // source_ is text_
  bool readerWarm_ = false;  // text_ has its recogniser loaded, for the children to inherit
  BackgroundWork work_;    // last: its thread ends before the members it uses
};

}  // namespace halvora::service
