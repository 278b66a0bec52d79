/*
 * Keeps an editable copy of a curve, with background curves beside it, and turns mouse and key
 * input into edits. ButtonDown hit-tests the point and starts a pan, rubber band, key drag or
 * tangent drag, recorded as bits in interaction_; MouseMove continues it and ButtonUp or
 * CaptureLost ends it. Edits write key bytes, then call rebuild() to sample polyline_ again,
 * because HitTest measures against that polyline and not the curve. Curve y grows upwards and the
 * mapping's y downwards, so y changes sign wherever the two meet; x1_ to y2_ are in the mapping's
 * orientation.
 */
#include "setup/toolkit/spline_viewer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "datacompile/block/block.h"
#include "math/r3d/angle.h"
#include "math/r3d/clip.h"
#include "math/r3d/distance.h"
#include "platform/ui/ui.h"

namespace wcc {
namespace ui = platform::ui;
namespace {

constexpr float kMove = 0.000001f;
constexpr float kInside = 0.00001f;
constexpr float kSlopeLimit = 2000000.0f;
constexpr float kHandleLength = 60.0f;
constexpr int kPick = 6;
// The square of kPick, for tests on squared distances; the two must change together. kSnapSq is
// likewise 10 pixels squared.
constexpr float kPickSq = 36.0f;
constexpr float kSnapSq = 100.0f;
constexpr int kMinGridPixels = 10;
constexpr int kBandMinimum = 9;
constexpr float kPi = 3.14159265358979f;
// Its tangent is about 200,000, well inside kSlopeLimit. Pi / 2 rounded to a float lies just past
// the vertical, and its tangent would be huge and negative.
constexpr float kVerticalAngle = 1.5707914f;  // the snapped vertical, a hair short of pi / 2

// Byte offsets in a key: flag, time, then the value or the 2D point; the
// display polyline's keys are {flag, parameter, x, y}.
constexpr std::size_t kTimeAt = 4, kValueAt = 8, kPointAt = 8, kInSlopeAt = 12, kOutSlopeAt = 16;

// SetCurve and AddBackground refuse other kinds, so the rest of the class need not handle them.
bool accepted(std::uint32_t kind) {
  switch (kind) {
    case curve::kNone: case curve::kStep: case curve::kLinear: case curve::kHermite: case curve::kBezier2:
    case curve::kPolynomial: return true;
    default: return false;
  }
}

// Kinds with this bit hold a 2D point in the key where the others hold a time and a value;
// keyPosition hides the difference.
bool twoD(std::uint32_t kind) { return (kind & 0x20) != 0; }
bool hasHandles(std::uint32_t kind) { return kind == curve::kHermite || kind == curve::kBezier2; }

// Points into the curve's own key storage and can be written through even when the curve is const.
// Fetch it again after keys are inserted or removed.
std::uint8_t* bytes(const curve::Curve* c, std::uint32_t i) { return static_cast<std::uint8_t*>(curve::keyAt(c, i)); }
// Fields are copied with memcpy, since a key is addressed as raw bytes and a cast to float would
// break the aliasing rules.
float floatAt(const curve::Curve* c, std::uint32_t i, std::size_t at) {
  float v;
  std::memcpy(&v, bytes(c, i) + at, sizeof v);
  return v;
}
void setFloat(curve::Curve* c, std::uint32_t i, std::size_t at, float v) { std::memcpy(bytes(c, i) + at, &v, sizeof v); }
std::int32_t flagOf(const curve::Curve* c, std::uint32_t i) {
  std::int32_t f;
  std::memcpy(&f, bytes(c, i), sizeof f);
  return f;
}

FPOINT linePoint(const curve::Curve* line, std::uint32_t i) { return {floatAt(line, i, 8), floatAt(line, i, 12)}; }

void putLinePoint(curve::Curve* line, std::uint32_t i, std::int32_t flag, float parameter, float x, float y) {
  std::uint8_t* k = bytes(line, i);
  std::memcpy(k, &flag, 4);
  std::memcpy(k + 4, &parameter, 4);
  std::memcpy(k + 8, &x, 4);
  std::memcpy(k + 12, &y, 4);
}

float limitSlope(float s) { return std::clamp(s, -kSlopeLimit, kSlopeLimit); }

FPOINT rotate(FPOINT p, float radians) {
  float c = std::cos(radians), s = std::sin(radians);
  return {p.x * c - p.y * s, p.x * s + p.y * c};
}

// The squared distance to the segment, not to the endless line through it; compare it with
// kPickSq.
float distSq(FPOINT p, FPOINT a, FPOINT b) {
  r2dV pv{p.x, p.y}, av{a.x, a.y}, bv{b.x, b.y};
  return r3dPointSegDistSq2D(&pv, &av, &bv, nullptr, nullptr);
}

FPOINT operator+(FPOINT a, FPOINT b) { return {a.x + b.x, a.y + b.y}; }
FPOINT operator-(FPOINT a, FPOINT b) { return {a.x - b.x, a.y - b.y}; }

// A square of 6 pixels to each side, not a circle, so a corner hit can be more than 6 pixels away.
bool near(FPOINT a, FPOINT b) { return std::abs(a.x - b.x) <= kPick && std::abs(a.y - b.y) <= kPick; }

// The angle snapped to 15 degrees, as a slope.
float snapSlope(float slope) {
  float angle = std::atan(slope);
  float step = 15.0f * kPi / 180.0f;
  int n = static_cast<int>(std::lround(angle / step));
  // Slope 1.2 is about 50 degrees, 3.35 steps, so n is 3 and the result is slope 1. Slope 10 is
  // about 84 degrees, n is 6, and the vertical angle is used.
  float snapped = n >= 6 ? kVerticalAngle : n <= -6 ? -kVerticalAngle : static_cast<float>(n) * step;
  return limitSlope(std::tan(snapped));
}

}  // namespace

SPLINE_VIEWER::SPLINE_VIEWER(WindowHandle window, std::int32_t viewFlags) : window_(window) {
  std::int32_t flags = viewFlags | VIEW_MAPPING::kFloat | VIEW_MAPPING::kKeepBars;
  // Fitting by one axis's scale contradicts fitting each axis on its own, so the independent flag
  // gives way.
  if (viewFlags & (VIEW_MAPPING::kFitUseX | VIEW_MAPPING::kFitUseY)) flags &= ~VIEW_MAPPING::kIndependentFit;
  // The mapping must be set up before setRange and the zoom, which both work on it.
  ViewInit(window_, &mapping_, flags);
  setRange(-1.0f, -1.0f, 1.0f, 1.0f);
  ViewZoomAt(window_, &mapping_, 2.0f, 2.0f, nullptr);
}

SPLINE_VIEWER::~SPLINE_VIEWER() {
  // The viewer owns its curves: they are clones or polylines built here, never the caller's
  // objects.
  curve::destroy(curve_);
  curve::destroy(polyline_);
  for (int i = 0; i < backgroundCount_; ++i) {
    curve::destroy(background_[i]);
    curve::destroy(backgroundPolyline_[i]);
  }
}

// --- Curve and keys -----------------------------------------------------------

FPOINT SPLINE_VIEWER::keyPosition(const curve::Curve* c, std::uint32_t i) const {
  if (twoD(c->kind)) return {floatAt(c, i, kPointAt), floatAt(c, i, kPointAt + 4)};
  return {floatAt(c, i, kTimeAt), floatAt(c, i, kValueAt)};
}

FPOINT SPLINE_VIEWER::toScreen(FPOINT p) const {
  FPOINT s;
  // The sign change pairs with the one in toCurve; the two must stay inverse to each other or
  // dragged keys would jump.
  ViewWorldToScreen(&mapping_, FPOINT{p.x, -p.y}, &s);
  return s;
}

FPOINT SPLINE_VIEWER::toCurve(FPOINT screen) const {
  FPOINT w;
  ViewScreenToWorld(&mapping_, screen, &w);
  return {w.x, -w.y};
}

// Gives both handle ends in curve coordinates. Bezier keys store them as points; Hermite keys
// store slopes, so the ends are constructed here. False for kinds without handles, with the
// outputs left untouched.
bool SPLINE_VIEWER::tangentHandles(const curve::Curve* c, std::uint32_t i, FPOINT* in, FPOINT* out) const {
  if (c->kind == curve::kBezier2) {
    *in = {floatAt(c, i, 16), floatAt(c, i, 20)};
    *out = {floatAt(c, i, 24), floatAt(c, i, 28)};
    return true;
  }
  if (c->kind != curve::kHermite) return false;
  FPOINT key = keyPosition(c, i);
  // A fixed pixel length divided by pixels per unit: at a scale of 20 the handle is 3 units long,
  // and slope 1 turns the out handle to about (2.12, 2.12) from the key.
  float length = kHandleLength / mapping_.scaleX;
  *in = key + rotate(FPOINT{-length, 0.0f}, std::atan(limitSlope(floatAt(c, i, kInSlopeAt))));
  *out = key + rotate(FPOINT{length, 0.0f}, std::atan(limitSlope(floatAt(c, i, kOutSlopeAt))));
  return true;
}

// The caller owns the result, which is null when it cannot be made. A curve without keys gives a
// polyline without keys.
curve::Curve* SPLINE_VIEWER::buildPolyline(const curve::Curve* c) const {
  if (c->kind == curve::kBezier2) return curve::bake(c, resolution_);
  curve::Curve* line = curve::create(curve::kLinear2, c->pre, c->post);
  if (!line || c->keyCount == 0) return line;
  std::uint32_t n = c->keyCount, count = 1;
  bool sampled = c->kind == curve::kHermite || c->kind == curve::kPolynomial;
  for (std::uint32_t i = 0; i + 1 < n; ++i) {
    std::int32_t f = flagOf(c, i);
    // count starts at 1 for the last key. With resolution 10, a Hermite curve whose segments have
    // flags 0 and 1 needs 1 + 10 + 1 = 12 points. The loop that writes the points must branch in
    // the same way, or it would not fill the line exactly.
    count += !sampled ? 1 : f == 1 ? 1 : f == 0 ? static_cast<std::uint32_t>(resolution_) : 0;
  }
  if (!curve::resizeKeys(line, count)) {
    curve::destroy(line);
    return nullptr;
  }
  auto* evaluated = const_cast<curve::Curve*>(c);
  std::uint32_t at = 0;
  for (std::uint32_t i = 0; i + 1 < n; ++i) {
    std::int32_t f = flagOf(c, i);
    float t = floatAt(c, i, kTimeAt), v = floatAt(c, i, kValueAt);
    if (!sampled || f == 1) {
      putLinePoint(line, at++, f, static_cast<float>(i), t, v);
    } else if (f == 0) {
      // From time 0 to 2 with resolution 10 the samples fall at 0, 0.2 and so on to 1.8. The end
      // is left out because the next segment, or the final point, supplies it.
      float step = (floatAt(c, i + 1, kTimeAt) - t) / static_cast<float>(resolution_);
      for (std::int32_t j = 0; j < resolution_; ++j) {
        float x = t + step * static_cast<float>(j);
        putLinePoint(line, at++, 0, static_cast<float>(i), x, curve::evaluate(evaluated, x));
      }
    }
  }
  // Fills the one place that count began with.
  putLinePoint(line, at, flagOf(c, n - 1), static_cast<float>(n - 1), floatAt(c, n - 1, kTimeAt),
               floatAt(c, n - 1, kValueAt));
  return line;
}

// The key positions' bounds, values negated. A box without width or height
// is widened to one unit about its centre, so the view stays usable.
bool SPLINE_VIEWER::keyBox(const curve::Curve* c, Box* box) const {
  // Callers take false as a sign to leave the current range and view alone.
  if (!c || c->keyCount == 0) return false;
  FPOINT p = keyPosition(c, 0);
  Box b{p.x, -p.y, p.x, -p.y};
  for (std::uint32_t i = 1; i < c->keyCount; ++i) {
    p = keyPosition(c, i);
    b.x1 = std::min(b.x1, p.x), b.x2 = std::max(b.x2, p.x);
    b.y1 = std::min(b.y1, -p.y), b.y2 = std::max(b.y2, -p.y);
  }
  if (b.x2 - b.x1 < kMove) b.x1 -= 0.5f, b.x2 += 0.5f;
  if (b.y2 - b.y1 < kMove) b.y1 -= 0.5f, b.y2 += 0.5f;
  *box = b;
  return true;
}

namespace {

struct Span {
  float x1, y1, x2, y2;
};

// Scales a box about its centre: 0 to 10 with factor 1.8 has centre 5 and half width 9, giving -4
// to 14.
Span scaled(float x1, float y1, float x2, float y2, float f) {
  float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, hx = (x2 - x1) / 2 * f, hy = (y2 - y1) / 2 * f;
  return {cx - hx, cy - hy, cx + hx, cy + hy};
}

void widen(Span* a, const Span& b) {
  a->x1 = std::min(a->x1, b.x1), a->y1 = std::min(a->y1, b.y1);
  a->x2 = std::max(a->x2, b.x2), a->y2 = std::max(a->y2, b.y2);
}

}  // namespace

void SPLINE_VIEWER::setRange(float x1, float y1, float x2, float y2) {
  // The range is held both here and in the mapping. Changing it only through this method keeps hit
  // tests and scrolling in agreement.
  x1_ = x1, y1_ = y1, x2_ = x2, y2_ = y2;
  ViewSetRange(window_, &mapping_, x1, y1, x2, y2);
}

void SPLINE_VIEWER::requestRepaint() {
  // An owner that supplied a callback decides about repainting itself; the window is then not
  // invalidated here.
  if (repaint_) repaint_();
  else ui::invalidate(window_);
}

void SPLINE_VIEWER::send(SPLINE_NOTIFY n, const POINT* mouse) {
  // The record arrives by value, so stamping the kind leaves the sender's copy alone. The mouse
  // position travels only with picked and changed notices.
  n.kind = curve_ ? curve_->kind : 0;
  if (mouse && (n.code == kNotifyPicked || n.code == kNotifyChanged)) n.mouse = *mouse;
  if (notify_) notify_(n);
}

bool SPLINE_VIEWER::linearFree() const {
  // The style bit counts for linear curves alone. When this holds, a dragged key may pass its
  // neighbours without being put back in time order.
  return (style_ & kSplineLinearFree) && curve_ && curve_->kind == curve::kLinear;
}

// Unless the world is fixed or the curve clamped, the range takes in the
// whole polyline, but grows no further than ten key boxes.
void SPLINE_VIEWER::rebuild() {
  // Needs a curve: buildPolyline reads curve_ without a null test. If sampling fails, polyline_
  // stays null and HitTest skips the curve.
  curve::destroy(polyline_);
  polyline_ = buildPolyline(curve_);
  Box box;
  if ((style_ & (kSplineFixedWorld | kSplineClamp)) || !polyline_ || polyline_->keyCount == 0 || !keyBox(curve_, &box))
    return;
  // Keys spanning 0 to 10 give a limit of -45 to 55, so an overshoot to 80 widens the range no
  // further than 55.
  Span limit = scaled(box.x1, box.y1, box.x2, box.y2, 10.0f);
  // Starts from the current range and only moves outwards, so an edit never takes visible space
  // away.
  Span r{x1_, y1_, x2_, y2_};
  for (std::uint32_t i = 0; i < polyline_->keyCount; ++i) {
    FPOINT p = linePoint(polyline_, i);
    r.x1 = std::min(r.x1, std::max(p.x, limit.x1)), r.x2 = std::max(r.x2, std::min(p.x, limit.x2));
    r.y1 = std::min(r.y1, std::max(-p.y, limit.y1)), r.y2 = std::max(r.y2, std::min(-p.y, limit.y2));
  }
  setRange(r.x1, r.y1, r.x2, r.y2);
}

bool SPLINE_VIEWER::SetCurve(const curve::Curve* c, bool redraw) {
  if (!c) {
    Clear();
    return true;
  }
  if (!accepted(c->kind)) return false;
  // Cloned before anything is released, so a failure leaves the old curve in place.
  curve::Curve* copy = curve::clone(c);
  if (!copy) return false;
  curve::destroy(curve_);
  curve::destroy(polyline_);
  curve_ = copy;
  polyline_ = nullptr;
  Box b;
  if (keyBox(curve_, &b)) {
    // Two boxes are gathered: a wide one for the range and a tight one for the view. Keys from 0
    // to 10 give a range of -15 to 25 and a view of -4 to 14; background curves widen both.
    Span box{b.x1, b.y1, b.x2, b.y2}, wide = scaled(b.x1, b.y1, b.x2, b.y2, 4.0f);
    for (int i = 0; i < backgroundCount_; ++i)
      if (keyBox(background_[i], &b)) {
        widen(&box, Span{b.x1, b.y1, b.x2, b.y2});
        widen(&wide, scaled(b.x1, b.y1, b.x2, b.y2, 4.0f));
      }
    setRange(wide.x1, wide.y1, wide.x2, wide.y2);
    Span fit = scaled(box.x1, box.y1, box.x2, box.y2, 1.8f);
    ViewFitRange(window_, &mapping_, fit.x1, fit.y1, fit.x2, fit.y2);
  }
  polyline_ = buildPolyline(curve_);
  if (redraw) requestRepaint();
  // These indexes belong to the previous curve and could lie past the end of the new one.
  selected_ = tangentKey_ = -1;
  tangentMode_ = 0;
  handle_ = 0;
  // Comes after setRange because the default steps are derived from the range.
  SetGridSteps(nullptr);
  return true;
}

curve::Curve* SPLINE_VIEWER::GetCurve() const {
  // The caller owns the clone, and editing it does not touch the viewer. An empty kind answers
  // null like no curve at all.
  return curve_ && curve_->kind != curve::kNone ? curve::clone(curve_) : nullptr;
}

void SPLINE_VIEWER::Clear() {
  curve::destroy(curve_);
  curve::destroy(polyline_);
  curve_ = polyline_ = nullptr;
  selected_ = tangentKey_ = -1;
  interaction_ = 0;
  requestRepaint();
}

std::int32_t SPLINE_VIEWER::GetKind() const { return curve_ ? static_cast<std::int32_t>(curve_->kind) : -1; }
std::int32_t SPLINE_VIEWER::GetKeyCount() const { return curve_ ? static_cast<std::int32_t>(curve_->keyCount) : -1; }

std::int32_t SPLINE_VIEWER::keyIndex(std::int32_t index) const {
  if (!curve_) return -1;
  // The public key methods accept -1 for the selected key. With nothing selected the index stays
  // -1 and the range test turns it down.
  if (index == -1) index = selected_;
  return index >= 0 && static_cast<std::uint32_t>(index) < curve_->keyCount ? index : -1;
}

void* SPLINE_VIEWER::GetKey(std::int32_t index) const {
  std::int32_t k = keyIndex(index);
  if (k < 0) return nullptr;
  // The caller gets its own block of keySize bytes, so later edits here do not change it.
  void* block = datacompile::allocZeroed(1, curve_->keySize);
  if (block) std::memcpy(block, bytes(curve_, static_cast<std::uint32_t>(k)), curve_->keySize);
  return block;
}

bool SPLINE_VIEWER::SetKey(std::int32_t index, const void* key) {
  std::int32_t k = keyIndex(index);
  if (k < 0 || !key) return false;
  // Reads keySize bytes, so the argument must be a whole key of this curve's kind. The key keeps
  // its index whatever time it carries.
  std::memcpy(bytes(curve_, static_cast<std::uint32_t>(k)), key, curve_->keySize);
  rebuild();
  requestRepaint();
  return true;
}

std::int32_t SPLINE_VIEWER::GetKeyFlag(std::int32_t index) const {
  std::int32_t k = keyIndex(index);
  return k < 0 ? -1 : flagOf(curve_, static_cast<std::uint32_t>(k));
}

bool SPLINE_VIEWER::SetKeyFlag(std::int32_t index, std::int32_t flag) {
  std::int32_t k = keyIndex(index);
  if (k < 0 || (flag != 0 && flag != 1)) return false;
  std::memcpy(bytes(curve_, static_cast<std::uint32_t>(k)), &flag, sizeof flag);
  rebuild();
  requestRepaint();
  return true;
}

bool SPLINE_VIEWER::SelectKey(std::int32_t index) {
  if (!curve_ || index < -1 || index >= static_cast<std::int32_t>(curve_->keyCount)) return false;
  // A selection made by the program stops a band or drag in progress, which would otherwise go on
  // with another key. Index -1 clears the selection.
  interaction_ &= ~(kSplineRubberBand | kSplineKeyDrag | kSplineTangentDrag);
  tangentKey_ = -1;
  selected_ = index;
  requestRepaint();
  return true;
}

bool SPLINE_VIEWER::RemoveKey(std::int32_t index) {
  std::int32_t k = keyIndex(index);
  // At least two keys stay, so the curve keeps one segment.
  if (k < 0 || curve_->keyCount <= 2) return false;
  curve::removeKey(curve_, k);
  if (k == selected_) {
    interaction_ &= ~kSplineKeyDrag;
    selected_ = -1;
  } else if (selected_ > k) {
    // Keys after the removed one move down: with key 4 selected, removing key 2 makes it key 3.
    --selected_;
  }
  if (tangentKey_ >= static_cast<std::int32_t>(curve_->keyCount)) tangentKey_ = -1;
  rebuild();
  requestRepaint();
  return true;
}

std::int32_t SPLINE_VIEWER::GetExtrapolation(bool before) const {
  return curve_ ? (before ? curve_->pre : curve_->post) : -1;
}

bool SPLINE_VIEWER::SetExtrapolation(bool before, std::int32_t mode) {
  if (!curve_ || mode < 0 || mode > 2) return false;
  (before ? curve_->pre : curve_->post) = mode;
  // The polyline carries its own copy of the modes. Its points do not depend on them, so no
  // rebuild is needed.
  if (polyline_) (before ? polyline_->pre : polyline_->post) = mode;
  requestRepaint();
  return true;
}

std::int32_t SPLINE_VIEWER::SetStyle(std::int32_t style) {
  std::int32_t old = style_;
  style_ = style;
  requestRepaint();
  return old;
}

void SPLINE_VIEWER::SetColors(const SPLINE_COLORS* colors) {
  if (colors) {
    colors_ = *colors;
  } else {
    for (int i = 0; i < 5; ++i) colors_.colour[i] = kSplineDefaultColors.colour[i];
  }
  requestRepaint();
}

void SPLINE_VIEWER::SetGridSteps(const float* steps) {
  // A twentieth of the range along each axis: a range 40 wide gives steps of 2.
  gridX_ = steps ? steps[0] : (x2_ - x1_) * 0.05f;
  gridY_ = steps ? steps[1] : (y2_ - y1_) * 0.05f;
}

std::int32_t SPLINE_VIEWER::Resolution(std::int32_t n) {
  // -1 only asks. Other values outside 1 to kMaxResolution select the default.
  if (n == -1) return resolution_;
  std::int32_t old = resolution_;
  resolution_ = n >= 1 && n <= kMaxResolution ? n : kDefaultResolution;
  if (curve_) {
    // Sampled again at once, because HitTest divides polyline indexes by resolution_ and the two
    // must match.
    curve::destroy(polyline_);
    polyline_ = buildPolyline(curve_);
  }
  requestRepaint();
  return old;
}

bool SPLINE_VIEWER::SetViewRange(const float* range) {
  if (range) {
    // The given box serves as both range and view, in the mapping's orientation with y negated. A
    // null range instead frames the curve's own keys, leaving background curves out.
    setRange(range[0], range[1], range[2], range[3]);
    ViewFitRange(window_, &mapping_, range[0], range[1], range[2], range[3]);
    requestRepaint();
    return true;
  }
  Box b;
  if (!keyBox(curve_, &b)) return false;
  Span wide = scaled(b.x1, b.y1, b.x2, b.y2, 4.0f), fit = scaled(b.x1, b.y1, b.x2, b.y2, 1.8f);
  setRange(wide.x1, wide.y1, wide.x2, wide.y2);
  ViewFitRange(window_, &mapping_, fit.x1, fit.y1, fit.x2, fit.y2);
  requestRepaint();
  return true;
}

void SPLINE_VIEWER::GetViewRange(float* range) const {
  range[0] = x1_, range[1] = y1_, range[2] = x2_, range[3] = y2_;
}

std::int32_t SPLINE_VIEWER::AddBackground(const curve::Curve* c, bool redraw) {
  // A null curve only asks how many there are; otherwise the answer is the new index, or -1.
  if (!c) return backgroundCount_;
  if (backgroundCount_ >= kMaxBackgroundCurves || !accepted(c->kind)) return -1;
  curve::Curve* copy = curve::clone(c);
  curve::Curve* line = copy ? buildPolyline(copy) : nullptr;
  // Curve and polyline are stored together or not at all, so the two arrays stay in step.
  if (!line) {
    curve::destroy(copy);
    return -1;
  }
  background_[backgroundCount_] = copy;
  backgroundPolyline_[backgroundCount_] = line;
  if (redraw) requestRepaint();
  return backgroundCount_++;
}

bool SPLINE_VIEWER::RemoveBackground(std::int32_t index) {
  if (index < 0 || index >= backgroundCount_) return false;
  curve::destroy(background_[index]);
  curve::destroy(backgroundPolyline_[index]);
  // The later backgrounds close the gap, so indexes the caller holds above this one drop by one.
  for (int i = index; i + 1 < backgroundCount_; ++i) {
    background_[i] = background_[i + 1];
    backgroundPolyline_[i] = backgroundPolyline_[i + 1];
  }
  --backgroundCount_;
  // The last slot still holds the pointers just moved down; clearing it leaves one owner for each.
  background_[backgroundCount_] = backgroundPolyline_[backgroundCount_] = nullptr;
  requestRepaint();
  return true;
}

// --- Hit test --------------------------------------------------------------

bool SPLINE_VIEWER::gradientLine(bool before, FPOINT* a, FPOINT* b) const {
  // Only a side in extend mode has a line. Hold and repeat are handled by HitTest itself.
  if (!curve_ || curve_->keyCount == 0 || (before ? curve_->pre : curve_->post) != curve::kExtend) return false;
  std::uint32_t k = before ? 0 : curve_->keyCount - 1;
  FPOINT key = keyPosition(curve_, k), end;
  if (curve_->kind == curve::kBezier2) {
    FPOINT in, out;
    tangentHandles(curve_, k, &in, &out);
    FPOINT d = (before ? in : out) - key;
    float length = std::hypot(d.x, d.y);
    if (length < kMove) return false;
    // Width plus height is never less than the diagonal, so from a key inside the range the line
    // is long enough to reach the outline.
    float reach = (x2_ - x1_) + (y2_ - y1_);
    end = {key.x + d.x / length * reach, key.y + d.y / length * reach};
  } else {
    float x = before ? x1_ : x2_;
    end = {x, curve::evaluate(curve_, x)};
  }
  // Clipped in the mapping's orientation, against the range's outline.
  r2dPOLY outline{4, {{x1_, y1_}, {x2_, y1_}, {x2_, y2_}, {x1_, y2_}}};
  r2dV p{key.x, -key.y}, q{end.x, -end.y}, p2, q2;
  if (r3dClipSegmentToRect2D(&p, &q, &outline, &p2, &q2) == 1) return false;
  *a = {p2.x, -p2.y};
  *b = {q2.x, -q2.y};
  return true;
}

FPOINT SPLINE_VIEWER::cycleShift() const {
  if (!curve_ || curve_->keyCount == 0) return {};
  // The offset on screen from one repetition of the curve to the next, from first key to last.
  return toScreen(keyPosition(curve_, curve_->keyCount - 1)) - toScreen(keyPosition(curve_, 0));
}

// Fills the record for hit->point and answers false only without a curve or record. Flags add up:
// a point on a key usually lies on the curve too, which is why ButtonDown asks about the key
// first. A key hides the handles beneath it.
bool SPLINE_VIEWER::HitTest(SPLINE_HIT* hit) const {
  if (!curve_ || !hit) return false;
  hit->flags = 0, hit->key = hit->segment = -1, hit->side = hit->handle = 0;
  hit->keyCount = static_cast<std::int32_t>(curve_->keyCount);
  FPOINT p{static_cast<float>(hit->point.x), static_cast<float>(hit->point.y)}, w;
  ViewScreenToWorld(&mapping_, p, &w);
  hit->world = {w.x, -w.y};
  // Lower bounds belong to the range and upper ones do not. A point outside gets only its
  // direction flags, and the search for curve and keys is skipped.
  if (w.y < y1_) hit->flags |= kHitAbove;
  if (w.y >= y2_) hit->flags |= kHitBelow;
  if (w.x < x1_) hit->flags |= kHitLeft;
  if (w.x >= x2_) hit->flags |= kHitRight;
  if (hit->flags) return true;
  std::uint32_t n = curve_->keyCount;
  bool extra = (style_ & kSplineExtrapolations) != 0 && n > 0;
  // Runs with 1 for the side before the first key, then 0 for the side after the last; the first
  // hit sets side and ends the loop.
  for (int before = 1; extra && before >= 0; --before) {
    FPOINT key = toScreen(keyPosition(curve_, before ? 0 : n - 1)), a, b;
    std::int32_t mode = before ? curve_->pre : curve_->post;
    bool beyond = before ? p.x < key.x : p.x > key.x;
    // Hold is a level line from the end key outwards, so only the height matters once the point is
    // beyond the key.
    bool hitLine = mode == curve::kHold ? beyond && std::abs(p.y - key.y) <= kPick
                   : mode == curve::kExtend && gradientLine(before != 0, &a, &b) &&
                         distSq(p, toScreen(a), toScreen(b)) < kPickSq;
    if (hitLine) {
      hit->flags |= kHitExtrapolation;
      hit->side = before;
      break;
    }
  }
  const curve::Curve* line = polyline_;
  bool steps = curve_->kind == curve::kStep;
  FPOINT shift = cycleShift();
  std::uint32_t flagged = 0;
  for (std::uint32_t i = 0; line && i + 1 < line->keyCount; ++i) {
    flagged += flagOf(line, i) == 1 ? 1 : 0;
    FPOINT a = toScreen(linePoint(line, i)), b = toScreen(linePoint(line, i + 1));
    // A step keeps its value until the next key, so the piece is tested as level; the riser is not
    // part of it.
    if (steps && flagOf(line, i) != 1) b.y = a.y;
    bool onCurve = distSq(p, a, b) < kPickSq;
    bool onCopy = false;
    if (!onCurve && extra) {
      // The repeated curve is found by moving the same piece one period on screen, so just the
      // nearest copy on either side can be hit.
      if (curve_->pre == curve::kRepeat && distSq(p, a - shift, b - shift) < kPickSq) onCopy = true, hit->side = 1;
      if (!onCopy && curve_->post == curve::kRepeat && distSq(p, a + shift, b + shift) < kPickSq)
        onCopy = true, hit->side = 0;
    }
    if (onCurve || onCopy) {
      std::int32_t end = static_cast<std::int32_t>(i + 1), r = resolution_;
      // Segments count from 1, so a hit between keys 0 and 1 answers 1. Step and linear polylines
      // have one piece per segment; a Bezier one has resolution_ pieces, so with 10, piece 23 lies
      // in segment 23 / 10 + 1 = 3.
      if (curve_->kind == curve::kStep || curve_->kind == curve::kLinear) hit->segment = end;
      else if (curve_->kind == curve::kBezier2) hit->segment = static_cast<std::int32_t>(i) / r + 1;
      else hit->segment = (end + (r - 2) * static_cast<std::int32_t>(flagged)) / r + 1;
      if (onCopy) hit->flags |= kHitExtrapolation;
      else if (!(hit->flags & kHitExtrapolation)) hit->flags |= kHitCurve;
      break;
    }
  }
  // Where keys overlap on screen, the lowest index wins.
  for (std::uint32_t i = 0; i < n; ++i)
    if (near(p, toScreen(keyPosition(curve_, i)))) {
      hit->flags |= kHitKey;
      hit->key = static_cast<std::int32_t>(i);
      break;
    }
  if (!(hit->flags & kHitKey) && hasHandles(curve_->kind))
    for (std::uint32_t i = 0; i < n; ++i) {
      FPOINT in, out;
      tangentHandles(curve_, i, &in, &out);
      // Where both handles are under the mouse, the in handle is taken.
      bool inHit = near(p, toScreen(in));
      if (inHit || near(p, toScreen(out))) {
        hit->flags |= kHitHandle;
        hit->key = static_cast<std::int32_t>(i);
        hit->handle = inHit ? 1 : 0;
        break;
      }
    }
  if (!(hit->flags & (kHitKey | kHitHandle | kHitCurve | kHitExtrapolation))) hit->flags |= kHitNothing;
  return true;
}

// --- Gestures --------------------------------------------------------------

void SPLINE_VIEWER::startKeyDrag(const SPLINE_HIT& hit, const SplineMouse& m) {
  interaction_ |= kSplineKeyDrag;
  selected_ = hit.key;
  tangentKey_ = -1;
  // The starting place is kept for two uses: the Shift axis lock measures from it and Escape
  // returns to it.
  pick_ = keyPosition(curve_, static_cast<std::uint32_t>(hit.key));
  FPOINT s = toScreen(pick_);
  // The distance from key to mouse, taken off again during the drag so the key does not jump: a
  // press at (103, 48) on a key at (100, 50) gives (3, -2).
  grab_ = {m.point.x - static_cast<std::int32_t>(s.x), m.point.y - static_cast<std::int32_t>(s.y)};
  SPLINE_NOTIFY n;
  n.code = kNotifyPicked, n.subCode = 1, n.key = hit.key, n.a = pick_;
  send(n, &m.point);
  requestRepaint();
}

// Copies the tangent data of tangentKey_, which must be valid. Hermite fills slopes, in then out;
// otherwise points gets in x, in y, out x, out y. The other array is left as it was.
void SPLINE_VIEWER::tangentState(float* slopes, float* points) const {
  auto k = static_cast<std::uint32_t>(tangentKey_);
  if (curve_->kind == curve::kHermite) {
    slopes[0] = floatAt(curve_, k, kInSlopeAt);
    slopes[1] = floatAt(curve_, k, kOutSlopeAt);
  } else {
    for (int i = 0; i < 4; ++i) points[i] = floatAt(curve_, k, 16 + 4 * static_cast<std::size_t>(i));
  }
}

void SPLINE_VIEWER::startTangentDrag(const SPLINE_HIT& hit, const SplineMouse& m) {
  interaction_ |= kSplineTangentDrag;
  tangentKey_ = hit.key;
  selected_ = -1;
  handle_ = hit.handle;
  FPOINT in, out;
  tangentHandles(curve_, static_cast<std::uint32_t>(hit.key), &in, &out);
  FPOINT s = toScreen(handle_ ? in : out);
  grab_ = {m.point.x - static_cast<std::int32_t>(s.x), m.point.y - static_cast<std::int32_t>(s.y)};
  // Saved before the first move so that cancelDrag can put the tangents back.
  tangentState(keptSlopes_, keptPoints_);
  // Alt frees the grabbed handle for this drag. Handles that already differ also move alone, so
  // that dragging one does not overwrite the other.
  bool alone = (m.modifiers & kSplineAlt) || tangentsBroken(hit.key);
  tangentMode_ = alone ? (handle_ ? kTangentIn : kTangentOut) : kTangentBoth;
  SPLINE_NOTIFY n;
  n.code = kNotifyPicked, n.subCode = static_cast<std::int16_t>(2 * tangentMode_), n.key = hit.key, n.extra = handle_;
  if (curve_->kind == curve::kHermite) n.value1 = keptSlopes_[handle_ ? 0 : 1];
  else n.a = (handle_ ? in : out) - keyPosition(curve_, static_cast<std::uint32_t>(hit.key));
  send(n, &m.point);
  requestRepaint();
}

void SPLINE_VIEWER::ButtonDown(const SplineMouse& m) {
  if (!curve_) return;
  interaction_ |= kSplineButtonDown;
  // Shift comes before Control, and both before the hit test, so zooming and banding work on top
  // of a key too.
  if (m.modifiers & kSplineShift) {
    ViewZoomOut(window_, &mapping_, &m.point);
    requestRepaint();
    return;
  }
  if (m.modifiers & kSplineControl) {
    interaction_ |= kSplineRubberBand;
    band_ = {m.point.x, m.point.y, m.point.x, m.point.y};
    requestRepaint();
    return;
  }
  SPLINE_HIT hit;
  hit.point = m.point;
  HitTest(&hit);
  if ((hit.flags & kHitKey) && !readOnly()) return startKeyDrag(hit, m);
  if ((hit.flags & kHitHandle) && !readOnly()) return startTangentDrag(hit, m);
  // What remains pans, including a press on the curve itself or on a key of a read-only viewer.
  ViewBeginPan(window_, &mapping_, m.point);
  interaction_ |= kSplinePanning;
}

// The grid node nearest the target when it lies within 10 pixels of it.
void SPLINE_VIEWER::snapToGrid(FPOINT* target, FPOINT* screen) const {
  // A grid this dense would catch the key almost anywhere. The test also ends the method for a
  // step of 0, before the division below.
  if (std::lround(gridX_ * mapping_.scaleX) <= kMinGridPixels || std::lround(gridY_ * mapping_.scaleY) <= kMinGridPixels)
    return;
  FPOINT node{std::round(target->x / gridX_) * gridX_, std::round(target->y / gridY_) * gridY_};
  FPOINT s = toScreen(node);
  float dx = s.x - screen->x, dy = s.y - screen->y;
  // The screen point moves with the target, since the axis lock in dragTarget compares it with the
  // start next.
  if (dx * dx + dy * dy < kSnapSq) *target = node, *screen = s;
}

void SPLINE_VIEWER::growRange(FPOINT world) {
  float x1 = std::min(x1_, world.x), x2 = std::max(x2_, world.x);
  float y1 = std::min(y1_, world.y), y2 = std::max(y2_, world.y);
  setRange(x1, y1, x2, y2);
}

// The mouse less the grab offset in curve coordinates, kept in the range
// ("Fixed world") or widening it.
FPOINT SPLINE_VIEWER::dragTarget(const SplineMouse& m, bool* snapped) {
  // Only whether snapped is null matters; it is never written. Tangent drags pass null, which
  // turns off both the grid and the axis lock.
  FPOINT screen{static_cast<float>(m.point.x - grab_.x), static_cast<float>(m.point.y - grab_.y)};
  FPOINT target = toCurve(screen);
  if (snapped && (style_ & kSplineGrid) && (style_ & kSplineSnap) && !(m.modifiers & kSplineAlt))
    snapToGrid(&target, &screen);
  if (snapped && (m.modifiers & kSplineShift)) {
    FPOINT pick = toScreen(pick_);
    // The axis with the larger movement on screen stays free and the other returns to its starting
    // value, so the lock can change axis during a drag.
    if (std::abs(screen.y - pick.y) > std::abs(screen.x - pick.x)) target.x = pick_.x;
    else target.y = pick_.y;
  }
  FPOINT world{target.x, -target.y};
  bool outside = world.x < x1_ || world.x > x2_ || world.y < y1_ || world.y > y2_;
  if (outside && (style_ & kSplineFixedWorld)) {
    target.x = std::clamp(target.x, x1_, x2_);
    // The bounds swap as well as change sign: a mapping range of -4 to 1 allows curve values from
    // -1 to 4.
    target.y = std::clamp(target.y, -y2_, -y1_);
  } else if (outside) {
    growRange(world);
  }
  return target;
}

void SPLINE_VIEWER::dragKey(const SplineMouse& m) {
  auto last = static_cast<std::int32_t>(curve_->keyCount) - 1;
  bool fixEnds = (style_ & kSplineFixEnds) != 0;
  // Fixed ends do not move at all, neither in time nor in value.
  if (fixEnds && (selected_ == 0 || selected_ == last)) return;
  bool snapped = true;
  FPOINT target = dragTarget(m, &snapped);
  if (fixEnds && !linearFree()) {
    float first = keyPosition(curve_, 0).x, end = keyPosition(curve_, static_cast<std::uint32_t>(last)).x;
    // Inner keys stop just short of the ends: between 0 and 1 they can go from 0.00001 to 0.99999,
    // so the end keys remain the ends.
    if (target.x > end - kInside) target.x = end - kInside;
    if (target.x < first + kInside) target.x = first + kInside;
  }
  moveKeyTo(selected_, target, &m.point);
  requestRepaint();
}

void SPLINE_VIEWER::moveKeyTo(std::int32_t index, FPOINT target, const POINT* mouse) {
  auto k = static_cast<std::uint32_t>(index);
  FPOINT old = keyPosition(curve_, k), delta = target - old;
  // Too small a move changes nothing and sends no notice.
  if (std::abs(delta.x) < kMove && std::abs(delta.y) < kMove) return;
  if (curve_->kind == curve::kBezier2) {
    // The point and both handles move by the same amount, so the tangents keep their shape.
    for (std::size_t at : {kPointAt, std::size_t{16}, std::size_t{24}}) {
      setFloat(curve_, k, at, floatAt(curve_, k, at) + delta.x);
      setFloat(curve_, k, at + 4, floatAt(curve_, k, at + 4) + delta.y);
    }
  } else {
    setFloat(curve_, k, kTimeAt, target.x);
    setFloat(curve_, k, kValueAt, target.y);
    bool passed = (k > 0 && target.x < floatAt(curve_, k - 1, kTimeAt)) ||
                  (k + 1 < curve_->keyCount && target.x > floatAt(curve_, k + 1, kTimeAt));
    if (passed && !linearFree()) {
      std::uint8_t key[sizeof(curve::BezierKey2)];
      // Copied out first, as removal takes the key away from the curve. The new index comes from
      // insertKey, since a fast drag can pass several keys at once.
      std::memcpy(key, bytes(curve_, k), curve_->keySize);
      curve::removeKey(curve_, index);
      std::int32_t placed = curve::insertKey(curve_, key, -1);
      if (placed < 0) {
        // The key goes back where it was rather than getting lost.
        std::memcpy(key + kTimeAt, &old.x, sizeof old.x);
        std::memcpy(key + kValueAt, &old.y, sizeof old.y);
        placed = curve::insertKey(curve_, key, -1);
        // The notice below then reports the old place and a movement of zero.
        target = old, delta = FPOINT{};
      }
      index = placed;
    }
  }
  rebuild();
  // The index may have changed on reinsertion, and the next mouse move continues with selected_.
  selected_ = index;
  SPLINE_NOTIFY n;
  n.code = kNotifyChanged, n.subCode = 1, n.key = index, n.a = target, n.b = delta;
  send(n, mouse);
}

bool SPLINE_VIEWER::tangentsBroken(std::int32_t index) const {
  auto k = static_cast<std::uint32_t>(index);
  if (curve_->kind == curve::kHermite) {
    float in = floatAt(curve_, k, kInSlopeAt), out = floatAt(curve_, k, kOutSlopeAt);
    // The tolerance grows with the slope: at an out slope of 2 it is 0.000012. Written as a
    // negation, so a slope that is not a number counts as broken.
    return !(std::abs(out) * 0.000001f + 0.00001f > std::abs(in - out));
  }
  if (curve_->kind != curve::kBezier2) return false;
  FPOINT key = keyPosition(curve_, k), in, out;
  tangentHandles(curve_, k, &in, &out);
  // Both vectors run in the same direction, from the key to the in handle and from the out handle
  // to the key, so for mirrored handles they are equal: key (5, 5), in (4, 5), out (6, 5) give
  // (-1, 0) twice.
  FPOINT a = in - key, b = key - out;
  if (!(std::abs(a.x - b.x) < 0.06f && std::abs(a.y - b.y) < 0.06f)) return true;
  r2dV av{a.x, a.y}, bv{b.x, b.y};
  return !(std::abs(r3dVectorAngle2D(&av, &bv)) < 0.1f);
}

void SPLINE_VIEWER::setTangent(FPOINT target, std::uint32_t modifiers) {
  auto k = static_cast<std::uint32_t>(tangentKey_);
  FPOINT key = keyPosition(curve_, k), d = target - key;
  bool snap = (modifiers & kSplineShift) != 0;
  // Right above or below the key the quotient would blow up or divide by zero, so the fallback
  // stands in.
  auto slope = [&](float fallback) { return std::abs(d.x) < kMove ? fallback : snap ? snapSlope(d.y / d.x) : d.y / d.x; };
  if (curve_->kind == curve::kHermite) {
    if (tangentMode_ == kTangentBoth) {
      float s = slope(d.x * d.y > 0 ? kSlopeLimit : d.x * d.y < 0 ? -kSlopeLimit : 0.0f);
      setFloat(curve_, k, kInSlopeAt, s);
      setFloat(curve_, k, kOutSlopeAt, s);
    } else if (tangentMode_ == kTangentIn) {
      // The in handle belongs left of its key. Dragged to the key's time or past it, it stops at
      // the steepest slope: upwards on the left means a falling curve, hence the negative limit.
      float s = d.x > -kMove ? (d.y >= 0 ? -kSlopeLimit : kSlopeLimit) : snap ? snapSlope(d.y / d.x) : d.y / d.x;
      setFloat(curve_, k, kInSlopeAt, s);
    } else {
      // The mirror image for the out handle, where upwards on the right means a rising curve.
      float s = d.x < kMove ? (d.y >= 0 ? kSlopeLimit : -kSlopeLimit) : snap ? snapSlope(d.y / d.x) : d.y / d.x;
      setFloat(curve_, k, kOutSlopeAt, s);
    }
  } else if (curve_->kind == curve::kBezier2) {
    std::size_t dragged = handle_ ? 16 : 24, other = handle_ ? 24 : 16;
    setFloat(curve_, k, dragged, target.x);
    setFloat(curve_, k, dragged + 4, target.y);
    if (tangentMode_ == kTangentBoth) {
      // The opposite handle is the reflection through the key: with the key at (5, 5) and the
      // target at (7, 6), it goes to (3, 4).
      setFloat(curve_, k, other, key.x - d.x);
      setFloat(curve_, k, other + 4, key.y - d.y);
    }
  }
  rebuild();
}

// Sends the dragged side's new value and its change. The old values must come from tangentState
// before the edit, for the same tangentKey_.
void SPLINE_VIEWER::reportTangent(const float* oldSlopes, const float* oldPoints, const POINT* mouse) {
  float slopes[2] = {}, points[4] = {};
  tangentState(slopes, points);
  SPLINE_NOTIFY n;
  n.code = kNotifyChanged, n.subCode = static_cast<std::int16_t>(2 * tangentMode_), n.key = tangentKey_;
  n.extra = handle_;
  if (curve_->kind == curve::kHermite) {
    int s = handle_ ? 0 : 1;
    n.value1 = slopes[s];
    n.value2 = slopes[s] - oldSlopes[s];
  } else {
    FPOINT key = keyPosition(curve_, static_cast<std::uint32_t>(tangentKey_));
    int at = handle_ ? 0 : 2;
    // The handle is reported relative to its key, while b is the change from its previous place.
    n.a = FPOINT{points[at], points[at + 1]} - key;
    n.b = FPOINT{points[at] - oldPoints[at], points[at + 1] - oldPoints[at + 1]};
  }
  send(n, mouse);
}

void SPLINE_VIEWER::dragTangentTo(const SplineMouse& m) {
  float slopes[2] = {}, points[4] = {};
  tangentState(slopes, points);
  setTangent(dragTarget(m, nullptr), m.modifiers);
  reportTangent(slopes, points, &m.point);
  requestRepaint();
}

void SPLINE_VIEWER::MouseMove(const SplineMouse& m) {
  if (!curve_) return;
  // One gesture is served per move, in this order. The read-only state is asked again here, so a
  // viewer made read-only during a drag stops editing.
  if (interaction_ & kSplinePanning) {
    ViewPan(window_, &mapping_, m.point, nullptr);
    requestRepaint();
  } else if (interaction_ & kSplineRubberBand) {
    band_.right = m.point.x, band_.bottom = m.point.y;
    requestRepaint();
  } else if ((interaction_ & kSplineKeyDrag) && !readOnly()) {
    dragKey(m);
  } else if ((interaction_ & kSplineTangentDrag) && !readOnly()) {
    dragTangentTo(m);
  }
}

void SPLINE_VIEWER::endRubberBand(const POINT& p, bool zoom) {
  interaction_ &= ~kSplineRubberBand;
  requestRepaint();
  if (!zoom) return;
  // More than 9 pixels in either direction makes a band, so 10 by 3 already counts; anything
  // smaller is taken as a click and zooms in at the point.
  if (std::abs(band_.right - band_.left) > kBandMinimum || std::abs(band_.bottom - band_.top) > kBandMinimum) {
    FPOINT a, b;
    ViewScreenToWorld(&mapping_, FPOINT{static_cast<float>(band_.left), static_cast<float>(band_.top)}, &a);
    ViewScreenToWorld(&mapping_, FPOINT{static_cast<float>(band_.right), static_cast<float>(band_.bottom)}, &b);
    // Sorting the corners lets the band be drawn in any direction.
    ViewFitRange(window_, &mapping_, std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
  } else {
    ViewZoomIn(window_, &mapping_, &p);
  }
}

void SPLINE_VIEWER::ButtonUp(const SplineMouse& m) {
  interaction_ &= ~kSplineButtonDown;
  if (interaction_ & kSplinePanning) {
    ViewEndPan(window_, &mapping_);
    interaction_ &= ~kSplinePanning;
  }
  if (interaction_ & kSplineRubberBand) {
    // The release point is the final corner, which the last mouse move need not have reached.
    band_.right = m.point.x, band_.bottom = m.point.y;
    endRubberBand(m.point, true);
  }
  interaction_ &= ~(kSplineKeyDrag | kSplineTangentDrag);
}

void SPLINE_VIEWER::CaptureLost() {
  // The pan is cancelled and the band dropped without zooming. A key or tangent stays where the
  // drag had brought it; only Escape takes it back.
  if (interaction_ & kSplinePanning) ViewCancelPan(&mapping_);
  if (interaction_ & kSplineRubberBand) endRubberBand(POINT{}, false);
  interaction_ &= ~(kSplineButtonDown | kSplinePanning | kSplineKeyDrag | kSplineTangentDrag);
}

// The new key at the hit's point, with the tangents the curve has there.
bool SPLINE_VIEWER::makeKey(const SPLINE_HIT& hit, void* out) const {
  // Writes a key of the curve's own kind, so out must be aligned and large enough for a
  // BezierKey2.
  FPOINT at = hit.world;
  std::uint32_t n = curve_->keyCount;
  if (curve_->kind == curve::kHermite) {
    if (at.x < x1_ || at.x >= x2_) return false;
    // The value comes from the curve and not the mouse, which may be some pixels off, so the new
    // key lies exactly on it.
    float value = curve::evaluate(curve_, at.x);
    if (-value < y1_ || -value >= y2_) return false;
    float first = floatAt(curve_, 0, kTimeAt), last = floatAt(curve_, n - 1, kTimeAt), slope;
    if (at.x < first) {
      slope = floatAt(curve_, 0, kInSlopeAt);
    } else if (at.x >= last) {
      slope = floatAt(curve_, n - 1, kOutSlopeAt);
    } else {
      std::uint32_t end = 1;
      while (end + 1 < n && floatAt(curve_, end, kTimeAt) <= at.x) ++end;
      // The slope is a forward difference over 0.001, or over half the way to the segment's end if
      // that is shorter, so it never reads the next segment: at 1.0 with the end at 1.001, q is
      // 1.0005.
      float q = at.x + 0.001f, half = (at.x + floatAt(curve_, end, kTimeAt)) / 2;
      if (half < q) q = half;
      // For large times the small step can vanish in float rounding; the slope is then 0 instead
      // of a division by zero.
      slope = q > at.x ? (curve::evaluate(curve_, q) - value) / (q - at.x) : 0.0f;
    }
    *static_cast<curve::HermiteKey*>(out) = {curve::kSegmentCurve, at.x, value, slope, slope};
    return true;
  }
  if (curve_->kind != curve::kBezier2) {
    *static_cast<curve::Key*>(out) = {curve::kSegmentCurve, at.x, at.y};
    return true;
  }
  auto* key = static_cast<curve::BezierKey2*>(out);
  *key = {curve::kSegmentCurve, 0.0f, {at.x, at.y}, {at.x, at.y}, {at.x, at.y}};
  std::int32_t index = hit.segment;
  if (index <= 0 || index >= static_cast<std::int32_t>(n)) {
    FPOINT in, outPoint;
    tangentHandles(curve_, index <= 0 ? 0 : n - 1, &in, &outPoint);
    // Beyond the ends, one handle is taken from the end key and the other is its reflection
    // through the new point: (3, 3) seen from (4, 4) gives (5, 5).
    FPOINT kept = index <= 0 ? in : outPoint, mirror{2 * at.x - kept.x, 2 * at.y - kept.y};
    FPOINT newIn = index <= 0 ? kept : mirror, newOut = index <= 0 ? mirror : kept;
    key->inTangent[0] = newIn.x, key->inTangent[1] = newIn.y;
    key->outTangent[0] = newOut.x, key->outTangent[1] = newOut.y;
    return true;
  }
  std::int32_t s = index - 1;
  float best = -1.0f, bestT = 0.0f;
  // Tries 101 evenly spaced parameters and keeps the closest; a negative best means none has been
  // measured yet.
  for (int step = 0; step <= 100; ++step) {
    float t = static_cast<float>(step) * 0.01f, p[3] = {};
    curve::evaluateBezierSegment(curve_, s, t, p, nullptr, nullptr);
    float d = (p[0] - at.x) * (p[0] - at.x) + (p[1] - at.y) * (p[1] - at.y);
    if (best < 0 || d < best) best = d, bestT = t;
  }
  float d[3] = {};
  curve::evaluateBezierSegment(curve_, s, bestT, nullptr, d, nullptr);
  float length = std::hypot(d[0], d[1]);
  // A derivative close to zero has no usable direction and is left as it is, which keeps the
  // handles next to the point.
  if (length >= kMove) d[0] /= length, d[1] /= length;
  // Handles reach a sixth of the segment's length to each side, a third of either half if the key
  // splits it evenly: length 12 gives 2 units.
  float scale = curve::length(curve_, s, s + 1) / 6.0f;
  // Segment number plus parameter, so 0.3 into segment 2 is 2.3.
  key->time = static_cast<float>(s) + bestT;
  key->inTangent[0] = at.x - d[0] * scale, key->inTangent[1] = at.y - d[1] * scale;
  key->outTangent[0] = at.x + d[0] * scale, key->outTangent[1] = at.y + d[1] * scale;
  return true;
}

void SPLINE_VIEWER::insertAt(const SPLINE_HIT& hit, const POINT& mouse) {
  // Sized and aligned for BezierKey2 because makeKey stores through typed pointers.
  alignas(curve::BezierKey2) std::uint8_t key[sizeof(curve::BezierKey2)] = {};
  if (!makeKey(hit, key)) return;
  // A hit between keys s and s + 1 has segment s + 1, which is also the index the new key needs.
  std::int32_t index = curve::insertKey(curve_, key, hit.segment);
  if (index < 0) return;
  selected_ = index;
  tangentKey_ = -1;
  FPOINT at = keyPosition(curve_, static_cast<std::uint32_t>(index));
  SPLINE_NOTIFY picked;
  picked.code = kNotifyPicked, picked.subCode = 1, picked.key = index, picked.a = at;
  send(picked, &mouse);
  SPLINE_NOTIFY added;
  added.code = kNotifyKeys, added.subCode = kNotifyKeyAdded, added.key = index, added.a = at;
  send(added, &mouse);
  rebuild();
  requestRepaint();
}

void SPLINE_VIEWER::DoubleClick(const SplineMouse& m) {
  if (!curve_ || readOnly()) return;
  SPLINE_HIT hit;
  hit.point = m.point;
  HitTest(&hit);
  // A hit on an extrapolated part lacks this flag, so keys are inserted only on the curve proper.
  if (hit.flags & kHitCurve) return insertAt(hit, m.point);
  if (!(hit.flags & kHitHandle) || !tangentsBroken(hit.key)) return;
  tangentKey_ = hit.key;
  handle_ = hit.handle;
  // Joins a broken tangent: setting the clicked handle to where it already is, in this mode, makes
  // the other side follow it.
  tangentMode_ = kTangentBoth;
  float slopes[2] = {}, points[4] = {};
  tangentState(slopes, points);
  FPOINT in, out;
  tangentHandles(curve_, static_cast<std::uint32_t>(hit.key), &in, &out);
  setTangent(handle_ ? in : out, 0);
  reportTangent(slopes, points, &m.point);
  requestRepaint();
}

void SPLINE_VIEWER::cancelDrag() {
  if (interaction_ & kSplineKeyDrag) {
    // Going back through moveKeyTo also restores the key's place in the order and tells the owner.
    // There is no mouse position to report.
    moveKeyTo(selected_, pick_, nullptr);
  } else if (interaction_ & kSplineTangentDrag) {
    float slopes[2] = {}, points[4] = {};
    // The dragged state is read before it is overwritten, so the notice carries the change back to
    // the kept values.
    tangentState(slopes, points);
    auto k = static_cast<std::uint32_t>(tangentKey_);
    if (curve_->kind == curve::kHermite) {
      setFloat(curve_, k, kInSlopeAt, keptSlopes_[0]);
      setFloat(curve_, k, kOutSlopeAt, keptSlopes_[1]);
    } else {
      for (int i = 0; i < 4; ++i) setFloat(curve_, k, 16 + 4 * static_cast<std::size_t>(i), keptPoints_[i]);
    }
    rebuild();
    reportTangent(slopes, points, nullptr);
  } else {
    return;
  }
  interaction_ &= ~(kSplineKeyDrag | kSplineTangentDrag);
  requestRepaint();
}

void SPLINE_VIEWER::deleteSelected() {
  // Keeps two keys, the same floor as in RemoveKey. Unlike that call, a deletion by the user also
  // notifies the owner.
  if (selected_ < 0 || curve_->keyCount < 3) return;
  interaction_ &= ~kSplineKeyDrag;
  // Read before the removal, since the notice still needs the place of a key that is then gone.
  FPOINT at = keyPosition(curve_, static_cast<std::uint32_t>(selected_));
  std::int32_t removed = selected_;
  curve::removeKey(curve_, removed);
  selected_ = -1;
  if (tangentKey_ >= static_cast<std::int32_t>(curve_->keyCount)) tangentKey_ = -1;
  rebuild();
  SPLINE_NOTIFY n;
  n.code = kNotifyKeys, n.subCode = kNotifyKeyRemoved, n.key = removed, n.a = at;
  send(n, nullptr);
  requestRepaint();
}

void SPLINE_VIEWER::KeyDown(SplineKey key) {
  if (!curve_ || readOnly()) return;
  if (key == SplineKey::Escape) cancelDrag();
  else deleteSelected();
}

void SPLINE_VIEWER::Resized() {
  if (curve_) ViewUpdateScrollBars(window_, &mapping_, nullptr);
}

void SPLINE_VIEWER::Scroll(bool vertical, std::uint32_t code) {
  if (vertical) ViewVScroll(window_, &mapping_, code, nullptr);
  else ViewHScroll(window_, &mapping_, code, nullptr);
  requestRepaint();
}

}  // namespace wcc
