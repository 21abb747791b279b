// Collecting a fee at the desk and the day's takings, through App::handle.
#include <set>

#include "practice_fixture.hpp"
#include "storage/clinic_time.hpp"

using namespace halvora::service;
using namespace halvora::service::testing;

namespace {

// Puts consultations straight into storage, then collects their fees and reads the takings through
// the routes. Each test can so choose the clinic, the fee and the moment.
struct PaymentsTest : PracticeFixture {
  // A consultation of `clinic` with a pending fee, made now.
  std::string consultation(const std::string& clinic, double fee, const std::string& name) {
    PatientInput in;
    in.name = name;
    in.age = 40;
    in.gender = "MALE";
    // A clinic keeps one patient per phone, so the counter gives each consultation its own
    // patient. The first gets 98111 and 10001, which makes the ten digits 9811110001.
    in.phone = "98111" + std::to_string(10000 + ++patients);
    auto patientId = app->patients().createOrReuse(clinic, in, clock).id;
    Consultation c;
    c.clinicId = clinic;
    c.patientId = patientId;
    c.doctorName = "Rohan Mehta";
    c.diagnosis = "Viral fever";
    c.consultationFee = fee;
    c.createdAt = clock;
    // The summary places unpaid fees by clinic day, so this has to come from the same clock as
    // createdAt.
    c.clinicDay = clinicDay("Asia/Kolkata", clock);
    return app->practice().addConsultation(c);
  }
  // by is the id of the acting user; left empty, the desk staff collects.
  Response collect(const std::string& id, const nlohmann::json& body, const std::string& by = "") {
    return call("POST", "/api/consultations/" + id + "/collect-payment", by.empty() ? staffId : by,
                body.dump());
  }
  // Reads what was stored instead of trusting a reply. The id must belong to the clinic given,
  // since the result is dereferenced unchecked.
  Consultation stored(const std::string& clinic, const std::string& id) {
    return *app->practice().consultation(clinic, id);
  }
  nlohmann::json summary(const std::string& date) {
    auto r = call("GET", "/api/consultations/payments/summary?date=" + date, staffId);
    EXPECT_EQ(r.status, 200) << r.body;
    return json(r);
  }
  int patients = 0;
};

}  // namespace

TEST_F(PaymentsTest, CollectionRecordsTheStoredFeeOnceAndTellsTheClinic) {
  struct Case {
    const char* label;
    nlohmann::json body;
    int status;
    const char* paymentStatus;  // after the call
  };
  // The stored fee is 500 in each case. An amount is only compared with it: 50 is refused and not
  // booked as a part payment.
  const std::vector<Case> cases = {
      {"the fee by UPI", {{"method", "upi"}, {"amount", 500}}, 200, "paid"},
      {"no amount takes the stored fee", {{"method", "cash"}}, 200, "paid"},
      {"a waiver sends the whole fee", {{"method", "free_waived"}, {"amount", 500}}, 200, "waived"},
      {"another amount", {{"method", "cash"}, {"amount", 50}}, 400, "pending"},
      {"an amount as text", {{"method", "cash"}, {"amount", "500"}}, 400, "pending"},
      {"an unknown method", {{"method", "cheque"}, {"amount", 500}}, 400, "pending"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case has its own consultation and listeners, so its events are counted from zero.
    auto id = consultation(clinicId, 500, "Asha Patil");
    auto ours = hubListener(clinicId);
    auto theirs = hubListener(otherClinicId);
    auto r = collect(id, c.body);
    EXPECT_EQ(r.status, c.status) << r.body;
    auto after = stored(clinicId, id);
    EXPECT_EQ(after.paymentStatus, c.paymentStatus);
    EXPECT_TRUE(theirs.payloadsOf("paymentUpdated").empty());
    // A refused call must leave no trace, neither a stored amount nor an event.
    if (c.status != 200) {
      EXPECT_FALSE(after.paymentAmount);
      EXPECT_TRUE(ours.payloadsOf("paymentUpdated").empty());
      continue;
    }
    EXPECT_EQ(after.paymentAmount.value_or(0), 500);
    EXPECT_EQ(after.paymentCollectedAt.value_or(0), clock);
    auto events = ours.payloadsOf("paymentUpdated");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["consultationId"], id);

    // A second desk (or a second click) finds it settled: 409, nothing changes, no event.
    auto method = after.paymentMethod;
    // The later time and a method that no case uses make an overwrite visible: it would move
    // paymentCollectedAt by 60 seconds and change the method to card.
    clock += 60;
    auto again = collect(id, {{"method", "card"}, {"amount", 500}});
    EXPECT_EQ(again.status, 409) << again.body;
    auto last = stored(clinicId, id);
    EXPECT_EQ(last.paymentMethod, method);
    EXPECT_EQ(last.paymentCollectedAt, after.paymentCollectedAt);
    EXPECT_EQ(ours.payloadsOf("paymentUpdated").size(), 1u);
  }
}

// Who took or waived each fee, and when, stays with the fee and shows in the day's list; a
// second desk's refused attempt does not take it over.
TEST_F(PaymentsTest, TheDayListSaysWhoSettledEachFeeAndWhen) {
  auto admin = app->users().findById(adminId)->name;
  auto staff = app->users().findById(staffId)->name;
  struct Case {
    const char* label;
    std::string by;
    const char* method;
    std::string name;
  };
  std::vector<std::pair<std::string, Case>> settled;
  // settled keeps copies of the cases, because the vector looped over here is gone when the loop
  // ends.
  for (const auto& c : std::vector<Case>{{"collected by the desk", staffId, "cash", staff},
                                         {"waived by the admin", adminId, "free_waived", admin}}) {
    auto id = consultation(clinicId, 400, "Asha Patil");
    auto r = collect(id, {{"method", c.method}}, c.by);
    ASSERT_EQ(r.status, 200) << c.label << ": " << r.body;
    EXPECT_EQ(json(r)["collectedBy"], (nlohmann::json{{"id", c.by}, {"name", c.name}}))
        << c.label;
    // The other of the two users tries again. Had this been accepted, the summary below would show
    // the wrong name.
    EXPECT_EQ(collect(id, {{"method", "card"}}, c.by == staffId ? adminId : staffId).status, 409);
    settled.emplace_back(id, c);
    clock += 60;
  }
  auto day = summary(clinicDay("Asia/Kolkata", clock));
  for (const auto& [id, c] : settled) {
    // Looks the fee up by id, so the test does not depend on the order of the list.
    auto it = std::find_if(day["payments"].begin(), day["payments"].end(),
                           [&](const nlohmann::json& p) { return p["id"] == id; });
    ASSERT_NE(it, day["payments"].end()) << c.label;
    EXPECT_EQ((*it)["collectedBy"], (nlohmann::json{{"id", c.by}, {"name", c.name}})) << c.label;
    EXPECT_FALSE((*it)["paymentCollectedAt"].is_null()) << c.label;
  }
}

TEST_F(PaymentsTest, AnotherClinicsConsultationIsNotFound) {
  auto theirs = consultation(otherClinicId, 300, "Kiran Patil");
  // Method and amount fit the stored fee, so only the clinic can be the reason for the 404.
  auto r = collect(theirs, {{"method", "cash"}, {"amount", 300}});
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(stored(otherClinicId, theirs).paymentStatus, "pending");
}

TEST_F(PaymentsTest, TheSummaryFollowsTheClinicsDayInKolkata) {
  // 2027-01-15 18:20 UTC is 23:50 in Kolkata; 18:40 UTC is already 00:10 on the 16th.
  clock = 1'800'000'000 + 10 * 3600 + 20 * 60;
  auto late = consultation(clinicId, 500, "Late Evening");
  auto waived = consultation(clinicId, 400, "Waived Fee");
  // Made at 23:50 on the 15th like the others, but collected after the clock moves to 00:10 on the
  // 16th.
  auto carried = consultation(clinicId, 300, "Paid Next Day");
  auto pending = consultation(clinicId, 250, "Still Pending");
  consultation(otherClinicId, 900, "Other Clinic");
  ASSERT_EQ(collect(late, {{"method", "upi"}, {"amount", 500}}).status, 200);
  ASSERT_EQ(collect(waived, {{"method", "free_waived"}, {"amount", 400}}).status, 200);
  clock += 20 * 60;
  ASSERT_EQ(collect(carried, {{"method", "cash"}, {"amount", 300}}).status, 200);

  auto first = summary("2027-01-15");
  EXPECT_EQ(first["totalCollected"], 500);  // the waiver brings in nothing
  EXPECT_EQ(first["countPaid"], 1);
  EXPECT_EQ(first["countWaived"], 1);
  EXPECT_EQ(first["byMethod"]["upi"], 500);
  // The waiver shows its 400 under its method but stays out of totalCollected, so the methods add
  // up to 900 against 500 collected.
  EXPECT_EQ(first["byMethod"]["free_waived"], 400);
  EXPECT_EQ(first["byMethod"]["cash"], 0);
  EXPECT_EQ(first["countPending"], 1);  // the 15th's consultation still unpaid
  // The other clinic's unpaid 900 is not part of this sum.
  EXPECT_EQ(first["totalPending"], 250);
  std::set<std::string> ids;
  for (const auto& p : first["payments"]) ids.insert(p["id"].get<std::string>());
  // The fee carried over is absent: a settled fee is listed on the day it was collected, an unpaid
  // one on the day of its consultation.
  EXPECT_EQ(ids, (std::set<std::string>{late, waived, pending}));

  auto second = summary("2027-01-16");
  EXPECT_EQ(second["totalCollected"], 300);
  EXPECT_EQ(second["byMethod"]["cash"], 300);
  EXPECT_EQ(second["countPaid"], 1);
  // The 250 is still unpaid, but it counts on the 15th and not here.
  EXPECT_EQ(second["countPending"], 0);

  // The date has the right form but is not in the calendar, so it is refused instead of rolling
  // over into March.
  EXPECT_EQ(call("GET", "/api/consultations/payments/summary?date=2027-02-30", staffId).status,
            400);
}
