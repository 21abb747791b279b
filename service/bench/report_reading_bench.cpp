// Time to read one uploaded report: text (PDF text layer, or OCR of a scanned page or a photo),
// lab values and the analysis, per fixture file. Budget: at most 3 s for a one-page report.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "reports/lab_values.hpp"
#include "reports/report_analysis.hpp"
#include "reports/report_text.hpp"

using namespace halvora::service;

namespace {

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

double millisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

int main() {
  const std::filesystem::path dir = HALVORA_REPORT_FIXTURES;
  struct Fixture {
    const char* file;
    const char* type;
  };
  const Fixture fixtures[] = {{"text_report.pdf", "application/pdf"},
                              {"scanned_report.pdf", "application/pdf"},
                              {"photo_report.png", "image/png"},
                              {"damaged_report.pdf", "application/pdf"}};
  ReportTextReader reader;
  // The recogniser loads its language data once per service run.
  auto start = std::chrono::steady_clock::now();
  reader.read(slurp(dir / "photo_report.png"), "image/png");
  std::printf("first OCR of the run (loads the recogniser): %.0f ms\n", millisSince(start));

  constexpr int kRounds = 5;
  bool withinBudget = true;
  for (const auto& f : fixtures) {
    auto data = slurp(dir / f.file);
    std::vector<double> ms;
    std::size_t values = 0;
    for (int i = 0; i < kRounds; ++i) {
      start = std::chrono::steady_clock::now();
      auto text = reader.read(data, f.type);
      auto readings = readLabValues(LabTable::shipped(), text.text, "MALE");
      auto analysis = text.readable ? analyseReport(text, readings, {}, "MALE")
                                    : unreadableReport(text.problem);
      ms.push_back(millisSince(start));
      values = analysis["extractedValues"].size();
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-20s %2zu values  median %7.1f ms  max %7.1f ms\n", f.file, values,
                ms[ms.size() / 2], ms.back());
    withinBudget = withinBudget && ms.back() <= 3000;
  }
  std::printf("every report read within 3 s: %s\n", withinBudget ? "yes" : "NO");
  return 0;
}
