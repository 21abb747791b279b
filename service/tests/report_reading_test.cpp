// Uploaded lab reports read in the background: values, flags and trends from the three kinds of
// file a clinic receives (a PDF with text, a scanned PDF, a photo), and a file that cannot be
// read.
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "practice_fixture.hpp"
#include "reports/lab_values.hpp"
#include "reports/report_analysis.hpp"

namespace halvora::service {
namespace {

using Json = nlohmann::json;
using testing::PracticeFixture;

// Binary mode keeps the bytes of PDFs and images unchanged. A file that cannot be opened gives an
// empty string and no error, so a wrong name shows up only in the checks that follow.
std::string fixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(HALVORA_REPORT_FIXTURES) / name, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

// Staff register the patient and upload the file, a background reader works through its queue, and
// a doctor fetches the result. The helpers wait for the queue to empty before looking, which makes
// the background work predictable for the tests.
struct ReportReading : PracticeFixture {
  // Gender matters because the haemoglobin range depends on it. A test that makes several patients
  // gives each a phone of its own. A refused registration has no id, and reading it as a string
  // then throws.
  std::string patient(const std::string& gender = "MALE", const std::string& phone = "9876500001") {
    auto r = call("POST", "/api/patients", staffId,
                  Json{{"name", "Ramesh Kumar"},
                       {"age", 52},
                       {"gender", gender},
                       {"phone", phone},
                       {"symptoms", "Tiredness"}}
                      .dump());
    return Json::parse(r.body)["id"].get<std::string>();
  }

  // Builds the multipart body by hand: "--bnd" opens the part, a blank line ends its headers and
  // "--bnd--" closes the body. The name must match the boundary in the content type. The data may
  // hold zero bytes, since std::string keeps its own length.
  Response upload(const std::string& patientId, const std::string& name, const std::string& type,
                  const std::string& data) {
    Request r;
    r.method = "POST";
    r.target = r.path = "/api/reports/" + patientId;
    r.body = "--bnd\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + name +
             "\"\r\nContent-Type: " + type + "\r\n\r\n" + data + "\r\n--bnd--\r\n";
    r.headers = {{"authorization", bearer(staffId)},
                 {"content-type", "multipart/form-data; boundary=bnd"}};
    return app->handle(r);
  }

  // The analysis of the patient's report `reportId` once everything queued has been read.
  Json analysisOf(const std::string& patientId, const std::string& reportId) {
    // Without the wait, the list could be fetched before the report has been read. The result is
    // null when the report is not listed or has no analysis yet, and callers test that with
    // is_object.
    app->reportReader().drain();
    for (const auto& r : Json::parse(call("GET", "/api/reports/" + patientId, doctorId).body))
      if (r["id"] == reportId) return r.value("aiAnalysis", Json());
    return Json();
  }

  Json uploadAndRead(const std::string& patientId, const std::string& file,
                     const std::string& type) {
    auto r = upload(patientId, file, type, fixture(file));
    // EXPECT and not ASSERT, because an ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(r.status, 201);
    return analysisOf(patientId, Json::parse(r.body)["id"]);
  }

  // "Parameter value unit status" per value, for comparing whole reports at once.
  static std::vector<std::string> rows(const Json& analysis) {
    // Whole vectors compare order and number as well, so a missing, extra or swapped value fails
    // the test. The value is a JSON string, which keeps it as shown, such as "11.2".
    std::vector<std::string> out;
    for (const auto& v : analysis["extractedValues"])
      out.push_back(v["parameter"].get<std::string>() + " " + v["value"].get<std::string>() + " " +
                    v["unit"].get<std::string>() + " " + v["status"].get<std::string>());
    return out;
  }
};

TEST_F(ReportReading, EachKindOfFileGivesItsValuesAndFlags) {
  // `redFlagsAbout` holds the beginnings of the expected red flags. In these files they belong to
  // the critical values: potassium 6.8 in the scan and haemoglobin 6.8 in the photo.
  struct Case {
    std::string file, type;
    std::vector<std::string> values;
    std::vector<std::string> redFlagsAbout;
  };
  const std::vector<Case> cases = {
      {"text_report.pdf",
       "application/pdf",
       {"Haemoglobin 11.2 g/dL low", "Total Leucocyte Count 7800 /cumm normal",
        "Fasting Blood Sugar 148 mg/dL high", "HbA1c 7.8 % high",
        "Serum Creatinine 1.1 mg/dL normal", "TSH 2.4 µIU/mL normal",
        "Total Cholesterol 232 mg/dL high", "LDL Cholesterol 158 mg/dL high",
        "HDL Cholesterol 38 mg/dL low", "Triglycerides 210 mg/dL high"},
       {}},
      {"scanned_report.pdf",
       "application/pdf",
       {"Haemoglobin 9.8 g/dL low", "Fasting Blood Sugar 126 mg/dL high", "HbA1c 7.1 % high",
        "Serum Creatinine 1.9 mg/dL high", "Serum Potassium 6.8 mmol/L critical",
        "Serum Sodium 138 mmol/L normal"},
       {"Serum Potassium"}},
      {"photo_report.png",
       "image/png",
       {"Haemoglobin 6.8 g/dL critical", "TSH 8.9 µIU/mL high", "Vitamin D (25-OH) 12 ng/mL low",
        "Vitamin B12 180 pg/mL low"},
       {"Haemoglobin"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // A new patient per file, with phones from 9876500010 upwards, so that no earlier report can
    // give a trend.
    auto analysis =
        uploadAndRead(patient("MALE", "98765000" + std::to_string(10 + n++)), c.file, c.type);
    ASSERT_TRUE(analysis.is_object());
    EXPECT_EQ(rows(analysis), c.values);
    // The sizes must agree before the loop below indexes both lists.
    ASSERT_EQ(analysis["redFlags"].size(), c.redFlagsAbout.size());
    for (std::size_t i = 0; i < c.redFlagsAbout.size(); ++i)
      EXPECT_TRUE(analysis["redFlags"][i].get<std::string>().starts_with(c.redFlagsAbout[i]))
          << analysis["redFlags"][i];
    // The expected number is derived from the rows above: low, high and critical all count. The
    // text PDF has ten values, three of them normal, so seven must be listed as abnormal.
    auto abnormal = std::count_if(c.values.begin(), c.values.end(),
                                  [](const auto& v) { return !v.ends_with(" normal"); });
    EXPECT_EQ(analysis["abnormalValues"].size(), static_cast<std::size_t>(abnormal));
    EXPECT_TRUE(analysis["trends"].empty());  // each patient's first report
  }
}

TEST_F(ReportReading, ALaterReportShowsTrendsAgainstTheEarlierOne) {
  auto id = patient();
  uploadAndRead(id, "text_report.pdf", "application/pdf");
  // 90 days in seconds. The trends must still name the day of the earlier report, not that of the
  // new one.
  clock += 90 * 86400;
  // Four tests occur in both files, and those four get a trend. Cholesterol is missing from the
  // later report, and potassium and sodium from the earlier one. Fasting sugar counts as improving
  // although 126 is still high, because it came closer to its range.
  auto later = uploadAndRead(id, "scanned_report.pdf", "application/pdf");
  EXPECT_EQ(later["trends"],
            Json({"Haemoglobin worsening: 11.2 → 9.8 g/dL since 15/01/2027",
                  "Fasting Blood Sugar improving: 148 → 126 mg/dL since 15/01/2027",
                  "HbA1c improving: 7.8 → 7.1 % since 15/01/2027",
                  "Serum Creatinine worsening: 1.1 → 1.9 mg/dL since 15/01/2027"}));
}

TEST_F(ReportReading, AFileThatCannotBeReadSaysSoAndGivesNoValues) {
  auto id = patient();
  for (const auto& [file, type] : std::vector<std::pair<std::string, std::string>>{
           {"damaged_report.pdf", "application/pdf"}}) {
    // The upload itself is accepted with 201; the failure is told in the analysis, which is still
    // a complete object with empty lists.
    auto analysis = uploadAndRead(id, file, type);
    EXPECT_TRUE(analysis["summary"].get<std::string>().starts_with("This report cannot be read"))
        << analysis["summary"];
    EXPECT_TRUE(analysis["extractedValues"].empty());
    EXPECT_TRUE(analysis["redFlags"].empty());
  }
}

TEST_F(ReportReading, TheClinicHearsWhenAReportHasBeenRead) {
  // Both listeners are in place before the upload, so no event can pass unheard. The second clinic
  // shows that the event stays within its own.
  auto mine = hubListener(clinicId), theirs = hubListener(otherClinicId);
  auto id = patient();
  auto r = upload(id, "damaged_report.pdf", "application/pdf", fixture("damaged_report.pdf"));
  app->reportReader().drain();
  // One event with two ids and no medical content. It is sent for a file that could not be read as
  // well.
  EXPECT_EQ(mine.payloadsOf("reportAnalyzed"),
            std::vector<Json>({{{"patientId", id}, {"reportId", Json::parse(r.body)["id"]}}}));
  EXPECT_TRUE(theirs.payloadsOf("reportAnalyzed").empty());
}

TEST_F(ReportReading, ReportsUnreadAtAStopAreReadAfterTheNextStart) {
  auto id = patient();
  auto r = upload(id, "text_report.pdf", "application/pdf", fixture("text_report.pdf"));
  auto reportId = Json::parse(r.body)["id"].get<std::string>();
  // The first reading must be over before the columns are cleared, or it could write its result
  // after the UPDATE.
  app->reportReader().drain();
  // As if the service had stopped before reading it.
  app->db().exec("UPDATE patient_reports SET ai_analysis = NULL, read_started_at = NULL");
  // analysisOf waits for the queue, and still there is no analysis: clearing the columns queues
  // nothing by itself. Work left over is picked up by resumeUnread.
  EXPECT_FALSE(analysisOf(id, reportId).is_object());
  app->reportReader().resumeUnread();
  EXPECT_EQ(analysisOf(id, reportId)["extractedValues"].size(), 10u);
}

// A report whose reading was under way when the service stopped may be what stopped it: at the
// next start it is marked as not readable, once, and not read again.
TEST_F(ReportReading, AReportWhoseReadingWasUnderWayAtAStopIsNotReadAgain) {
  auto mine = hubListener(clinicId);
  auto id = patient();
  auto r = upload(id, "text_report.pdf", "application/pdf", fixture("text_report.pdf"));
  auto reportId = Json::parse(r.body)["id"].get<std::string>();
  app->reportReader().drain();
  // No analysis but a start time stands for a reading that was cut off. The test before this one
  // leaves both NULL, and there the report is read normally.
  app->db().exec("UPDATE patient_reports SET ai_analysis = NULL, read_started_at = 1800000000");
  // Drops the event of the first, normal reading, so that the single event counted below comes
  // from resumeUnread.
  mine.sink->sent.clear();
  app->reportReader().resumeUnread();
  auto analysis = analysisOf(id, reportId);
  EXPECT_TRUE(analysis["summary"].get<std::string>().starts_with("This report cannot be read"))
      << analysis;
  EXPECT_TRUE(analysis["extractedValues"].empty());
  EXPECT_EQ(mine.payloadsOf("reportAnalyzed").size(), 1u);
  // Marked once: a later start finds nothing left to read.
  mine.sink->sent.clear();
  app->reportReader().resumeUnread();
  // Waits before checking, or a reading queued by mistake might not have announced itself yet.
  app->reportReader().drain();
  EXPECT_TRUE(mine.payloadsOf("reportAnalyzed").empty());
}

// A file made to hang the reader, exhaust its memory or crash it costs that one reading: the
// report says it cannot be read, and the next report is read as usual.
TEST_F(ReportReading, AReadingThatHangsExhaustsMemoryOrCrashesEndsInItsOwnProcess) {
  // `misbehave` runs where the text of the file would be extracted, and `problem` is a part of the
  // summary that tells the three endings apart. The abort case could not even be written if the
  // reading shared the process of the tests.
  struct Case {
    const char* what;
    std::string phone;
    std::function<void()> misbehave;
    const char* problem;
  };
  // The sleep of 30 seconds is far beyond the 3 second limit and also beyond the 10 seconds
  // checked below, so a reading that is not stopped fails the test.
  for (const auto& c : std::vector<Case>{
           {"hangs", "9876511111", [] { std::this_thread::sleep_for(std::chrono::seconds(30)); },
            "took longer than 3 seconds"},
           {"takes all memory", "9876511112",
            [] {
              std::vector<std::unique_ptr<char[]>> hoard;
              for (;;) {
                hoard.emplace_back(new char[64 << 20]);
                // Writing to the block makes the system really provide the memory, where a bare
                // allocation may be just reserved. Blocks of 64 MiB reach the limit of 256 MiB by
                // the fourth.
                std::memset(hoard.back().get(), 1, 64 << 20);
              }
            },
            "needed more memory than allowed"},
           {"crashes", "9876511113", [] { std::abort(); }, "stopped while reading"},
       }) {
    // The lambda refers to the current case, which works because uploadAndRead waits for the
    // reading to end before the loop moves on.
    app->reportReader().setTextSource(
        [&](std::string_view, const std::string&) -> ReportText {
          c.misbehave();
          return {};
        },
        ReadLimits{std::chrono::milliseconds(3000), std::size_t{256} << 20});
    auto id = patient("MALE", c.phone);
    // Real time, because the fixture's clock moves only when a test changes it.
    auto started = std::chrono::steady_clock::now();
    auto analysis = uploadAndRead(id, "text_report.pdf", "application/pdf");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << c.what;
    EXPECT_NE(analysis["summary"].get<std::string>().find(c.problem), std::string::npos)
        << c.what << ": " << analysis["summary"];
    EXPECT_TRUE(analysis["extractedValues"].empty()) << c.what;
  }
  // The service's own reader, in its child process, still reads the next report.
  ReportTextReader reader;
  // The source set in the loop refers to cases that are gone by now, so it must be replaced before
  // the next upload. Its successor refers to the local `reader`, which lives until the reading
  // below has been waited for. ReadLimits{} brings back the default limits.
  app->reportReader().setTextSource(
      [&](std::string_view data, const std::string& type) { return reader.read(data, type); },
      ReadLimits{});
  EXPECT_EQ(uploadAndRead(patient("MALE", "9876511119"), "text_report.pdf", "application/pdf")
                ["extractedValues"]
                    .size(),
            10u);
}

// A quota this small can be filled with a few short files.
struct ReportQuota : ReportReading {
  void configure(Settings& s) override { s.reportQuotaBytes = 100'000; }
};

// Report files count against the clinic's quota: an upload past it answers 413 and keeps
// nothing; another clinic has a quota of its own.
TEST_F(ReportQuota, AnUploadPastTheClinicsQuotaAnswers413AndKeepsNothing) {
  auto id = patient();
  // 9 bytes of header and 40,000 of filling make 40,009. Two files take 80,018 of the 100,000
  // bytes, and a third would make 120,027 and is refused. The small file of 10,009 brings the
  // total to 90,027 and still fits, so the refused upload was not counted.
  auto file = "%PDF-1.4\n" + std::string(40'000, 'x');
  EXPECT_EQ(upload(id, "a.pdf", "application/pdf", file).status, 201);
  EXPECT_EQ(upload(id, "b.pdf", "application/pdf", file).status, 201);
  auto refused = upload(id, "c.pdf", "application/pdf", file);
  EXPECT_EQ(refused.status, 413) << refused.body;
  EXPECT_EQ(Json::parse(refused.body)["code"], "STORAGE_QUOTA_EXCEEDED");
  EXPECT_EQ(upload(id, "small.pdf", "application/pdf", "%PDF-1.4\n" + std::string(10'000, 'y'))
                .status,
            201)
      << "what still fits is taken";
  app->reportReader().drain();
  EXPECT_EQ(Json::parse(call("GET", "/api/reports/" + id, doctorId).body).size(), 3u);
  // The list above shows the records and this count the files on disk; a refused upload could
  // leave something behind in either.
  std::size_t files = 0;
  for (const auto& f : std::filesystem::directory_iterator(dir.path / "reports" / clinicId)) {
    (void)f;
    ++files;
  }
  EXPECT_EQ(files, 3u) << "the refused file is not kept";
}

// Lines as laboratories and OCR print them.
TEST(LabValues, ReadsOnlyValuesItCanTrust) {
  struct Case {
    std::string line, gender, expected;  // "test value status", or empty for nothing read
  };
  // Results are given in the table's own unit: 1.2 lakh platelets become 120000, and 7.2 mmol/L of
  // glucose, times about 18, becomes 130 mg/dL. The same haemoglobin of 12.5 is normal for a woman
  // and low for a man. "Glycated Haemoglobin" must be read as HbA1c and MCH as nothing, although
  // both lines contain the word haemoglobin.
  const std::vector<Case> cases = {
      {"Haemoglobin (Hb)      13.9   g/dL   13.0 - 17.0", "MALE", "haemoglobin 13.9 normal"},
      {"Haemoglobin (Hb)      12.5   g/dL   12.0 - 15.5", "FEMALE", "haemoglobin 12.5 normal"},
      {"Hemoglobin 12.5 g/dL", "MALE", "haemoglobin 12.5 low"},
      {"Glycated Haemoglobin (HbA1c) 6.1 %", "", "hba1c 6.1 high"},
      {"HDL Cholesterol, Direct 52 mg/dL", "MALE", "hdl 52 normal"},
      {"Total Leucocyte Count 11,600 cells/cumm", "", "wbc 11600 high"},
      {"Platelet Count 1.2 Lakh/cumm", "", "platelets 120000 low"},
      {"Glucose, Fasting 7.2 mmol/L", "", "fasting-glucose 130 high"},
      {"Serum Potassium 2.5 mEq/L", "", "potassium 2.5 critical"},
      {"TSH 3.1 μIU/mL", "", "tsh 3.1 normal"},
      // A range where the result should be: no result.
      {"Haemoglobin 13.0 - 17.0 g/dL", "MALE", ""},
      {"LDL Cholesterol < 100", "", ""},
      // Another test's unit: not a value of this test.
      {"Haemoglobin 138 mmol/L", "MALE", ""},
      // Beyond what a body can have: a misread decimal point.
      {"HbA1c 78 %", "", ""},
      {"Mean Corpuscular Haemoglobin (MCH) 29.5 pg", "", ""},
      {"Patient: Ramesh Kumar  Age/Sex: 52 Y / M", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto readings = readLabValues(LabTable::shipped(), c.line, c.gender);
    std::string got;
    // Looks at the first reading of the line; with none, `got` stays empty and matches the cases
    // that expect nothing.
    if (!readings.empty())
      got = readings[0].test->id + " " + readings[0].shown + " " + readings[0].status;
    EXPECT_EQ(got, c.expected);
  }
}

TEST(LabValues, TrendsFollowTheDistanceFromTheRange) {
  // A missing bound leaves that side open: LDL can only be too high and HDL only too low.
  Bounds hb{13.0, 17.0}, ldl{std::nullopt, 100.0}, hdl{40.0, std::nullopt};
  struct Case {
    Bounds range;
    double before, now;
    std::string expected;
  };
  // What counts is how far a value lies outside its range. Haemoglobin from 11.2 to 9.8 goes from
  // 1.8 to 3.2 below 13, which is worse; LDL from 160 to 90 goes from 60 above to none. A move
  // from 14.0 to 15.5 is large but stays at distance 0, and 11.2 to 11.3 is a change of under 1%.
  const std::vector<Case> cases = {
      {hb, 11.2, 9.8, "worsening"},   // falling further below
      {hb, 9.8, 11.2, "improving"},   // rising towards the range
      {hb, 18.5, 17.8, "improving"},  // falling towards the range from above
      {hb, 14.0, 15.5, "stable"},     // moving inside the range
      {hb, 11.2, 11.3, "stable"},     // under 3%
      {ldl, 130, 160, "worsening"},  {ldl, 160, 90, "improving"}, {hdl, 45, 35, "worsening"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(trendOf(c.range, c.before, c.now), c.expected) << c.before << " -> " << c.now;
}

}  // namespace
}  // namespace halvora::service
