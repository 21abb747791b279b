// Reading a report runs Poppler and Tesseract over a file anyone at the desk may upload. A file
// made to hang them, or to make them take all memory, must cost one reading, not the service: the
// reading runs in a child process of its own, ended past its time and refused memory past its
// allowance.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "reports/report_text.hpp"

namespace halvora::service {

struct ReadLimits {
  std::chrono::milliseconds time{60'000};
  // Address space the reading may add to what the service already has mapped when it starts.
  std::size_t memoryBytes = std::size_t{1} << 30;
};

struct IsolatedRead {
  enum class Outcome {
    Read,          // `text` holds what was read (readable or not)
    ReportFailed,  // the reading hung, ran out of memory or crashed: `problem` says which
    ReaderFailed,  // the reader itself could not start (OCR data missing): `problem` says why
  };
  Outcome outcome = Outcome::ReportFailed;
  ReportText text;
  std::string problem;
};

// Runs `read` in a child process within `limits` and answers what it read or how it failed.
IsolatedRead readIsolated(const std::function<ReportText()>& read, const ReadLimits& limits);

}  // namespace halvora::service
