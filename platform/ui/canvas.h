#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/painter.h"

typedef struct _cairo_surface cairo_surface_t;

namespace platform::ui {

// An off-screen picture: a Cairo image surface with a painter on it, drawn
// without antialiasing so lines land on whole pixels. A window paints into
// one and copies it (double buffering); tests read its pixels.
class Canvas {
 public:
  // White to begin with; an empty canvas for a size below 1.
  Canvas(int width, int height);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  Painter& painter() { return *painter_; }
  Image image() const;
  bool savePng(const std::string& path) const;
  // The PNG file's bytes, for a caller that writes them itself.
  bool encodePng(std::vector<std::uint8_t>* bytes) const;
  cairo_surface_t* surface() const { return surface_; }

 private:
  int width_;
  int height_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
  std::unique_ptr<Painter> painter_;
};

}  // namespace platform::ui
