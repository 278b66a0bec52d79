/*
 * Paints the viewer in layers, each over the ones before: grid, axes, extrapolations, background
 * curves, the edited curve, labels and last the rubber band. The helpers share a Scene, which
 * bundles the model, the painter, the two rectangles and the converted colours; the model is only
 * read. Points in mapping orientation go through screenOf, curve points through the model's
 * toScreen. Curve segments pass from drawCurve through drawSegment, which may clamp them, into a
 * Path that turns them into strokes. The window is touched once, when the finished canvas is
 * copied onto it.
 */
#include "setup/toolkit/spline_viewer_paint.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace wcc {
namespace ui = platform::ui;
namespace {

constexpr int kTickLength = 6;
constexpr int kTickWidth = 2;
constexpr int kLabelGap = 10;
// Bounds each label loop, since a very long stretch can hold far more steps than the usual ten or
// so.
constexpr int kMaxTicks = 1001;
constexpr int kMinGridPixels = 10;
constexpr int kKeyBox = 3;
constexpr int kHandleRadius = 3;
constexpr ui::Colour kBlack{0, 0, 0};
// The sunken edge: shadow and highlight outside, dark shadow and light inside.
constexpr ui::Colour kShadow{128, 128, 128}, kHighlight{255, 255, 255}, kDarkShadow{64, 64, 64}, kLight{227, 227, 227};

struct Pen {
  ui::Colour colour;
  int width = 1;
  ui::Dash dash = ui::Dash::Solid;
};

// Lives for one paint: it holds references to the model and the painter, so it must not outlast
// either.
struct Scene {
  const SPLINE_VIEWER& v;
  ui::Painter& p;
  RECT client;
  RECT range;  // the world range on the screen
  // By use here: 0 axes, ticks and labels, 1 grid, 2 handles and key boxes, 3 the selected key and
  // active tangent, 4 the edited curve, 5 extrapolations.
  ui::Colour colour[6];
};

ui::Colour colourOf(const SPLINE_VIEWER& v, int i) { return toColour(v.GetColors().colour[i]); }

// A world point (mapping orientation) on the screen.
FPOINT screenOf(const SPLINE_VIEWER& v, float x, float y) {
  FPOINT s;
  ViewWorldToScreen(&v.mapping(), FPOINT{x, y}, &s);
  return s;
}

// Cuts towards zero: 2.7 becomes 2 and -2.7 becomes -2.
int px(float v) { return static_cast<int>(v); }

void line(Scene& s, FPOINT a, FPOINT b, const Pen& pen) {
  s.p.stroke(px(a.x), px(a.y), px(b.x), px(b.y), pen.colour, pen.width, pen.dash);
}

// Segments drawn in one pen, joined into paths where one ends at the next's
// start, so a curve of many points costs a few strokes, not one per segment.
class Path {
 public:
  Path(Scene& s, const Pen& pen) : s_(s), pen_(pen) {}
  // Draws what is left through the Scene, which must therefore outlive the Path.
  ~Path() { flush(); }
  void segment(FPOINT a, FPOINT b) {
    ui::Point from{px(a.x), px(a.y)}, to{px(b.x), px(b.y)};
    // Compares whole pixels, so ends that differ only in their fractions still join. A gap draws
    // the run so far and starts a new one.
    if (points_.empty() || points_.back().x != from.x || points_.back().y != from.y) {
      flush();
      points_.push_back(from);
    }
    points_.push_back(to);
  }
  void flush() {
    if (!points_.empty()) s_.p.polyline(points_, pen_.colour, pen_.width, pen_.dash);
    points_.clear();
  }

 private:
  Scene& s_;
  Pen pen_;
  std::vector<ui::Point> points_;
};

// "%.3f" in the C locale; a tick that is zero but for rounding reads 0.000.
std::string label(double value, double step) {
  // Also catches the -0.0 that the vertical labels pass for y = 0, which would print as -0.000.
  if (std::abs(value) < step * 1e-6) value = 0.0;
  char text[64];
  std::to_chars_result r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3);
  // A value too long for the buffer gives an empty label.
  return std::string(text, r.ec == std::errc() ? r.ptr : text);
}

// The first multiple of step from a start: right of it when the start is
// positive, else at or above it.
double firstMultiple(double start, double step) {
  // With step 5, a start of 12 gives 15, 10 also gives 15, 0 gives 0 and -12 gives -10.
  return start > 0 ? (std::floor(start / step) + 1) * step : std::trunc(start / step) * step;
}

void drawGrid(Scene& s) {
  const SPLINE_VIEWER& v = s.v;
  const VIEW_MAPPING& m = v.mapping();
  double gx = v.GridStepX(), gy = v.GridStepY();
  // Step times scale is the cell size in pixels: a step of 0.5 at scale 20 is 10 pixels, so no
  // grid is drawn. A zero step also returns here, before the loops that advance by it.
  if (std::lround(gx * m.scaleX) <= kMinGridPixels || std::lround(gy * m.scaleY) <= kMinGridPixels) return;
  Pen pen{s.colour[1], 1, ui::Dash::Dotted};
  int bottom = std::min(s.client.bottom, s.range.bottom), right = std::min(s.client.right, s.range.right);
  // Undoes the mapping at the client's left edge: with offset 100 and scale 50, (0 - 100) / 50 =
  // -2.
  double wx = (s.client.left - m.offsetX) / m.scaleX;
  for (double x = firstMultiple(wx, gx);; x += gx) {
    int sx = px(screenOf(v, static_cast<float>(x), 0).x);
    if (sx >= right) break;
    s.p.stroke(sx, s.client.top, sx, bottom, pen.colour, 1, pen.dash);
  }
  double wy = (s.client.top - m.offsetY) / m.scaleY;
  for (double y = firstMultiple(wy, gy);; y += gy) {
    int sy = px(screenOf(v, 0, static_cast<float>(y)).y);
    if (sy >= bottom) break;
    s.p.stroke(s.client.left, sy, right, sy, pen.colour, 1, pen.dash);
  }
}

void sunkenEdge(Scene& s, RECT r) {
  // The right and bottom of the rectangle lie one past its last pixel, hence the - 1.
  auto frame = [&](RECT f, ui::Colour topLeft, ui::Colour bottomRight) {
    s.p.line(f.left, f.top, f.right - 1, f.top, topLeft);
    s.p.line(f.left, f.top, f.left, f.bottom - 1, topLeft);
    s.p.line(f.left, f.bottom - 1, f.right - 1, f.bottom - 1, bottomRight);
    s.p.line(f.right - 1, f.top, f.right - 1, f.bottom - 1, bottomRight);
  };
  frame(r, kShadow, kHighlight);
  frame(RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, kDarkShadow, kLight);
}

void drawAxes(Scene& s) {
  FPOINT origin = screenOf(s.v, 0, 0);
  const RECT& r = s.range;
  s.p.line(r.left, px(origin.y), r.right - 1, px(origin.y), s.colour[0]);
  s.p.line(px(origin.x), r.top, px(origin.x), r.bottom - 1, s.colour[0]);
  // Comes after the axes, so the frame covers their ends.
  sunkenEdge(s, r);
}

void drawLabels(Scene& s, bool ticks, bool numbers) {
  const SPLINE_VIEWER& v = s.v;
  const VIEW_MAPPING& m = v.mapping();
  int bottom = std::min(s.client.bottom, s.range.bottom);
  int right = std::min(s.client.right, s.range.right);
  double start = (s.client.left - m.offsetX) / m.scaleX, end = (right - m.offsetX) / m.scaleX, x;
  double step = SplineViewerLabelStep(start, end, &x);
  const double firstX = x;
  // Far enough left that the first label passes the gap test below.
  int previous = s.client.left - 1000;
  // Each position is computed from the index instead of by repeated addition, so rounding errors
  // do not pile up along the axis.
  for (int n = 0; n < kMaxTicks && (x = firstX + n * step) < end; ++n) {
    int sx = px(screenOf(v, static_cast<float>(x), 0).x);
    if (ticks) s.p.fill(ui::Rect{sx, bottom - kTickLength, sx + kTickWidth, bottom}, s.colour[0]);
    if (!numbers) continue;
    std::string text = label(x, step);
    ui::Size size = s.p.measureFixedText(text);
    int left = sx - size.width / 2;
    // After a label ending at 40 the next must start at 51 or later. Its tick is already drawn;
    // only the text is dropped.
    if (left <= previous + kLabelGap) continue;
    s.p.fixedText(left, bottom - 9 - size.height, text, s.colour[0]);
    previous = left + size.width;
  }
  double top = (s.client.top - m.offsetY) / m.scaleY, low = (bottom - m.offsetY) / m.scaleY, y;
  step = SplineViewerLabelStep(top, low, &y);
  const double firstY = y;
  int above = s.client.top - 1000;
  for (int n = 0; n < kMaxTicks && (y = firstY + n * step) < low; ++n) {
    int sy = px(screenOf(v, 0, static_cast<float>(y)).y);
    if (ticks) s.p.fill(ui::Rect{s.client.left, sy, s.client.left + kTickLength, sy + kTickWidth}, s.colour[0]);
    if (!numbers) continue;
    // World y grows downwards in the mapping while curve values grow upwards, so the label shows
    // the negated value.
    std::string text = label(-y, step);
    ui::Size size = s.p.measureFixedText(text);
    int labelTop = sy - size.height / 2;
    // Keeps text out of the lowest 19 pixels, towards the horizontal labels, and clear of the
    // label above.
    if (labelTop + size.height > bottom - 19 || labelTop <= above + kLabelGap) continue;
    s.p.fixedText(s.client.left + 9, labelTop, text, s.colour[0]);
    above = labelTop + size.height;
  }
}

// Handles the hold and extend modes only; the repeat mode needs the polyline, so drawCurve draws
// its copies.
void drawExtrapolations(Scene& s) {
  const SPLINE_VIEWER& v = s.v;
  const curve::Curve* c = v.curve();
  if (c->keyCount == 0) return;
  Pen pen{s.colour[5], 1, ui::Dash::Dashed};
  for (bool before : {true, false}) {
    FPOINT key = v.toScreen(v.keyPosition(c, before ? 0 : c->keyCount - 1)), a, b;
    std::int32_t mode = before ? c->pre : c->post;
    if (mode == curve::kHold) {
      // The flat line stops at whichever comes first, the range or the client edge: with range
      // left -40 and client left 0 it ends at 0.
      float edge = before ? std::max<float>(s.range.left, s.client.left) : std::min<float>(s.range.right, s.client.right);
      line(s, key, FPOINT{edge, key.y}, pen);
    } else if (mode == curve::kExtend && v.gradientLine(before, &a, &b)) {
      line(s, v.toScreen(a), v.toScreen(b), pen);
    }
  }
}

// The segment with every point clamped into the range's rectangle: cut where
// it crosses the rectangle's edge lines, each piece is clamped end to end,
// so the part inside is drawn as it is and the rest runs along the border.
void drawSegment(Scene& s, FPOINT a, FPOINT b, Path& path, bool clamp) {
  if (!clamp) return path.segment(a, b);
  float left = static_cast<float>(s.range.left), right = static_cast<float>(s.range.right - 1);
  float top = static_cast<float>(s.range.top), bottom = static_cast<float>(s.range.bottom - 1);
  std::vector<float> cuts = {0.0f, 1.0f};
  auto cut = [&](float from, float to, float at) {
    // Adds a cut only when the ends lie strictly on opposite sides, so the divisor is never zero.
    // From 10 to 50 with an edge at 20, the cut is at 10 / 40 = 0.25.
    if ((from - at) * (to - at) < 0) cuts.push_back((at - from) / (to - from));
  };
  cut(a.x, b.x, left), cut(a.x, b.x, right), cut(a.y, b.y, top), cut(a.y, b.y, bottom);
  // Cuts were added edge by edge; the pieces must run in order from a to b.
  std::sort(cuts.begin(), cuts.end());
  auto clamped = [&](float t) {
    // Rounds first, because interpolation may land just short of an edge pixel and px would then
    // cut it to the one before.
    return FPOINT{std::clamp(std::round(a.x + (b.x - a.x) * t), left, right),
                  std::clamp(std::round(a.y + (b.y - a.y) * t), top, bottom)};
  };
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) path.segment(clamped(cuts[i]), clamped(cuts[i + 1]));
}

// The screen offset of one cycle, from first key to last. Keys at (20, 100) and (220, 60) give
// (200, -40), so a repeated copy starts where the curve ends, in height too.
FPOINT shiftOf(const SPLINE_VIEWER& v, const curve::Curve* c) {
  if (c->keyCount == 0) return {};
  FPOINT a = v.toScreen(v.keyPosition(c, 0)), b = v.toScreen(v.keyPosition(c, c->keyCount - 1));
  return {b.x - a.x, b.y - a.y};
}

void drawHandles(Scene& s, const curve::Curve* c, bool edited) {
  const SPLINE_VIEWER& v = s.v;
  if (c->kind != curve::kHermite && c->kind != curve::kBezier2) return;
  auto handles = [&](std::uint32_t i, ui::Colour colour, bool in, bool out) {
    FPOINT key = v.toScreen(v.keyPosition(c, i)), hin, hout;
    v.tangentHandles(c, i, &hin, &hout);
    for (auto [show, h] : {std::pair{in, hin}, std::pair{out, hout}}) {
      if (!show) continue;
      FPOINT sh = v.toScreen(h);
      line(s, key, sh, Pen{colour});
      s.p.circle(px(sh.x), px(sh.y), kHandleRadius, colour, colour);
    }
  };
  for (std::uint32_t i = 0; i < c->keyCount; ++i) handles(i, s.colour[2], true, true);
  std::int32_t t = v.tangentKey();
  // Painted over the normal handles. Background curves are left out because the tangent key is an
  // index into the edited curve.
  if (edited && t >= 0 && static_cast<std::uint32_t>(t) < c->keyCount)
    handles(static_cast<std::uint32_t>(t), s.colour[3], v.tangentMode() & kTangentIn, v.tangentMode() & kTangentOut);
}

void drawKeys(Scene& s, const curve::Curve* c) {
  for (std::uint32_t i = 0; i < c->keyCount; ++i) {
    FPOINT k = s.v.toScreen(s.v.keyPosition(c, i));
    bool selected = static_cast<std::int32_t>(i) == s.v.GetSelectedKey();
    // A key at 50 gets a box from 47 to 54, the + 1 making up for the far edge.
    s.p.fill(ui::Rect{px(k.x) - kKeyBox, px(k.y) - kKeyBox, px(k.x) + kKeyBox + 1, px(k.y) + kKeyBox + 1},
             s.colour[selected ? 3 : 2]);
  }
}

// Takes kind, keys and extrapolation modes from c, but the points to draw from its polyline,
// passed as line. Does nothing if either is null.
void drawCurve(Scene& s, const curve::Curve* c, const curve::Curve* line, bool edited) {
  const SPLINE_VIEWER& v = s.v;
  if (!c || !line) return;
  bool clamp = (v.GetStyle() & kSplineClamp) != 0, extra = (v.GetStyle() & kSplineExtrapolations) != 0;
  // Three paths because the loop feeds the curve and its two copies in turn; in a single path they
  // would break each other's runs.
  Path path(s, Pen{edited ? s.colour[4] : kBlack}), before(s, Pen{s.colour[5], 1, ui::Dash::Dashed}),
      after(s, Pen{s.colour[5], 1, ui::Dash::Dashed});
  FPOINT shift = shiftOf(v, c);
  auto point = [&](std::uint32_t i) {
    FPOINT p;
    // A polyline key has a flag at byte 0, x at byte 8 and y at byte 12; memcpy reads them without
    // assuming alignment.
    std::memcpy(&p.x, static_cast<const std::uint8_t*>(curve::keyAt(line, i)) + 8, sizeof p.x);
    std::memcpy(&p.y, static_cast<const std::uint8_t*>(curve::keyAt(line, i)) + 12, sizeof p.y);
    return v.toScreen(p);
  };
  for (std::uint32_t i = 0; i + 1 < line->keyCount; ++i) {
    FPOINT a = point(i), b = point(i + 1);
    std::int32_t flag;
    std::memcpy(&flag, curve::keyAt(line, i), sizeof flag);
    // Holds the value flat up to the next point. The next segment starts at its own height, so
    // Path begins a new run there and the jump itself is not drawn.
    if (c->kind == curve::kStep && flag != 1) b.y = a.y;
    drawSegment(s, a, b, path, clamp);
    if (extra && c->pre == curve::kRepeat)
      drawSegment(s, FPOINT{a.x - shift.x, a.y - shift.y}, FPOINT{b.x - shift.x, b.y - shift.y}, before, clamp);
    if (extra && c->post == curve::kRepeat)
      drawSegment(s, FPOINT{a.x + shift.x, a.y + shift.y}, FPOINT{b.x + shift.x, b.y + shift.y}, after, clamp);
  }
  // Must happen before the handles and keys; left to the destructors, the curves would be stroked
  // over them.
  path.flush(), before.flush(), after.flush();
  drawHandles(s, c, edited);
  if (edited) drawKeys(s, c);
}

}  // namespace

// Aims at a tenth of the stretch, rounded up to 1, 2, 5 or 10 times a power of ten. From 0 to 3
// the tenth is 0.3, the unit 0.1 and the wanted multiple 3, so the step is 0.5. An empty stretch
// gives 0.001.
double SplineViewerLabelStep(double start, double end, double* first) {
  double d = std::abs(end - start) * 0.1;
  double scaled = std::ceil(d * 1000.0);
  int digits = 1;
  for (double t = scaled; t >= 10.0 && digits < 10; t /= 10.0) ++digits;
  double unit = std::pow(10.0, digits - 4);
  // The small subtraction stops a quotient a rounding error above 2 from counting as 3 and picking
  // 5.
  double wanted = std::ceil(d / unit - 1e-9);
  // Kept when no multiple is large enough, which the cap of ten digits allows for huge stretches.
  double step = unit * 10;
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m >= wanted) {
      step = m * unit;
      break;
    }
  if (first) *first = firstMultiple(start, step);
  return step;
}

void SplineViewerPaintInto(const SPLINE_VIEWER& v, ui::Canvas& canvas) {
  // Leaves the canvas as it came.
  if (!v.curve()) return;
  FPOINT a = screenOf(v, v.rangeX1(), v.rangeY1()), b = screenOf(v, v.rangeX2(), v.rangeY2());
  Scene s{v, canvas.painter(), RECT{0, 0, canvas.width(), canvas.height()},
          RECT{px(a.x), px(a.y), px(b.x), px(b.y)}, {}};
  for (int i = 0; i < 6; ++i) s.colour[i] = colourOf(v, i);
  std::int32_t style = v.GetStyle();
  if (style & kSplineGrid) drawGrid(s);
  if (style & kSplineAxes) drawAxes(s);
  if (style & kSplineExtrapolations) drawExtrapolations(s);
  for (int i = 0; i < v.backgroundCount(); ++i) drawCurve(s, v.background(i), v.backgroundPolyline(i), false);
  drawCurve(s, v.curve(), v.polyline(), true);
  // Over the curves and their key boxes, so a key never hides a value.
  if (style & (kSplineGraduation | kSplineNumbers)) drawLabels(s, style & kSplineGraduation, style & kSplineNumbers);
  // The corners may come in either order, depending on the drag, so they are sorted first.
  if (v.interaction() & kSplineRubberBand) {
    const RECT& r = v.rubberBand();
    s.p.focusFrame(ui::Rect{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right) + 1,
                            std::max(r.top, r.bottom) + 1});
  }
}

void SplineViewerPaint(const SPLINE_VIEWER& v, ui::Painter& painter) {
  ui::Rect c = ui::clientRect(v.window());
  // Drawing off screen and copying once keeps half-drawn layers from showing.
  ui::Canvas canvas(c.width(), c.height());
  SplineViewerPaintInto(v, canvas);
  painter.picture(c.left, c.top, canvas);
}

}  // namespace wcc
