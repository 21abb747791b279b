#include "pdf/prescription_pdf.hpp"

#include <cairo-pdf.h>
#include <cairo.h>

#include <memory>
#include <stdexcept>

namespace halvora::service {

namespace {

constexpr double kPageWidth = 595.28;  // A4 in points
constexpr double kPageHeight = 841.89;
constexpr double kMargin = 48;
constexpr double kContentWidth = kPageWidth - 2 * kMargin;
constexpr const char* kFont = "DejaVu Sans";

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

struct CairoDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

class Writer {
 public:
  explicit Writer(cairo_t* cr) : cr_(cr) {}

  void font(double size, bool bold) {
    cairo_select_font_face(cr_, kFont, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_, size);
    size_ = size;
  }
  void colour(double r, double g, double b) { cairo_set_source_rgb(cr_, r, g, b); }

  // Writes `text` from the current line, wrapping at word boundaries within `width`; a newline in
  // the text starts a new line. Pages break when the bottom margin is reached.
  void paragraph(const std::string& text, double indent = 0, double width = kContentWidth) {
    std::size_t start = 0;
    while (start <= text.size()) {
      auto end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      wrapLine(text.substr(start, end - start), indent, width - indent);
      start = end + 1;
    }
  }

  void gap(double points) { y_ += points; }

  void rule(double r, double g, double b, double width = 1) {
    ensureRoom(width + 4);
    cairo_save(cr_);
    cairo_set_source_rgb(cr_, r, g, b);
    cairo_set_line_width(cr_, width);
    cairo_move_to(cr_, kMargin, y_);
    cairo_line_to(cr_, kPageWidth - kMargin, y_);
    cairo_stroke(cr_);
    cairo_restore(cr_);
    y_ += 4;
  }

  void rightAligned(const std::string& text, double baseline) {
    cairo_text_extents_t ext;
    cairo_text_extents(cr_, text.c_str(), &ext);
    cairo_move_to(cr_, kPageWidth - kMargin - ext.x_advance, baseline);
    cairo_show_text(cr_, text.c_str());
  }

  double y() const { return y_; }
  void setY(double y) { y_ = y; }

 private:
  double lineHeight() const { return size_ * 1.45; }

  void ensureRoom(double needed) {
    if (y_ + needed <= kPageHeight - kMargin) return;
    cairo_show_page(cr_);
    y_ = kMargin;
  }

  double advance(const std::string& s) {
    cairo_text_extents_t ext;
    cairo_text_extents(cr_, s.c_str(), &ext);
    return ext.x_advance;
  }

  void emit(const std::string& line, double indent) {
    ensureRoom(lineHeight());
    y_ += lineHeight();
    cairo_move_to(cr_, kMargin + indent, y_ - size_ * 0.35);
    cairo_show_text(cr_, line.c_str());
  }

  void wrapLine(const std::string& text, double indent, double width) {
    std::string line;
    std::size_t i = 0;
    bool any = false;
    while (i < text.size()) {
      auto next = text.find(' ', i);
      if (next == std::string::npos) next = text.size();
      auto word = text.substr(i, next - i);
      i = next + 1;
      auto candidate = line.empty() ? word : line + " " + word;
      if (!line.empty() && advance(candidate) > width) {
        emit(line, indent);
        any = true;
        line = word;
      } else {
        line = candidate;
      }
      // A single word longer than the line is cut where it must be.
      while (advance(line) > width && line.size() > 1) {
        std::size_t cut = line.size() - 1;
        while (cut > 1 && advance(line.substr(0, cut)) > width) --cut;
        while (cut > 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        emit(line.substr(0, cut), indent);
        any = true;
        line = line.substr(cut);
      }
    }
    if (!line.empty() || !any) emit(line, indent);
  }

  cairo_t* cr_;
  double size_ = 11;
  double y_ = kMargin;
};

void section(Writer& w, const char* title) {
  w.gap(10);
  w.font(9, true);
  w.colour(0.3, 0.38, 0.45);
  w.paragraph(title);
  w.font(11, false);
  w.colour(0.08, 0.1, 0.14);
}

}  // namespace

std::string renderPrescriptionPdf(const PrescriptionDocument& doc) {
  std::string out;
  std::unique_ptr<cairo_surface_t, CairoDeleter> surface(
      cairo_pdf_surface_create_for_stream(appendBytes, &out, kPageWidth, kPageHeight));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cannot create the PDF surface");
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE,
                                 ("Prescription - " + doc.patientName).c_str());
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "Halvora");
  {
    std::unique_ptr<cairo_t, CairoDeleter> cr(cairo_create(surface.get()));
    Writer w(cr.get());

    // Header: the clinic at the left, the date at the right, a teal rule under both.
    w.font(18, true);
    w.colour(0.07, 0.45, 0.55);
    w.paragraph(doc.clinicName, 0, kContentWidth - 120);
    w.font(10, false);
    w.colour(0.3, 0.38, 0.45);
    cairo_move_to(cr.get(), 0, 0);
    w.rightAligned(doc.date, kMargin + 18);
    if (!doc.clinicAddress.empty()) w.paragraph(doc.clinicAddress);
    w.font(12, true);
    w.colour(0.08, 0.1, 0.14);
    w.paragraph(doc.doctorName);
    w.gap(6);
    w.rule(0.16, 0.6, 0.55, 1.5);

    section(w, "PATIENT");
    w.font(12, true);
    w.paragraph(doc.patientName);
    w.font(10, false);
    if (!doc.patientDetails.empty()) w.paragraph(doc.patientDetails);

    section(w, "DIAGNOSIS");
    w.paragraph(doc.diagnosis.empty() ? "-" : doc.diagnosis);

    section(w, "Rx");
    if (!doc.medicineLines.empty()) {
      int n = 0;
      for (const auto& line : doc.medicineLines) w.paragraph(std::to_string(++n) + ". " + line, 4);
    } else if (!doc.prescriptionText.empty()) {
      w.paragraph(doc.prescriptionText, 4);
    } else {
      w.paragraph("No medicines prescribed", 4);
    }

    if (!doc.advice.empty()) {
      section(w, "ADVICE");
      w.paragraph(doc.advice);
    }
    if (!doc.followUp.empty()) {
      section(w, "FOLLOW-UP");
      w.paragraph(doc.followUp);
    }

    w.gap(28);
    w.rule(0.85, 0.88, 0.9);
    w.font(8, false);
    w.colour(0.45, 0.5, 0.55);
    w.paragraph("Generated by Halvora. This prescription is valid with the doctor's signature.");
    cairo_show_page(cr.get());
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
      throw std::runtime_error(std::string("cairo: ") +
                               cairo_status_to_string(cairo_status(cr.get())));
  }
  cairo_surface_finish(surface.get());
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cannot finish the PDF");
  return out;
}

}  // namespace halvora::service
