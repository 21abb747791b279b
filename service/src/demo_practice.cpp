#include "demo_practice.hpp"

#include "storage/clinic_time.hpp"

namespace halvora::service {

namespace {

struct DemoVisit {
  const char* patient;
  int age;
  const char* gender;
  const char* phone;
  const char* doctorEmail;
  int daysAgo;
  const char* diagnosis;
  std::vector<PrescribedMedicine> medicines;
  const char* advice;
  double fee;
  std::vector<std::string> allergies;
};

const std::vector<DemoVisit>& demoVisits() {
  static const std::vector<DemoVisit> visits = {
      {"Meera Joshi",
       62,
       "FEMALE",
       "9822000001",
       "dr.mehta@demo.halvora.in",
       10,
       "Essential hypertension, follow-up",
       {{"Amlodipine", "5mg", "Once daily", "30 days", "Morning, after breakfast"},
        {"Telmisartan", "40mg", "Once daily", "30 days", ""}},
       "Reduce salt; walk 30 minutes daily. Check blood pressure weekly.",
       500,
       {"Sulfa drugs"}},
      {"Arjun Deshpande",
       41,
       "MALE",
       "9822000002",
       "dr.iyer@demo.halvora.in",
       3,
       "Acute pharyngitis",
       {{"Azithromycin", "500mg", "Once daily", "3 days", "After food"},
        {"Paracetamol", "650mg", "Three times daily", "5 days", "If fever"},
        {"Chlorhexidine gargle", "10ml", "Twice daily", "5 days", "Do not swallow"}},
       "Warm fluids, rest the voice.",
       400,
       {"Penicillin"}},
      {"Kavya Nair",
       8,
       "FEMALE",
       "9822000003",
       "dr.iyer@demo.halvora.in",
       20,
       "Allergic rhinitis",
       {{"Cetirizine syrup", "5ml", "At night", "7 days", ""}},
       "Avoid dust; keep windows closed in the early morning.",
       400,
       {}},
  };
  return visits;
}

}  // namespace

void seedDemoPractice(App& app) {
  auto doctor = app.users().findByEmail("dr.mehta@demo.halvora.in");
  if (!doctor || !doctor->clinicId) return;
  const auto& clinicId = *doctor->clinicId;
  for (const auto& v : demoVisits()) {
    auto when = app.now() - std::int64_t(v.daysAgo) * 86400;
    PatientInput in;
    in.name = v.patient;
    in.age = v.age;
    in.gender = v.gender;
    in.phone = v.phone;
    in.symptoms = v.diagnosis;
    auto patientId = app.patients().createOrReuse(clinicId, in, when).id;
    if (!v.allergies.empty()) app.patients().setAllergies(clinicId, patientId, v.allergies);
    if (!app.practice().consultationsOf(clinicId, patientId).empty()) continue;
    auto by = app.users().findByEmail(v.doctorEmail);
    Consultation c;
    c.clinicId = clinicId;
    c.patientId = patientId;
    if (by) {
      c.doctorId = by->id;
      c.doctorName = by->name;
    }
    c.diagnosis = v.diagnosis;
    c.medicines = v.medicines;
    for (const auto& line : prescriptionLines(v.medicines))
      c.prescriptionText += (c.prescriptionText.empty() ? "" : "\n") + line;
    c.advice = v.advice;
    c.consultationFee = v.fee;
    c.createdAt = when;
    auto zone = app.patients().clinicTimeZone(clinicId);
    c.clinicDay = clinicDay(zone.value_or(""), when);
    // Past visits were paid for at the desk on the day.
    c.paymentStatus = "paid";
    c.paymentMethod = "cash";
    c.paymentAmount = v.fee;
    c.paymentCollectedAt = when;
    app.practice().addConsultation(c);
  }
}

}  // namespace halvora::service
