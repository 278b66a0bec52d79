/*
 * Draws shapes, text, icons and canvases on a Cairo context, and can paint a widget into a pixel
 * array. Painter holds only the context pointer; text goes through a Pango layout that is built
 * for one call and released at its end. Calls that change dashes, caps or the source surface save
 * and restore the context, so later drawing is not affected. renderToImage puts a Painter on a
 * memory surface, sends the widget its two painting events and copies the pixels out.
 */
#include "platform/ui/painter.h"

#include "platform/ui/canvas.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/detail/fonts.h"
#include "platform/ui/detail/node.h"

namespace platform::ui {
namespace {

// Cairo takes channels from 0.0 to 1.0, so 255 becomes 1.0 and 51 becomes 0.2.
void setColour(cairo_t* cr, Colour c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

// The caller owns the layout and must release it with g_object_unref. The layout keeps its own
// copy of the font description, so that can be freed here.
PangoLayout* makeLayout(cairo_t* cr, const std::string& s, FontRole font) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* desc = pango_font_description_from_string(detail::fontDescription(font));
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  pango_layout_set_text(layout, s.c_str(), static_cast<int>(s.size()));
  return layout;
}

}  // namespace

// The context is borrowed: it must outlive the painter, which does not destroy it.
Painter::Painter(cairo_t* cr) : cr_(cr) {}

void Painter::fill(const Rect& r, Colour c) {
  setColour(cr_, c);
  cairo_rectangle(cr_, r.left, r.top, r.width(), r.height());
  cairo_fill(cr_);
}

void Painter::line(int x0, int y0, int x1, int y1, Colour c) {
  setColour(cr_, c);
  // Straight lines are filled as rectangles, which cover whole pixels without antialiasing. From x
  // 2 to 5 the width is |5 - 2| + 1 = 4, pixels 2 to 5; min() lets the ends come in either order.
  if (x0 == x1) {
    cairo_rectangle(cr_, x0, std::min(y0, y1), 1, std::abs(y1 - y0) + 1);
  } else if (y0 == y1) {
    cairo_rectangle(cr_, std::min(x0, x1), y0, std::abs(x1 - x0) + 1, 1);
  } else {
    // A slanted line is stroked between pixel centres, hence the 0.5. The stroke uses up the path,
    // so the function returns before the fill below.
    cairo_set_line_width(cr_, 1.0);
    cairo_move_to(cr_, x0 + 0.5, y0 + 0.5);
    cairo_line_to(cr_, x1 + 0.5, y1 + 0.5);
    cairo_stroke(cr_);
    return;
  }
  cairo_fill(cr_);
}

void Painter::frame(const Rect& r, Colour c) {
  // line() accepts its ends in either order, so a width of 0 would still draw from left to left -
  // 1, two pixels wide.
  if (r.width() <= 0 || r.height() <= 0) return;
  // Right and bottom lie just outside the rectangle: for left 0 and right 10 the last column drawn
  // is 9.
  line(r.left, r.top, r.right - 1, r.top, c);
  line(r.left, r.bottom - 1, r.right - 1, r.bottom - 1, c);
  line(r.left, r.top, r.left, r.bottom - 1, c);
  line(r.right - 1, r.top, r.right - 1, r.bottom - 1, c);
}

void Painter::focusFrame(const Rect& r) {
  cairo_save(cr_);
  static const double dash[] = {1.0, 1.0};
  cairo_set_dash(cr_, dash, 2, 0);
  cairo_set_line_width(cr_, 1.0);
  setColour(cr_, Colour{0, 0, 0});
  // Half a pixel in on each side keeps the stroke on the border pixels: for 0 to 10 the path runs
  // from 0.5 to 9.5, and a width of 1 covers 0 to 10.
  cairo_rectangle(cr_, r.left + 0.5, r.top + 0.5, r.width() - 1, r.height() - 1);
  cairo_stroke(cr_);
  cairo_restore(cr_);
}

void Painter::text(int x, int y, const std::string& s, FontRole font, Colour c) {
  PangoLayout* layout = makeLayout(cr_, s, font);
  setColour(cr_, c);
  cairo_move_to(cr_, x, y);
  pango_cairo_show_layout(cr_, layout);
  g_object_unref(layout);
}

void Painter::textCentered(const Rect& r, const std::string& s, FontRole font, Colour c) {
  PangoLayout* layout = makeLayout(cr_, s, font);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  setColour(cr_, c);
  // Text larger than the rectangle is not clipped but sticks out on both sides: with a width of 10
  // and text 16 wide it starts at left - 3.
  cairo_move_to(cr_, r.left + (r.width() - w) / 2, r.top + (r.height() - h) / 2);
  pango_cairo_show_layout(cr_, layout);
  g_object_unref(layout);
}

void Painter::icon(int x, int y, StockIcon which) { detail::drawIcon(cr_, x, y, which); }

void Painter::stroke(int x0, int y0, int x1, int y1, Colour c, int width, Dash dash) {
  polyline({Point{x0, y0}, Point{x1, y1}}, c, width, dash);
}

void Painter::polyline(const std::vector<Point>& points, Colour c, int width, Dash dash) {
  static const double dotted[] = {1.0, 1.0};
  static const double dashed[] = {6.0, 3.0};
  if (points.empty()) return;
  cairo_save(cr_);
  setColour(cr_, c);
  cairo_set_line_width(cr_, std::max(width, 1));
  // Square caps lengthen each end by half the width, which brings in the end pixels: from x 2 to 5
  // at width 1 the path is 2.5 to 5.5 and the ink 2 to 6, pixels 2 to 5.
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_SQUARE);
  if (dash == Dash::Dotted) cairo_set_dash(cr_, dotted, 2, 0);
  if (dash == Dash::Dashed) cairo_set_dash(cr_, dashed, 2, 0);
  // An even width is centred between pixels, an odd one on a pixel's centre.
  double shift = width % 2 == 0 ? 0.0 : 0.5;
  cairo_move_to(cr_, points[0].x + shift, points[0].y + shift);
  for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].x + shift, points[i].y + shift);
  if (points.size() == 1) cairo_line_to(cr_, points[0].x + shift, points[0].y + shift);
  cairo_stroke(cr_);
  cairo_restore(cr_);
}

void Painter::circle(int cx, int cy, int radius, Colour outline, Colour fill) {
  cairo_save(cr_);
  // An arc is joined by a line to any current point, so an old path must be dropped first.
  cairo_new_path(cr_);
  cairo_arc(cr_, cx + 0.5, cy + 0.5, radius, 0, 2 * G_PI);
  setColour(cr_, fill);
  // The path is kept for the outline, which is drawn second so that it lies over the edge of the
  // fill.
  cairo_fill_preserve(cr_);
  setColour(cr_, outline);
  cairo_set_line_width(cr_, 1.0);
  cairo_stroke(cr_);
  cairo_restore(cr_);
}

namespace {

constexpr char kFixedFont[] = "DejaVu Sans 7";

PangoLayout* fixedLayout(cairo_t* cr, const std::string& s) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* desc = pango_font_description_from_string(kFixedFont);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  // Hinting and antialiasing follow the surface, not the desktop's settings.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  // The options belong to the layout's context, so the layout must be told below that its context
  // changed before it measures or draws with them.
  pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
  cairo_font_options_destroy(options);
  pango_layout_context_changed(layout);
  pango_layout_set_text(layout, s.c_str(), static_cast<int>(s.size()));
  return layout;
}

}  // namespace

void Painter::fixedText(int x, int y, const std::string& s, Colour c) {
  PangoLayout* layout = fixedLayout(cr_, s);
  setColour(cr_, c);
  cairo_move_to(cr_, x, y);
  pango_cairo_show_layout(cr_, layout);
  g_object_unref(layout);
}

// Uses the same layout set-up as fixedText, so the size agrees with what that draws.
Size Painter::measureFixedText(const std::string& s) {
  PangoLayout* layout = fixedLayout(cr_, s);
  Size size;
  pango_layout_get_pixel_size(layout, &size.width, &size.height);
  g_object_unref(layout);
  return size;
}

void Painter::picture(int x, int y, const Canvas& canvas) {
  cairo_save(cr_);
  // The offset puts the canvas's pixel (0, 0) at (x, y); the rectangle then limits the fill to the
  // canvas's own size.
  cairo_set_source_surface(cr_, canvas.surface(), x, y);
  cairo_rectangle(cr_, x, y, canvas.width(), canvas.height());
  cairo_fill(cr_);
  cairo_restore(cr_);
}

Colour Image::at(int x, int y) const {
  // A point outside the image reads as black, the default Colour.
  if (x < 0 || y < 0 || x >= width || y >= height) return {};
  std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
  // Each cast keeps the low 8 bits: 0x00FF8040 gives red 255, green 128 and blue 64, and the top
  // byte is dropped.
  return Colour{static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(p)};
}

// Gives an empty image for a missing widget or an empty client area. Only this widget's sink gets
// the events; children appear only if that sink draws them.
Image renderToImage(Widget w) {
  Image image;
  Rect client = clientRect(w);
  if (!exists(w) || client.width() <= 0 || client.height() <= 0) return image;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, client.width(), client.height());
  cairo_t* cr = cairo_create(surface);
  Painter painter(cr);
  // The background comes first, as the Paint handler draws over it. The painter lives on this
  // stack frame, so a sink must not keep the pointer.
  Event erase;
  erase.type = EventType::EraseBackground;
  erase.painter = &painter;
  send(w, erase);
  Event paint;
  paint.type = EventType::Paint;
  paint.painter = &painter;
  send(w, paint);
  cairo_destroy(cr);
  // Cairo must finish pending drawing before the pixels are read directly.
  cairo_surface_flush(surface);
  image.width = client.width();
  image.height = client.height();
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < image.height; ++y) {
    // A surface row may be longer than width * 4 bytes, so rows are found by the stride and copied
    // one by one into the tightly packed image.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    std::copy(row, row + image.width, image.pixels.begin() + static_cast<std::size_t>(y) * image.width);
  }
  cairo_surface_destroy(surface);
  return image;
}

}  // namespace platform::ui
