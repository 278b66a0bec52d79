/*
 * Keeps events in a ring given by a start index and a count, so dropping or clearing moves these
 * and erases no slot.
 */
#include "gui/widget/widget_input.h"

namespace widget::gui {

WidgetInput::WidgetInput() : ornp::HDL_WND_MESSAGE(ornp::getWndMessageCollection()) {}

WidgetInput::~WidgetInput() { clear(); }

std::int32_t WidgetInput::OnWndMessage(const platform::window::Message&, ornp::WindowResult*) {
  return ornp::kWndNotHandled;
}

void WidgetInput::push(const WidgetInputEvent& event) {
  if (isFull()) popFront();
  // With start_ 250 and count_ 10, the event goes to slot 260 % 256 = 4.
  events_[(start_ + count_) % kCapacity] = event;
  ++count_;
}

void WidgetInput::popFront() {
  if (count_ == 0) return;
  --count_;
  start_ = (start_ + 1) % kCapacity;
}

void WidgetInput::clear() {
  start_ = 0;
  count_ = 0;
}

}  // namespace widget::gui
