#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/ui.h"

typedef struct _cairo cairo_t;

namespace platform::ui {

class Canvas;

// How a stroked line is broken up: dotted for grids, dashed for guides.
enum class Dash : std::uint8_t { Solid, Dotted, Dashed };

// Drawing on a widget, over Cairo. Coordinates are client pixels; a line or a
// frame of width 1 covers whole pixels as the toolkit's painting expects.
class Painter {
 public:
  explicit Painter(cairo_t* cr);
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  void fill(const Rect& r, Colour c);
  // One-pixel line from (x0, y0) to (x1, y1), the end pixel included.
  void line(int x0, int y0, int x1, int y1, Colour c);
  void frame(const Rect& r, Colour c);
  void focusFrame(const Rect& r);
  // Draws one line of text with its top-left corner at (x, y).
  void text(int x, int y, const std::string& s, FontRole font, Colour c);
  // Centres one line of text in the rectangle.
  void textCentered(const Rect& r, const std::string& s, FontRole font, Colour c);
  void icon(int x, int y, StockIcon icon);

  // A stroke of the given width through pixel centres, both ends included.
  void stroke(int x0, int y0, int x1, int y1, Colour c, int width, Dash dash);
  // Connected strokes through the points, as one path.
  void polyline(const std::vector<Point>& points, Colour c, int width, Dash dash);
  // A filled circle with a one-pixel outline.
  void circle(int cx, int cy, int radius, Colour outline, Colour fill);
  // Text in the one fixed font of drawn pictures (DejaVu Sans), whatever the
  // desktop's fonts are, so pictures compare pixel for pixel.
  void fixedText(int x, int y, const std::string& s, Colour c);
  Size measureFixedText(const std::string& s);
  // Copies a canvas 1:1 with its top-left corner at (x, y).
  void picture(int x, int y, const Canvas& canvas);

 private:
  cairo_t* cr_;
};

// A widget painted into memory: ARGB pixels, row by row.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  Colour at(int x, int y) const;
};

// Paints the widget's client area through its sink into an image.
Image renderToImage(Widget w);

}  // namespace platform::ui
