/*
 * Fills the demo clinic with patients, paid consultations, attendance, leave requests and credits.
 * seedDemoPractice finds the clinic through one demo doctor's account and writes the visits from a
 * built-in table, then calls seedDemoTeam for attendance and leave, and adds credits last. Before
 * adding, each part looks for its own earlier result: a consultation of that patient, a leave
 * request in the clinic, or a free allocation. Past times are counted back from app.now(), so the
 * figures look recent whenever seeding first runs.
 */
#include "demo_practice.hpp"

#include "storage/attendance.hpp"
#include "storage/clinic_time.hpp"
#include "storage/formulary.hpp"
#include "storage/leave.hpp"

namespace halvora::service {

namespace {

// One row holds both the patient and the visit; seedDemoPractice splits it into a patient record,
// an allergy list and a consultation.
struct DemoVisit {
  const char* patient;
  int age;
  const char* gender;
  const char* phone;
  const char* doctorEmail;
  // Whole days of 86400 seconds before seeding: 10 puts the visit 864000 seconds back.
  int daysAgo;
  // Also stored as the patient's symptoms.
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

// The front desk's last two weeks of attendance and a few leave requests, so the
// administrator's pages open on real figures. Added once: a clinic with leave requests has them.
void seedDemoTeam(App& app, const std::string& clinicId, const std::string& zone) {
  // Leave requests are the marker for attendance too: if the clinic has even one, neither is
  // written. All three accounts are looked up before the first write, so a missing one leaves both
  // stores untouched.
  LeaveStore leave(app.db());
  if (!leave.list(clinicId, std::nullopt).empty()) return;
  auto staff = app.users().findByEmail("staff@demo.halvora.in");
  auto iyer = app.users().findByEmail("dr.iyer@demo.halvora.in");
  auto admin = app.users().findByEmail("admin@demo.halvora.in");
  if (!staff || !iyer || !admin) return;

  AttendanceStore attendance(app.db());
  // Day numbers count from 1970-01-01, taken in the clinic's zone so that "yesterday" is the
  // clinic's yesterday.
  auto today = daysFromDate(clinicDay(zone, app.now()));
  for (int back = 14; back >= 1; --back) {
    auto day = today - back;
    // Day 0 was a Thursday, so adding 4 makes Sunday 0: day 3 gives (3 + 7 + 4) % 7 = 0. The extra
    // 7 keeps the sum positive for days before 1970.
    if (((day % 7) + 7 + 4) % 7 == 0) continue;  // Sunday, the weekly off
    if (back == 9) continue;                     // one absence
    auto date = dateFromDays(day);
    // Local midnight as a UTC time: with an offset of 19800 seconds (+5:30) it falls at 18:30 UTC
    // on the day before.
    auto midnight = day * 86400 - utcOffsetAt(zone, day * 86400);
    // Arrivals between 09:00 and 09:44 local; one short day.
    auto in = midnight + 9 * 3600 + (back * 7 % 45) * 60;
    // Lateness is judged on local minutes of the day, so it follows from the arrival computed
    // above. With back = 6 the arrival is 42 minutes past nine, with back = 7 it is 49 % 45 = 4
    // minutes past.
    attendance.checkIn(clinicId, staff->id, date, in, minuteOfDay(zone, in) > kLateAfterMinute);
    // A stay of 8 h 30 min, or 3 h 30 min on the short day: arriving at 09:28, that one ends at
    // 12:58.
    attendance.checkOut(staff->id, date, in + (back == 4 ? 3 : 8) * 3600 + 30 * 60);
  }

  auto date = [&](int fromToday) { return dateFromDays(today + fromToday); };
  auto now = app.now();
  // Filed a day before the leave begins and decided an hour later. The decision needs the id that
  // file returns, so the two calls must stay in this order.
  auto sick = leave.file(clinicId, iyer->id, "sick", date(-6), date(-6), "Fever and body ache",
                         now - 7 * 86400);
  leave.decide(clinicId, sick.id, admin->id, std::nullopt, now - 7 * 86400 + 3600);
  auto earned = leave.file(clinicId, staff->id, "earned", date(-2), date(3),
                           "Sister's wedding in Kolhapur", now - 5 * 86400);
  leave.decide(clinicId, earned.id, admin->id,
               std::string("Two of the team are away that week; please move it by a week"),
               now - 4 * 86400);
  // This request and the next get no decision here, which leaves the administrator something to
  // decide.
  leave.file(clinicId, staff->id, "casual", date(10), date(11), "Family function in Satara",
             now - 2 * 86400);
  leave.file(clinicId, iyer->id, "unpaid", date(20), date(24), "Medical conference abroad",
             now - 86400);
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
    // Runs on every seeding, even for a patient who already has consultations, because the id is
    // needed for the check below.
    auto patientId = app.patients().createOrReuse(clinicId, in, when).id;
    // An empty list in the table is skipped, so it does not replace allergies recorded for that
    // patient since.
    if (!v.allergies.empty()) app.patients().setAllergies(clinicId, patientId, v.allergies);
    // Checked per patient, so a clinic where only some of the rows were stored gets the rest on
    // the next run.
    if (!app.practice().consultationsOf(clinicId, patientId).empty()) continue;
    auto by = app.users().findByEmail(v.doctorEmail);
    Consultation c;
    c.clinicId = clinicId;
    c.patientId = patientId;
    // A missing doctor account does not stop the visit: it is stored without a doctor, and the
    // formulary step further down is skipped.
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
    // Derived from the visit's own time, not from now, so the day agrees with createdAt.
    c.clinicDay = clinicDay(zone.value_or(""), when);
    // Past visits were paid for at the desk on the day.
    c.paymentStatus = "paid";
    c.paymentMethod = "cash";
    c.paymentAmount = v.fee;
    c.paymentCollectedAt = when;
    app.practice().addConsultation(c);
    // Teaches the doctor's formulary the medicines of this visit, dated to the visit. Reached only
    // for newly added consultations, so seeding again does not count them twice.
    if (by) FormularyStore(app.db()).learn(by->id, c.medicines, when);
  }
  seedDemoTeam(app, clinicId, app.patients().clinicTimeZone(clinicId).value_or(""));
  // This month's free allocation and one purchased pack; given once, however often seeded.
  auto& credits = app.deliveries().credits();
  // The free allocation guards both entries: once it is above zero, the purchased 500 are not
  // added again either.
  if (credits.balance(clinicId).freeAllocated == 0) {
    credits.add(clinicId, 100, true, "free_allocation", app.now() - 10 * 86400);
    credits.add(clinicId, 500, false, "topup_purchase", app.now() - 6 * 86400);
  }
}

}  // namespace halvora::service
