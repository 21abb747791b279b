/*
 * Recognises, measures, decodes and draws the pictures placed in PDFs, and draws QR codes.
 * Picture::decode() detects the type from the leading bytes, checks a raster's declared size
 * before decoding it, and keeps either an SVG handle or a cairo surface. draw() and greyscale()
 * then work from whichever of the two is set. Surfaces and handles are held by shared_ptr, so
 * copies of a Picture share them. Bytes that cannot be used give an empty result rather than an
 * exception.
 */
#include "pdf/pdf_images.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <librsvg/rsvg.h>
#include <qrencode.h>

#include <algorithm>
#include <cstring>

#include "crypto/random.hpp"

namespace halvora::service {

namespace {

// A cursor over bytes it does not own; they must outlive the read.
struct ReadState {
  std::string_view data;
  std::size_t at = 0;
};

// Cairo wants exactly length bytes or an error, so a truncated PNG fails here. Comparing against
// the remainder avoids overflow in at + length.
cairo_status_t readBytes(void* closure, unsigned char* out, unsigned int length) {
  auto* s = static_cast<ReadState*>(closure);
  if (s->data.size() - s->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, s->data.data() + s->at, length);
  s->at += length;
  return CAIRO_STATUS_SUCCESS;
}

// Takes over the caller's reference. Cairo reports failure through an error surface rather than
// null, so the status is checked, and a failed surface is still released.
std::shared_ptr<cairo_surface_t> ownSurface(cairo_surface_t* s) {
  if (!s || cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    if (s) cairo_surface_destroy(s);
    return nullptr;
  }
  return {s, cairo_surface_destroy};
}

// A gdk-pixbuf picture as a cairo image (premultiplied ARGB).
std::shared_ptr<cairo_surface_t> pixbufSurface(const std::string& bytes) {
  GError* error = nullptr;
  auto* loader = gdk_pixbuf_loader_new();
  // Closing completes the parse and reports truncated data; it runs only when the write succeeded.
  bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()),
                                    bytes.size(), &error) &&
            gdk_pixbuf_loader_close(loader, &error);
  if (error) g_error_free(error);
  // The loader owns this pixbuf, so its pixels are copied out before the loader is released below.
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  std::shared_ptr<cairo_surface_t> out;
  if (pixbuf) {
    int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
    out = ownSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    if (out) {
      // Cairo needs a flush before its pixels are touched directly and mark_dirty afterwards.
      cairo_surface_flush(out.get());
      auto* dst = cairo_image_surface_get_data(out.get());
      int dstStride = cairo_image_surface_get_stride(out.get());
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const guchar* p = src + y * stride + x * channels;
          unsigned a = channels == 4 ? p[3] : 255;
          // Cairo expects colours already multiplied by alpha in a native-endian word: red 200 at
          // alpha 128 is stored as 200 * 128 / 255 = 100.
          auto* d = reinterpret_cast<std::uint32_t*>(dst + y * dstStride) + x;
          *d = (a << 24) | ((p[0] * a / 255) << 16) | ((p[1] * a / 255) << 8) | (p[2] * a / 255);
        }
      cairo_surface_mark_dirty(out.get());
    }
  }
  g_object_unref(loader);
  return out;
}

// The caller must ensure that at + n lies within b, and n is at most 4. Bytes 01 02 read as 258
// here and as 513 in littleEndian().
std::uint32_t bigEndian(std::string_view b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}
std::uint32_t littleEndian(std::string_view b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

// Walks the segments from marker to marker until a frame header, which holds the size. Embedded
// thumbnails are skipped along with the segment that contains them.
std::optional<PictureSize> jpegSize(std::string_view b) {
  std::size_t at = 2;  // after the start-of-image marker
  while (at + 4 <= b.size()) {
    if (static_cast<unsigned char>(b[at]) != 0xFF) return std::nullopt;
    unsigned marker = static_cast<unsigned char>(b[at + 1]);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no length
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // image data before any frame
    auto length = bigEndian(b, at + 2, 2);
    // C0 to CF are frame headers except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
    // coding conditions).
    bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                 marker != 0xCC;
    if (frame) {
      // Marker, length and precision take 5 bytes, then come height and width, 2 bytes each and
      // height first.
      if (at + 9 > b.size()) return std::nullopt;
      return PictureSize{double(bigEndian(b, at + 7, 2)), double(bigEndian(b, at + 5, 2))};
    }
    if (length < 2) return std::nullopt;
    // The length counts its own 2 bytes but not the marker's: a length of 16 moves on by 18.
    at += 2 + length;
  }
  return std::nullopt;
}

std::optional<PictureSize> webpSize(std::string_view b) {
  // 30 bytes cover the furthest read of each layout below (27 + 3 and 28 + 2). The first chunk's
  // name is at 12 and its payload at 20.
  if (b.size() < 30) return std::nullopt;
  auto chunk = b.substr(12, 4);
  // The extended header stores each side less one in 24 bits, so 799 means 800.
  if (chunk == "VP8X")
    return PictureSize{double(littleEndian(b, 24, 3) + 1), double(littleEndian(b, 27, 3) + 1)};
  if (chunk == "VP8L") {
    // After a signature byte at 20, width less one fills the low 14 bits and height less one the
    // next 14.
    auto bits = littleEndian(b, 21, 4);
    return PictureSize{double((bits & 0x3FFF) + 1), double(((bits >> 14) & 0x3FFF) + 1)};
  }
  // The sizes follow a 3-byte frame tag and a 3-byte start code; the mask drops the two scaling
  // bits above each.
  if (chunk == "VP8 ")
    return PictureSize{double(littleEndian(b, 26, 2) & 0x3FFF),
                       double(littleEndian(b, 28, 2) & 0x3FFF)};
  return std::nullopt;
}

// The width and height an SVG document declares, in pixels (units converted at 96 per inch);
// {0, 0} when it declares none.
PictureSize svgDeclaredSize(RsvgHandle* handle) {
  gdouble w = 0, h = 0;
  if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) && w > 0 && h > 0) return {w, h};
  return {};
}

}  // namespace

std::optional<PictureSize> declaredSize(std::string_view bytes) {
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) {
    // IHDR must be the first chunk, with width at 16 and height at 20.
    if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR") return std::nullopt;
    return PictureSize{double(bigEndian(bytes, 16, 4)), double(bigEndian(bytes, 20, 4))};
  }
  if (bytes.starts_with("\xFF\xD8\xFF")) return jpegSize(bytes);
  // RIFF also wraps other formats such as WAV, so the form type at 8 decides.
  if (bytes.starts_with("RIFF") && bytes.size() >= 12 && bytes.substr(8, 4) == "WEBP")
    return webpSize(bytes);
  auto type = pictureType(bytes);
  if (!type || std::strcmp(type, "image/svg+xml") != 0) return std::nullopt;
  GError* error = nullptr;
  auto* handle =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(bytes.data()), bytes.size(), &error);
  if (error) g_error_free(error);
  if (!handle) return std::nullopt;
  // An SVG without a declared size answers {0, 0}, which differs from nullopt for unreadable
  // bytes.
  auto size = svgDeclaredSize(handle);
  g_object_unref(handle);
  return size;
}

// Answers a string literal, or nullptr for other formats. WebP is among those, although
// declaredSize() measures it.
const char* pictureType(std::string_view bytes) {
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  if (bytes.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  auto text = bytes.substr(0, 4096);
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  // The root element may come after an XML declaration or comments, so "<svg" is sought in the
  // whole input.
  if (text.starts_with("<") && bytes.find("<svg") != std::string_view::npos) return "image/svg+xml";
  return nullptr;
}

// Accepts only the base64 form, such as "data:image/png;base64," and its payload. The media type
// is not compared with the bytes.
std::optional<std::string> dataAddressBytes(std::string_view address) {
  auto comma = address.find(',');
  if (!address.starts_with("data:") || comma == std::string_view::npos ||
      !address.substr(0, comma).ends_with(";base64"))
    return std::nullopt;
  std::string bytes;
  if (!base64Decode(address.substr(comma + 1), bytes)) return std::nullopt;
  return bytes;
}

std::optional<Picture> Picture::decode(const std::string& bytes) {
  Picture p;
  auto type = pictureType(bytes);
  // Raster pictures are sized from their header before a pixel is decoded.
  if (!type || std::strcmp(type, "image/svg+xml") != 0) {
    auto size = declaredSize(bytes);
    if (!size || !size->fits()) return std::nullopt;
  }
  if (type && std::strcmp(type, "image/svg+xml") == 0) {
    GError* error = nullptr;
    auto* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(bytes.data()),
                                             bytes.size(), &error);
    if (error) g_error_free(error);
    if (!handle) return std::nullopt;
    // The deleter travels with the pointer, so the early return below releases the handle too.
    p.svg_ = std::shared_ptr<void>(handle, g_object_unref);
    auto [w, h] = svgDeclaredSize(handle);
    if (w > kMaxPictureSide || h > kMaxPictureSide) return std::nullopt;
    if (w <= 0 || h <= 0) {
      // Only a viewBox: its shape is the picture's.
      gboolean hasViewBox = false;
      RsvgRectangle viewBox{};
      rsvg_handle_get_intrinsic_dimensions(handle, nullptr, nullptr, nullptr, nullptr, &hasViewBox,
                                           &viewBox);
      // A viewBox of 24 by 12 gives a 2:1 picture; without one, a square is assumed.
      w = hasViewBox ? viewBox.width : 100;
      h = hasViewBox ? viewBox.height : 100;
    }
    // At least 1, because draw() divides by both sides.
    p.width_ = std::max(w, 1.0);
    p.height_ = std::max(h, 1.0);
    return p;
  }
  if (type && std::strcmp(type, "image/png") == 0) {
    ReadState state{bytes};
    p.raster_ = ownSurface(cairo_image_surface_create_from_png_stream(readBytes, &state));
  } else {
    p.raster_ = pixbufSurface(bytes);
  }
  if (!p.raster_) return std::nullopt;
  p.width_ = std::max(1, cairo_image_surface_get_width(p.raster_.get()));
  p.height_ = std::max(1, cairo_image_surface_get_height(p.raster_.get()));
  return p;
}

// Fits the picture into the box, keeping its proportions, and centres it: 200 by 100 in a 100 by
// 100 box is scaled by 0.5 and starts 25 down.
void Picture::draw(cairo_t* cr, double x, double y, double w, double h, double alpha) const {
  double scale = std::min(w / width_, h / height_);
  double dw = width_ * scale, dh = height_ * scale;
  cairo_save(cr);
  cairo_translate(cr, x + (w - dw) / 2, y + (h - dh) / 2);
  if (svg_) {
    RsvgRectangle box{0, 0, dw, dh};
    // librsvg takes no opacity, so the drawing is collected in a group and faded as a whole;
    // overlapping shapes then do not show through each other.
    if (alpha < 1) cairo_push_group(cr);
    rsvg_handle_render_document(static_cast<RsvgHandle*>(svg_.get()), cr, &box, nullptr);
    if (alpha < 1) {
      cairo_pop_group_to_source(cr);
      cairo_paint_with_alpha(cr, alpha);
    }
  } else {
    // The scale must precede setting the source, since cairo fixes a pattern to the transformation
    // in force at that moment.
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, raster_.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint_with_alpha(cr, alpha);
  }
  cairo_restore(cr);
}

Picture Picture::greyscale() const {
  // A raster of at most 600 pixels a side is plenty for a faint watermark.
  double scale = std::min(1.0, 600 / std::max(width_, height_));
  // Vectors are also enlarged: 100 by 50 becomes 600 by 300, whereas a raster that size stays as
  // it is.
  if (svg_) scale = 600 / std::max(width_, height_);
  int w = std::max(1, static_cast<int>(width_ * scale)),
      h = std::max(1, static_cast<int>(height_ * scale));
  Picture out;
  out.raster_ = ownSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
  // Without a surface the caller gets the picture in its original colours.
  if (!out.raster_) return *this;
  out.width_ = w;
  out.height_ = h;
  auto* cr = cairo_create(out.raster_.get());
  draw(cr, 0, 0, w, h);
  cairo_destroy(cr);
  cairo_surface_flush(out.raster_.get());
  auto* data = cairo_image_surface_get_data(out.raster_.get());
  int stride = cairo_image_surface_get_stride(out.raster_.get());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      auto* px = reinterpret_cast<std::uint32_t*>(data + y * stride) + x;
      unsigned a = *px >> 24, r = (*px >> 16) & 255, g = (*px >> 8) & 255, b = *px & 255;
      // The weights sum to 1000, so grey never exceeds the largest channel and stays within alpha,
      // as premultiplied pixels must. Opaque pure red gives 255 * 299 / 1000 = 76.
      unsigned l = (r * 299 + g * 587 + b * 114) / 1000;
      *px = (a << 24) | (l << 16) | (l << 8) | l;
    }
  cairo_surface_mark_dirty(out.raster_.get());
  return out;
}

// Version 0 lets the library pick the smallest code that holds the text. Text that cannot be
// encoded draws nothing.
void drawQrCode(cairo_t* cr, const std::string& text, double x, double y, double size) {
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), QRcode_free);
  if (!code) return;
  // Four modules of quiet zone on every side, as readers expect.
  int modules = code->width + 8;
  // The quiet zone lies inside size: a 21-module code counts as 29, so a size of 58 gives modules
  // of 2.
  double unit = size / modules;
  cairo_save(cr);
  // The white square covers the quiet zone too, keeping contrast on a coloured page.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, x, y, size, size);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  // Modules are stored row by row, one byte each, and the lowest bit means dark. The rectangles
  // gather in one path that is filled once after the loops.
  for (int row = 0; row < code->width; ++row)
    for (int col = 0; col < code->width; ++col)
      if (code->data[row * code->width + col] & 1)
        cairo_rectangle(cr, x + (col + 4) * unit, y + (row + 4) * unit, unit, unit);
  cairo_fill(cr);
  cairo_restore(cr);
}

}  // namespace halvora::service
