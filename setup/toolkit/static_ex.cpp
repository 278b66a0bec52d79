/*
 * Runs a foldable group window whose state sits in one STATICEX_DATA per window, held as the
 * window's user data from Create until Destroy. Mouse, keyboard and the public functions all
 * change that state through fold(), which resizes the group and then sends a move message to the
 * next one. The message travels along the next links, so the windows further down close the gap or
 * make room. Painting records where the plus/minus box lies, and mouse clicks are tested against
 * that record.
 */
#include "setup/toolkit/static_ex.h"

#include "platform/ui/painter.h"
#include "platform/window/messages.h"
#include "setup/toolkit/app_windows.h"
#include "setup/toolkit/window_class.h"
#include "setup/toolkit/window_helpers.h"

namespace wcc {
namespace ui = platform::ui;
using ui::Event;
using ui::EventType;

namespace {

constexpr int kCaptionLength = 253;
constexpr ui::Colour kBlack{0, 0, 0};
constexpr ui::Colour kWhite{255, 255, 255};

STATICEX_DATA* data(WindowHandle w) { return reinterpret_cast<STATICEX_DATA*>(ui::userData(w)); }

std::intptr_t sendSelf(WindowHandle w, std::uint32_t message, std::int64_t lParam) {
  return SendClassMessage(w, message, 0, lParam);
}

// The parent is repainted because the strip the window leaves behind belongs to it.
void moveBy(WindowHandle w, int dy) {
  ui::Rect r = ui::rect(w);
  ui::move(w, ui::Rect{r.left, r.top + dy, r.right, r.bottom + dy}, true);
  ui::invalidate(ui::parentOf(w));
}

void resize(WindowHandle w, int height) {
  ui::Rect r = ui::rect(w);
  ui::move(w, ui::Rect{r.left, r.top, r.right, r.top + height}, true);
}

// Answers 0 when the state changed and 1 when the group was already as asked; the public expand
// and collapse functions turn that into true and false. With heights 200 and 20, a fold sends the
// next window SXM_MOVEUP with 180, and an unfold sends SXM_MOVEDOWN with the same 180.
std::intptr_t fold(WindowHandle w, STATICEX_DATA& d, bool expand) {
  if (d.expanded == expand) return 1;
  // Focus must leave the content before it is disabled, or a disabled control would go on holding
  // the keyboard.
  if (!expand && ui::isDescendant(w, ui::focus())) ui::setFocus(w);
  EnableDescendants(w, expand);
  resize(w, expand ? d.expandedHeight : d.collapsedHeight);
  d.expanded = expand;
  if (d.next) sendSelf(d.next, expand ? SXM_MOVEDOWN : SXM_MOVEUP, d.expandedHeight - d.collapsedHeight);
  ui::invalidate(w);
  return 0;
}

void paint(WindowHandle w, STATICEX_DATA& d, ui::Painter& p) {
  std::string caption = ui::text(w).substr(0, kCaptionLength);
  ui::Rect client = ui::clientRect(w);
  p.text(client.left + 14, client.top, caption, AppSmallCaptionFont(), kBlack);
  ui::Size extent = ui::measureText(AppUiFont(), caption);
  int th = extent.height;
  // The box is 9 by 9 and centred on the text height. With a height of 13 and a client area
  // starting at 0, it runs from (3, 2) to (12, 11). It is stored in the data because ButtonUp
  // needs it later.
  d.box = RECT{client.left + 3, th / 2 + client.top - 4, client.left + 12, th / 2 + client.top + 5};
  if (ui::focus() == w) p.focusFrame(ui::Rect{d.box.left - 1, client.top, client.left + 14 + extent.width, th});
  ui::Rect box{d.box.left, d.box.top, d.box.right, d.box.bottom};
  p.fill(box, kWhite);
  p.frame(box, kBlack);
  int midY = (d.box.top + d.box.bottom) / 2, midX = (d.box.left + d.box.right) / 2;
  p.line(d.box.left + 2, midY, d.box.right - 3, midY, kBlack);
  // The upright stroke turns the minus into a plus, so it is drawn only while the group is folded.
  if (!d.expanded) p.line(midX, d.box.top + 2, midX, d.box.bottom - 3, kBlack);
}

class StaticExProc : public ui::Sink {
 public:
  bool onEvent(WindowHandle w, Event& e) override {
    if (e.type == EventType::Create) {
      auto* d = new STATICEX_DATA;
      // Equal heights make a fold move the chain by 0 until one of the two is set.
      d->expandedHeight = d->collapsedHeight = ui::rect(w).height();
      ui::setUserData(w, reinterpret_cast<std::uintptr_t>(d));
      return false;
    }
    STATICEX_DATA* d = data(w);
    // Events that arrive before Create or after Destroy find no data and are left unhandled.
    if (!d) return false;
    switch (e.type) {
      case EventType::Destroy:
        delete d;
        // Clearing the pointer keeps later events and isGroup() away from the freed data.
        ui::setUserData(w, 0);
        return false;
      case EventType::User: return message(w, *d, e);
      case EventType::Paint:
        paint(w, *d, *e.painter);
        return true;
      case EventType::MouseActivate:
        ui::setFocus(w);
        return true;
      case EventType::SetFocus:
      case EventType::KillFocus:
        ui::invalidate(ui::parentOf(w));
        return true;
      case EventType::ButtonUp: {
        // The coordinates as the unsigned words they travel in.
        int x = e.x & 0xFFFF, y = e.y & 0xFFFF;
        // Both ends count as inside. A negative coordinate has become a large number by the
        // masking, -1 being 65535, so it misses the box.
        if (e.button == 0 && x >= d->box.left && x <= d->box.right && y >= d->box.top && y <= d->box.bottom)
          fold(w, *d, !d->expanded);
        return true;
      }
      case EventType::KeyUp:
        if (e.key == platform::window::VK_SPACE || e.key == platform::window::VK_RETURN) sendSelf(w, SXM_TOGGLE, 0);
        return true;
      case EventType::Command:
        // A command without a source control did not come from the content and is not passed on.
        if (e.source == 0) return false;
        [[fallthrough]];
      case EventType::Notify:
      case EventType::HScroll: {
        // The controls inside talk to the dialog, not to the group.
        Event copy = e;
        // The parent gets a copy, so only its result comes back into the caller's event.
        bool handled = ui::send(ui::parentOf(w), copy);
        e.result = copy.result;
        return handled;
      }
      default: return false;
    }
  }

 private:
  static bool message(WindowHandle w, STATICEX_DATA& d, Event& e) {
    switch (e.message) {
      case SXM_SETNEXT: d.next = static_cast<WindowHandle>(e.lParam); e.result = 0; return true;
      case SXM_SETEXPANDEDHEIGHT:
        d.expandedHeight = static_cast<std::int32_t>(e.lParam);
        // Goes through the message rather than the height alone, so a folded group opens at the
        // new height at once. The result is 0 even if the group was open already.
        sendSelf(w, SXM_EXPAND, 0);
        e.result = 0;
        return true;
      case SXM_SETCOLLAPSEDHEIGHT:
        d.collapsedHeight = static_cast<std::int32_t>(e.lParam);
        sendSelf(w, SXM_COLLAPSE, 0);
        e.result = 0;
        return true;
      case SXM_COLLAPSE: e.result = fold(w, d, false); return true;
      case SXM_EXPAND: e.result = fold(w, d, true); return true;
      case SXM_TOGGLE: e.result = sendSelf(w, d.expanded ? SXM_COLLAPSE : SXM_EXPAND, 0); return true;
      case SXM_MOVEDOWN:
      case SXM_MOVEUP:
        moveBy(w, e.message == SXM_MOVEDOWN ? static_cast<int>(e.lParam) : -static_cast<int>(e.lParam));
        // Each group moves itself, then hands the same distance on. The chain has to end in a next
        // of 0, since a loop would pass the move round without end.
        if (d.next) sendSelf(d.next, e.message, e.lParam);
        e.result = 0;
        return true;
      case SXM_GETEXPANDED: e.result = d.expanded ? 1 : 0; return true;
      default: return false;
    }
  }
};

// One sink serves all groups because it holds no state of its own. Its address also tells
// isGroup() which windows are groups.
StaticExProc gProc;

WindowHandle create(std::uint32_t style, std::uint32_t, WindowHandle parent, int id, const RECT& r, const char* text) {
  return CreateClassWindow(ui::Kind::Container, kStaticExClass, &gProc, style, parent, id, r, text);
}

// The user data of another kind of window must not be read as STATICEX_DATA, hence the check on
// the sink as well.
bool isGroup(WindowHandle w) { return data(w) != nullptr && ui::sinkOf(w) == &gProc; }

}  // namespace

// Succeeds too when the class is already registered, so it may be called again.
bool RegisterStaticExClass() { return RegisterWindowClass(kStaticExClass, create) || FindWindowClass(kStaticExClass); }
void UnregisterStaticExClass() { UnregisterWindowClass(kStaticExClass); }

WindowHandle CreateStaticEx(std::uint32_t style, WindowHandle parent, int id, const RECT* rect, std::uint32_t exStyle) {
  if (!ui::exists(parent)) return 0;
  ui::Rect c = ui::clientRect(parent);
  // Without a rectangle the group fills the parent's client area.
  RECT r = rect ? *rect : RECT{c.left, c.top, c.right, c.bottom};
  return create(style | WS_CHILD | WS_GROUP, exStyle | WS_EX_CONTROLPARENT, parent, id, r, "");
}

std::intptr_t SendStaticEx(WindowHandle group, std::uint32_t message, std::int64_t lParam) {
  return isGroup(group) ? sendSelf(group, message, lParam) : 0;
}

const STATICEX_DATA* StaticExData(WindowHandle group) { return isGroup(group) ? data(group) : nullptr; }

namespace {
WindowHandle item(WindowHandle d, int id) { return ui::findChild(d, id); }
}  // namespace

bool StaticExSetNext(WindowHandle g, WindowHandle next) {
  if (!isGroup(g)) return false;
  sendSelf(g, SXM_SETNEXT, static_cast<std::int64_t>(next));
  return true;
}
bool StaticExSetNext(WindowHandle d, int groupId, int nextId) { return StaticExSetNext(item(d, groupId), item(d, nextId)); }
bool StaticExSetExpandedHeight(WindowHandle g, int h) { return isGroup(g) && sendSelf(g, SXM_SETEXPANDEDHEIGHT, h) == 0; }
bool StaticExSetExpandedHeight(WindowHandle d, int id, int h) { return StaticExSetExpandedHeight(item(d, id), h); }
bool StaticExSetCollapsedHeight(WindowHandle g, int h) { return isGroup(g) && sendSelf(g, SXM_SETCOLLAPSEDHEIGHT, h) == 0; }
bool StaticExSetCollapsedHeight(WindowHandle d, int id, int h) { return StaticExSetCollapsedHeight(item(d, id), h); }
bool StaticExExpand(WindowHandle g) { return isGroup(g) && sendSelf(g, SXM_EXPAND, 0) == 0; }
bool StaticExExpand(WindowHandle d, int id) { return StaticExExpand(item(d, id)); }
bool StaticExCollapse(WindowHandle g) { return isGroup(g) && sendSelf(g, SXM_COLLAPSE, 0) == 0; }
bool StaticExCollapse(WindowHandle d, int id) { return StaticExCollapse(item(d, id)); }
// False for a window that is not a group, so false alone does not prove an open group.
bool StaticExIsCollapsed(WindowHandle g) { return isGroup(g) && sendSelf(g, SXM_GETEXPANDED, 0) == 0; }
bool StaticExIsCollapsed(WindowHandle d, int id) { return StaticExIsCollapsed(item(d, id)); }

}  // namespace wcc
