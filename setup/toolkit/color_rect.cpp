/*
 * Draws a colour swatch control and answers the calls that read or change it. Each window owns a
 * COLORRECT_DATA record, allocated on Create, kept in the window's user data and freed on Destroy.
 * The public functions check that the handle is a swatch, then send it a CRM_ message; gProc
 * receives it as a User event and message() reads or changes the record. Changes only invalidate
 * the window, and the next Paint draws from the record.
 */
#include "setup/toolkit/color_rect.h"

#include "platform/ui/painter.h"
#include "setup/toolkit/app_windows.h"
#include "setup/toolkit/window_class.h"

namespace wcc {
namespace ui = platform::ui;
using ui::Event;
using ui::EventType;

namespace {

// Longest caption drawn; paint() cuts the window text to this many characters.
constexpr int kCaptionLength = 30;

// Null before Create and after Destroy, so callers must test the result.
COLORRECT_DATA* data(WindowHandle w) { return reinterpret_cast<COLORRECT_DATA*>(ui::userData(w)); }

// Shifts 0, 8 and 16 select the three channels: channel(0x123456, 8) is 0x34.
std::uint32_t channel(COLORREF c, int shift) { return (c >> shift) & 0xFF; }

std::intptr_t sendSelf(WindowHandle w, std::uint32_t message, std::uint64_t wParam) {
  return SendClassMessage(w, message, wParam, 0);
}

// The order of drawing matters: the gradient covers the whole area, the caption goes over it, and
// the icon lies on top in the upper left corner.
void paint(WindowHandle w, COLORRECT_DATA& d, ui::Painter& p) {
  ui::Rect c = ui::clientRect(w);
  for (int x = c.left; x <= c.right; ++x) {
    COLORREF col = GradientColumn(d.colour, d.gradient, c.left, c.right, x);
    p.line(x, c.top, x, c.bottom - 1, toColour(col));
  }
  p.textCentered(c, ui::text(w).substr(0, kCaptionLength), d.font, toColour(d.caption));
  if (d.icon != ui::StockIcon::None) p.icon(0, 0, d.icon);
}

// Returns true when the message was handled, with the reply in e.result. Unknown messages leave
// the event unhandled.
bool message(WindowHandle w, COLORRECT_DATA& d, Event& e) {
  auto colour = static_cast<COLORREF>(e.wParam);
  // Stores the new colour and replies with the one it replaced. Setting the same colour again
  // causes no repaint.
  auto set = [&](COLORREF& field) {
    COLORREF old = field;
    field = colour;
    if (old != colour) ui::invalidate(w);
    return static_cast<std::intptr_t>(old);
  };
  switch (e.message) {
    case CRM_SETCOLOR: {
      e.result = set(d.colour);
      // A plain colour sets both ends of the gradient, so a caller who wants a gradient must send
      // CRM_SETGRADIENTCOLOR after CRM_SETCOLOR, not before.
      d.gradient = colour;
      return true;
    }
    case CRM_SETTEXTCOLOR: e.result = set(d.caption); return true;
    case CRM_SETGRADIENTCOLOR: e.result = set(d.gradient); return true;
    case CRM_GETCOLOR: e.result = d.colour; return true;
    case CRM_GETTEXTCOLOR: e.result = d.caption; return true;
    case CRM_GETGRADIENTCOLOR: e.result = d.gradient; return true;
    case CRM_SETICON:
      d.icon = static_cast<ui::StockIcon>(e.wParam);
      ui::invalidate(w);
      // ColorRectSetIcon compares the reply with 1 to learn that the message arrived.
      e.result = 1;
      return true;
    default: return false;
  }
}

class ColorRectProc : public ui::Sink {
 public:
  bool onEvent(WindowHandle w, Event& e) override {
    if (e.type == EventType::Create) {
      auto* d = new COLORRECT_DATA;
      d->font = AppUiFont();
      ui::setUserData(w, reinterpret_cast<std::uintptr_t>(d));
      return false;
    }
    COLORRECT_DATA* d = data(w);
    // Events outside the record's lifetime have nothing to work on and are left unhandled.
    if (!d) return false;
    switch (e.type) {
      case EventType::Destroy:
        delete d;
        // Clearing the pointer keeps later events, and isSwatch, from using the freed record.
        ui::setUserData(w, 0);
        return false;
      case EventType::EraseBackground:
        e.painter->fill(ui::clientRect(w), toColour(d->colour));
        e.result = 1;
        return true;
      case EventType::Paint:
        paint(w, *d, *e.painter);
        return true;
      case EventType::SetFont:
        d->font = e.font;
        // The low 16 bits of lParam say whether the sender wants a repaint with the new font.
        if (e.lParam & 0xFFFF) ui::invalidate(w);
        return true;
      case EventType::User: return message(w, *d, e);
      default: return false;
    }
  }
};

// One sink serves all swatches, as it has no fields. Its address also identifies a swatch in
// isSwatch.
ColorRectProc gProc;

WindowHandle create(std::uint32_t style, std::uint32_t, WindowHandle parent, int id, const RECT& r, const char* text) {
  return CreateClassWindow(ui::Kind::Canvas, kColorRectClass, &gProc, style, parent, id, r, text);
}

// User data alone proves nothing, since another kind of window may keep its own pointer there; the
// sink must match as well.
bool isSwatch(WindowHandle w) { return data(w) != nullptr && ui::sinkOf(w) == &gProc; }
WindowHandle item(WindowHandle d, int id) { return ui::findChild(d, id); }

// Returns the previous colour. 0 means either black or that the window is no swatch.
COLORREF setter(WindowHandle w, std::uint32_t m, COLORREF c) {
  return isSwatch(w) ? static_cast<COLORREF>(sendSelf(w, m, c)) : 0;
}

// On failure the caller's variable is left untouched.
bool getter(WindowHandle w, std::uint32_t m, COLORREF* out) {
  if (!isSwatch(w) || !out) return false;
  *out = static_cast<COLORREF>(sendSelf(w, m, 0));
  return true;
}

}  // namespace

// Each channel is blended separately and its fraction dropped. From 0x000000 to 0x0000FF over
// columns 0 to 2, the step is 0.5, so column 1 gives 127.5, stored as 127 (0x7F). A range of one
// column has step 0 and yields the first colour.
COLORREF GradientColumn(COLORREF from, COLORREF to, int left, int right, int x) {
  // The parameter grows by one step a column, in floats, as the painting does.
  float step = right > left ? 1.0f / static_cast<float>(right - left) : 0.0f;
  float t = 0.0f;
  for (int i = left; i < x; ++i) t += step;
  COLORREF out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    float v = (1.0f - t) * static_cast<float>(channel(from, shift)) + t * static_cast<float>(channel(to, shift));
    out |= (static_cast<COLORREF>(v) & 0xFF) << shift;
  }
  return out;
}

// Still succeeds when registration is refused but the class can be found.
bool RegisterColorRectClass() { return RegisterWindowClass(kColorRectClass, create) || FindWindowClass(kColorRectClass); }
void UnregisterColorRectClass() { UnregisterWindowClass(kColorRectClass); }

// A null rect fills the parent's client area. WS_CHILD is added whatever the caller passes, and a
// parent that does not exist gives 0.
WindowHandle CreateColorRect(std::uint32_t style, WindowHandle parent, int id, const RECT* rect) {
  if (!ui::exists(parent)) return 0;
  ui::Rect c = ui::clientRect(parent);
  RECT r = rect ? *rect : RECT{c.left, c.top, c.right, c.bottom};
  return create(style | WS_CHILD, 0, parent, id, r, "");
}

COLORREF ColorRectSetColor(WindowHandle w, COLORREF c) { return setter(w, CRM_SETCOLOR, c); }
COLORREF ColorRectSetColor(WindowHandle d, int id, COLORREF c) { return ColorRectSetColor(item(d, id), c); }
COLORREF ColorRectSetGradientColor(WindowHandle w, COLORREF c) { return setter(w, CRM_SETGRADIENTCOLOR, c); }
COLORREF ColorRectSetGradientColor(WindowHandle d, int id, COLORREF c) { return ColorRectSetGradientColor(item(d, id), c); }
COLORREF ColorRectSetTextColor(WindowHandle w, COLORREF c) { return setter(w, CRM_SETTEXTCOLOR, c); }
COLORREF ColorRectSetTextColor(WindowHandle d, int id, COLORREF c) { return ColorRectSetTextColor(item(d, id), c); }

bool ColorRectSetIcon(WindowHandle w, ui::StockIcon icon) {
  return isSwatch(w) && sendSelf(w, CRM_SETICON, static_cast<std::uint64_t>(icon)) == 1;
}
bool ColorRectSetIcon(WindowHandle d, int id, ui::StockIcon icon) { return ColorRectSetIcon(item(d, id), icon); }
bool ColorRectGetColor(WindowHandle w, COLORREF* out) { return getter(w, CRM_GETCOLOR, out); }
bool ColorRectGetColor(WindowHandle d, int id, COLORREF* out) { return ColorRectGetColor(item(d, id), out); }
bool ColorRectGetGradientColor(WindowHandle w, COLORREF* out) { return getter(w, CRM_GETGRADIENTCOLOR, out); }
bool ColorRectGetGradientColor(WindowHandle d, int id, COLORREF* out) { return ColorRectGetGradientColor(item(d, id), out); }
bool ColorRectGetTextColor(WindowHandle w, COLORREF* out) { return getter(w, CRM_GETTEXTCOLOR, out); }
bool ColorRectGetTextColor(WindowHandle d, int id, COLORREF* out) { return ColorRectGetTextColor(item(d, id), out); }

}  // namespace wcc
