// Saving a consultation through App::handle: what a save changes, what it refuses, and that a
// save sent twice counts once.
#include "practice_fixture.hpp"
#include "storage/clinic_time.hpp"

using namespace halvora::service;
using namespace halvora::service::testing;

namespace {

// Sets up patients and queue entries straight in storage, so that each test sends only the
// consultation requests it is about. Days and times come from the fixture's clock, which a test
// may move forward.
struct ConsultationSaveTest : PracticeFixture {
  std::string today() { return clinicDay(app->settings().timeZone, clock); }

  std::string patient(const std::string& clinic, const std::string& name,
                      const std::string& phone) {
    PatientInput in;
    in.name = name;
    in.age = 34;
    in.gender = "FEMALE";
    in.phone = phone;
    in.symptoms = "Fever, headache";
    return app->patients().createOrReuse(clinic, in, clock).id;
  }

  // Queues the patient for `doctor` ("" for anyone) and, when `status` says so, makes the entry
  // current as called by `calledBy`.
  std::string queue(const std::string& patientId, const std::string& doctor,
                    const std::string& status = "WAITING", const std::string& calledBy = "") {
    // The status is written by SQL after the entry is added, so a test can make any doctor the
    // caller without going through the call route. An empty `doctor` leaves doctorId unset, and an
    // empty `calledBy` is bound as an empty optional, not as an empty string.
    NewQueueEntry e;
    e.patientId = patientId;
    e.symptoms = "Fever since two days";
    if (!doctor.empty()) e.doctorId = doctor;
    auto id = app->patients().addToQueue(clinicId, today(), e, clock).first;
    auto guard = app->db().lock();
    app->db()
        .prepare("UPDATE queue_entries SET status = ?1, called_by = ?2 WHERE id = ?3")
        .bindAll(status, calledBy.empty() ? std::optional<std::string>() : calledBy, id)
        .run();
    return id;
  }

  // Reads the row itself, so the check does not depend on what a queue route chooses to show. The
  // id must exist, since the result of step() is not looked at.
  std::string entryStatus(const std::string& id) {
    auto guard = app->db().lock();
    auto s = app->db().prepare("SELECT status FROM queue_entries WHERE id = ?1");
    s.bind(1, id);
    s.step();
    return s.text(0);
  }

  // A body that saves as it stands. Tests change one thing at a time from here, so a refusal can
  // be put down to that change. The spaces around paymentNotes are there to be trimmed, and
  // `examination` is left out on purpose to see that it stays absent.
  static nlohmann::json body(const std::string& patientId) {
    return {{"patientId", patientId},
            {"diagnosis", "Viral fever"},
            {"prescriptionText", "Paracetamol 650mg - Three times daily for 3 days"},
            {"medicines",
             {{{"name", "Paracetamol"},
               {"dosage", "650mg"},
               {"frequency", "Three times daily"},
               {"duration", "3 days"},
               {"instructions", ""}}}},
            {"notes", ""},
            {"advice", "Drink warm water"},
            {"consultationFee", 500},
            {"followUpDate", nullptr},
            {"vitals",
             {{"bp", "120/80"},
              {"pulse", "82"},
              {"temp", "100.4"},
              {"spo2", ""},
              {"weight", ""},
              {"height", ""}}},
            {"investigations", {"CBC"}},
            {"paymentNotes", "  Collect CBC sample  "}};
  }
};

}  // namespace

TEST_F(ConsultationSaveTest, SavingCompletesTheVisitAndAsksTheDeskForTheFee) {
  auto asha = patient(clinicId, "Asha Patil", "9811100001");
  // The visit must be current and called by the same doctor for the save to complete it; compare
  // the waiting entry in the refusal test, which a save leaves alone.
  auto entry = queue(asha, doctorId, "CURRENT", doctorId);
  auto ours = hubListener(clinicId);
  auto theirs = hubListener(otherClinicId);
  auto kiosk = kioskListener(clinicId);

  auto r = call("POST", "/api/consultations", doctorId, body(asha).dump());
  ASSERT_EQ(r.status, 201) << r.body;
  auto id = json(r)["id"].get<std::string>();
  EXPECT_EQ(entryStatus(entry), "COMPLETED");

  // Read back through the route, so this covers both what was stored and how it is served. This
  // patient has just the one visit, hence [0].
  auto stored = json(call("GET", "/api/consultations/" + asha, doctorId))[0];
  EXPECT_EQ(stored["id"], id);
  EXPECT_EQ(stored["vitals"]["temp"], "100.4");
  EXPECT_EQ(stored["investigations"], nlohmann::json({"CBC"}));
  EXPECT_EQ(stored["paymentNotes"], "Collect CBC sample");
  EXPECT_EQ(stored["paymentStatus"], "pending");
  EXPECT_FALSE(stored.contains("examination"));

  auto requested = ours.payloadsOf("paymentRequested");
  ASSERT_EQ(requested.size(), 1u);
  EXPECT_EQ(requested[0]["consultationId"], id);
  EXPECT_EQ(requested[0]["patientName"], "Asha Patil");
  EXPECT_EQ(requested[0]["consultationFee"], 500.0);
  // Asha is the first patient queued that day, so her token is 1.
  EXPECT_EQ(requested[0]["tokenNumber"], 1);
  EXPECT_EQ(ours.payloadsOf("queueUpdated").size(), 1u);
  EXPECT_TRUE(theirs.events().empty());
  // The fee request carries the patient's name and the amount. It is for the clinic's staff and
  // must not reach the waiting-room screen.
  EXPECT_TRUE(kiosk.payloadsOf("paymentRequested").empty());

  auto pending = json(call("GET", "/api/consultations/payments/pending", staffId));
  ASSERT_EQ(pending.size(), 1u);
  // The pending list and the live event must match field for field, so a desk that loads the page
  // later sees the same as one that was connected.
  EXPECT_EQ(pending[0], requested[0]);
  EXPECT_TRUE(json(call("GET", "/api/consultations/payments/pending", otherDoctorId)).empty());
}

TEST_F(ConsultationSaveTest, TheSameSaveSentTwiceIsOneConsultationAndOnePayment) {
  auto asha = patient(clinicId, "Asha Patil", "9811100001");
  // Queued for anyone, then called by this doctor: the visit is theirs through the call, not
  // through the booking.
  queue(asha, "", "CURRENT", doctorId);
  auto ours = hubListener(clinicId);
  auto first = call("POST", "/api/consultations", doctorId, body(asha).dump());
  // Moves the clock so the repeat is not in the same second as the first; it must still be
  // recognised as the same save.
  clock += 2;
  auto second = call("POST", "/api/consultations", doctorId, body(asha).dump());
  ASSERT_EQ(first.status, 201) << first.body;
  // 201 means a consultation was created, 200 that the earlier one was found. Both carry the same
  // id, so a client that retries after a lost reply can go on as normal.
  ASSERT_EQ(second.status, 200) << second.body;
  EXPECT_EQ(json(first)["id"], json(second)["id"]);
  EXPECT_EQ(json(call("GET", "/api/consultations/" + asha, doctorId)).size(), 1u);
  // The desk must not be asked twice: one event went out and one payment is pending, whatever the
  // number of requests.
  EXPECT_EQ(ours.payloadsOf("paymentRequested").size(), 1u);
  EXPECT_EQ(json(call("GET", "/api/consultations/payments/pending", staffId)).size(), 1u);
}

TEST_F(ConsultationSaveTest, RefusesWhatIsNotTheDoctorsToSave) {
  auto asha = patient(clinicId, "Asha Patil", "9811100001");
  auto ravi = patient(clinicId, "Ravi Shah", "9811100002");
  auto theirPatient = patient(otherClinicId, "Kiran Rao", "9811100003");
  // Asha is in consultation with Dr. Iyer, so a save by Dr. Mehta is refused with 404. Ravi is
  // only waiting, which does not block a save by another doctor.
  queue(asha, "", "CURRENT", doctor2Id);    // called by Dr. Iyer
  auto raviEntry = queue(ravi, doctor2Id);  // waiting for Dr. Iyer
  struct Case {
    const char* what;
    std::string patientId;
    std::string user;
    int status;
  } cases[] = {
      {"another doctor's patient in consultation", asha, doctorId, 404},
      {"another clinic's patient", theirPatient, doctorId, 404},
      {"an unknown patient", "nobody", doctorId, 404},
      {"the front desk", asha, staffId, 403},
      {"nobody signed in", asha, "", 401},
  };
  for (const auto& c : cases) {
    auto r = call("POST", "/api/consultations", c.user, body(c.patientId).dump());
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
  }
  // Read as Dr. Iyer, who has Asha in consultation, to show that none of the refused requests left
  // a record behind.
  EXPECT_EQ(json(call("GET", "/api/consultations/" + asha, doctor2Id)).size(), 0u);
  // Ravi waits for Dr. Iyer: a consultation Dr. Mehta opened from the history stands alone.
  ASSERT_EQ(call("POST", "/api/consultations", doctorId, body(ravi).dump()).status, 201);
  // The stand-alone save must not complete a visit booked with someone else, or Ravi would drop
  // out of Dr. Iyer's queue unseen.
  EXPECT_EQ(entryStatus(raviEntry), "WAITING");
}

TEST_F(ConsultationSaveTest, ValidatesTheBodyField) {
  auto asha = patient(clinicId, "Asha Patil", "9811100001");
  // Starts from a fresh valid body on every call, so changes do not add up from one case to the
  // next.
  auto with = [&](const std::function<void(nlohmann::json&)>& change) {
    auto b = body(asha);
    change(b);
    return b.dump();
  };
  // Each error is the full text sent back to the doctor. A fee of 0, -50, "500" or 1e12 gives the
  // same message, and a medicine with a gap is named so that it can be found in a long list.
  struct Case {
    std::string body;
    std::string error;
  } cases[] = {
      {with([](auto& b) { b["diagnosis"] = "   "; }), "Diagnosis is required"},
      {with([](auto& b) { b.erase("diagnosis"); }), "Diagnosis is required"},
      {with([](auto& b) { b["consultationFee"] = 0; }), "Please enter a valid consultation fee"},
      {with([](auto& b) { b["consultationFee"] = -50; }), "Please enter a valid consultation fee"},
      {with([](auto& b) { b["consultationFee"] = "500"; }),
       "Please enter a valid consultation fee"},
      {with([](auto& b) { b["consultationFee"] = 1e12; }), "Please enter a valid consultation fee"},
      {with([](auto& b) { b["medicines"][0]["duration"] = ""; }),
       "Each medicine needs a dosage, frequency and duration: Paracetamol"},
      {with([](auto& b) { b["medicines"] = "Paracetamol"; }), "Medicines must be a list"},
      {with([](auto& b) { b["diagnosis"] = std::string(2001, 'x'); }), "Diagnosis is too long"},
      {with([](auto& b) { b["followUpDate"] = "next week"; }),
       "Follow-up date must be a date (YYYY-MM-DD)"},
      {with([](auto& b) { b["aiConfidence"] = 140; }),
       "The suggestion's confidence must be a number from 0 to 100"},
      {with([](auto& b) { b["vitals"] = "120/80"; }), "Vital signs must be a record"},
  };
  for (const auto& c : cases) {
    auto r = call("POST", "/api/consultations", doctorId, c.body);
    EXPECT_EQ(r.status, 400) << c.error;
    EXPECT_EQ(json(r)["error"], c.error);
  }
  // One check after the loop covers all the cases: a single body that was stored despite its 400
  // would show up here.
  EXPECT_TRUE(json(call("GET", "/api/consultations/" + asha, doctorId)).empty());
}

TEST_F(ConsultationSaveTest, VisitInfoCountsVisitsAndOffersTheFollowUpFee) {
  auto asha = patient(clinicId, "Asha Patil", "9811100001");
  // Fetches anew each time, because the answer depends on both the saved visits and the clock.
  auto info = [&] { return json(call("GET", "/api/consultations/visit-info/" + asha, doctorId)); };
  EXPECT_EQ(info(),
            (nlohmann::json{{"isFollowUp", false}, {"suggestedFee", 500.0}, {"visitNumber", 1}}));
  ASSERT_EQ(call("POST", "/api/consultations", doctorId, body(asha).dump()).status, 201);
  // Six days after the visit it still counts as a follow-up, at 250 instead of 500. Two more days
  // make eight, and it no longer does. The test does not pin what happens on day seven.
  clock += 6 * 86400;
  EXPECT_EQ(info(),
            (nlohmann::json{{"isFollowUp", true}, {"suggestedFee", 250.0}, {"visitNumber", 2}}));
  clock += 2 * 86400;
  // The visit count is for the next visit, so it started at 1 with nothing saved; here only the
  // end of the follow-up period matters.
  EXPECT_EQ(info()["isFollowUp"], false);
  EXPECT_EQ(call("GET", "/api/consultations/visit-info/nobody", doctorId).status, 404);
  // A patient of another clinic gets the same 404 as an unknown one, so the reply does not reveal
  // that the patient exists.
  EXPECT_EQ(call("GET", "/api/consultations/visit-info/" + asha, otherDoctorId).status, 404);
}
