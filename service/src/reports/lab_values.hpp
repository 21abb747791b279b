// Lab values read from a report's text, recognised by the table of common tests
// (service/data/lab_tests.json): the names laboratories print, units, adult reference ranges and
// critical limits. Only a value printed beside a known test name, in a unit of that test and
// within what a body can have, is taken; anything less certain is left out.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvora::service {

struct Bounds {
  std::optional<double> low, high;
};

struct LabTest {
  std::string id, name, unit;
  std::vector<std::vector<std::string>> aliases;  // each as its words
  std::map<std::string, double> units;            // unit as read -> factor to `unit`
  int decimals = 0;
  Bounds range, male, female, critical, plausible;
  std::string lowNote, highNote;  // what a value below or above the range suggests

  // The reference range for a patient's gender ("MALE", "FEMALE"; else the widest of both).
  Bounds rangeFor(const std::string& gender) const;
};

class LabTable {
 public:
  explicit LabTable(std::string_view json);
  // The table shipped with the service (compiled in).
  static const LabTable& shipped();

  const std::vector<LabTest>& tests() const { return tests_; }
  const LabTest* find(const std::string& id) const;
  // Whether a word is the unit of any known test.
  bool isUnit(const std::string& word) const { return allUnits_.contains(word); }

 private:
  std::vector<LabTest> tests_;
  std::map<std::string, double> allUnits_;
};

struct LabReading {
  const LabTest* test = nullptr;
  double value = 0;
  std::string shown;  // the value as shown: as printed, or converted into the test's unit
  Bounds range;
  std::string status;  // "normal", "high", "low" or "critical"
};

// One reading per test, the first the text gives, in the order of the text.
std::vector<LabReading> readLabValues(const LabTable& table, std::string_view text,
                                      const std::string& gender);

// "13.0–17.0", "≤ 200", "≥ 40".
std::string rangeText(const LabTest& test, const Bounds& range);
// A number with at most the test's decimals, and at least one when the test has decimals.
std::string numberText(const LabTest& test, double value);

// The text of service/data/lab_tests.json (compiled in).
std::string_view shippedLabTests();

}  // namespace halvora::service
