// The clinic's prescription template through App::handle: who may read and change it, what a
// save checks, how the logo is stored and served, and that the printed prescription follows it.
#include <sodium.h>

#include <cstdio>
#include <fstream>

#include "demo_practice.hpp"
#include "practice_fixture.hpp"

using namespace halvora::service;
using namespace halvora::service::testing;

namespace {

// Encodes in the standard alphabet with padding, as data addresses expect.
std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  // The length macro counts a closing NUL, which must not stay in the string: 3 bytes need 5
  // places, of which 4 are text.
  out.resize(out.size() - 1);
  return out;
}
// The type is whatever the caller claims and is not taken from the bytes; some tests rely on the
// two disagreeing.
std::string dataAddress(const std::string& type, const std::string& bytes) {
  return "data:" + type + ";base64," + base64(bytes);
}
// A PNG's signature and header chunk, declaring 16 × 16 pixels.
const std::string kPngHead = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\0\x10", 24);
// A drawable image that also carries a script. It serves both to check the headers a logo is sent
// with and to print a logo.
const std::string kScriptedSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20"><script>alert(1)</script>)"
    R"(<rect width="20" height="20" fill="#059669"/></svg>)";

// Runs a command and answers what it printed.
std::string output(const std::string& command) {
  // Collects standard output alone. If the command cannot be started, the result is an empty
  // string.
  std::string out;
  if (auto* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (auto n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// Saves go out as the administrator unless another user is named; an empty name means the
// administrator here, not a request without a user.
struct TemplateTest : PracticeFixture {
  Response patch(const nlohmann::json& body, const std::string& as = "") {
    return call("PATCH", "/api/clinic/template", as.empty() ? adminId : as, body.dump());
  }
  nlohmann::json current() { return json(call("GET", "/api/clinic/template", adminId)); }
  // The logo's path as the service issued it.
  std::string logoPath() {
    // Drops whatever stands before "/api/", since call() takes a path. A logo must be set: with a
    // null address the conversion to a string throws.
    auto url = current()["logoUrl"].get<std::string>();
    return url.substr(url.find("/api/"));
  }
};

TEST_F(TemplateTest, OnlyTheAdministratorReadsAndSavesItAndDefaultsFillTheRest) {
  // Nothing has been saved yet, so these values are the defaults.
  auto fresh = current();
  EXPECT_EQ(fresh["headerAlign"], "center");
  EXPECT_EQ(fresh["headerFontSize"], 18);
  EXPECT_EQ(fresh["doctorDesignation"], "MBBS, MD");
  EXPECT_EQ(fresh["accentColor"], "#2563eb");
  EXPECT_EQ(fresh["watermarkText"], nullptr);
  EXPECT_EQ(fresh["watermarkOpacity"], 8);
  EXPECT_EQ(fresh["showQrCode"], true);
  EXPECT_EQ(fresh["logoUrl"], nullptr);
  EXPECT_EQ(fresh["clinicId"], clinicId);
  EXPECT_FALSE(fresh["clinicName"].get<std::string>().empty());

  for (const auto& who : {doctorId, staffId}) {
    EXPECT_EQ(call("GET", "/api/clinic/template", who).status, 403);
    EXPECT_EQ(patch({{"accentColor", "#dc2626"}}, who).status, 403);
  }
  EXPECT_EQ(call("GET", "/api/clinic/template", "").status, 401);

  // Sends the whole template back with some fields changed, as an edit form would, including the
  // read-only ones that came with it.
  auto edited = fresh;
  edited["accentColor"] = "#DC2626";
  edited["watermarkText"] = "  COPY ";
  edited["paperSize"] = "A5";
  edited["clinicName"] = "Not saved";  // read-only: ignored
  edited["clinicId"] = otherClinicId;
  auto saved = patch(edited);
  ASSERT_EQ(saved.status, 200) << saved.body;
  auto after = current();
  // The colour keeps the capitals it was typed with, while the watermark text loses its outer
  // blanks.
  EXPECT_EQ(after["accentColor"], "#DC2626");
  EXPECT_EQ(after["watermarkText"], "COPY");
  EXPECT_EQ(after["paperSize"], "A5");
  EXPECT_EQ(after["clinicName"], fresh["clinicName"]);
  EXPECT_EQ(after["clinicId"], clinicId);

  // A cleared watermark is null again, and a save of one key keeps the others.
  ASSERT_EQ(patch({{"watermarkText", ""}}).status, 200);
  EXPECT_EQ(current()["watermarkText"], nullptr);
  EXPECT_EQ(current()["paperSize"], "A5");
}

TEST_F(TemplateTest, RefusesBadValuesWithAClearErrorAndKeepsTheTemplate) {
  // A saved colour that is not the default, so that the check after the loop would notice a
  // refused save that changed or reset it.
  ASSERT_EQ(patch({{"accentColor", "#059669"}}).status, 200);
  // Each body has one bad key, and the text beside it is a part of the expected error. Many values
  // sit just past a limit: five and seven digits for the colour, 29 for a maximum of 28, 1 for a
  // minimum of 2, and 512001 bytes for 512000.
  const std::pair<nlohmann::json, std::string> cases[] = {
      {{{"accentColor", "blue"}}, "Accent color must be # followed by six hexadecimal digits"},
      {{{"accentColor", "#05966"}}, "Accent color"},
      {{{"accentColor", "#05966g"}}, "Accent color"},
      {{{"accentColor", "#0596690"}}, "Accent color"},
      {{{"headerFontSize", 29}}, "from 12 to 28"},
      {{{"watermarkOpacity", 1}}, "from 2 to 25"},
      {{{"watermarkText", std::string(51, 'x')}}, "at most 50"},
      {{{"paperSize", "Letter"}}, "paper size"},
      {{{"fontFamily", "Comic Sans"}}, "font family"},
      {{{"showFee", "yes"}}, "true or false"},
      {{{"logoData", dataAddress("image/png", kPngHead + std::string(512001 - kPngHead.size(), 'x'))}},
       "Logo must be under 500KB"},
      {{{"logoData", dataAddress("image/gif", "GIF89a....")}}, "PNG, JPEG or SVG"},
      {{{"logoData", "data:image/png;base64,!!!"}}, "base64"},
      {{{"logoUrl", "https://example.org/logo.png"}}, "not one this service issued"},
  };
  for (const auto& [body, message] : cases) {
    auto r = patch(body);
    EXPECT_EQ(r.status, 400) << body.dump();
    EXPECT_NE(json(r)["error"].get<std::string>().find(message), std::string::npos) << r.body;
  }
  EXPECT_EQ(current()["accentColor"], "#059669");
  // None of the refused logos or addresses was kept.
  EXPECT_EQ(current()["logoUrl"], nullptr);
}

// A logo is decoded for every prescription: its declared pixel size is checked at upload, an
// SVG's declared width and height too (an SVG with only a viewBox is drawn to its box).
TEST_F(TemplateTest, LogosAreRefusedByTheirDeclaredPixelSize) {
  // Builds just the start of a PNG: 8 bytes of signature, 4 of chunk length and the 4 letters
  // IHDR, then the size. The length 16 is given because the text contains NULs, at which a plain C
  // string would end.
  auto png = [](std::uint32_t w, std::uint32_t h) {
    auto out = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // PNG stores numbers with the highest byte first: 4096 is written as 00 00 10 00.
    for (auto v : {w, h})
      for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
    // The zeros are no real image data, so a save at the limit succeeds on the header alone.
    return out + std::string(100, '\0');
  };
  // Takes the attributes as text, so a case can give pixels, centimetres or no width and height at
  // all.
  auto svg = [](const std::string& size) {
    return R"(<svg xmlns="http://www.w3.org/2000/svg" )" + size +
           R"(><rect width="20" height="20" fill="#059669"/></svg>)";
  };
  struct Case {
    const char* what;
    std::string bytes;
    int status;
  };
  // Both formats are accepted at 4096 exactly. With 96 pixels to the inch, 200cm is about 7559
  // pixels, so units have to be converted before comparing.
  for (const auto& c : std::vector<Case>{
           {"PNG at the limit", png(4096, 4096), 200},
           {"PNG bomb", png(100000, 100000), 400},
           {"SVG at the limit", svg(R"(width="4096" height="64")"), 200},
           {"SVG declaring a huge width", svg(R"(width="100000" height="10")"), 400},
           {"SVG in centimetres", svg(R"(width="200cm" height="10cm")"), 400},
           {"SVG with only a viewBox", svg(R"(viewBox="0 0 20000 20000")"), 200},
       }) {
    // The SVG cases are also sent as image/png, which must not hide them from the SVG check.
    auto r = patch({{"logoData", dataAddress("image/png", c.bytes)}});
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
    if (c.status == 400) {
      EXPECT_EQ(json(r)["error"], "The logo must be at most 4096 × 4096 pixels") << c.what;
    }
  }
}

TEST_F(TemplateTest, LogosAreTypedByTheirBytesAndServedOnlyAsImages) {
  // Exactly 512000 bytes is allowed; a PNG named .svg is a PNG.
  auto png = kPngHead + std::string(512000 - kPngHead.size(), 'x');
  // The null address beside new data does not remove the logo; the data wins.
  ASSERT_EQ(patch({{"logoData", dataAddress("image/svg+xml", png)}, {"logoUrl", nullptr}}).status,
            200);
  auto first = logoPath();
  // The logo is fetched without a signed-in user.
  auto served = call("GET", first, "");
  ASSERT_EQ(served.status, 200);
  EXPECT_EQ(*served.header("content-type"), "image/png");
  // The bytes come back unchanged; the filler after the header does not matter.
  EXPECT_EQ(served.body, png);

  // An SVG with a script is kept, but only ever served as an image under a policy that runs
  // nothing; the earlier logo's address is gone.
  ASSERT_EQ(patch({{"logoData", dataAddress("image/svg+xml", kScriptedSvg)}}).status, 200);
  // A new upload gets a new address and the old one stops working.
  auto second = logoPath();
  EXPECT_NE(second, first);
  EXPECT_EQ(call("GET", first, "").status, 404);
  served = call("GET", second, "");
  EXPECT_EQ(*served.header("content-type"), "image/svg+xml");
  EXPECT_EQ(*served.header("content-security-policy"), "default-src 'none'");
  // Keeps the browser from guessing another type than the one declared.
  EXPECT_EQ(*served.header("x-content-type-options"), "nosniff");

  // The issued address (from any origin) keeps the logo; another clinic's address does not.
  auto template_ = current();
  // The host differs from the one the service runs on, so just the path decides whether the
  // address is its own.
  ASSERT_EQ(patch({{"logoUrl", "http://192.168.1.20:5080" + second}, {"logoData", nullptr}}).status,
            200);
  EXPECT_EQ(logoPath(), second);
  // Well formed, but not this clinic's logo, so it is refused and the current one stays.
  EXPECT_EQ(patch({{"logoUrl", "/api/clinic/logos/0123456789abcdef0123456789abcdef"}}).status, 400);
  // Removing the logo deletes it.
  ASSERT_EQ(patch({{"logoUrl", nullptr}, {"logoData", nullptr}}).status, 200);
  EXPECT_EQ(current()["logoUrl"], nullptr);
  EXPECT_EQ(call("GET", second, "").status, 404);
}

// Adds a stored consultation to the template tests, so that each test can change the template and
// then print the same prescription.
struct PrintedTemplateTest : TemplateTest {
  std::string consultationId;
  void SetUp() override {
    // The base comes first: it provides the app, the clinic and the doctor used below.
    TemplateTest::SetUp();
    seedDemoPractice(*app);
    auto patient = app->patients().findByPhone(clinicId, "9822000002");
    // A fatal failure here also keeps the test body from running, so no test prints without a
    // consultation.
    ASSERT_TRUE(patient);
    Consultation c;
    c.clinicId = clinicId;
    c.patientId = patient->id;
    c.doctorId = doctorId;
    c.doctorName = "Rohan Mehta";
    c.diagnosis = "Viral fever";
    c.presentingSymptoms = "Fever, headache";
    c.medicines = {{"Paracetamol 500mg", "500mg", "3 times/day", "5 days", "After meals"}};
    // The language is fixed on the record, so this prescription is in Hindi without any clinic or
    // doctor setting.
    c.language = "hi";
    c.consultationFee = 500;
    c.createdAt = clock;
    consultationId = app->practice().addConsultation(c);
  }
  // The prescription as the doctor's "View PDF" gets it, written to a file.
  std::filesystem::path printed() {
    auto pdf = call("GET", "/api/consultations/" + consultationId + "/pdf", doctorId);
    EXPECT_EQ(pdf.status, 200);
    // Each call writes over the same file, so its contents must be read before the next print.
    auto file = dir.path / "prescription.pdf";
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // when the external tools open it.
    std::ofstream(file, std::ios::binary) << pdf.body;
    return file;
  }
};

TEST_F(PrintedTemplateTest, AnA5HindiPrescriptionCarriesItsWordsAndAQrCodeOfTheNextVisit) {
  ASSERT_EQ(patch({{"paperSize", "A5"}, {"watermarkText", "PRATI"}, {"showQrCode", true}}).status,
            200);
  auto file = printed();
  auto info = output("pdfinfo " + file.string());
  // A5 is 148 × 210 mm; at 72 points to 25.4 mm that gives 419.53 × 595.28.
  EXPECT_NE(info.find("Page size:       419.53 x 595.28 pts"), std::string::npos) << info;
  // The words must come out as real text, which a page drawn as a picture or with wrongly mapped
  // glyphs would not give.
  auto text = output("pdftotext -raw " + file.string() + " -");
  for (const char* word : {"निदान", "रोगी", "मुख्य शिकायतें", "दवा", "परामर्श शुल्क", "Paracetamol 500mg",
                           "Viral fever", "PRATI"})
    EXPECT_NE(text.find(word), std::string::npos) << word << "\n" << text;

  // The QR code is read from a picture of the page. With -singlefile the output is exactly
  // page.png, without a page number, and 200 dots per inch make it about 1165 × 1654 pixels.
  output("pdftoppm -png -r 200 -singlefile " + file.string() + " " + (dir.path / "page").string());
  auto code = output("zbarimg --quiet --raw " + (dir.path / "page.png").string());
  // The code leads to the kiosk page of this organisation with the doctor already chosen. zbarimg
  // ends its output with a line break.
  EXPECT_EQ(code, "http://127.0.0.1:5080/kiosk/" + orgId + "?doctor=" + doctorId + "\n");

  // Without the QR block the footer has no code to read.
  ASSERT_EQ(patch({{"showQrCode", false}}).status, 200);
  // The template is applied when the PDF is made, so it has to be printed and rendered again; both
  // files are overwritten.
  file = printed();
  output("pdftoppm -png -r 200 -singlefile " + file.string() + " " + (dir.path / "page").string());
  EXPECT_EQ(output("zbarimg --quiet --raw " + (dir.path / "page.png").string()), "");
}

}  // namespace

TEST_F(PrintedTemplateTest, WrittenInTheDoctorsLanguageElseTheClinicsWithAnSvgLogoDrawnSafely) {
  // The clinic is set to Hindi and one doctor to Marathi, so the two prints below show which
  // setting wins.
  ASSERT_EQ(call("PATCH", "/api/clinic/profile", adminId,
                 nlohmann::json{{"prescriptionLanguage", "hi"}}.dump())
                .status,
            200);
  ASSERT_EQ(call("PATCH", "/api/users/me/preferences", doctorId,
                 nlohmann::json{{"prescriptionLanguage", "mr"}}.dump())
                .status,
            200);
  // Registers a patient and saves a consultation through the API without naming a language, which
  // leaves the choice to the service. Each call needs its own phone number so that the patients
  // stay apart.
  auto saveFor = [&](const std::string& doctor, const std::string& phone) {
    auto patient = call("POST", "/api/patients", staffId,
                        nlohmann::json{{"name", "Sunita Pawar"},
                                       {"age", 52},
                                       {"gender", "FEMALE"},
                                       {"phone", phone},
                                       {"symptoms", "Cough"}}
                            .dump());
    auto saved = call("POST", "/api/consultations", doctor,
                      nlohmann::json{{"patientId", json(patient)["id"]},
                                     {"diagnosis", "Bronchitis"},
                                     {"consultationFee", 300}}
                          .dump());
    EXPECT_EQ(saved.status, 201) << saved.body;
    return json(saved)["id"].get<std::string>();
  };
  // Replaces the consultation from SetUp, whose language was already fixed; printed() uses
  // whichever id is stored here.
  consultationId = saveFor(doctorId, "9833300021");
  // Draws the scripted SVG both as logo and as watermark; the text checks below show that the
  // prescription still prints around it.
  ASSERT_EQ(patch({{"logoData", dataAddress("image/svg+xml", kScriptedSvg)},
                   {"logoWatermarkEnabled", true}})
                .status,
            200);
  auto text = output("pdftotext -raw " + printed().string() + " -");
  EXPECT_NE(text.find("रुग्ण"), std::string::npos) << text;  // Marathi: the doctor's own choice
  EXPECT_NE(text.find("Bronchitis"), std::string::npos);

  // The second doctor has set no preference, so the clinic's language applies. The first doctor
  // fetches this PDF too, as printed() asks in that name.
  consultationId = saveFor(doctor2Id, "9833300022");
  text = output("pdftotext -raw " + printed().string() + " -");
  EXPECT_NE(text.find("रोगी"), std::string::npos) << text;  // Hindi: the clinic's
}
