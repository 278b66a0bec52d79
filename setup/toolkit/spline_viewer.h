#pragma once

#include <cstdint>
#include <functional>

#include "math/curve/curve.h"
#include "setup/toolkit/types.h"
#include "setup/toolkit/view_mapping.h"

// The spline viewer's model: one key curve over a grid, with panning and
// zooming through its view mapping, and key, tangent and rubber-band gestures
// that arrive as typed events. Edits are reported through the notify
// callback; every change asks for a repaint. Curve values are negated into
// the mapping's orientation (world y grows downwards); positions handed out
// are in curve coordinates.
namespace wcc {

// Style bits.
inline constexpr std::int32_t kSplineReadOnly = 0x001;
inline constexpr std::int32_t kSplineAxes = 0x002;
inline constexpr std::int32_t kSplineGraduation = 0x004;
inline constexpr std::int32_t kSplineNumbers = 0x008;
inline constexpr std::int32_t kSplineGrid = 0x010;
inline constexpr std::int32_t kSplineExtrapolations = 0x020;
inline constexpr std::int32_t kSplineSnap = 0x040;
inline constexpr std::int32_t kSplineFixedWorld = 0x080;
inline constexpr std::int32_t kSplineClamp = 0x100;
inline constexpr std::int32_t kSplineFixEnds = 0x200;
inline constexpr std::int32_t kSplineLinearFree = 0x400;
inline constexpr std::int32_t kSplineDefaultStyle = 0x3E;

// Interaction flags.
inline constexpr std::int32_t kSplineButtonDown = 0x1;
inline constexpr std::int32_t kSplinePanning = 0x2;
inline constexpr std::int32_t kSplineRubberBand = 0x4;
inline constexpr std::int32_t kSplineKeyDrag = 0x8;
inline constexpr std::int32_t kSplineTangentDrag = 0x10;

// Hit-test results.
inline constexpr std::int32_t kHitAbove = 0x1;
inline constexpr std::int32_t kHitBelow = 0x2;
inline constexpr std::int32_t kHitLeft = 0x4;
inline constexpr std::int32_t kHitRight = 0x8;
inline constexpr std::int32_t kHitNothing = 0x10;
inline constexpr std::int32_t kHitKey = 0x20;
inline constexpr std::int32_t kHitHandle = 0x40;
inline constexpr std::int32_t kHitCurve = 0x80;
inline constexpr std::int32_t kHitExtrapolation = 0x100;

// Notification codes and tangent modes.
inline constexpr std::int32_t kNotifyPicked = 1;
inline constexpr std::int32_t kNotifyChanged = 2;
inline constexpr std::int32_t kNotifyKeys = 3;
inline constexpr std::int16_t kNotifyKeyAdded = 1;
inline constexpr std::int16_t kNotifyKeyRemoved = 2;
inline constexpr std::int16_t kTangentIn = 1;
inline constexpr std::int16_t kTangentOut = 2;
inline constexpr std::int16_t kTangentBoth = 3;

inline constexpr int kMaxBackgroundCurves = 50;
inline constexpr std::int32_t kDefaultResolution = 20;
inline constexpr std::int32_t kMaxResolution = 400;

struct SPLINE_COLORS {
  COLORREF colour[6];
};
// Axes, ticks and labels; grid; keys; selection; curve; extrapolations.
inline constexpr SPLINE_COLORS kSplineDefaultColors = {{0x1E5A5A, 0x808080, 0x0A7828, 0x000096, 0xA00000, 0}};

struct SPLINE_HIT {
  POINT point;  // client coordinates, filled by the caller
  std::int32_t flags = 0;
  FPOINT world;  // x and curve value
  std::int32_t key = -1;
  std::int32_t segment = -1;  // where a key would be inserted
  std::int32_t side = 0;      // 1 before the first key, 0 after the last
  std::int32_t handle = 0;    // 1 in, 0 out
  std::int32_t keyCount = 0;
};

struct SPLINE_NOTIFY {
  std::int32_t code = 0;
  std::int16_t subCode = 0;
  std::uint32_t kind = 0;
  std::int32_t key = 0;
  std::int32_t extra = 0;
  float value1 = 0.0f;
  float value2 = 0.0f;
  FPOINT a;
  FPOINT b;
  POINT mouse;
};

// Modifier keys held during a mouse event.
inline constexpr std::uint32_t kSplineShift = 0x1;
inline constexpr std::uint32_t kSplineControl = 0x2;
inline constexpr std::uint32_t kSplineAlt = 0x4;

struct SplineMouse {
  POINT point;
  std::uint32_t modifiers = 0;
};

enum class SplineKey : std::uint8_t { Escape, Delete };

class SPLINE_VIEWER {
 public:
  using Notify = std::function<void(const SPLINE_NOTIFY&)>;
  using Repaint = std::function<void()>;

  // The mapping covers the window's client area and drives its scroll bars.
  SPLINE_VIEWER(WindowHandle window, std::int32_t viewFlags);
  ~SPLINE_VIEWER();
  SPLINE_VIEWER(const SPLINE_VIEWER&) = delete;
  SPLINE_VIEWER& operator=(const SPLINE_VIEWER&) = delete;

  void SetNotify(Notify notify) { notify_ = std::move(notify); }
  void SetRepaint(Repaint repaint) { repaint_ = std::move(repaint); }

  // False for a kind the viewer does not show (the held curve stays).
  bool SetCurve(const curve::Curve* c, bool redraw);
  // A copy the caller destroys; null without a curve or for kind 0.
  curve::Curve* GetCurve() const;
  void Clear();
  bool HasCurve() const { return curve_ != nullptr; }
  std::int32_t GetKind() const;
  std::int32_t GetKeyCount() const;
  // Index -1 is the selected key. A new block of the key size (free it with
  // datacompile::freeBlock), or null without such a key.
  void* GetKey(std::int32_t index) const;
  bool SetKey(std::int32_t index, const void* key);
  std::int32_t GetKeyFlag(std::int32_t index) const;
  bool SetKeyFlag(std::int32_t index, std::int32_t flag);
  std::int32_t GetSelectedKey() const { return curve_ ? selected_ : -1; }
  bool SelectKey(std::int32_t index);
  bool RemoveKey(std::int32_t index);
  std::int32_t GetExtrapolation(bool before) const;
  bool SetExtrapolation(bool before, std::int32_t mode);
  std::int32_t SetStyle(std::int32_t style);
  std::int32_t GetStyle() const { return style_; }
  // Null sets the defaults of colours 0 to 4.
  void SetColors(const SPLINE_COLORS* colors);
  const SPLINE_COLORS& GetColors() const { return colors_; }
  // Null: 5 % of the world range's width and height.
  void SetGridSteps(const float* steps);
  float GridStepX() const { return gridX_; }
  float GridStepY() const { return gridY_; }
  // 1 to 400 sets and answers the previous one, -1 queries, anything else sets 20.
  std::int32_t Resolution(std::int32_t n);
  bool HitTest(SPLINE_HIT* hit) const;
  // Null fits the key box; false then without a curve.
  bool SetViewRange(const float* range);
  void GetViewRange(float* range) const;
  // Null answers the count; else the new index, -1 when full.
  std::int32_t AddBackground(const curve::Curve* c, bool redraw);
  bool RemoveBackground(std::int32_t index);

  void ButtonDown(const SplineMouse& m);
  void MouseMove(const SplineMouse& m);
  void ButtonUp(const SplineMouse& m);
  void DoubleClick(const SplineMouse& m);
  void KeyDown(SplineKey key);
  void CaptureLost();
  void Resized();
  void Scroll(bool vertical, std::uint32_t code);

  // What painting reads.
  const curve::Curve* curve() const { return curve_; }
  const curve::Curve* polyline() const { return polyline_; }
  int backgroundCount() const { return backgroundCount_; }
  const curve::Curve* background(int i) const { return background_[i]; }
  const curve::Curve* backgroundPolyline(int i) const { return backgroundPolyline_[i]; }
  const VIEW_MAPPING& mapping() const { return mapping_; }
  WindowHandle window() const { return window_; }
  std::int32_t interaction() const { return interaction_; }
  const RECT& rubberBand() const { return band_; }
  std::int32_t tangentKey() const { return tangentKey_; }
  std::int16_t tangentMode() const { return tangentMode_; }
  // The range in the mapping's orientation: y1 is the largest curve value.
  float rangeX1() const { return x1_; }
  float rangeY1() const { return y1_; }
  float rangeX2() const { return x2_; }
  float rangeY2() const { return y2_; }

  // Curve coordinates to client pixels and back.
  FPOINT toScreen(FPOINT p) const;
  FPOINT toCurve(FPOINT screen) const;
  FPOINT keyPosition(const curve::Curve* c, std::uint32_t i) const;
  // The handles of a Hermite or 2D Bezier key, in curve coordinates.
  bool tangentHandles(const curve::Curve* c, std::uint32_t i, FPOINT* in, FPOINT* out) const;
  // The drawn gradient extrapolation before (or after) the keys, clipped to
  // the range; false when there is none.
  bool gradientLine(bool before, FPOINT* a, FPOINT* b) const;
  // The shift of a cycle copy in pixels: the last key's screen point minus the first's.
  FPOINT cycleShift() const;

 private:
  struct Box {
    float x1, y1, x2, y2;
  };
  curve::Curve* buildPolyline(const curve::Curve* c) const;
  void rebuild();
  bool keyBox(const curve::Curve* c, Box* box) const;
  void setRange(float x1, float y1, float x2, float y2);
  void growRange(FPOINT world);
  void requestRepaint();
  void send(SPLINE_NOTIFY n, const POINT* mouse);
  std::int32_t keyIndex(std::int32_t index) const;
  bool readOnly() const { return (style_ & kSplineReadOnly) != 0; }
  bool linearFree() const;

  void startKeyDrag(const SPLINE_HIT& hit, const SplineMouse& m);
  void startTangentDrag(const SPLINE_HIT& hit, const SplineMouse& m);
  FPOINT dragTarget(const SplineMouse& m, bool* changed);
  void dragKey(const SplineMouse& m);
  void dragTangentTo(const SplineMouse& m);
  void snapToGrid(FPOINT* target, FPOINT* screen) const;
  void moveKeyTo(std::int32_t index, FPOINT target, const POINT* mouse);
  void setTangent(FPOINT target, std::uint32_t modifiers);
  bool tangentsBroken(std::int32_t index) const;
  void tangentState(float* slopes, float* points) const;
  void reportTangent(const float* oldSlopes, const float* oldPoints, const POINT* mouse);
  void endRubberBand(const POINT& p, bool zoom);
  void insertAt(const SPLINE_HIT& hit, const POINT& mouse);
  bool makeKey(const SPLINE_HIT& hit, void* key) const;
  void cancelDrag();
  void deleteSelected();

  WindowHandle window_;
  Notify notify_;
  Repaint repaint_;
  curve::Curve* curve_ = nullptr;
  curve::Curve* polyline_ = nullptr;
  std::int32_t resolution_ = kDefaultResolution;
  float gridX_ = 0.1f, gridY_ = 0.1f;
  std::int32_t style_ = kSplineDefaultStyle;
  SPLINE_COLORS colors_ = kSplineDefaultColors;
  VIEW_MAPPING mapping_;
  float x1_ = -1, y1_ = -1, x2_ = 1, y2_ = 1;
  std::int32_t interaction_ = 0;
  RECT band_;
  std::int32_t selected_ = -1;
  std::int32_t tangentKey_ = -1;
  std::int16_t tangentMode_ = 0;
  std::int32_t handle_ = 0;
  POINT grab_;
  FPOINT pick_;
  float keptSlopes_[2] = {};
  float keptPoints_[4] = {};
  curve::Curve* background_[kMaxBackgroundCurves] = {};
  curve::Curve* backgroundPolyline_[kMaxBackgroundCurves] = {};
  int backgroundCount_ = 0;
};

}  // namespace wcc
