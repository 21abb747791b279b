// A consultation's prescription as a PDF on the clinic's letterhead, drawn with cairo; text goes
// through Pango so that Devanagari and the other Indian scripts are shaped correctly.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pdf/prescription_style.hpp"
#include "storage/practice.hpp"

namespace halvora::service {

struct PrescriptionDocument {
  PrescriptionStyle style;
  std::string language = "en";  // of the fixed words: "en", "hi" or "mr"
  std::string clinicName;       // the letterhead's title
  std::string clinicSubtitle;   // lines under it, or empty
  std::string clinicPhone;      // printed when the style shows it
  std::string clinicEmail;
  std::string logo;          // picture bytes (PNG, JPEG or SVG), or empty
  std::string doctorName;    // already with its single "Dr. "
  std::string doctorDegree;  // the doctor's own, else the style's designation
  std::string signature;     // picture bytes, or empty
  std::string patientName;
  std::optional<int> patientAge;
  std::string patientGender;  // "MALE", "FEMALE", "OTHER" or empty
  std::string patientPhone;
  std::string date;  // as printed, e.g. "15 Dec 2026"
  std::string symptoms;
  std::string diagnosis;
  std::vector<PrescribedMedicine> medicines;
  std::string prescriptionText;  // printed when there are no medicines
  std::string advice;
  std::optional<double> fee;  // rupees
  std::string followUp;       // as printed, or empty
  std::string nextVisitUrl;   // the QR block's address
  std::string sponsorName;    // the pharma partner of a sponsored clinic, or empty
};

// The PDF bytes ("%PDF-..."); throws std::runtime_error when cairo fails.
std::string renderPrescriptionPdf(const PrescriptionDocument& doc);

}  // namespace halvora::service
