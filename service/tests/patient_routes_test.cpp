// Patients, queue, reports and transcription driven through App::handle; the same paths run
// over real HTTP in e2e/service/patients.e2e.ts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "app.hpp"
#include "crypto/passwords.hpp"
#include "seed.hpp"
#include "storage/clinic_time.hpp"
#include "test_support.hpp"

using namespace halvora::service;
using json = nlohmann::json;

namespace {

// 2026-12-15 10:00 in India.
constexpr std::int64_t kMorning = 1'797'309'000;

// Keeps the events a stream sends, in order, so a test can count them and read the last one.
struct Sink : StreamSink {
  std::vector<std::string> sent;
  void send(std::string data) override { sent.push_back(std::move(data)); }
  void close() override {}
};

// One App on its own temporary data folder, with the demo users, some of their tokens and a second
// clinic. dir and clock are declared before app, so they are destroyed after it; the app works on
// both for as long as it lives.
struct PatientRoutes : ::testing::Test {
  TempDir dir;
  std::int64_t clock = kMorning;
  std::unique_ptr<App> app;
  std::string staff, doctor, doctor2, doctorId, doctor2Id, otherStaff;

  void SetUp() override {
    Settings s;
    s.dataDir = dir.path;
    app = std::make_unique<App>(s, Database::open(dir.path / "db", serviceMigrations()),
                                "0123456789abcdef0123456789abcdef", 5080);
    // The lambda reads the member at each call, so a test moves the app's time just by changing
    // clock.
    app->setClock([this] { return clock; });
    // The lookups below dereference their result unchecked, so the demo users have to be seeded
    // before the first tokenFor.
    seedDemo(app->users(), s.demoPassword, s.timeZone);
    staff = tokenFor("staff@demo.halvora.in");
    doctor = tokenFor("dr.mehta@demo.halvora.in");
    doctor2 = tokenFor("dr.iyer@demo.halvora.in");
    doctorId = app->users().findByEmail("dr.mehta@demo.halvora.in")->id;
    doctor2Id = app->users().findByEmail("dr.iyer@demo.halvora.in")->id;
    // A second clinic with its own desk.
    auto org = app->users().createOrganisation("Other Clinic", "Nagpur", "Maharashtra");
    auto clinic =
        app->users().createClinic(org, "Other Clinic", "Nagpur", "Maharashtra", "Asia/Kolkata");
    NewUser u{"Other Desk", "desk@other.test", std::nullopt, "staff", "x", clinic,
              org,          std::nullopt,      false,        true};
    app->users().createUser(u);
    otherStaff = tokenFor("desk@other.test");
  }

  // Signs a token for the user's id directly, without going through a login route. It is issued at
  // clock with 72 hours to run, so the 24-hour jump in the queue test stays within its life.
  std::string tokenFor(const std::string& email) {
    auto user = app->users().findByEmail(email);
    return app->signer().issue({{"sub", user->id}}, kAudienceApi, std::chrono::hours(72), clock);
  }

  // Fills in a request and hands it straight to the app, with path and query split out of target.
  // An empty token sends no authorization header at all, which is how the tests act as a caller
  // who is not signed in. An empty body sends no content type.
  Response call(const std::string& method, const std::string& target, const std::string& token,
                const std::string& body = {}, const std::string& contentType = "application/json") {
    Request r;
    r.method = method;
    r.target = target;
    parseTarget(target, r.path, r.query);
    r.body = body;
    if (!token.empty()) r.headers.push_back({"authorization", "Bearer " + token});
    if (!body.empty()) r.headers.push_back({"content-type", contentType});
    return app->handle(r);
  }
  static json body(const Response& r) { return json::parse(r.body); }

  // Returns the patient's id. A refused registration is first reported with its body; an error
  // reply has no id, so the conversion to a string then throws and ends the test.
  std::string registerPatient(const std::string& token, const std::string& phone,
                              const std::string& name = "Sita Devi") {
    auto r = call("POST", "/api/patients", token,
                  json{{"name", name},
                       {"age", 31},
                       {"gender", "FEMALE"},
                       {"phone", phone},
                       {"symptoms", "Fever"}}
                      .dump());
    EXPECT_EQ(r.status, 201) << r.body;
    return body(r)["id"];
  }
  // Queues the patient as the desk staff and returns the token number, or -1 when the call is
  // refused, so that the caller's comparison fails too. Without a doctor the doctorId key is left
  // out, which puts the patient in the line for no particular doctor.
  int queueFor(const std::string& patientId, const std::string& doctor = {}) {
    json b = {{"patientId", patientId}, {"symptoms", "Fever"}};
    if (!doctor.empty()) b["doctorId"] = doctor;
    auto r = call("POST", "/api/queue/add", staff, b.dump());
    EXPECT_EQ(r.status, 201) << r.body;
    return r.status == 201 ? body(r)["tokenNumber"].get<int>() : -1;
  }

  // Builds a form body by hand: the file part first, then the text fields, then the closing
  // --bnd--. Each part needs the empty line between its headers and its data. The boundary has to
  // stay the same as in kForm, and the data must not contain it.
  static std::string multipart(
      const std::string& field, const std::string& fileName, const std::string& type,
      const std::string& data,
      const std::vector<std::pair<std::string, std::string>>& fields = {}) {
    std::string out = "--bnd\r\nContent-Disposition: form-data; name=\"" + field +
                      "\"; filename=\"" + fileName + "\"\r\nContent-Type: " + type + "\r\n\r\n" +
                      data + "\r\n";
    for (const auto& [k, v] : fields)
      out += "--bnd\r\nContent-Disposition: form-data; name=\"" + k + "\"\r\n\r\n" + v + "\r\n";
    return out + "--bnd--\r\n";
  }
  static constexpr const char* kForm = "multipart/form-data; boundary=bnd";
};

}  // namespace

TEST_F(PatientRoutes, TokensCountPerDoctorAndClinicDayFromOne) {
  auto a = registerPatient(staff, "9000000001");
  auto b = registerPatient(staff, "9000000002");
  auto c = registerPatient(staff, "9000000003");
  EXPECT_EQ(queueFor(a, doctorId), 1);
  EXPECT_EQ(queueFor(b, doctorId), 2);
  EXPECT_EQ(queueFor(c, doctor2Id), 1);
  EXPECT_EQ(queueFor(c), 1);  // the line for no particular doctor counts on its own

  // 23:59 in India is still the same clinic day; 00:00 starts a new one.
  clock = kMorning + 14 * 3600 - 60;
  // 10:00 plus 14 hours less 60 seconds is 23:59, so this number follows the 1 and 2 given out in
  // the morning.
  EXPECT_EQ(queueFor(b, doctorId), 3);
  clock = kMorning + 14 * 3600;
  // Fourteen hours after 10:00 is exactly midnight, and the count for this doctor falls from 3
  // back to 1.
  EXPECT_EQ(queueFor(a, doctorId), 1);
  EXPECT_EQ(queueFor(b, doctor2Id), 1);

  // Another clinic starts at 1 as well.
  auto other = registerPatient(otherStaff, "9000000001");
  auto r = call("POST", "/api/queue/add", otherStaff,
                json{{"patientId", other}, {"symptoms", ""}}.dump());
  EXPECT_EQ(body(r)["tokenNumber"], 1);
}

TEST_F(PatientRoutes, QueueListsTheDayAndPublishesEveryChange) {
  auto sink = std::make_shared<Sink>();
  auto orgId = *app->users().findByEmail("staff@demo.halvora.in")->orgId;
  auto stream = app->kiosks().open(orgId);
  stream->onOpen(sink);
  // Opening the stream may already send something, so new events are counted from here.
  auto before = sink->sent.size();

  auto a = registerPatient(staff, "9000000001", "Asha");
  auto b = registerPatient(staff, "9000000002", "Bina");
  auto c = registerPatient(staff, "9000000003", "Chitra");
  queueFor(a, doctorId);
  queueFor(b, doctor2Id);
  queueFor(c);

  // Three events for three queue entries: the registrations before them publish nothing.
  ASSERT_EQ(sink->sent.size(), before + 3);
  auto last = sink->sent.back();
  EXPECT_NE(last.find("event: queueUpdated"), std::string::npos) << last;
  // The last event has all three names, so it carries the whole queue and not just the entry added
  // last.
  for (const char* name : {"Asha", "Bina", "Chitra"}) EXPECT_NE(last.find(name), std::string::npos);

  auto desk = body(call("GET", "/api/queue", staff));
  ASSERT_EQ(desk.size(), 3u);
  EXPECT_EQ(desk[0]["status"], "WAITING");
  EXPECT_EQ(desk[0]["patient"]["name"], "Asha");
  EXPECT_EQ(desk[0]["patient"]["symptoms"], "Fever");
  EXPECT_EQ(desk[0]["doctorId"], doctorId);
  EXPECT_EQ(desk[0]["doctorName"], "Rohan Mehta");
  EXPECT_EQ(desk[0]["missedCount"], 0);
  EXPECT_TRUE(desk[0]["calledAt"].is_null());
  // The clock counts seconds, while isoTimestamp takes milliseconds.
  EXPECT_EQ(desk[0]["createdAt"], isoTimestamp(kMorning * 1000));

  // A doctor sees their own patients and those for no particular doctor.
  auto mine = body(call("GET", "/api/queue", doctor));
  ASSERT_EQ(mine.size(), 2u);
  // Each entry is the first in its own line and clock has not moved, so all have token 1 and the
  // same time. The expected order, Asha before Chitra, is the order in which they were added.
  EXPECT_EQ(mine[0]["patient"]["name"], "Asha");
  EXPECT_EQ(mine[1]["patient"]["name"], "Chitra");

  auto current = call("GET", "/api/queue/current/" + b, staff);
  // The path takes the patient's id. Bina has number 1 because she is alone in the second doctor's
  // line.
  EXPECT_EQ(body(current)["tokenNumber"], 1);
  EXPECT_EQ(call("GET", "/api/queue/current/" + b, otherStaff).status, 404);

  clock += 24 * 3600;
  // A day later the list is empty and the current entry is gone, though the test removed nothing:
  // an entry counts only on the clinic day it was made.
  EXPECT_EQ(body(call("GET", "/api/queue", staff)).size(), 0u);
  EXPECT_EQ(call("GET", "/api/queue/current/" + b, staff).status, 404);
  stream->onClose();
}

TEST_F(PatientRoutes, OnePatientPerPhoneInAClinic) {
  auto first = registerPatient(staff, "9876543210", "Ravi Kumar");
  // The phone identifies the patient, so this answers 201 with the first patient's id. Name and
  // age stay as first registered, 31 and not 9. The symptoms are replaced, and the email and date
  // of birth, which were not given before, are filled in.
  auto again = call("POST", "/api/patients", staff,
                    json{{"name", "Someone Else"},
                         {"age", 9},
                         {"gender", "MALE"},
                         {"phone", "9876543210"},
                         {"email", "ravi@example.com"},
                         {"dob", "1983-05-01"},
                         {"symptoms", "Cough"}}
                        .dump());
  ASSERT_EQ(again.status, 201);
  auto p = body(again);
  EXPECT_EQ(p["id"], first);
  EXPECT_EQ(p["name"], "Ravi Kumar");
  EXPECT_EQ(p["age"], 31);
  EXPECT_EQ(p["symptoms"], "Cough");
  EXPECT_EQ(p["email"], "ravi@example.com");
  EXPECT_EQ(p["dob"], "1983-05-01");

  auto found = body(call("GET", "/api/patients/lookup?phone=9876543210", staff));
  EXPECT_EQ(found["found"], true);
  EXPECT_EQ(found["patient"]["id"], first);
  EXPECT_TRUE(found["consultations"].is_array());
  EXPECT_EQ(body(call("GET", "/api/patients/lookup?phone=9876543211", staff))["found"], false);

  // The same phone in another clinic is another patient.
  auto elsewhere = registerPatient(otherStaff, "9876543210", "Ravi K");
  EXPECT_NE(elsewhere, first);

  // A null clears a field: dob was set by the second registration above and must read back as
  // null. Weight was never set and takes null as well. The phone is not sent, so a patch has to
  // work without it.
  auto patch = call("PATCH", "/api/patients/" + first, staff,
                    json{{"name", "Ravi Kumar"},
                         {"age", 43},
                         {"gender", "MALE"},
                         {"height", 172.5},
                         {"weight", nullptr},
                         {"dob", nullptr}}
                        .dump());
  ASSERT_EQ(patch.status, 200) << patch.body;
  auto read = body(call("GET", "/api/patients/" + first, staff));
  EXPECT_EQ(read["age"], 43);
  EXPECT_EQ(read["height"], 172.5);
  EXPECT_TRUE(read["weight"].is_null());
  EXPECT_TRUE(read["dob"].is_null());
  EXPECT_TRUE(read["consultations"].is_array());
}

TEST_F(PatientRoutes, AnotherClinicsRecordsAreInvisible) {
  auto mine = registerPatient(staff, "9876543210");
  // The answer is 404 and not 403, so the reply does not show that the record exists.
  EXPECT_EQ(call("GET", "/api/patients/" + mine, otherStaff).status, 404);
  // The body is valid, so the 404 comes from the clinic check and not from a field.
  EXPECT_EQ(call("PATCH", "/api/patients/" + mine, otherStaff,
                 json{{"name", "X"}, {"age", 1}, {"gender", "MALE"}}.dump())
                .status,
            404);
  EXPECT_EQ(body(call("GET", "/api/patients/lookup?phone=9876543210", otherStaff))["found"], false);
  EXPECT_EQ(
      call("POST", "/api/queue/add", otherStaff, json{{"patientId", mine}, {"symptoms", ""}}.dump())
          .status,
      404);
  EXPECT_EQ(call("GET", "/api/reports/" + mine, otherStaff).status, 404);
  EXPECT_EQ(call("POST", "/api/reports/" + mine, otherStaff,
                 multipart("file", "a.pdf", "application/pdf", "%PDF-1.4"), kForm)
                .status,
            404);
  EXPECT_EQ(body(call("GET", "/api/patients?search=Sita", otherStaff)).size(), 0u);
  // The other clinic's doctor cannot be chosen either.
  auto theirs = registerPatient(otherStaff, "9000000009");
  // Here the patient is the caller's own and only the doctor is foreign. That counts as bad input,
  // 400, while a foreign patient above gives 404.
  EXPECT_EQ(call("POST", "/api/queue/add", otherStaff,
                 json{{"patientId", theirs}, {"symptoms", ""}, {"doctorId", doctorId}}.dump())
                .status,
            400);
  // Without a token, or for a non-clinic account, nothing is answered.
  EXPECT_EQ(call("GET", "/api/queue", "").status, 401);
  // This caller is known but has no access to clinic data, hence 403 where a missing token gives
  // 401.
  EXPECT_EQ(call("GET", "/api/queue", tokenFor("rep.kumar@demo.halvora.in")).status, 403);
}

TEST_F(PatientRoutes, BadInputGetsAClearError) {
  json good = {{"name", "Sita"},
               {"age", 31},
               {"gender", "FEMALE"},
               {"phone", "9123456789"},
               {"symptoms", "x"}};
  // One field of the valid body and the value that spoils it. A null value means that the field is
  // left out, not that null is sent.
  struct Case {
    const char* field;
    json value;
  } cases[] = {
      {"phone", "12345"},
      {"phone", "1234567890"},
      {"phone", "98765-4321"},
      {"phone", nullptr},
      {"name", "   "},
      {"name", nullptr},
      {"age", 151},
      {"age", -1},
      {"age", "31"},
      {"age", 3.5},
      {"gender", "M"},
      {"dob", "2999-01-01"},
      {"dob", "2020-02-30"},
      {"dob", "15/12/2020"},
      {"email", "not-an-email"},
  };
  for (const auto& c : cases) {
    // A fresh copy each time leaves exactly one field wrong, so the 400 can only come from that
    // field. The good body itself is accepted at the end of the test, which shows that the rest of
    // it is valid.
    auto b = good;
    if (c.value.is_null())
      b.erase(c.field);
    else
      b[c.field] = c.value;
    auto r = call("POST", "/api/patients", staff, b.dump());
    EXPECT_EQ(r.status, 400) << c.field << "=" << c.value.dump();
    EXPECT_FALSE(body(r)["error"].get<std::string>().empty());
  }
  EXPECT_EQ(call("POST", "/api/patients", staff, "{not json").status, 400);
  EXPECT_EQ(call("GET", "/api/patients/lookup?phone=98765", staff).status, 400);
  // A missing patientId is bad input, 400, unlike the id of a patient the clinic does not have,
  // which gives 404.
  EXPECT_EQ(call("POST", "/api/queue/add", staff, json{{"symptoms", "x"}}.dump()).status, 400);
  // Empty optional fields are no fields.
  auto b = good;
  b["email"] = "";
  b["dob"] = "";
  auto r = call("POST", "/api/patients", staff, b.dump());
  ASSERT_EQ(r.status, 201);
  EXPECT_TRUE(body(r)["email"].is_null());
}

TEST_F(PatientRoutes, PatientListHasTwoShapes) {
  registerPatient(staff, "9000000001", "Asha Rao");
  // The extra second gives the patients different creation times, which the newest-first order
  // below relies on.
  clock += 1;
  registerPatient(staff, "9000000002", "Bina Shah");
  clock += 1;
  registerPatient(staff, "9000000003", "Chitra Rao");
  // Without page the reply is a plain array; with page it is an object that holds patients and
  // hasMore.
  auto searched = body(call("GET", "/api/patients?search=rao", staff));
  ASSERT_TRUE(searched.is_array());
  EXPECT_EQ(searched.size(), 2u);
  EXPECT_EQ(searched[0]["name"], "Chitra Rao");
  EXPECT_EQ(body(call("GET", "/api/patients?search=%25", staff)).size(), 0u);  // % is literal

  // Three patients at two per page: page 1 has two and reports more, page 2 has the last one.
  // Pages count from 1, so page 0 is refused.
  auto page1 = body(call("GET", "/api/patients?page=1&limit=2", staff));
  EXPECT_EQ(page1["patients"].size(), 2u);
  EXPECT_EQ(page1["hasMore"], true);
  auto page2 = body(call("GET", "/api/patients?page=2&limit=2", staff));
  EXPECT_EQ(page2["patients"].size(), 1u);
  EXPECT_EQ(page2["hasMore"], false);
  EXPECT_EQ(call("GET", "/api/patients?page=0&limit=2", staff).status, 400);
}

TEST_F(PatientRoutes, SearchFindsAnyPartOfTheNameOrPhone) {
  registerPatient(staff, "9876512340", "Asha Rao");
  clock += 1;
  registerPatient(staff, "9123498765", "Bina Shah");
  clock += 1;
  registerPatient(staff, "7000011111", "Chitra \"Chinnu\" Rao");
  // This name and phone would match sha and 98765, so those cases also check that a search stays
  // within the clinic.
  registerPatient(otherStaff, "9876500000", "Asha Other");
  // Renamed patients are found by their new name only.
  auto renamed = registerPatient(staff, "8000000001", "Dev Old");
  ASSERT_EQ(call("PATCH", "/api/patients/" + renamed, staff,
                 json{{"name", "Dev Patil"}, {"age", 40}, {"gender", "MALE"}}.dump())
                .status,
            200);

  // Three or more characters match anywhere in a name or phone, two only at a start. 98765 finds
  // Asha's 9876512340 and Bina's 9123498765, but 98 finds Asha alone, and 76 finds nobody although
  // both phones contain it.
  struct Case {
    const char* search;
    std::vector<std::string> names;  // newest first
  } cases[] = {
      {"98765", {"Bina Shah", "Asha Rao"}},         // digits inside and at the start of a phone
      {"2340", {"Asha Rao"}},                       // the end of a phone
      {"sha", {"Bina Shah", "Asha Rao"}},           // any case, inside a word
      {"%22Chinnu%22", {"Chitra \"Chinnu\" Rao"}},  // quotes are text, not query syntax
      {"patil", {"Dev Patil"}},
      {"old", {}},
      {"ra", {"Chitra \"Chinnu\" Rao", "Asha Rao"}},  // two letters: the start of a word
      {"ch", {"Chitra \"Chinnu\" Rao"}},
      {"98", {"Asha Rao"}},  // two digits: the start of a phone
      {"76", {}},
  };
  for (const auto& c : cases) {
    // The text goes into the target as it stands, so a case has to write reserved characters
    // percent-encoded, as %22 does for a quote.
    auto page =
        body(call("GET", std::string("/api/patients?page=1&limit=50&search=") + c.search, staff));
    std::vector<std::string> names;
    for (const auto& p : page["patients"]) names.push_back(p["name"]);
    // Comparing whole lists catches a missing name, an extra one and a wrong order alike.
    EXPECT_EQ(names, c.names) << c.search;
  }
}

TEST_F(PatientRoutes, ReportsAreCheckedStoredAndServedToTheClinic) {
  auto patient = registerPatient(staff, "9876543210");
  std::string pdf = "%PDF-1.4\n" + std::string(5000, 'x');
  // The file name sent here contains a path, and only its last part, cbc.pdf, may be kept.
  auto up =
      call("POST", "/api/reports/" + patient, staff,
           multipart("file", "../../etc/cbc.pdf", "application/pdf", pdf,
                     {{"symptoms", "Fever"}, {"patientAge", "31"}, {"patientGender", "FEMALE"}}),
           kForm);
  ASSERT_EQ(up.status, 201) << up.body;
  auto report = body(up);
  EXPECT_EQ(report["fileName"], "cbc.pdf");
  EXPECT_EQ(report["fileType"], "application/pdf");

  auto list = body(call("GET", "/api/reports/" + patient, doctor));
  ASSERT_EQ(list.size(), 1u);
  auto url = list[0]["blobUrl"].get<std::string>();
  // Cutting the link at /api/ leaves a path and query that call can use. It is then requested
  // without a bearer token, so the link alone must be enough to read the file.
  auto path = url.substr(url.find("/api/"));
  auto file = call("GET", path, "");
  ASSERT_EQ(file.status, 200) << file.body;
  EXPECT_EQ(file.body, pdf);
  EXPECT_EQ(*file.header("content-type"), "application/pdf");
  // Signed in, the link token is not needed; another clinic gets nothing.
  auto id = report["id"].get<std::string>();
  EXPECT_EQ(call("GET", "/api/reports/file/" + id, doctor).status, 200);
  EXPECT_EQ(call("GET", "/api/reports/file/" + id, otherStaff).status, 404);
  EXPECT_EQ(call("GET", "/api/reports/file/" + id + "?token=forged", "").status, 401);
  EXPECT_EQ(call("GET", "/api/reports/file/" + id, "").status, 401);

  // Both the declared type and the content count: a pdf type over other bytes gives 415. big.pdf
  // is five bytes more than 10 MiB and gives 413, and an empty file gives 400.
  struct Case {
    std::string file;
    const char* type;
    std::string data;
    int status;
  } cases[] = {
      {"notes.txt", "text/plain", "just text", 415},
      {"fake.pdf", "application/pdf", "MZ\x90\x00 not a pdf", 415},
      {"big.pdf", "application/pdf", "%PDF-" + std::string(10 * 1024 * 1024, 'x'), 413},
      {"empty.pdf", "application/pdf", "", 400},
      {"scan.png", "image/png", std::string("\x89PNG\r\n\x1A\n", 8) + "data", 201},
      {"xray.jpg", "image/jpeg", "\xFF\xD8\xFF\xE0 jpeg", 201},
  };
  for (const auto& c : cases)
    EXPECT_EQ(call("POST", "/api/reports/" + patient, staff,
                   multipart("file", c.file, c.type, c.data), kForm)
                  .status,
              c.status)
        << c.file;
  // Only accepted uploads are listed: cbc.pdf from above, scan.png and xray.jpg.
  EXPECT_EQ(body(call("GET", "/api/reports/" + patient, staff)).size(), 3u);
  EXPECT_EQ(call("POST", "/api/reports/" + patient, staff, "{}").status, 400);
}

namespace {
// Builds a WAV file of silence: a 44-byte header for 16-bit mono PCM at 16000 Hz, then two zero
// bytes per sample. wav(1600) lasts a tenth of a second and has 44 + 3200 = 3244 bytes.
std::string wav(std::size_t samples) {
  std::string d = "RIFF";
  // WAV numbers are little-endian, so the lowest byte goes first whatever the byte order of the
  // host.
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) d.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto u16 = [&](std::uint16_t v) {
    d.push_back(static_cast<char>(v));
    d.push_back(static_cast<char>(v >> 8));
  };
  // The RIFF size leaves out the first 8 bytes of the file: 44 - 8 = 36, plus the samples.
  u32(static_cast<std::uint32_t>(36 + samples * 2));
  d += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(16000);
  // Bytes per second, 16000 samples of 2 bytes. It has to agree with the rate before it and the
  // sample size after it.
  u32(32000);
  u16(2);
  u16(16);
  d += "data";
  u32(static_cast<std::uint32_t>(samples * 2));
  d.append(samples * 2, '\0');
  return d;
}
}  // namespace

TEST_F(PatientRoutes, TranscriptionChecksTheCallerAndTheAudio) {
  auto orgId = *app->users().findByEmail("staff@demo.halvora.in")->orgId;
  auto target = "/api/kiosk/" + orgId + "/transcribe";
  auto audio = multipart("audio", "recording.wav", "audio/wav", wav(1600));
  // The same good audio goes with both calls, so the status depends on the caller alone.
  EXPECT_EQ(call("POST", target, "", audio, kForm).status, 401);
  EXPECT_EQ(call("POST", target, otherStaff, audio, kForm).status, 403);
  auto bad = wav(1600);
  // Byte 24 is the lowest byte of the sample rate. 16000 is stored as 80 3E 00 00, so this turns
  // it into 3E44 hex, 15940, and nothing else differs from the accepted file.
  bad[24] = 0x44;  // 44100 Hz
  EXPECT_EQ(
      call("POST", target, staff, multipart("audio", "recording.wav", "audio/wav", bad), kForm)
          .status,
      400);
  // wav(10) has 64 bytes; cut to 50 it keeps 6 of the 20 data bytes its header announces.
  EXPECT_EQ(call("POST", target, staff,
                 multipart("audio", "recording.wav", "audio/wav", wav(10).substr(0, 50)), kForm)
                .status,
            400);
  auto none = call("POST", target, staff, audio, kForm);
  // Caller and audio both pass here, so what remains is that no recogniser is set up.
  EXPECT_EQ(none.status, 503);
  EXPECT_FALSE(body(none)["error"].get<std::string>().empty());

  // With a recogniser set up, its output is the text.
  auto script = dir.path / "recognise.sh";
  // The script gets the path of the audio as its first argument and fails if that file is missing
  // or empty. The spaces and newline around its output are there to be trimmed. The temporary
  // stream closes at the end of this statement, so the script is complete on disk before it runs.
  std::ofstream(script) << "#!/bin/sh\ntest -s \"$1\" && printf '  fever since two days \\n'\n";
  ::chmod(script.c_str(), 0700);
  Settings s;
  s.dataDir = dir.path;
  s.recogniser = script.string();
  // The new app opens the same database and gets the same key, so the users are still there and
  // the staff token stays valid. The old app is destroyed only after the new one is built.
  app = std::make_unique<App>(s, Database::open(dir.path / "db", serviceMigrations()),
                              "0123456789abcdef0123456789abcdef", 5080);
  // The clock is set on the App object, so the new one needs it again.
  app->setClock([this] { return clock; });
  auto ok = call("POST", target, staff, audio, kForm);
  ASSERT_EQ(ok.status, 200) << ok.body;
  EXPECT_EQ(body(ok)["text"], "fever since two days");
  EXPECT_EQ(body(ok)["cleaned"], "fever since two days");
  // A kiosk token of the organisation is accepted too.
  auto kiosk = app->signer().issue({{"sub", "k"}, {"orgId", orgId}}, kAudienceKiosk,
                                   std::chrono::hours(1), clock);
  EXPECT_EQ(call("POST", target, kiosk, audio, kForm).status, 200);
}
