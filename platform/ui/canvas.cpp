/*
 * Draws into a Cairo image surface in memory and hands the picture on as a pixel copy, PNG bytes
 * or a PNG file. Each of these flushes the surface first, so that pending drawing has reached the
 * pixels.
 */
#include "platform/ui/canvas.h"

#include <cairo.h>

#include <algorithm>

namespace platform::ui {

Canvas::Canvas(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_)),
      cr_(cairo_create(surface_)) {
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
  painter_ = std::make_unique<Painter>(cr_);
  painter_->fill(Rect{0, 0, width_, height_}, Colour{255, 255, 255});
}

Canvas::~Canvas() {
  // Members are destroyed only after this body, so without the reset the painter would outlive the
  // context it draws with.
  painter_.reset();
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

Image Canvas::image() const {
  Image image;
  cairo_surface_flush(surface_);
  image.width = width_;
  image.height = height_;
  image.pixels.resize(static_cast<std::size_t>(width_) * height_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  int stride = cairo_image_surface_get_stride(surface_);
  for (int y = 0; data && y < height_; ++y) {
    // Rows lie stride bytes apart, which may be more than width times 4, so they are copied one at
    // a time.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    std::copy(row, row + width_, image.pixels.begin() + static_cast<std::size_t>(y) * width_);
  }
  return image;
}

bool Canvas::encodePng(std::vector<std::uint8_t>* bytes) const {
  cairo_surface_flush(surface_);
  bytes->clear();
  // Cairo hands over the PNG in pieces, so each is appended.
  auto append = [](void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
  };
  return cairo_surface_write_to_png_stream(surface_, append, bytes) == CAIRO_STATUS_SUCCESS;
}

bool Canvas::savePng(const std::string& path) const {
  cairo_surface_flush(surface_);
  return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace platform::ui
