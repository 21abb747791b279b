// The text of an uploaded report: a PDF's own text where it has one, otherwise what OCR reads
// from its pages rendered as images, or from the photo itself.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace halvora::service {

struct ReportText {
  enum class Source { TextLayer, ScannedPdf, Image };
  bool readable = false;
  std::string problem;  // why nothing could be read, when not readable
  Source source = Source::TextLayer;
  int pages = 0;     // pages of the document
  int ocrPages = 0;  // of those, pages read by OCR
  std::string text;  // UTF-8, one line per printed line
};

// Reads text with Tesseract. Not thread-safe: one reader per thread. The recogniser is loaded on
// first use and kept.
class ReportTextReader {
 public:
  ReportTextReader();
  ~ReportTextReader();
  ReportTextReader(const ReportTextReader&) = delete;
  ReportTextReader& operator=(const ReportTextReader&) = delete;

  // `fileType` is the type found when the file was uploaded ("application/pdf", "image/png"...).
  ReportText read(std::string_view data, const std::string& fileType);

 private:
  struct Ocr;
  std::unique_ptr<Ocr> ocr_;
  Ocr& ocr();
  ReportText readPdf(std::string_view data);
  ReportText readImage(std::string_view data);
};

}  // namespace halvora::service
