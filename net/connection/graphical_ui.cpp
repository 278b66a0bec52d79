/*
 * Shows a framed text and a progress bar, and runs the callback given to show when a cancel key or
 * button is held. The box's timer calls frame, which applies a pending hide or else the latest
 * progress, then polls the input devices. One lock guards the box pointer and the hide flag, so
 * setProgress and hide from another thread only leave values that the next frame picks up.
 */
#include "net/connection/graphical_ui.h"

#include "core/thread/thread_object.h"
#include "gfx/ornd/manager.h"
#include "gfx/ornd/rect.h"
#include "gfx/ornd/text.h"
#include "input/inp/device.h"
#include "input/inp/device_list.h"
#include "input/inp/input_system.h"

namespace net::conx {

namespace {

void addToScreen(ornd::Primitive* primitive) {
  if (ornd::Manager* manager = ornd::Manager::get()) manager->getDefaultSet()->add(primitive);
}

void removeFromScreen(ornd::Primitive* primitive) {
  if (ornd::Manager* manager = ornd::Manager::get()) manager->getDefaultSet()->remove(primitive);
}

// A channel is read only when the device has more channels than its index, so a keyboard with 1
// channel is skipped for index 1. Without a device list nothing counts as held.
bool cancelHeld() {
  const inp::DeviceList* devices = inp::InputSystem::getDeviceManager();
  if (!devices) return false;
  for (std::int32_t i = 0; i < devices->getCount(); ++i) {
    const inp::Device* device = devices->getDevice(i);
    if (!device) continue;
    std::int32_t channel = -1;
    if (device->getType() == inp::kKeyboard && device->getChannelCount() > MsgBox::kKeyboardCancel)
      channel = MsgBox::kKeyboardCancel;
    else if (device->getType() == inp::kJoystick && device->getChannelCount() > MsgBox::kJoystickCancel)
      channel = MsgBox::kJoystickCancel;
    if (channel >= 0 && device->getChannel(channel) > MsgBox::kCancelLevel) return true;
  }
  return false;
}

}  // namespace

MsgBox::MsgBox(GraphicalUI& owner, CancelCallback onCancel)
    : HDL_TIMER(kTimerOrder, ornp::getTimerCollection()), owner(owner), onCancel(onCancel) {
  text = ornd::createPrimitive<ornd::Text>(kText);
  text->setScale(kTextScale);
  text->setFrame(true);
  text->setColor(kColor);
  bar = ornd::createPrimitive<ornd::Rect>();
  bar->setPoints(0.0f, kBarTop, 0.0f, kBarBottom);
  bar->setColor(kColor);
  bar->setSolid(true);
  addToScreen(text);
  addToScreen(bar);
}

MsgBox::~MsgBox() {
  removeFromScreen(bar);
  removeFromScreen(text);
  ornd::deletePrimitive(bar);
  ornd::deletePrimitive(text);
}

// Only the bar's second corner moves; the first stays at x 0, so x is also the bar's width.
void MsgBox::setEdge(float x) { bar->second = {x, kBarBottom, 0.0f, 0.0f}; }

void MsgBox::OnTimer(float) { owner.frame(*this); }

// State 3 of 4 gives 0.75. The count is the divisor and must be above 0; a state beyond it gives
// an edge past 1.
float GraphicalUI::edgeFor(std::int32_t state, std::int32_t stateCount) {
  if (state < 0) return 0.0f;
  return static_cast<float>(static_cast<double>(static_cast<std::uint32_t>(state)) /
                            static_cast<std::uint32_t>(stateCount));
}

bool GraphicalUI::onMainThread() const { return thread::ThreadObject::getCurrentThreadId() == mainThread_; }

void GraphicalUI::show(CancelCallback onCancel) {
  std::lock_guard guard(lock_);
  if (box_) {
    // A hide still waiting for the main thread is taken back.
    if (hideAsked_) box_->onCancel = onCancel;
    hideAsked_ = false;
    return;
  }
  // The thread that shows the box counts as the main thread from here on; only on it does hide
  // destroy the box at once.
  mainThread_ = thread::ThreadObject::getCurrentThreadId();
  edge_.store(0.0f, std::memory_order_relaxed);
  hideAsked_ = false;
  // Built in the member storage, not on the heap, so it ends by an explicit destructor call and
  // the storage serves the next show.
  box_ = new (storage_) MsgBox(*this, onCancel);
}

void GraphicalUI::setProgress(std::int32_t state, std::int32_t stateCount) {
  std::lock_guard guard(lock_);
  if (!box_) return;
  edge_.store(edgeFor(state, stateCount), std::memory_order_relaxed);
  if (onMainThread()) box_->setEdge(edge_.load(std::memory_order_relaxed));
}

void GraphicalUI::hide() {
  std::lock_guard guard(lock_);
  if (!box_) return;
  if (onMainThread())
    destroyBoxLocked();
  else
    hideAsked_ = true;
}

MsgBox* GraphicalUI::getBox() {
  std::lock_guard guard(lock_);
  return hideAsked_ ? nullptr : box_;
}

void GraphicalUI::destroyBoxLocked() {
  box_->~MsgBox();
  box_ = nullptr;
  hideAsked_ = false;
}

bool GraphicalUI::frame(MsgBox& box) {
  CancelCallback cancelled = nullptr;
  {
    std::lock_guard guard(lock_);
    if (&box != box_) return false;
    if (hideAsked_) {
      destroyBoxLocked();
      return true;
    }
    box.setEdge(edge_.load(std::memory_order_relaxed));
    if (!cancelHeld()) return false;
    // The callback is kept in the box, so it is copied before the box is destroyed.
    cancelled = box.onCancel;
    destroyBoxLocked();
  }
  // Outside the lock: the callback takes the worker's state lock, under which
  // the worker calls into this object.
  if (cancelled) cancelled();
  return true;
}

GraphicalUI* getGraphicalUI() {
  static GraphicalUI ui;
  return &ui;
}

}  // namespace net::conx
