/*
 * Turns the lab readings of one report into the JSON analysis that is stored and shown.
 * analyseReport goes through the readings once, filling parallel lists of phrases for abnormal
 * values, critical values, trends and findings, and then builds the summary and notes from which
 * lists are empty. The small helpers above it only choose wording from a reading's status, value
 * and range. trendOf judges a change by how far each value lies outside the range, not by whether
 * it rose or fell. No state is kept between calls, and each reading must carry a non-null test.
 */
#include "reports/report_analysis.hpp"

#include <cmath>

namespace halvora::service {

namespace {

// How far a value lies outside its range, in parts of the range's size; 0 inside it.
double distance(const Bounds& range, double v) {
  // Dividing by the range's width makes distances comparable on both sides: for 13–17 the width is
  // 4, so 12 and 18 both give 0.25. A one-sided range uses its single bound instead, so 250
  // against "≤ 200" gives 0.25. At least one bound must be set, since the fallback reads low
  // unchecked.
  double scale = range.low && range.high ? *range.high - *range.low
                                         : std::abs(range.high ? *range.high : *range.low);
  // Equal bounds, or a single bound of 0, would otherwise make the divisor zero; the distance is
  // then in the test's own unit.
  if (scale <= 0) scale = 1;
  if (range.low && v < *range.low) return (*range.low - v) / scale;
  if (range.high && v > *range.high) return (v - *range.high) / scale;
  return 0;
}

std::string withUnit(const LabReading& r) { return r.shown + " " + r.test->unit; }

// The note of the table for a value outside its range.
std::string meaning(const LabReading& r) {
  // The side is worked out from the value because the status "critical" does not say which one it
  // is. Whatever is not below the low bound gets the high note, so this is meant for abnormal
  // readings only.
  bool below = r.range.low && r.value < *r.range.low;
  return below ? r.test->lowNote : r.test->highNote;
}

std::string direction(const LabReading& r) {
  // "high" and "low" already read as words in a sentence; only "critical" needs its side added.
  if (r.status != "critical") return r.status;
  return r.range.low && r.value < *r.range.low ? "critically low" : "critically high";
}

std::string sourceNote(const ReportText& text) {
  switch (text.source) {
    case ReportText::Source::TextLayer:
      return "Read from the text of the PDF.";
    // One scanned page gives "the scanned page"; three give "the scanned 3 pages". Only pages that
    // went through OCR are counted, not the whole PDF.
    case ReportText::Source::ScannedPdf:
      return "Read by OCR from the scanned " +
             std::string(text.ocrPages == 1 ? "page" : std::to_string(text.ocrPages) + " pages") +
             " of the PDF; check each value against the original.";
    case ReportText::Source::Image:
      return "Read by OCR from the photo; check each value against the original.";
  }
  return "";
}

std::string rangeNote(const std::string& gender) {
  if (gender == "MALE") return "adult reference ranges for a man";
  if (gender == "FEMALE") return "adult reference ranges for a woman";
  // Also used for an empty gender, which the caller passes when the patient is not found. The
  // wording has to agree with the ranges LabTest::rangeFor gives for the same gender.
  return "adult reference ranges (the wider of the ranges for men and women)";
}

std::string join(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : separator) + p;
  return out;
}

}  // namespace

std::string trendOf(const Bounds& range, double before, double now) {
  // The floor keeps the division defined when the earlier value is 0; a move from 0 to 0.5 then
  // counts as a large change.
  double base = std::max(std::abs(before), 1e-9);
  // Tested before the distances, so a small drift is stable even if it crosses a bound: 100 to 102
  // is a 2% change.
  if (std::abs(now - before) / base < 0.03) return "stable";
  // With a range of 13–17, going from 12 to 11 moves the distance from 0.25 to 0.5 and is
  // worsening, while 12 to 14 drops it to 0 and is improving. A jump from 12 to 18 leaves it at
  // 0.25, which falls through to stable.
  double was = distance(range, before), is = distance(range, now);
  if (is > was) return "worsening";
  if (is < was) return "improving";
  return "stable";
}

nlohmann::json analyseReport(const ReportText& text, const std::vector<LabReading>& readings,
                             const std::map<std::string, EarlierValue>& earlier,
                             const std::string& gender) {
  // Created as an explicit array so that a report with no readings gives [] and not null.
  auto values = nlohmann::json::array();
  // abnormal holds full phrases with value and unit for the result; outside and critical hold
  // shorter ones used only to build the summary.
  std::vector<std::string> redFlags, abnormal, trends, findings, outside, critical;
  for (const auto& r : readings) {
    const auto& test = *r.test;
    auto range = rangeText(test, r.range);
    values.push_back({{"parameter", test.name},
                      {"value", r.shown},
                      {"unit", test.unit},
                      {"normalRange", range},
                      {"status", r.status}});
    // A critical reading passes through here as well as the next block, so it appears among the
    // abnormal values and findings and also as a red flag.
    if (r.status != "normal") {
      abnormal.push_back(test.name + " " + withUnit(r) + " (" + direction(r) + ")");
      outside.push_back(test.name + " " + direction(r));
      auto note = meaning(r);
      findings.push_back(test.name + " " + withUnit(r) + " is " + direction(r) + " (reference " +
                         range + ")" + (note.empty() ? "" : ": " + note));
    }
    if (r.status == "critical") {
      critical.push_back(test.name);
      redFlags.push_back(test.name + " " + direction(r) + " at " + withUnit(r) + " (reference " +
                         range + "): needs prompt attention");
    }
    // Matched by test id, not by printed name. Both values are judged against the current
    // reading's range, and a test without an earlier value gets no trend.
    if (auto e = earlier.find(test.id); e != earlier.end()) {
      // The words are chosen so that the trend reads one way only: no "rising" in an improving
      // trend, no "normal" in a worsening one.
      trends.push_back(test.name + " " + trendOf(r.range, e->second.value, r.value) + ": " +
                       e->second.shown + " → " + withUnit(r) + " since " + e->second.date);
    }
  }

  std::string summary;
  if (readings.empty()) {
    summary = "No lab values were recognised in this report.";
  } else {
    auto n =
        std::to_string(readings.size()) + (readings.size() == 1 ? " lab value" : " lab values");
    // With five readings of which two are abnormal this gives "5 lab values read; 2 outside the
    // reference range: ..." followed by the names and directions.
    summary = outside.empty() ? n + " read, all within the reference range."
                              : n + " read; " + std::to_string(outside.size()) +
                                    " outside the reference range: " + join(outside, ", ") + ".";
    if (!critical.empty()) summary += " Critical: " + join(critical, ", ") + ".";
  }
  // The check on readings matters: with nothing read, outside is empty too, and the finding would
  // claim normal values that were never seen.
  if (!readings.empty() && outside.empty())
    findings.push_back("Every value read is within its reference range.");

  std::string notes = sourceNote(text) + " ";
  notes += readings.empty()
               ? "The text names none of the common tests the reader knows (blood counts, sugar, "
                 "kidney, liver, thyroid, lipids, vitamins); open the original report to read it."
               : "Values are compared with " + rangeNote(gender) +
                     "; the laboratory's printed ranges may differ slightly. Values the reader "
                     "could not match to a known test and unit are not shown.";
  if (!trends.empty()) notes += " Trends compare with the patient's earlier reports.";

  return {{"summary", summary},    {"redFlags", redFlags},      {"abnormalValues", abnormal},
          {"trends", trends},      {"extractedValues", values}, {"keyFindings", findings},
          {"clinicalNotes", notes}};
}

nlohmann::json unreadableReport(const std::string& problem) {
  // Carries the same seven keys as analyseReport, so both kinds of analysis have one shape. The
  // problem is placed mid-sentence, so it should be a clause without a capital or full stop.
  return {{"summary", "This report cannot be read: " + problem + "."},
          {"redFlags", nlohmann::json::array()},
          {"abnormalValues", nlohmann::json::array()},
          {"trends", nlohmann::json::array()},
          {"extractedValues", nlohmann::json::array()},
          {"keyFindings", nlohmann::json::array()},
          {"clinicalNotes",
           "No values were taken from this file. Open the original report to read it."}};
}

}  // namespace halvora::service
