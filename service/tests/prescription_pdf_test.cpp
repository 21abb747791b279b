/*
 * Checks a prescription on its way to paper: the wording of its medicine lines and doctor title,
 * the rendered PDF, and the pictures decoded for it. The PDF is judged by its raw bytes, through
 * its opening marker, end marker and page count, so layout and looks are not covered. The text
 * helpers and the picture decoder are called directly with small tables of input and expected
 * result. The tests share no state and can run in any order.
 */
#include "pdf/prescription_pdf.hpp"

#include <gtest/gtest.h>

#include "pdf/pdf_images.hpp"
#include "routes/practice_caller.hpp"
#include "storage/practice.hpp"

using namespace halvora::service;

namespace {
PrescriptionDocument sample() {
  PrescriptionDocument d;
  d.clinicName = "Arogya Family Clinic";
  d.clinicSubtitle = "Pune, Maharashtra";
  d.doctorName = "Dr. Rohan Mehta";
  d.patientName = "Asha Kulkarni";
  d.patientAge = 34;
  d.patientGender = "FEMALE";
  d.patientPhone = "9876543210";
  d.date = "15 Dec 2026";
  d.diagnosis = "Viral fever";
  d.medicines = {{"Paracetamol 500mg", "500mg", "Twice daily", "5 days", "After food"}};
  d.advice = "Drink plenty of fluids.";
  return d;
}
// The page count of the document's page tree ("/Count n").
std::size_t pages(const std::string& pdf) {
  // Skips the 7 characters of "/Count " and lets stoul stop at the first non-digit. It reads the
  // first match, which works while the page tree is written as plain text; 0 means no count was
  // found.
  auto at = pdf.find("/Count ");
  return at == std::string::npos ? 0 : std::stoul(pdf.substr(at + 7));
}
}  // namespace

TEST(PrescriptionPdf, IsAPdfAndBreaksLongPrescriptionsOntoMorePages) {
  auto pdf = renderPrescriptionPdf(sample());
  ASSERT_GT(pdf.size(), 500u);
  // rfind with position 0 can match only at the start, so this is a starts-with test.
  EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
  EXPECT_NE(pdf.find("%%EOF"), std::string::npos);

  auto longer = sample();
  // Enough rows to overflow one page; the advice then has no space to break at, so the renderer
  // must split inside a word and still finish.
  longer.medicines.assign(
      80, {"Amoxicillin 500mg", "500mg", "Three times daily", "7 days", "After food"});
  longer.advice = std::string(3000, 'x');  // one unbroken word wider than the page
  auto big = renderPrescriptionPdf(longer);
  EXPECT_EQ(big.rfind("%PDF-", 0), 0u);
  EXPECT_GE(pages(big), 2u);
  // The short sample is the yardstick: the extra pages must come from the content.
  EXPECT_GT(pages(big), pages(pdf));
}

TEST(PrescriptionPdf, EmptyFieldsStillRender) {
  PrescriptionDocument empty;
  EXPECT_EQ(renderPrescriptionPdf(empty).rfind("%PDF-", 0), 0u);
}

// A medicine whose name is only spaces is dropped even though its other fields are filled, and an
// empty instruction leaves out its brackets altogether.
TEST(PrescriptionLines, FormatAndSkipBlankNames) {
  std::vector<PrescribedMedicine> meds = {
      {"Paracetamol", "500mg", "Twice daily", "5 days", "After food"},
      {"  ", "1 tab", "Daily", "3 days", ""},
      {"Cetirizine", "10mg", "At night", "3 days", ""},
  };
  EXPECT_EQ(prescriptionLines(meds),
            (std::vector<std::string>{"Paracetamol 500mg - Twice daily for 5 days (After food)",
                                      "Cetirizine 10mg - At night for 3 days"}));
}

TEST(DoctorName, ExactlyOneTitle) {
  // An existing title is recognised in any case, with a dot or a space after it, and rewritten as
  // "Dr. ". "Drishti Rao" begins with the same two letters but is a name, so it gains a title. A
  // lone "Dr." and an empty name stay as they are.
  std::pair<const char*, const char*> cases[] = {
      {"Rohan Mehta", "Dr. Rohan Mehta"},
      {"Dr.Mehta", "Dr. Mehta"},
      {"dr mehta", "Dr. Mehta"},
      {"DR. Viz", "Dr. Viz"},
      {"Drishti Rao", "Dr. Drishti Rao"},
      {"Dr.", "Dr."},
      {"", ""},
  };
  for (auto [in, out] : cases) EXPECT_EQ(formatDoctorName(in), out) << in;
}

// A stored picture is sized again before it is decoded (it may predate the upload check): past
// 4096 pixels a side the prescription prints without it rather than decode it.
TEST(PictureDecoding, RefusesPicturesLargerThanTheLimitBeforeDecoding) {
  // Makes complete PNGs with cairo, since the accepted ones must really decode.
  auto png = [](int w, int h) {
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_A8, w, h), cairo_surface_destroy);
    std::string out;
    // cairo takes a plain C callback, so the lambda captures nothing and receives the output
    // string through `closure`.
    cairo_surface_write_to_png_stream(
        surface.get(),
        [](void* closure, const unsigned char* data, unsigned int length) {
          static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
          return CAIRO_STATUS_SUCCESS;
        },
        &out);
    return out;
  };
  struct Case {
    const char* what;
    std::string bytes;
    bool decoded;
  };
  // The other side is 2 pixels, which keeps the files tiny while one side sits exactly on or just
  // past 4096. An SVG has no pixels of its own, so its declared width is what counts.
  for (const auto& c : std::vector<Case>{
           {"a wide PNG at the limit", png(4096, 2), true},
           {"a PNG one pixel wider", png(4097, 2), false},
           {"a PNG one pixel taller", png(2, 4097), false},
           {"an SVG at the limit",
            R"(<svg xmlns="http://www.w3.org/2000/svg" width="4096" height="10"/>)", true},
           {"an SVG declaring more",
            R"(<svg xmlns="http://www.w3.org/2000/svg" width="50000" height="10"/>)", false},
       })
    EXPECT_EQ(Picture::decode(c.bytes).has_value(), c.decoded) << c.what;
}
