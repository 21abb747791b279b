#include "reports/report_text.hpp"

#include <leptonica/allheaders.h>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <tesseract/baseapi.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

namespace halvora::service {

namespace {

// A lab report is a page or a few; past these the rest is not read.
constexpr int kMaxPages = 20;
constexpr int kMaxOcrPages = 4;
// Pages are rendered for OCR at this resolution: enough for 8-point print.
constexpr double kOcrDpi = 200;
// Images larger than this are refused rather than decoded (a small file can claim huge sizes).
constexpr long kMaxPixels = 40'000'000;
// A page whose text layer has fewer letters and digits than this is treated as scanned.
constexpr std::size_t kMinPageText = 20;

std::size_t meaningfulChars(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c) || c >= 0x80; }));
}

std::string utf8(const poppler::ustring& s) {
  auto bytes = s.to_utf8();
  return std::string(bytes.begin(), bytes.end());
}

// Poppler reports every oddity of a damaged file on stderr; the analysis says what matters.
void quietPoppler(const std::string&, void*) {}

ReportText unreadable(std::string problem,
                      ReportText::Source source = ReportText::Source::TextLayer) {
  ReportText out;
  out.problem = std::move(problem);
  out.source = source;
  return out;
}

struct PixDeleter {
  void operator()(Pix* p) const { pixDestroy(&p); }
};

}  // namespace

struct ReportTextReader::Ocr {
  tesseract::TessBaseAPI api;

  Ocr() {
    // Lab reports here are printed in English; Hindi-only text would not give lab values.
    if (api.Init(nullptr, "eng") != 0) throw std::runtime_error("the OCR language data is missing");
    api.SetVariable("debug_file", "/dev/null");
    // Report tables are rows of name, value, unit and range: read them as one block of lines so a
    // row's value stays on its name's line.
    api.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
  }

  std::string recognise(const unsigned char* gray, int width, int height, int bytesPerLine,
                        int dpi) {
    api.SetImage(gray, width, height, 1, bytesPerLine);
    api.SetSourceResolution(dpi);
    return take();
  }

  std::string recognise(Pix* pix) {
    api.SetImage(pix);
    int dpi = pixGetXRes(pix);
    api.SetSourceResolution(dpi >= 70 ? dpi : 150);
    return take();
  }

  std::string take() {
    std::unique_ptr<char[]> text(api.GetUTF8Text());
    api.Clear();
    return text ? std::string(text.get()) : std::string();
  }
};

ReportTextReader::ReportTextReader() = default;
ReportTextReader::~ReportTextReader() = default;

ReportTextReader::Ocr& ReportTextReader::ocr() {
  if (!ocr_) ocr_ = std::make_unique<Ocr>();
  return *ocr_;
}

ReportText ReportTextReader::read(std::string_view data, const std::string& fileType) {
  if (fileType == "application/pdf") return readPdf(data);
  if (fileType.starts_with("image/")) return readImage(data);
  return unreadable("the file is not a PDF or an image");
}

ReportText ReportTextReader::readPdf(std::string_view data) {
  poppler::set_debug_error_function(quietPoppler, nullptr);
  std::unique_ptr<poppler::document> doc(
      poppler::document::load_from_raw_data(data.data(), static_cast<int>(data.size())));
  if (!doc) return unreadable("the file is damaged or is not a PDF document");
  if (doc->is_locked()) return unreadable("the PDF is protected by a password");

  ReportText out;
  out.pages = doc->pages();
  poppler::page_renderer renderer;
  renderer.set_image_format(poppler::image::format_gray8);
  renderer.set_render_hint(poppler::page_renderer::antialiasing);
  renderer.set_render_hint(poppler::page_renderer::text_antialiasing);
  for (int i = 0; i < std::min(out.pages, kMaxPages); ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    if (!page) continue;
    // The physical layout keeps each printed row on one line, so a value stays beside its name.
    auto text = utf8(page->text(page->page_rect(), poppler::page::physical_layout));
    if (meaningfulChars(text) < kMinPageText && out.ocrPages < kMaxOcrPages) {
      // A scanned page: render it and read the picture.
      auto box = page->page_rect();
      double dpi = kOcrDpi;
      double pixels = box.width() * box.height() * (dpi / 72) * (dpi / 72);
      if (pixels > kMaxPixels) dpi *= std::sqrt(kMaxPixels / pixels);
      auto image = renderer.render_page(page.get(), dpi, dpi);
      if (!image.is_valid()) continue;
      text =
          ocr().recognise(reinterpret_cast<const unsigned char*>(image.const_data()), image.width(),
                          image.height(), image.bytes_per_row(), static_cast<int>(dpi));
      ++out.ocrPages;
    }
    out.text += text;
    out.text += '\n';
  }
  if (out.ocrPages > 0) out.source = ReportText::Source::ScannedPdf;
  out.readable = meaningfulChars(out.text) > 0;
  if (!out.readable) out.problem = "no text was found in it";
  return out;
}

ReportText ReportTextReader::readImage(std::string_view data) {
  setMsgSeverity(L_SEVERITY_NONE);  // a damaged image is reported in the analysis instead
  const auto* bytes = reinterpret_cast<const l_uint8*>(data.data());
  l_int32 format = 0, width = 0, height = 0, bps = 0, spp = 0, cmap = 0;
  if (pixReadHeaderMem(bytes, data.size(), &format, &width, &height, &bps, &spp, &cmap) != 0)
    return unreadable("the image is damaged", ReportText::Source::Image);
  if (static_cast<long>(width) * height > kMaxPixels)
    return unreadable("the image is too large to read", ReportText::Source::Image);
  std::unique_ptr<Pix, PixDeleter> pix(pixReadMem(bytes, data.size()));
  if (!pix) return unreadable("the image is damaged", ReportText::Source::Image);
  ReportText out;
  out.source = ReportText::Source::Image;
  out.pages = out.ocrPages = 1;
  out.text = ocr().recognise(pix.get());
  out.readable = meaningfulChars(out.text) > 0;
  if (!out.readable) out.problem = "no text was found in it";
  return out;
}

}  // namespace halvora::service
