/*
 * Ties a canvas window to its SPLINE_VIEWER model. The window's user data holds the model pointer
 * and owns it: make creates and stores the model, and the Destroy event deletes it. Events come in
 * through the shared gProc and are translated by forward; edits go out through the model's notify
 * callback to the parent window. The SplineViewer wrappers reach the model by handle through
 * SplineViewerModel, and with supplies their answer when there is none.
 */
#include "setup/toolkit/spline_viewer_window.h"

#include <cstring>

#include "datacompile/block/block.h"
#include "platform/ui/painter.h"
#include "platform/window/messages.h"
#include "setup/toolkit/spline_viewer_paint.h"
#include "setup/toolkit/window_class.h"

namespace wcc {
namespace ui = platform::ui;
using ui::Event;
using ui::EventType;

namespace {

SplineMouse mouse(const Event& e) {
  std::uint32_t m = ((e.keys & ui::kShiftHeld) ? kSplineShift : 0) | ((e.keys & ui::kControlHeld) ? kSplineControl : 0) |
                    ((e.keys & ui::kAltHeld) ? kSplineAlt : 0);
  return SplineMouse{POINT{e.x, e.y}, m};
}

// Answers true for events used up here. KillFocus and Size inform the model but still answer
// false, as if unhandled, while buttons other than the first are used up without reaching the
// model.
bool forward(SPLINE_VIEWER& v, Event& e) {
  switch (e.type) {
    case EventType::ButtonDown: if (e.button == 0) v.ButtonDown(mouse(e)); return true;
    case EventType::ButtonUp: if (e.button == 0) v.ButtonUp(mouse(e)); return true;
    case EventType::ButtonDoubleClick: if (e.button == 0) v.DoubleClick(mouse(e)); return true;
    case EventType::MouseMove: v.MouseMove(mouse(e)); return true;
    case EventType::KillFocus: v.CaptureLost(); return false;
    case EventType::KeyDown:
      if (e.key == platform::window::VK_ESCAPE) v.KeyDown(SplineKey::Escape);
      else if (e.key == platform::window::VK_DELETE) v.KeyDown(SplineKey::Delete);
      else return false;
      return true;
    case EventType::Size: v.Resized(); return false;
    case EventType::HScroll:
    case EventType::VScroll: {
      // Packs the request into the low 16 bits and the position into the high 16: request 5 at
      // position 300 gives 0x012C0005. Higher bits of the position are lost.
      auto code = static_cast<std::uint32_t>(e.request & 0xFFFF) | (static_cast<std::uint32_t>(e.pos & 0xFFFF) << 16);
      v.Scroll(e.type == EventType::VScroll, code);
      return true;
    }
    // Claims the erase as done: Paint covers the whole client area, so clearing it first would
    // only flicker.
    case EventType::EraseBackground: e.result = 1; return true;
    case EventType::Paint: SplineViewerPaint(v, *e.painter); return true;
    case EventType::SetFont: return true;
    default: return false;
  }
}

// Keeps no state of its own, so one object serves every viewer window; the model comes from the
// window's user data.
class SplineViewerProc : public ui::Sink {
 public:
  bool onEvent(WindowHandle w, Event& e) override {
    auto* v = reinterpret_cast<SPLINE_VIEWER*>(ui::userData(w));
    // True for events sent during creation, before make stores the model, and for those after
    // Destroy.
    if (!v) return false;
    if (e.type == EventType::Destroy) {
      // Cleared before the delete, so an event or wrapper call that arrives meanwhile finds no
      // model instead of a dying one.
      ui::setUserData(w, 0);
      delete v;
      return false;
    }
    return forward(*v, e);
  }
};

// Its address also marks a window as a viewer; SplineViewerModel compares against it.
SplineViewerProc gProc;

WindowHandle make(std::uint32_t style, WindowHandle parent, int id, const RECT& r, std::int32_t viewFlags) {
  WindowHandle w = CreateClassWindow(ui::Kind::Canvas, kSplineViewerClass, &gProc, style | WS_CHILD, parent, id, r, "");
  if (!w) return 0;
  auto* v = new SPLINE_VIEWER(w, viewFlags);
  // Captures the handle by value, as the callback outlives this function. lParam points to the
  // model's own record, so a parent that needs it later must copy it.
  v->SetNotify([w](const SPLINE_NOTIFY& n) {
    Event e;
    e.type = EventType::User;
    e.source = w;
    e.message = SVM_NOTIFY;
    e.wParam = static_cast<std::uint64_t>(w);
    e.lParam = reinterpret_cast<std::int64_t>(&n);
    ui::send(ui::parentOf(w), e);
  });
  // From here on the window owns the model and events reach it.
  ui::setUserData(w, reinterpret_cast<std::uintptr_t>(v));
  return w;
}

// The form the class registry calls. The second style and the text are ignored, and the view flags
// start at 0.
WindowHandle fromTemplate(std::uint32_t style, std::uint32_t, WindowHandle parent, int id, const RECT& r, const char*) {
  return make(style, parent, id, r, 0);
}

// Runs f on the model, or answers the fallback if the handle has none. The fallback fixes the
// result type, which is why null fallbacks are cast.
template <class R, class F>
R with(WindowHandle w, R fallback, F f) {
  SPLINE_VIEWER* v = SplineViewerModel(w);
  return v ? f(*v) : fallback;
}

// Copies raw bytes, so T must be trivially copyable. The caller owns the block; a failed
// allocation gives null.
template <class T>
T* copyBlock(const T* values, std::size_t count) {
  auto* block = static_cast<T*>(datacompile::allocBlock(sizeof(T) * count));
  if (block) std::memcpy(block, values, sizeof(T) * count);
  return block;
}

}  // namespace

bool RegisterSplineViewerClass() {
  // The lookup makes a repeated call succeed when the class is already there.
  return RegisterWindowClass(kSplineViewerClass, fromTemplate) || FindWindowClass(kSplineViewerClass);
}
void UnregisterSplineViewerClass() { UnregisterWindowClass(kSplineViewerClass); }

WindowHandle CreateSplineViewer(std::uint32_t style, WindowHandle parent, int id, const RECT* rect,
                                std::int32_t viewFlags) {
  if (!ui::exists(parent)) return 0;
  ui::Rect c = ui::clientRect(parent);
  return make(style, parent, id, rect ? *rect : RECT{c.left, c.top, c.right, c.bottom}, viewFlags);
}

SPLINE_VIEWER* SplineViewerModel(WindowHandle w) {
  // The sink test must precede the cast, since another kind of window may keep something else in
  // its user data.
  if (!ui::exists(w) || ui::sinkOf(w) != &gProc) return nullptr;
  return reinterpret_cast<SPLINE_VIEWER*>(ui::userData(w));
}

bool SplineViewerSetCurve(WindowHandle w, const curve::Curve* c, bool redraw) {
  return with(w, false, [&](SPLINE_VIEWER& v) { return v.SetCurve(c, redraw); });
}
curve::Curve* SplineViewerGetCurve(WindowHandle w) {
  return with(w, static_cast<curve::Curve*>(nullptr), [](SPLINE_VIEWER& v) { return v.GetCurve(); });
}
void SplineViewerClear(WindowHandle w) {
  // The comma gives the void call a value, because with has to return something.
  with(w, 0, [](SPLINE_VIEWER& v) { return v.Clear(), 0; });
}
bool SplineViewerHasCurve(WindowHandle w) {
  return with(w, false, [](SPLINE_VIEWER& v) { return v.HasCurve(); });
}
std::int32_t SplineViewerGetKind(WindowHandle w) {
  return with(w, -1, [](SPLINE_VIEWER& v) { return v.GetKind(); });
}
std::int32_t SplineViewerGetKeyCount(WindowHandle w) {
  return with(w, -1, [](SPLINE_VIEWER& v) { return v.GetKeyCount(); });
}
void* SplineViewerGetKey(WindowHandle w, std::int32_t index) {
  return with(w, static_cast<void*>(nullptr), [&](SPLINE_VIEWER& v) { return v.GetKey(index); });
}
bool SplineViewerSetKey(WindowHandle w, std::int32_t index, const void* key) {
  return with(w, false, [&](SPLINE_VIEWER& v) { return v.SetKey(index, key); });
}
std::int32_t SplineViewerGetKeyFlag(WindowHandle w, std::int32_t index) {
  return with(w, -1, [&](SPLINE_VIEWER& v) { return v.GetKeyFlag(index); });
}
bool SplineViewerSetKeyFlag(WindowHandle w, std::int32_t index, std::int32_t flag) {
  return with(w, false, [&](SPLINE_VIEWER& v) { return v.SetKeyFlag(index, flag); });
}
std::int32_t SplineViewerGetSelectedKey(WindowHandle w) {
  return with(w, -1, [](SPLINE_VIEWER& v) { return v.GetSelectedKey(); });
}
bool SplineViewerSelectKey(WindowHandle w, std::int32_t index) {
  return with(w, false, [&](SPLINE_VIEWER& v) { return v.SelectKey(index); });
}
bool SplineViewerRemoveKey(WindowHandle w, std::int32_t index) {
  return with(w, false, [&](SPLINE_VIEWER& v) { return v.RemoveKey(index); });
}
std::int32_t SplineViewerGetExtrapolation(WindowHandle w, bool before) {
  return with(w, -1, [&](SPLINE_VIEWER& v) { return v.GetExtrapolation(before); });
}
bool SplineViewerSetExtrapolation(WindowHandle w, bool before, std::int32_t mode) {
  return with(w, false, [&](SPLINE_VIEWER& v) { return v.SetExtrapolation(before, mode); });
}
std::int32_t SplineViewerGetStyle(WindowHandle w) {
  return with(w, -1, [](SPLINE_VIEWER& v) { return v.GetStyle(); });
}
std::int32_t SplineViewerSetStyle(WindowHandle w, std::int32_t style) {
  return with(w, -1, [&](SPLINE_VIEWER& v) { return v.SetStyle(style); });
}
void SplineViewerSetColors(WindowHandle w, const SPLINE_COLORS* colors) {
  with(w, 0, [&](SPLINE_VIEWER& v) { return v.SetColors(colors), 0; });
}
COLORREF* SplineViewerGetColors(WindowHandle w) {
  // A copy rather than a pointer into the model, so it stays valid after the colours change or the
  // viewer is destroyed.
  return with(w, static_cast<COLORREF*>(nullptr), [](SPLINE_VIEWER& v) { return copyBlock(v.GetColors().colour, 6); });
}
void SplineViewerSetGridSteps(WindowHandle w, const float* steps) {
  with(w, 0, [&](SPLINE_VIEWER& v) { return v.SetGridSteps(steps), 0; });
}
float* SplineViewerGetGridSteps(WindowHandle w) {
  return with(w, static_cast<float*>(nullptr), [](SPLINE_VIEWER& v) {
    const float steps[2] = {v.GridStepX(), v.GridStepY()};
    return copyBlock(steps, 2);
  });
}
std::int32_t SplineViewerSetResolution(WindowHandle w, std::int32_t n) {
  return with(w, -1, [&](SPLINE_VIEWER& v) { return v.Resolution(n); });
}
std::int32_t SplineViewerGetResolution(WindowHandle w) {
  // Resolution both sets and reads; the -1 passed here asks for the current value.
  return with(w, -1, [](SPLINE_VIEWER& v) { return v.Resolution(-1); });
}
bool SplineViewerHitTest(WindowHandle w, SPLINE_HIT* hit) {
  return with(w, false, [&](SPLINE_VIEWER& v) { return v.HitTest(hit); });
}
bool SplineViewerSetViewRange(WindowHandle w, const float* range) {
  return with(w, false, [&](SPLINE_VIEWER& v) { return v.SetViewRange(range); });
}
bool SplineViewerGetViewRange(WindowHandle w, float* range) {
  // A null range answers false without calling the model; otherwise the comma yields true once the
  // range is filled in.
  return with(w, false, [&](SPLINE_VIEWER& v) { return range && (v.GetViewRange(range), true); });
}
std::int32_t SplineViewerGetBackgroundCount(WindowHandle w) {
  // A null curve adds nothing and serves as the query for the count.
  return with(w, -1, [](SPLINE_VIEWER& v) { return v.AddBackground(nullptr, false); });
}
std::int32_t SplineViewerAddBackground(WindowHandle w, const curve::Curve* c, bool redraw) {
  // Null is stopped here because the model would take it as the count query, and the caller would
  // mistake the count for the result of an add.
  return c ? with(w, -1, [&](SPLINE_VIEWER& v) { return v.AddBackground(c, redraw); }) : -1;
}
bool SplineViewerRemoveBackground(WindowHandle w, std::int32_t index) {
  return with(w, false, [&](SPLINE_VIEWER& v) { return v.RemoveBackground(index); });
}

}  // namespace wcc
