/*
 * Gathers what a printed prescription shows from the consultation, the clinic's record and
 * template, the doctor's preferences and the patient summary. It only reads from the stores and
 * fills a PrescriptionDocument; drawing happens elsewhere. Missing optional data leaves a field
 * empty or selects a fallback, so an incomplete profile or clinic record does not stop the
 * document.
 */
#include "pdf/consultation_document.hpp"

#include <ctime>

#include "crypto/random.hpp"
#include "pdf/pdf_images.hpp"
#include "routes/practice_caller.hpp"
#include "storage/clinic_time.hpp"
#include "storage/clinics.hpp"
#include "storage/pharma.hpp"
#include "storage/preferences.hpp"
#include "storage/prescription_templates.hpp"

namespace halvora::service {

namespace {

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The consultation's day as the clinic saw it, e.g. "15 Dec 2026".
std::string printedDate(std::int64_t seconds, const std::string& timeZone) {
  // Shifting the time by the zone's offset and then reading it as UTC gives the local day without
  // touching the process-wide time zone. At an offset of 19800 seconds, 20:00 UTC on 14 December
  // becomes 01:30 on the 15th.
  std::time_t t = static_cast<std::time_t>(seconds + utcOffsetAt(timeZone, seconds));
  std::tm local{};
  gmtime_r(&t, &local);
  return std::to_string(local.tm_mday) + " " + kMonths[local.tm_mon] + " " +
         std::to_string(local.tm_year + 1900);
}

// "2026-12-22" as "22 Dec 2026"; other text as it is.
std::string printedDay(const std::string& day) {
  int y = 0, m = 0, d = 0;
  // The month is checked because it indexes kMonths. Text after the day is ignored, and
  // "2026-12-05" prints as "5 Dec 2026" without the zero.
  if (std::sscanf(day.c_str(), "%4d-%2d-%2d", &y, &m, &d) != 3 || m < 1 || m > 12) return day;
  return std::to_string(d) + " " + kMonths[m - 1] + " " + std::to_string(y);
}

// A missing key, a null or a value that is not a string reads as empty, so callers test only for
// emptiness.
std::string textOf(const nlohmann::json& record, const char* key) {
  auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

PrescriptionDocument consultationDocument(Database& db, PracticeStore& practice,
                                          const Consultation& c, const std::string& linkOrigin) {
  auto header = practice.clinicHeader(c.clinicId);
  // Without a clinic record, the empty object makes each textOf() below answer an empty string.
  auto clinic = ClinicStore(db).record(c.clinicId).value_or(nlohmann::json::object());
  PrescriptionTemplateStore templates(db);

  PrescriptionDocument doc;
  doc.style = styleFromJson(templates.settings(c.clinicId));
  doc.language = c.language;
  // The template's header text takes precedence over the clinic's name.
  doc.clinicName = doc.style.headerText.empty() ? header.name : doc.style.headerText;
  doc.clinicSubtitle = doc.style.headerSubtitle;
  if (doc.clinicSubtitle.empty()) {
    // Joins only the parts present: "Main Road" and "Pune" give "Main Road, Pune", and a city
    // alone gets no comma.
    for (auto part : {textOf(clinic, "address"), textOf(clinic, "city")})
      if (!part.empty()) doc.clinicSubtitle += (doc.clinicSubtitle.empty() ? "" : ", ") + part;
  }
  // A sponsored clinic's prescriptions name the partner's brand where the partner agreed to it.
  if (auto sponsor = textOf(clinic, "pharmaId"); !sponsor.empty()) {
    auto company = PharmaStore(db).find(sponsor);
    if (company && company->isActive && company->details.branding.showOnPrescription)
      doc.sponsorName = company->details.brandName;
  }
  doc.clinicPhone = textOf(clinic, "phone");
  doc.clinicEmail = textOf(clinic, "email");
  std::string logo;
  // A logo that fails to decode is left out rather than failing the document.
  if (auto stored = templates.logo(c.clinicId); stored && base64Decode(stored->base64, logo))
    doc.logo = std::move(logo);

  doc.doctorName = formatDoctorName(c.doctorName);
  // A consultation without a doctor id gets an empty profile, so the degree falls back to the
  // template's designation and no signature is set.
  auto profile = c.doctorId ? PreferenceStore(db).read(*c.doctorId) : nlohmann::json::object();
  doc.doctorDegree = textOf(profile, "degree");
  if (doc.doctorDegree.empty()) doc.doctorDegree = doc.style.doctorDesignation;
  if (auto signature = dataAddressBytes(textOf(profile, "signatureData")))
    doc.signature = std::move(*signature);

  if (auto patient = practice.patientSummary(c.clinicId, c.patientId)) {
    doc.patientName = patient->name;
    doc.patientAge = patient->age;
    doc.patientGender = patient->gender;
    doc.patientPhone = patient->phone;
  } else {
    // With no summary for this patient in this clinic, a neutral name is printed and the other
    // patient fields keep their defaults.
    doc.patientName = "Patient";
  }
  doc.date = printedDate(c.createdAt, header.timeZone);
  doc.symptoms = c.presentingSymptoms;
  doc.diagnosis = c.diagnosis;
  doc.medicines = c.medicines;
  doc.prescriptionText = c.prescriptionText;
  doc.advice = c.advice;
  if (c.consultationFee > 0) doc.fee = c.consultationFee;
  if (c.followUpDate) doc.followUp = printedDay(*c.followUpDate);
  // The kiosk of the clinic's organisation: the patient books the next visit and follows the
  // queue there.
  if (auto org = textOf(clinic, "orgId"); !org.empty()) {
    // Organisation "o1" and doctor "d2" give "/kiosk/o1?doctor=d2" after the origin.
    doc.nextVisitUrl = linkOrigin + "/kiosk/" + org;
    if (c.doctorId) doc.nextVisitUrl += "?doctor=" + *c.doctorId;
  }
  return doc;
}

}  // namespace halvora::service
