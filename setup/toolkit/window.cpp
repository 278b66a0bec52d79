/*
 * Turns the events of a platform window into calls on WINDOW's virtual operations. Attach makes
 * the router the window's event sink; the router passes each event to HandleMessage, which picks
 * the operation by event type and unpacks the fields it needs. Whether the event was handled, and
 * with what result, travels back the same way. The operations here are defaults that do nothing,
 * so a derived class overrides just those it wants.
 */
#include "setup/toolkit/window.h"

namespace wcc {

using platform::ui::Event;
using platform::ui::EventType;

// The router keeps a plain pointer to this object, so a copied WINDOW would send its events to the
// first one.
WINDOW::WINDOW() : router_(this) {}

WINDOW::~WINDOW() {
  if (!platform::ui::exists(window_)) return;
  // The operations of a half-destroyed object must not run.
  platform::ui::setSink(window_, nullptr);
  platform::ui::show(window_, false);
  platform::ui::destroy(window_);
}

// The handle is stored first, so an operation called through the sink already finds it in window_.
void WINDOW::Attach(WindowHandle window) {
  window_ = window;
  platform::ui::setSink(window, &router_);
}

// False from a default reports the event as not handled.
bool WINDOW::OnCommand(int, Code, WindowHandle) { return false; }
void WINDOW::OnSize(int, int, int) {}
void WINDOW::OnContextMenu(WindowHandle, int, int) {}
void WINDOW::OnTimer(int) {}
bool WINDOW::OnNotify(int, const NOTIFY_HEADER&, std::intptr_t*) { return false; }
bool WINDOW::OnHScroll(int, int, WindowHandle) { return false; }
bool WINDOW::OnVScroll(int, int, WindowHandle) { return false; }
bool WINDOW::OnChar(std::uint32_t, const KEY_INFO&) { return false; }
bool WINDOW::OnEraseBkgnd(Painter*) { return false; }
bool WINDOW::OnKeyDown(std::uint32_t, const KEY_INFO&) { return false; }
bool WINDOW::OnKeyUp(std::uint32_t, int, int, bool) { return false; }
bool WINDOW::OnLButtonDown(std::uint32_t, int, int) { return false; }
bool WINDOW::OnLButtonUp(std::uint32_t, int, int) { return false; }
bool WINDOW::OnLButtonDblClk(std::uint32_t, int, int) { return false; }
bool WINDOW::OnRButtonDown(std::uint32_t, int, int) { return false; }
bool WINDOW::OnRButtonUp(std::uint32_t, int, int) { return false; }
bool WINDOW::OnRButtonDblClk(std::uint32_t, int, int) { return false; }
bool WINDOW::OnMButtonDown(std::uint32_t, int, int) { return false; }
bool WINDOW::OnMButtonUp(std::uint32_t, int, int) { return false; }
bool WINDOW::OnMButtonDblClk(std::uint32_t, int, int) { return false; }
bool WINDOW::OnMessage(Event&, std::intptr_t*) { return false; }
void WINDOW::OnInitMenu(WindowHandle) {}
void WINDOW::OnInitMenuPopup(WindowHandle, int, bool) {}

namespace {

// The bit numbers are those of lParam in the Win32 keystroke messages: 24 for an extended key, 29
// for Alt, 30 for the previous state and 31 for a release.
KEY_INFO keyInfo(const Event& e) {
  KEY_INFO k;
  k.repeat = e.repeat;
  k.scan = e.scan;
  k.extended = (e.keyFlags & (1u << 24)) != 0;
  k.context = (e.keyFlags & (1u << 29)) != 0;
  k.previous = (e.keyFlags & (1u << 30)) != 0;
  k.transition = (e.keyFlags & (1u << 31)) != 0;
  return k;
}

// The nine mouse-button operations in order: left, right, middle; down, up, double.
using MouseOp = bool (WINDOW::*)(std::uint32_t, int, int);
// Rows are indexed by the event's button and columns by the number HandleMessage works out, so
// both orders must stay in step. Calls through these pointers are still virtual and reach the
// overrides.
constexpr MouseOp kMouseOps[3][3] = {
    {&WINDOW::OnLButtonDown, &WINDOW::OnLButtonUp, &WINDOW::OnLButtonDblClk},
    {&WINDOW::OnRButtonDown, &WINDOW::OnRButtonUp, &WINDOW::OnRButtonDblClk},
    {&WINDOW::OnMButtonDown, &WINDOW::OnMButtonUp, &WINDOW::OnMButtonDblClk},
};

}  // namespace

// The answer is not always the operation's own: Size, Timer and the menu events, for example,
// report false after their operation has run.
bool WINDOW::HandleMessage(WindowHandle, Event& e, std::intptr_t* result) {
  *result = 0;
  switch (e.type) {
    case EventType::Create:
      // As with WM_CREATE in Win32, a result of -1 refuses the creation. Success is reported as
      // not handled.
      if (OnCreate()) return false;
      *result = -1;
      return true;
    case EventType::Destroy:
      OnDestroy();
      return false;
    case EventType::Command:
      return OnCommand(e.id, e.code, e.source);
    case EventType::Size:
      OnSize(e.sizeType, e.width, e.height);
      return false;
    case EventType::ContextMenu: {
      int x = e.x, y = e.y;
      // In Win32 a context menu asked for from the keyboard comes with coordinates of -1. The menu
      // then goes to the top left corner of the source window.
      if (x == -1 || y == -1) {
        platform::ui::Rect r = platform::ui::screenRect(e.source);
        x = r.left;
        y = r.top;
      }
      OnContextMenu(e.source, x, y);
      return true;
    }
    case EventType::Timer:
      OnTimer(e.id);
      return false;
    case EventType::Close:
      OnClose();
      return false;
    case EventType::Notify: {
      NOTIFY_HEADER h{e.source, e.id, e.code, e.key, e.keyFlags, e.column, e.pos};
      return OnNotify(e.id, h, result);
    }
    case EventType::HScroll:
      return OnHScroll(e.request, e.pos, e.source);
    case EventType::VScroll:
      return OnVScroll(e.request, e.pos, e.source);
    case EventType::Char:
      return OnChar(e.key, keyInfo(e));
    case EventType::EraseBackground:
      // A result of 1 says that the background has been erased, as for WM_ERASEBKGND.
      if (!OnEraseBkgnd(e.painter)) return false;
      *result = 1;
      return true;
    case EventType::KeyDown:
      return OnKeyDown(e.key, keyInfo(e));
    case EventType::KeyUp:
      return OnKeyUp(e.key, e.repeat, e.scan, (e.keyFlags & (1u << 24)) != 0);
    case EventType::ButtonDown:
    case EventType::ButtonUp:
    case EventType::ButtonDoubleClick: {
      int which = e.type == EventType::ButtonDown ? 0 : e.type == EventType::ButtonUp ? 1 : 2;
      // Must come before the lookup, since another button number would index outside the table.
      if (e.button < 0 || e.button > 2) return false;
      return (this->*kMouseOps[e.button][which])(e.keys, e.x, e.y);
    }
    case EventType::InitMenu:
      OnInitMenu(e.source);
      return false;
    case EventType::InitMenuPopup:
      OnInitMenuPopup(e.source, e.pos, e.lParam != 0);
      return false;
    default:
      // The result cell is passed along, so an override can set the result itself.
      return OnMessage(e, result);
  }
}

// The event's result is written only when it was handled; otherwise the value it arrived with
// stays.
bool WINDOW::Router::onEvent(WindowHandle self, Event& event) {
  std::intptr_t result = 0;
  bool handled = owner_->HandleMessage(self, event, &result);
  if (handled) event.result = result;
  return handled;
}

}  // namespace wcc
