// The analysis attached to an uploaded report (`ReportAnalysis`): the lab values read with
// their status, red flags for critical values, the values outside their range, and trends
// against the patient's earlier reports. Every statement comes from a value read from the file;
// a file that gave nothing says so.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "reports/lab_values.hpp"
#include "reports/report_text.hpp"

namespace halvora::service {

// The latest value of a test in the patient's earlier reports.
struct EarlierValue {
  double value = 0;
  std::string shown;
  std::string date;  // day/month/year of that report
};

// "worsening" when the value moved away from its range, "improving" when it moved towards it,
// "stable" otherwise (a change under 3%, or a move within the range).
std::string trendOf(const Bounds& range, double before, double now);

nlohmann::json analyseReport(const ReportText& text, const std::vector<LabReading>& readings,
                             const std::map<std::string, EarlierValue>& earlier,
                             const std::string& gender);

// The analysis of a file that could not be read, saying why.
nlohmann::json unreadableReport(const std::string& problem);

}  // namespace halvora::service
