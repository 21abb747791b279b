// Pictures on a prescription: the clinic's logo (PNG, JPEG or SVG), the doctor's signature, and
// the QR code of the next-visit address.
#pragma once

#include <cairo.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace halvora::service {

// "image/png", "image/jpeg" or "image/svg+xml" by the picture's first bytes; null otherwise.
const char* pictureType(std::string_view bytes);

// Pictures are checked by their pixel size before anything decodes them: a few kilobytes of
// PNG can declare a picture of gigabytes. At most this many pixels a side.
constexpr double kMaxPictureSide = 4096;

struct PictureSize {
  double width = 0, height = 0;
  bool fits() const { return width <= kMaxPictureSide && height <= kMaxPictureSide; }
};

// The size a PNG, JPEG or WebP picture declares in its header, or an SVG picture in its width
// and height (an SVG with only a viewBox declares none and is drawn to the box it is given:
// {0, 0} then, which fits). Nullopt when the bytes are none of these or the header is cut short.
std::optional<PictureSize> declaredSize(std::string_view bytes);

// The bytes of a base64 data address ("data:image/png;base64,..."); nullopt when it is not one.
std::optional<std::string> dataAddressBytes(std::string_view address);

// A decoded picture, drawn into a box of the page.
class Picture {
 public:
  // PNG through cairo, SVG through librsvg, JPEG and WebP through gdk-pixbuf. Nullopt when the
  // bytes cannot be read or declare a picture larger than kMaxPictureSide a side (checked again
  // here, not only at upload: stored pictures may predate the check).
  static std::optional<Picture> decode(const std::string& bytes);

  double aspect() const { return width_ / height_; }  // width over height
  // Fits the picture into the box (x, y, w, h), keeping its shape, centred.
  void draw(cairo_t* cr, double x, double y, double w, double h, double alpha = 1) const;
  // The picture as light grey: a raster copy with its colour removed.
  Picture greyscale() const;

 private:
  std::shared_ptr<cairo_surface_t> raster_;
  std::shared_ptr<void> svg_;  // RsvgHandle
  double width_ = 1, height_ = 1;
};

// The QR code of `text` as a square of side `size` at (x, y), black on white.
void drawQrCode(cairo_t* cr, const std::string& text, double x, double y, double size);

}  // namespace halvora::service
