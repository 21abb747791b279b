// The machine analysis of uploaded reports: the analysis record shown with each report and the
// lab values it read, from which later reports of the patient compute their trends.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "storage/database.hpp"

namespace halvora::service {

struct StoredLabValue {
  std::string testId;
  double value = 0;
  std::string shown;
};

struct EarlierLabValue {
  double value = 0;
  std::string shown;
  std::int64_t uploadedAt = 0;
};

struct UnreadReport {
  std::string clinicId, reportId;
  bool started = false;  // a reading began and never finished
};

class ReportAnalysisStore {
 public:
  explicit ReportAnalysisStore(Database& db) : db_(db) {}

  void save(const std::string& clinicId, const std::string& reportId,
            const nlohmann::json& analysis, const std::vector<StoredLabValue>& values);
  // Report id -> analysis, for the patient's analysed reports.
  std::map<std::string, nlohmann::json> forPatient(const std::string& clinicId,
                                                   const std::string& patientId);
  // Test id -> its latest value among the patient's reports uploaded before `reportId`.
  std::map<std::string, EarlierLabValue> earlierValues(const std::string& clinicId,
                                                       const std::string& reportId);
  // Reports not yet analysed, oldest first.
  std::vector<UnreadReport> unread();
  // Notes that a reading of the report begins (`started`), or that it should begin afresh
  // after the next start (not `started`: the reader, not the report, failed).
  void markReading(const std::string& clinicId, const std::string& reportId, bool started,
                   std::int64_t now);

 private:
  Database& db_;
};

}  // namespace halvora::service
