// A consultation's prescription as a one-or-more page A4 PDF, drawn with cairo. The clinic's
// own letterhead design replaces the plain header once clinics can upload one.
#pragma once

#include <string>
#include <vector>

namespace halvora::service {

struct PrescriptionDocument {
  std::string clinicName;
  std::string clinicAddress;  // city and state, or empty
  std::string doctorName;     // already with its single "Dr. "
  std::string patientName;
  std::string patientDetails;  // "34 y · Female · +91 98765 43210"
  std::string date;            // as printed, e.g. "15 Dec 2026"
  std::string diagnosis;
  std::vector<std::string> medicineLines;
  std::string prescriptionText;  // printed when there are no medicine lines
  std::string advice;
  std::string followUp;  // the follow-up date, or empty
};

// The PDF bytes ("%PDF-..."); throws std::runtime_error when cairo fails.
std::string renderPrescriptionPdf(const PrescriptionDocument& doc);

}  // namespace halvora::service
