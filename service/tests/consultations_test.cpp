// A patient's consultations and the prescription PDF, per clinic.
#include "demo_practice.hpp"
#include "practice_fixture.hpp"

using namespace halvora::service;
using namespace halvora::service::testing;

namespace {
using ConsultationRoutes = PracticeFixture;
}

// Runs on the demo data plus one consultation added by hand, and reads the same visits through
// several routes to see that they agree.
TEST_F(ConsultationRoutes, NewestFirstThePdfIsRealAndOtherClinicsSeeNothing) {
  seedDemoPractice(*app);
  seedDemoPractice(*app);  // a second start adds nothing
  auto found = app->patients().findByPhone(clinicId, "9822000002");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, "Arjun Deshpande");
  auto arjun = found->id;
  Consultation later;
  later.clinicId = clinicId;
  later.patientId = arjun;
  later.doctorId = doctorId;
  later.doctorName = "Rohan Mehta";
  later.diagnosis = "Recovered";
  // Stamped with the current clock so that it sorts ahead of the seeded visit.
  later.createdAt = clock;
  auto laterId = app->practice().addConsultation(later);

  auto list = json(call("GET", "/api/consultations/" + arjun, doctorId));
  // One seeded visit plus the added one. A second seeding that inserted again would make this
  // larger.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], laterId);
  EXPECT_EQ(list[1]["diagnosis"], "Acute pharyngitis");
  EXPECT_EQ(list[1]["medicines"].size(), 3u);
  EXPECT_EQ(list[1]["doctorName"], "Priya Iyer");
  EXPECT_EQ(list[1]["patientId"], arjun);

  // The front desk's lookup and the single-patient read carry the same visits, newest first.
  auto lookup = json(call("GET", "/api/patients/lookup?phone=9822000002", staffId));
  ASSERT_EQ(lookup["consultations"].size(), 2u) << lookup.dump();
  EXPECT_EQ(lookup["consultations"][0]["id"], laterId);
  EXPECT_EQ(lookup["consultations"][1]["doctorName"], "Priya Iyer");
  // Compares whole lists, so order and every field must match the consultations route.
  EXPECT_EQ(json(call("GET", "/api/patients/" + arjun, doctorId))["consultations"], list);

  // The clinic's profile carries its announcement settings for the front desk.
  auto profile = json(call("GET", "/api/clinic/profile", staffId));
  EXPECT_EQ(profile["announcementLanguage"], "mr");
  EXPECT_EQ(profile["voiceGender"], "female");
  EXPECT_FALSE(profile["name"].get<std::string>().empty());
  EXPECT_EQ(call("GET", "/api/clinic/profile", "").status, 401);

  auto pdf =
      call("GET", "/api/consultations/" + list[1]["id"].get<std::string>() + "/pdf", staffId);
  ASSERT_EQ(pdf.status, 200);
  EXPECT_EQ(*pdf.header("content-type"), "application/pdf");
  // rfind with position 0 can match only at the start, so this tests that the body begins with the
  // PDF marker.
  EXPECT_EQ(pdf.body.rfind("%PDF-", 0), 0u);

  // For a doctor of another clinic the list is empty rather than an error, while the PDF gives
  // 404, just as an id that does not exist does.
  EXPECT_EQ(json(call("GET", "/api/consultations/" + arjun, otherDoctorId)),
            nlohmann::json::array());
  EXPECT_EQ(call("GET", "/api/consultations/" + laterId + "/pdf", otherDoctorId).status, 404);
  EXPECT_EQ(call("GET", "/api/consultations/nope/pdf", doctorId).status, 404);
  // An empty user sends the request signed out, which is refused with 401 before any clinic check
  // could matter.
  EXPECT_EQ(call("GET", "/api/consultations/" + arjun, "").status, 401);
}
