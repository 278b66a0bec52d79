#include "platform/ui/painter.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/detail/fonts.h"
#include "platform/ui/detail/node.h"

namespace platform::ui {
namespace {

void setColour(cairo_t* cr, Colour c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

PangoLayout* makeLayout(cairo_t* cr, const std::string& s, FontRole font) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* desc = pango_font_description_from_string(detail::fontDescription(font));
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  pango_layout_set_text(layout, s.c_str(), static_cast<int>(s.size()));
  return layout;
}

}  // namespace

Painter::Painter(cairo_t* cr) : cr_(cr) {}

void Painter::fill(const Rect& r, Colour c) {
  setColour(cr_, c);
  cairo_rectangle(cr_, r.left, r.top, r.width(), r.height());
  cairo_fill(cr_);
}

void Painter::line(int x0, int y0, int x1, int y1, Colour c) {
  setColour(cr_, c);
  if (x0 == x1) {
    cairo_rectangle(cr_, x0, std::min(y0, y1), 1, std::abs(y1 - y0) + 1);
  } else if (y0 == y1) {
    cairo_rectangle(cr_, std::min(x0, x1), y0, std::abs(x1 - x0) + 1, 1);
  } else {
    cairo_set_line_width(cr_, 1.0);
    cairo_move_to(cr_, x0 + 0.5, y0 + 0.5);
    cairo_line_to(cr_, x1 + 0.5, y1 + 0.5);
    cairo_stroke(cr_);
    return;
  }
  cairo_fill(cr_);
}

void Painter::frame(const Rect& r, Colour c) {
  if (r.width() <= 0 || r.height() <= 0) return;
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
  cairo_move_to(cr_, r.left + (r.width() - w) / 2, r.top + (r.height() - h) / 2);
  pango_cairo_show_layout(cr_, layout);
  g_object_unref(layout);
}

void Painter::icon(int x, int y, StockIcon which) { detail::drawIcon(cr_, x, y, which); }

Colour Image::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {};
  std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
  return Colour{static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(p)};
}

Image renderToImage(Widget w) {
  Image image;
  Rect client = clientRect(w);
  if (!exists(w) || client.width() <= 0 || client.height() <= 0) return image;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, client.width(), client.height());
  cairo_t* cr = cairo_create(surface);
  Painter painter(cr);
  Event erase;
  erase.type = EventType::EraseBackground;
  erase.painter = &painter;
  send(w, erase);
  Event paint;
  paint.type = EventType::Paint;
  paint.painter = &painter;
  send(w, paint);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  image.width = client.width();
  image.height = client.height();
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < image.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    std::copy(row, row + image.width, image.pixels.begin() + static_cast<std::size_t>(y) * image.width);
  }
  cairo_surface_destroy(surface);
  return image;
}

}  // namespace platform::ui
