/*
 * Turns mouse messages of the window into hover and click signals for widgets. OnWndMessage
 * converts the pointer to fractions of the client size and passes it through lastX_ and lastY_ to
 * walk, which goes down each active widget tree and signals children before their parents. The
 * mouseOver flag on the widget carries the hover from one message to the next.
 */
#include "gui/widget/game/widget_click_provider.h"

#include "app/orn/signal_event_handler.h"
#include "gui/widget/widget.h"
#include "gui/widget/widget_factory.h"
#include "gui/widget/widget_proto.h"
#include "gui/widget/widget_signal.h"
#include "platform/window/window.h"

namespace game {

namespace {

namespace gui = widget::gui;
namespace win = platform::window;

constexpr char kClickData[] = "0";

bool ancestorsVisible(const gui::Widget* widget) {
  for (const gui::Widget* p = widget->getParent(); p; p = p->getParent())
    if (!p->isVisible()) return false;
  return true;
}

// The pointer's coordinates as the window layer packs them: signed 16 bits each.
float lowWord(std::int64_t lParam) { return static_cast<float>(static_cast<std::int16_t>(lParam & 0xFFFF)); }
// The 16-bit cast keeps the sign: 0xFFFF is read as -1, a pointer just outside the top edge, not
// as 65535.
float highWord(std::int64_t lParam) { return static_cast<float>(static_cast<std::int16_t>(lParam >> 16 & 0xFFFF)); }

}  // namespace

WidgetClickProvider::WidgetClickProvider() : ornp::HDL_WND_MESSAGE(ornp::getWndMessageCollection()) {}

WidgetClickProvider::~WidgetClickProvider() = default;

std::int32_t WidgetClickProvider::OnWndMessage(const win::Message& msg, ornp::WindowResult*) {
  Kind kind;
  switch (msg.message) {
    case win::WM_MOUSEMOVE: kind = kMove; break;
    // SDL reports a double click as one more press: there is no double-click message.
    case win::WM_LBUTTONDOWN: kind = kButton; break;
    default: return ornp::kWndNotHandled;
  }
  // Asked again with each message until both sizes are known, then kept.
  if (clientWidth_ == 0 || clientHeight_ == 0) {
    int width = 0, height = 0;
    win::mainWindowSize(&width, &height);
    clientWidth_ = width > 0 ? static_cast<std::uint32_t>(width) : 0;
    clientHeight_ = height > 0 ? static_cast<std::uint32_t>(height) : 0;
  }
  // Without a client area there is nothing to point at (and nothing to divide by).
  if (clientWidth_ == 0 || clientHeight_ == 0 || !gui::WidgetFactory::exists()) return ornp::kWndNotHandled;
  // With a client width of 1280 and no offset, a pointer at 320 becomes 0.25, the unit the
  // widgets' screen rectangles are compared in.
  lastX_ = (lowWord(msg.lParam) - static_cast<float>(offsetX_)) / static_cast<float>(clientWidth_);
  lastY_ = (highWord(msg.lParam) - static_cast<float>(offsetY_)) / static_cast<float>(clientHeight_);
  for (gui::Widget* top : gui::WidgetFactory::get()->activeWidgets()) walk(top, kind, 0.0f, 0.0f);
  return ornp::kWndNotHandled;
}

void WidgetClickProvider::walk(gui::Widget* widget, Kind kind, float offsetX, float offsetY) {
  if (!widget->isVisible() || !ancestorsVisible(widget)) return;
  gui::WidgetProto* proto = widget->getProto();
  const gui::Geometry* g = proto ? &proto->geometry : nullptr;
  // Positions add up on the way down: a parent at 0.2 and a child at 0.1 put the child at 0.3.
  // Children are visited before the parent's own test, so one that sticks out of its parent is
  // still reached.
  for (gui::Widget* child : widget->children())
    walk(child, kind, offsetX + (g ? g->x1Scr : 0.0f), offsetY + (g ? g->y1Scr : 0.0f));
  if (!g) return;
  // The comparisons are strict, so a pointer exactly on an edge counts as outside.
  const bool inside = g->x1Scr + offsetX < lastX_ && lastX_ < g->x2Scr + offsetX && g->y1Scr + offsetY < lastY_ &&
                      lastY_ < g->y2Scr + offsetY;
  if (!inside) {
    if (kind == kMove) widget->mouseOver = false;
    return;
  }
  if (kind == kButton) {
    gui::WidgetSignal* signals = gui::WidgetSignal::get();
    if (gui::SignalEventHandler* hub = signals ? signals->getSignalEventHandler() : nullptr)
      hub->onWidgetEvent(gui::wstClicked, widget->getPathName(), "", kClickData);
    return;
  }
  // Focus-in goes out only when the flag changes from false to true; further moves inside the
  // widget stay silent until a move outside clears it.
  if (!widget->mouseOver)
    if (gui::WidgetSignal* signals = gui::WidgetSignal::get())
      signals->emit(gui::WidgetSignalRecord::make(gui::wstFocusIn, 0, widget->getPathName(), "", ""));
  widget->mouseOver = true;
}

}  // namespace game
