/*
 * Turns one consultation's document into PDF bytes. renderPrescriptionPdf opens a cairo surface
 * that streams into a string, and PrescriptionPainter draws the sections onto it through a Canvas.
 * The sections share the canvas's cursor y, so the order of the calls in paint() is the order on
 * the page. Text is laid out and measured by Pango first, then either placed at a fixed spot or
 * flowed line by line over page breaks. Every page start calls back into the painter for the
 * watermarks and bars.
 */
#include "pdf/prescription_pdf.hpp"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>

#include "pdf/pdf_images.hpp"
#include "pdf/prescription_labels.hpp"

namespace halvora::service {

namespace {

// Channels run from 0 to 1, as cairo takes them, not from 0 to 255.
struct Rgb {
  double r, g, b;
};
constexpr Rgb kText{0.08, 0.1, 0.14};
constexpr Rgb kMuted{0.38, 0.42, 0.48};
constexpr Rgb kRule{0.8, 0.82, 0.85};
constexpr Rgb kShade{0.98, 0.98, 0.98};  // every second medicine row, #fafafa

// "#rrggbb"; anything else is the default accent.
Rgb accentOf(const std::string& hex) {
  unsigned value = 0;
  // The size check comes first, so a short form such as "#fff" is not parsed. "#2563eb" becomes
  // 0x25, 0x63 and 0xeb, which is 37, 99 and 235 out of 255, or about 0.145, 0.388 and 0.922.
  if (hex.size() == 7 && hex[0] == '#' && std::sscanf(hex.c_str() + 1, "%6x", &value) == 1)
    return {(value >> 16 & 255) / 255.0, (value >> 8 & 255) / 255.0, (value & 255) / 255.0};
  // The recursion ends after one step because the default accent is itself a well-formed
  // "#rrggbb"; a default that failed the test above would recurse without end.
  return accentOf(PrescriptionStyle().accentColor);
}
// The accent washed out towards white, as the table's header row carries it.
Rgb tintOf(Rgb c) {
  // Each channel goes 95% of the way to 1: a red of 0.145 becomes 0.145 + 0.855 * 0.95, about
  // 0.957.
  return {c.r + (1 - c.r) * 0.95, c.g + (1 - c.g) * 0.95, c.b + (1 - c.b) * 0.95};
}

// The chosen face for Latin text; Devanagari and the other Indian scripts always fall back to
// Noto Sans, which fontconfig completes with the script's own Noto face.
std::string familyOf(const std::string& fontFamily) {
  // Any name but "Times" and "Courier" gets the sans face, including the style's default
  // "Helvetica".
  std::string latin = fontFamily == "Times"     ? "Noto Serif"
                      : fontFamily == "Courier" ? "DejaVu Sans Mono"
                                                : "Noto Sans";
  return latin + ", Noto Sans Devanagari, Noto Sans";
}

// Text from the document must pass through here before it is joined into markup: a bare "&" or "<"
// would make Pango reject the whole string. GLib allocates the result, hence g_free as the
// deleter.
std::string escaped(const std::string& text) {
  std::unique_ptr<char, decltype(&g_free)> out(g_markup_escape_text(text.c_str(), -1), g_free);
  return out.get();
}
// Returns markup, so the result goes to Canvas::text; Canvas::plain would escape the tags and
// print them.
std::string bold(const std::string& label) { return "<b>" + escaped(label) + ":</b> "; }

// Replaces the first occurrence only, and returns the text unchanged when there is none.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  if (auto at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Paise are printed only when there are some: 500 gives "Rs. 500/-" and 499.5 gives "Rs.
// 499.50/-".
std::string rupees(double amount) {
  char buffer[32];
  if (amount == std::floor(amount))
    std::snprintf(buffer, sizeof buffer, "Rs. %.0f/-", amount);
  else
    std::snprintf(buffer, sizeof buffer, "Rs. %.2f/-", amount);
  return buffer;
}

// Cairo calls this with each piece of the PDF as it is produced. The closure is the output string,
// which therefore has to outlive the surface.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

using Layout = std::unique_ptr<PangoLayout, decltype(&g_object_unref)>;

// The size is in points and already scaled for the paper by the caller.
struct Font {
  double size;
  bool bold = false;
  bool italic = false;
};

// The page being drawn, its cursor, and the page breaks.
class Canvas {
 public:
  // The margin shrinks with the scale: 38 points on A4, 38 * 0.78 = 29.64 on A5. The language tag
  // reaches Pango with each layout, where it can select the letter forms of that language.
  Canvas(cairo_t* cr, const PrescriptionDocument& doc, double width, double height, double scale)
      : cr_(cr),
        family_(familyOf(doc.style.fontFamily)),
        language_(
            pango_language_from_string(doc.language == "en" ? "en-in" : doc.language.c_str())),
        width_(width),
        height_(height),
        scale_(scale),
        margin_(38 * scale) {}

  double s() const { return scale_; }
  double left() const { return margin_; }
  double right() const { return width_ - margin_; }
  double contentWidth() const { return width_ - 2 * margin_; }
  double bottom() const { return height_ - margin_; }
  // The cursor, in points from the top edge of the page and growing downwards. The painter moves
  // it directly for gaps.
  double y = 0;

  // Everything every page carries (the watermarks, the accent bars).
  std::function<void()> onPage;

  // Lays out markup without drawing it, so that callers can measure it before they choose a place.
  // A negative width means no wrapping, and the layout is then as wide as its text.
  Layout text(const std::string& markup, Font f, double width,
              PangoAlignment align = PANGO_ALIGN_LEFT) {
    Layout layout(pango_cairo_create_layout(cr_), g_object_unref);
    auto* context = pango_layout_get_context(layout.get());
    pango_context_set_language(context, language_);
    // Pango does not notice changes made to a context behind a layout's back; this call makes the
    // layout use the new language.
    pango_layout_context_changed(layout.get());
    auto* desc = pango_font_description_from_string(family_.c_str());
    // An absolute size is in cairo's units, which are points on a PDF surface. The ordinary size
    // setter would be multiplied by Pango's font resolution as well.
    pango_font_description_set_absolute_size(desc, f.size * PANGO_SCALE);
    if (f.bold) pango_font_description_set_weight(desc, PANGO_WEIGHT_BOLD);
    if (f.italic) pango_font_description_set_style(desc, PANGO_STYLE_ITALIC);
    pango_layout_set_font_description(layout.get(), desc);
    // The layout has taken its own copy of the description, so this one can be freed here.
    pango_font_description_free(desc);
    pango_layout_set_width(layout.get(), width < 0 ? -1 : static_cast<int>(width * PANGO_SCALE));
    // Lines break between words, and inside a word only when it is too long for a line of its own,
    // so a long unbroken entry still stays within its column.
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout.get(), align);
    pango_layout_set_markup(layout.get(), markup.c_str(), -1);
    return layout;
  }
  // For text that carries no markup of its own: it is escaped, so "A & B" prints as written.
  Layout plain(const std::string& text, Font f, double width,
               PangoAlignment align = PANGO_ALIGN_LEFT) {
    return this->text(escaped(text), f, width, align);
  }

  // Pango measures in units of 1/PANGO_SCALE point; dividing by a double keeps the fraction that
  // integer division would drop. An empty text still has the height of one line.
  static double heightOf(PangoLayout* layout) {
    int w = 0, h = 0;
    pango_layout_get_size(layout, &w, &h);
    return h / double(PANGO_SCALE);
  }
  static double widthOf(PangoLayout* layout) {
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return logical.width / double(PANGO_SCALE);
  }

  // Draws the layout with its top at (x, top), where it stands; no page break.
  void place(PangoLayout* layout, double x, double top, Rgb c) {
    cairo_set_source_rgb(cr_, c.r, c.g, c.b);
    cairo_move_to(cr_, x, top);
    pango_cairo_show_layout(cr_, layout);
  }

  // Draws the layout at the cursor line by line, going on on a new page wherever this one
  // ends, and moves the cursor below it.
  void flow(PangoLayout* layout, double x, Rgb c) {
    cairo_set_source_rgb(cr_, c.r, c.g, c.b);
    double origin = y;
    auto* it = pango_layout_get_iter(layout);
    do {
      PangoRectangle logical;
      pango_layout_iter_get_line_extents(it, nullptr, &logical);
      double top = origin + logical.y / double(PANGO_SCALE);
      double h = logical.height / double(PANGO_SCALE);
      // A line goes over to the next page whole. The test is made once per line, so a line taller
      // than a page is still drawn and the loop goes on.
      if (top + h > bottom()) {
        newPage();
        // Must come after newPage(), which has reset y to the top margin.
        origin = y - logical.y / double(PANGO_SCALE);
        top = y;
        // The page hook draws on the same cairo context, so the text colour is set again before
        // the line is drawn.
        cairo_set_source_rgb(cr_, c.r, c.g, c.b);
      }
      // A single line is drawn from its baseline, unlike place(), which starts from the top of the
      // layout. logical.x carries the offset that centring or right alignment gives the line.
      cairo_move_to(cr_, x + logical.x / double(PANGO_SCALE),
                    origin + pango_layout_iter_get_baseline(it) / double(PANGO_SCALE));
      pango_cairo_show_layout_line(cr_, pango_layout_iter_get_line_readonly(it));
      y = top + h;
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
  }

  // Draws a filled bar from the cursor down and moves the cursor by its thickness. It makes no
  // page break itself.
  void rule(Rgb c, double thickness, double x0, double x1) {
    cairo_save(cr_);
    cairo_set_source_rgb(cr_, c.r, c.g, c.b);
    cairo_rectangle(cr_, x0, y, x1 - x0, thickness);
    cairo_fill(cr_);
    cairo_restore(cr_);
    y += thickness;
  }
  void fill(Rgb c, double x, double top, double w, double h) {
    cairo_save(cr_);
    cairo_set_source_rgb(cr_, c.r, c.g, c.b);
    cairo_rectangle(cr_, x, top, w, h);
    cairo_fill(cr_);
    cairo_restore(cr_);
  }

  // A new page when less than `height` is left on this one.
  void ensureRoom(double height) {
    // For blocks that are drawn with place() or fill(), which never break a page. A block taller
    // than a whole page gets a fresh page but may still run past its end.
    if (y + height > bottom()) newPage();
  }
  void newPage() {
    // Cairo finishes the current page and begins an empty one; the cursor and the page hook are
    // then set up as for the first page.
    cairo_show_page(cr_);
    startPage();
  }
  void startPage() {
    // Called directly for the first page, which has nothing before it to finish. The hook runs
    // before any content, so what it draws lies underneath.
    y = margin_;
    if (onPage) onPage();
  }

  cairo_t* cr() const { return cr_; }
  double width() const { return width_; }
  double height() const { return height_; }

 private:
  cairo_t* cr_;
  std::string family_;
  PangoLanguage* language_;
  double width_, height_, scale_, margin_;
};

// Keeps references to the canvas and the document, and through the document to its style, so both
// must outlive the painter.
class PrescriptionPainter {
 public:
  PrescriptionPainter(Canvas& canvas, const PrescriptionDocument& doc)
      : c_(canvas),
        doc_(doc),
        style_(doc.style),
        words_(prescriptionLabels(doc.language)),
        accent_(accentOf(doc.style.accentColor)),
        gap_(doc.style.spacing == "compact"    ? 0.6
             : doc.style.spacing == "spacious" ? 1.5
                                               : 1.0) {
    // Pictures are decoded once here and reused on each page. One that cannot be decoded leaves
    // its optional empty, and the prescription is drawn as if it had none.
    if (!doc.logo.empty()) logo_ = Picture::decode(doc.logo);
    if (logo_ && style_.logoWatermarkEnabled) logoMark_ = logo_->greyscale();
    if (!doc.signature.empty()) signature_ = Picture::decode(doc.signature);
  }

  void paint() {
    // Must be set before startPage(), or the first page would lack its watermarks and bars. The
    // lambda holds this painter, so the canvas must not start a page after the painter is gone.
    c_.onPage = [this] { pageFurniture(); };
    c_.startPage();
    letterhead();
    doctorLine();
    patientStrip();
    prescription();
    closing();
    signature();
    footer();
  }

 private:
  double s() const { return c_.s(); }
  // Only these gaps follow the style's spacing; font sizes and fixed offsets do not. gap(10) with
  // "compact" on A5 moves the cursor 10 * 0.78 * 0.6 = 4.68 points.
  void gap(double points) { c_.y += points * s() * gap_; }

  // Runs as the canvas's page hook, in the middle of a flow() when text crosses a page, so it must
  // leave the cursor alone.
  void pageFurniture() {
    auto* cr = c_.cr();
    double w = c_.width(), h = c_.height();
    if (logoMark_) {
      double side = 200 * s();
      logoMark_->draw(cr, (w - side) / 2, (h - side) / 2, side, side, 0.06);
    }
    if (!style_.watermarkText.empty()) {
      // Laid out without a width so that it stays on one line, since it is centred by its measured
      // size below.
      auto layout = c_.plain(style_.watermarkText, {54 * s(), true}, -1);
      double lw = Canvas::widthOf(layout.get()), lh = Canvas::heightOf(layout.get());
      cairo_save(cr);
      // The origin moves to the middle of the page before the turn, so the text rotates about its
      // own centre. Cairo's y axis points down, which makes the negative angle rise to the right.
      // Save and restore keep the turn away from the rest of the page.
      cairo_translate(cr, w / 2, h / 2);
      cairo_rotate(cr, -35 * M_PI / 180);
      cairo_move_to(cr, -lw / 2, -lh / 2);
      // The opacity is a percentage: the default 8 gives an alpha of 0.08.
      cairo_set_source_rgba(cr, 0.5, 0.5, 0.5, style_.watermarkOpacity / 100.0);
      pango_cairo_show_layout(cr, layout.get());
      cairo_restore(cr);
    }
    c_.fill(accent_, 0, 0, w, 4 * s());
    c_.fill(accent_, 0, h - 3 * s(), w, 3 * s());
  }

  void letterhead() {
    auto align = style_.headerAlign == "left"    ? PANGO_ALIGN_LEFT
                 : style_.headerAlign == "right" ? PANGO_ALIGN_RIGHT
                                                 : PANGO_ALIGN_CENTER;
    double logoSide = 54 * s();
    double x = c_.left(), width = c_.contentWidth();
    double top = c_.y;
    // A centred logo stands above the title and pushes the cursor down. A logo at the side stands
    // beside it: the text gets 54 + 12 = 66 points less width, before scaling, and starts further
    // right only when the logo is on the left.
    if (logo_) {
      if (align == PANGO_ALIGN_CENTER) {
        logo_->draw(c_.cr(), (c_.width() - logoSide) / 2, top, logoSide, logoSide);
        c_.y += logoSide + 4 * s();
      } else {
        double lx = align == PANGO_ALIGN_LEFT ? c_.left() : c_.right() - logoSide;
        logo_->draw(c_.cr(), lx, top, logoSide, logoSide);
        width -= logoSide + 12 * s();
        if (align == PANGO_ALIGN_LEFT) x += logoSide + 12 * s();
      }
    }
    auto title = c_.plain(doc_.clinicName, {style_.headerFontSize * s(), true}, width, align);
    c_.flow(title.get(), x, accent_);
    if (!doc_.clinicSubtitle.empty()) {
      auto sub = c_.plain(doc_.clinicSubtitle, {9 * s()}, width, align);
      c_.flow(sub.get(), x, kMuted);
    }
    std::string contact;
    if (style_.showClinicPhone && !doc_.clinicPhone.empty())
      contact = std::string(words_.phone) + ": " + doc_.clinicPhone;
    // The separator is added only when the phone is already there, so an e-mail address alone has
    // none before it.
    if (style_.showClinicEmail && !doc_.clinicEmail.empty())
      contact += (contact.empty() ? "" : "  |  ") + doc_.clinicEmail;
    if (!contact.empty()) {
      auto line = c_.plain(contact, {8.5 * s()}, width, align);
      c_.flow(line.get(), x, kMuted);
    }
    // With a logo at the side the text may be shorter than the picture; the rule below has to
    // clear whichever reaches lower.
    if (logo_ && align != PANGO_ALIGN_CENTER) c_.y = std::max(c_.y, top + logoSide);
    gap(8);
    c_.rule(accent_, 1.2 * s(), c_.left(), c_.right());
    gap(10);
  }

  void doctorLine() {
    double top = c_.y;
    double dateWidth = 150 * s();
    // The date is placed without moving the cursor, so the doctor's name can start at the same
    // height in the width left beside it.
    auto date =
        c_.text(bold(words_.date) + escaped(doc_.date), {9.5 * s()}, dateWidth, PANGO_ALIGN_RIGHT);
    c_.place(date.get(), c_.right() - dateWidth, top + 2 * s(), kText);
    auto name = c_.plain(doc_.doctorName, {13 * s(), true}, c_.contentWidth() - dateWidth);
    c_.flow(name.get(), c_.left(), kText);
    if (!doc_.doctorDegree.empty()) {
      auto degree = c_.plain(doc_.doctorDegree, {9.5 * s()}, c_.contentWidth() - dateWidth);
      c_.flow(degree.get(), c_.left(), kMuted);
    }
    c_.y = std::max(c_.y, top + Canvas::heightOf(date.get()));
    gap(8);
  }

  void patientStrip() {
    c_.rule(kRule, 0.6 * s(), c_.left(), c_.right());
    gap(5);
    // The whole strip is one string of markup, so its fields wrap together like a sentence. Values
    // from the document are escaped as they are joined; Canvas::text does not do it.
    std::string line = bold(words_.patient) + "<b>" + escaped(doc_.patientName) + "</b>";
    if (doc_.patientAge)
      line += "     " + bold(words_.age) + std::to_string(*doc_.patientAge) + " " + words_.years;
    if (!doc_.patientGender.empty()) {
      // Any value other than these two, not just "OTHER", prints the word for other.
      auto g = doc_.patientGender == "MALE"     ? words_.male
               : doc_.patientGender == "FEMALE" ? words_.female
                                                : words_.other;
      line += "     " + bold(words_.gender) + escaped(g);
    }
    if (!doc_.patientPhone.empty())
      line += "     " + bold(words_.phone) + escaped(doc_.patientPhone);
    auto strip = c_.text(line, {9.5 * s()}, c_.contentWidth());
    c_.flow(strip.get(), c_.left(), kText);
    if (style_.showSymptoms && !doc_.symptoms.empty()) {
      gap(3);
      auto symptoms = c_.text(bold(words_.chiefComplaints) + escaped(doc_.symptoms), {9.5 * s()},
                              c_.contentWidth());
      c_.flow(symptoms.get(), c_.left(), kText);
    }
    gap(5);
    c_.rule(kRule, 0.6 * s(), c_.left(), c_.right());
    gap(10);
  }

  void prescription() {
    auto rx = c_.plain("Rx", {22 * s(), true, true}, -1);
    // Asks for 40 points beyond the heading, scaled, so that "Rx" is not left alone at the foot of
    // a page.
    c_.ensureRoom(Canvas::heightOf(rx.get()) + 40 * s());
    c_.flow(rx.get(), c_.left(), accent_);
    if (style_.showDiagnosis && !doc_.diagnosis.empty()) {
      gap(2);
      auto diagnosis =
          c_.text(bold(words_.diagnosis) + escaped(doc_.diagnosis), {10 * s()}, c_.contentWidth());
      c_.flow(diagnosis.get(), c_.left(), kText);
    }
    gap(8);
    // The medicine list wins over the free text; with neither, the fixed line for no medicines is
    // printed.
    if (!doc_.medicines.empty()) {
      medicineTable();
    } else {
      auto text =
          c_.plain(doc_.prescriptionText.empty() ? words_.noMedicines : doc_.prescriptionText,
                   {10 * s()}, c_.contentWidth());
      c_.flow(text.get(), c_.left(), kText);
    }
    gap(10);
  }

  // One row of the table: its cells' layouts at their columns, shaded when asked.
  void tableRow(const std::vector<std::pair<Layout, Layout>>& cells, std::optional<Rgb> shade) {
    // The shares add up to 1 and must match those in medicineTable(): there they set the width the
    // cells wrap to, here the place where each column starts.
    static constexpr double kShares[] = {0.06, 0.4, 0.16, 0.22, 0.16};
    double pad = 4 * s() * gap_;
    double height = 0;
    // The row is as high as its tallest cell, the second text included. With texts of 13 and 11
    // points and a padding of 4, that is 13 + 11 + 8 = 32.
    for (const auto& [main, extra] : cells)
      height = std::max(height,
                        Canvas::heightOf(main.get()) + (extra ? Canvas::heightOf(extra.get()) : 0));
    height += 2 * pad;
    c_.ensureRoom(height);
    // The shade goes down before the cells, which it would otherwise cover.
    if (shade) c_.fill(*shade, c_.left(), c_.y, c_.contentWidth(), height);
    double x = c_.left();
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const auto& [main, extra] = cells[i];
      c_.place(main.get(), x + 4 * s(), c_.y + pad, kText);
      if (extra)
        c_.place(extra.get(), x + 4 * s(), c_.y + pad + Canvas::heightOf(main.get()), kMuted);
      x += kShares[i] * c_.contentWidth();
    }
    c_.y += height;
  }

  void medicineTable() {
    static constexpr double kShares[] = {0.06, 0.4, 0.16, 0.22, 0.16};
    // Four points are kept free on either side of the text; tableRow() starts it four points into
    // the column. On A4 the medicine column is 0.4 * 519.28, about 207.7 points, which leaves
    // 199.7 for text.
    auto cellWidth = [&](int i) { return kShares[i] * c_.contentWidth() - 8 * s(); };
    auto header = [&] {
      std::vector<std::pair<Layout, Layout>> cells;
      const char* titles[] = {"#", words_.medicine, words_.dosage, words_.frequency,
                              words_.duration};
      // The second layout of a pair is the smaller text under the first, and null when there is
      // none. The deleter is a function pointer, so even a null Layout has to be given one.
      for (int i = 0; i < 5; ++i)
        cells.emplace_back(c_.plain(titles[i], {8.5 * s(), true}, cellWidth(i)),
                           Layout(nullptr, g_object_unref));
      tableRow(cells, tintOf(accent_));
    };
    header();
    int n = 0;
    for (const auto& m : doc_.medicines) {
      // Entries with a blank name are passed over before n is counted, so the printed numbers have
      // no holes and the shading still falls on every second printed row.
      if (m.name.find_first_not_of(" \t") == std::string::npos) continue;
      ++n;
      std::vector<std::pair<Layout, Layout>> cells;
      cells.emplace_back(c_.plain(std::to_string(n) + ".", {9 * s()}, cellWidth(0)),
                         Layout(nullptr, g_object_unref));
      cells.emplace_back(c_.plain(m.name, {9.5 * s(), true}, cellWidth(1)),
                         m.instructions.empty()
                             ? Layout(nullptr, g_object_unref)
                             : c_.plain(m.instructions, {8 * s(), false, true}, cellWidth(1)));
      for (int i = 2; i < 5; ++i) {
        const auto& value = i == 2 ? m.dosage : i == 3 ? m.frequency : m.duration;
        cells.emplace_back(c_.plain(value, {9 * s()}, cellWidth(i)),
                           Layout(nullptr, g_object_unref));
      }
      tableRow(cells, n % 2 == 0 ? std::optional(kShade) : std::nullopt);
    }
    c_.rule(kRule, 0.6 * s(), c_.left(), c_.right());
  }

  void labelled(const char* label, const std::string& value) {
    auto layout = c_.text(bold(label) + escaped(value), {10 * s()}, c_.contentWidth());
    c_.flow(layout.get(), c_.left(), kText);
    gap(6);
  }

  void closing() {
    if (style_.showAdvice && !doc_.advice.empty()) labelled(words_.advice, doc_.advice);
    if (!doc_.followUp.empty()) labelled(words_.followUp, doc_.followUp);
    // The fee is tested for being present, not for being above zero: a fee of 0 prints as "Rs.
    // 0/-".
    if (style_.showFee && doc_.fee) {
      c_.rule(kRule, 0.6 * s(), c_.left(), c_.right());
      gap(4);
      labelled(words_.fee, rupees(*doc_.fee));
    }
  }

  void signature() {
    double width = 180 * s();
    double x = c_.right() - width;
    // Without a picture, 26 points, scaled, stay blank above the line.
    double imageHeight = signature_ ? 40 * s() : 26 * s();
    auto name = c_.plain(doc_.doctorName, {10 * s(), true}, width, PANGO_ALIGN_CENTER);
    auto degree = c_.plain(doc_.doctorDegree, {8.5 * s()}, width, PANGO_ALIGN_CENTER);
    auto note = c_.plain(words_.signature, {7.5 * s()}, width, PANGO_ALIGN_CENTER);
    // Room is asked for before the picture is drawn, because neither the picture nor the rule can
    // break a page.
    c_.ensureRoom(imageHeight + 6 * s() + Canvas::heightOf(name.get()) +
                  Canvas::heightOf(degree.get()) + Canvas::heightOf(note.get()));
    gap(6);
    if (signature_) signature_->draw(c_.cr(), x + 20 * s(), c_.y, width - 40 * s(), imageHeight);
    c_.y += imageHeight + 2 * s();
    c_.rule(kMuted, 0.6 * s(), x + 10 * s(), c_.right() - 10 * s());
    c_.y += 3 * s();
    c_.flow(name.get(), x, kText);
    if (!doc_.doctorDegree.empty()) c_.flow(degree.get(), x, kMuted);
    c_.flow(note.get(), x, kMuted);
  }

  void footer() {
    bool qr = style_.showQrCode && !doc_.nextVisitUrl.empty();
    const std::string& footerText =
        style_.footerText.empty() ? PrescriptionStyle().footerText : style_.footerText;
    double qrSide = 66 * s();
    double textWidth = qr ? c_.contentWidth() - qrSide - 16 * s() : c_.contentWidth();
    // Beside a QR code the text is set left whatever the style says; the footer's own alignment
    // counts only without one.
    auto align = qr                              ? PANGO_ALIGN_LEFT
                 : style_.footerAlign == "left"  ? PANGO_ALIGN_LEFT
                 : style_.footerAlign == "right" ? PANGO_ALIGN_RIGHT
                                                 : PANGO_ALIGN_CENTER;
    std::vector<std::pair<Layout, Rgb>> lines;
    if (qr)
      for (const char* bullet : {words_.bookOnline, words_.liveQueue, words_.skipWaiting})
        lines.emplace_back(c_.plain(std::string("\u2022 ") + bullet, {8 * s()}, textWidth, align),
                           kText);
    lines.emplace_back(c_.plain(footerText, {8.5 * s(), false, true}, textWidth, align), kText);
    lines.emplace_back(c_.plain(words_.computerGenerated, {7 * s()}, textWidth, align), kMuted);
    // The partner's name goes in before plain() escapes the line, so it needs no escaping of its
    // own.
    if (!doc_.sponsorName.empty())
      lines.emplace_back(c_.plain(replaced(words_.inAssociationWith, "{name}", doc_.sponsorName),
                                  {7.5 * s(), true}, textWidth, align),
                         accent_);
    double textHeight = 0;
    for (const auto& [layout, colour] : lines) textHeight += Canvas::heightOf(layout.get());
    auto scan = c_.plain(words_.scanQr, {7 * s()}, qrSide + 20 * s(), PANGO_ALIGN_CENTER);
    // The taller of the text column and the code with its caption decides. The extra 8 points hold
    // the 0.6 point rule and reach the 7 point offset at which both begin.
    double height =
        std::max(textHeight, qr ? qrSide + Canvas::heightOf(scan.get()) : 0.0) + 8 * s();
    c_.ensureRoom(height + 12 * s());
    // The footer stands at the foot of the page, however much is blank above it. The room was
    // checked just before with the cursor still below the content; this jump would otherwise draw
    // over it.
    c_.y = c_.bottom() - height;
    c_.rule(kRule, 0.6 * s(), c_.left(), c_.right());
    double top = c_.y + 7 * s();
    double y = top;
    for (const auto& [layout, colour] : lines) {
      c_.place(layout.get(), c_.left(), y, colour);
      y += Canvas::heightOf(layout.get());
    }
    if (qr) {
      double qx = c_.right() - qrSide;
      drawQrCode(c_.cr(), doc_.nextVisitUrl, qx, top, qrSide);
      // The caption is 20 points wider than the code and starts 10 points before it, so it is
      // centred beneath.
      c_.place(scan.get(), qx - 10 * s(), top + qrSide, kMuted);
    }
  }

  Canvas& c_;
  const PrescriptionDocument& doc_;
  const PrescriptionStyle& style_;
  const PrescriptionLabels& words_;
  Rgb accent_;
  double gap_;
  std::optional<Picture> logo_, logoMark_, signature_;
};

// One deleter for both cairo types; the overload is chosen by the pointer's type.
struct CairoDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

}  // namespace

std::string renderPrescriptionPdf(const PrescriptionDocument& doc) {
  // Anything other than "A5" is drawn on A4. The A5 scale of 0.78 shrinks fonts and distances,
  // while the page keeps its true size.
  bool a5 = doc.style.paperSize == "A5";
  double width = a5 ? 419.53 : 595.28, height = a5 ? 595.28 : 841.89;  // points
  // Declared before the surface so that it is destroyed after it: cairo may still write to the
  // string while the surface is being closed, also when an exception leaves this function.
  std::string out;
  std::unique_ptr<cairo_surface_t, CairoDeleter> surface(
      cairo_pdf_surface_create_for_stream(appendBytes, &out, width, height));
  // Cairo returns a surface object even on failure and reports the error through its status, so a
  // null check would not do.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cannot create the PDF surface");
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE,
                                 ("Prescription - " + doc.patientName).c_str());
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "Halvora");
  {
    std::unique_ptr<cairo_t, CairoDeleter> cr(cairo_create(surface.get()));
    Canvas canvas(cr.get(), doc, width, height, a5 ? 0.78 : 1.0);
    PrescriptionPainter(canvas, doc).paint();
    // Finishes the last page; newPage() has done so only for the pages before it.
    cairo_show_page(cr.get());
    // A cairo context keeps its first error and ignores later drawing, so one check at the end
    // covers every call made while painting.
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
      throw std::runtime_error(std::string("cairo: ") +
                               cairo_status_to_string(cairo_status(cr.get())));
  }
  // Finishing writes out the rest of the file through appendBytes. The string is a complete PDF
  // only after this, and a late write error shows up only in the status below.
  cairo_surface_finish(surface.get());
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cannot finish the PDF");
  return out;
}

}  // namespace halvora::service
