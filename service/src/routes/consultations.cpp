// A patient's consultations and the printable prescription of one.
//
//   GET /api/consultations/{patientId}   -> the patient's consultations, newest first
//   GET /api/consultations/{id}/pdf      -> application/pdf
#include <ctime>

#include "pdf/prescription_pdf.hpp"
#include "routes/practice_caller.hpp"
#include "storage/clinic_time.hpp"

namespace halvora::service {

namespace {

Response listConsultations(App& app, Request& req) {
  auto user = requirePracticeCaller(app, req);
  auto list = nlohmann::json::array();
  for (const auto& c : app.practice().consultationsOf(*user.clinicId, req.params["patientId"]))
    list.push_back(consultationRecord(c));
  return Response::json(200, list);
}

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

Response consultationPdf(App& app, Request& req) {
  auto user = requirePracticeCaller(app, req);
  auto consultation = app.practice().consultation(*user.clinicId, req.params["id"]);
  if (!consultation) throw ApiError{404, "Consultation not found", "NOT_FOUND", {}};
  auto clinic = app.practice().clinicHeader(*user.clinicId);
  auto patient = app.practice().patientSummary(*user.clinicId, consultation->patientId);

  PrescriptionDocument doc;
  doc.clinicName = clinic.name;
  doc.clinicAddress = clinic.place;
  doc.doctorName = formatDoctorName(consultation->doctorName);
  if (patient) {
    doc.patientName = patient->name;
    doc.patientDetails = std::to_string(patient->age) + " y · " + genderWord(patient->gender);
    if (!patient->phone.empty()) doc.patientDetails += " · " + patient->phone;
  } else {
    doc.patientName = "Patient";
  }
  doc.date = printedDate(consultation->createdAt, clinic.timeZone);
  doc.diagnosis = consultation->diagnosis;
  doc.medicineLines = prescriptionLines(consultation->medicines);
  doc.prescriptionText = consultation->prescriptionText;
  doc.advice = consultation->advice;
  if (consultation->followUpDate) doc.followUp = *consultation->followUpDate;

  Response r;
  r.status = 200;
  r.body = renderPrescriptionPdf(doc);
  r.setHeader("Content-Type", "application/pdf");
  r.setHeader("Content-Disposition",
              "inline; filename=\"prescription-" + consultation->id + ".pdf\"");
  r.setHeader("Cache-Control", "no-store");
  return r;
}

}  // namespace

void registerConsultationRoutes(App& app) {
  auto& r = app.router();
  r.add("GET", "/api/consultations/:patientId",
        [&app](Request& req) { return listConsultations(app, req); });
  r.add("GET", "/api/consultations/:id/pdf",
        [&app](Request& req) { return consultationPdf(app, req); });
}

}  // namespace halvora::service
