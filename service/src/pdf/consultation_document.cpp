#include "pdf/consultation_document.hpp"

#include <ctime>

#include "routes/practice_caller.hpp"
#include "storage/clinic_time.hpp"

namespace halvora::service {

namespace {

std::string genderWord(const std::string& gender) {
  if (gender == "MALE") return "Male";
  if (gender == "FEMALE") return "Female";
  return "Other";
}

// The consultation's day as the clinic saw it, e.g. "15 Dec 2026".
std::string printedDate(std::int64_t seconds, const std::string& timeZone) {
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t t = static_cast<std::time_t>(seconds + utcOffsetAt(timeZone, seconds));
  std::tm local{};
  gmtime_r(&t, &local);
  return std::to_string(local.tm_mday) + " " + kMonths[local.tm_mon] + " " +
         std::to_string(local.tm_year + 1900);
}

}  // namespace

PrescriptionDocument consultationDocument(PracticeStore& practice, const Consultation& c) {
  auto clinic = practice.clinicHeader(c.clinicId);
  auto patient = practice.patientSummary(c.clinicId, c.patientId);

  PrescriptionDocument doc;
  doc.clinicName = clinic.name;
  doc.clinicAddress = clinic.place;
  doc.doctorName = formatDoctorName(c.doctorName);
  if (patient) {
    doc.patientName = patient->name;
    doc.patientDetails = std::to_string(patient->age) + " y · " + genderWord(patient->gender);
    if (!patient->phone.empty()) doc.patientDetails += " · " + patient->phone;
  } else {
    doc.patientName = "Patient";
  }
  doc.date = printedDate(c.createdAt, clinic.timeZone);
  doc.diagnosis = c.diagnosis;
  doc.medicineLines = prescriptionLines(c.medicines);
  doc.prescriptionText = c.prescriptionText;
  doc.advice = c.advice;
  if (c.followUpDate) doc.followUp = *c.followUpDate;
  return doc;
}

}  // namespace halvora::service
