/*
 * Turns a 3D view by keyboard and pad input, or by itself while autorotation is on. OnTimer
 * updates the event group, derives target speeds from it, moves the current speeds towards them
 * and adds those to yaw and pitch before updateTransform places the meshes. The event pointers
 * belong to the group, so createEvents must run again after the group's events are deleted.
 */
#include "gui/widget/game/rotate_view3d_widget.h"

#include <algorithm>

#include "core/mem/allocation.h"
#include "input/inp/device_list.h"
#include "input/inp/event_combinators.h"
#include "input/inp/event_group.h"
#include "input/inp/event_key.h"
#include "input/inp/input_system.h"

namespace widget::gui {

namespace {

constexpr std::int32_t kKeyboard = 1, kPad = 3;
constexpr float kPress = 0.4f, kRelease = 0.15f;

struct Direction {
  std::int32_t key, pad;
};
// A, D, W, S and the pad's matching channels.
constexpr Direction kLeft = {46, 43}, kRight = {48, 44}, kUp = {33, 29}, kDown = {47, 30};
constexpr std::int32_t kArrows[] = {84, 85, 86, 87};

inp::EVENT* key(inp::EVENT_GROUP* group, std::int32_t kind, std::int32_t channel) {
  inp::EVENT_KEY* event = nullptr;
  inp::EVENT_KEY::create(group, &event, kind, channel, kPress, kRelease);
  return event;
}

inp::EVENT* either(inp::EVENT_GROUP* group, inp::EVENT* a, inp::EVENT* b) {
  if (!a || !b) return nullptr;
  return inp::keepIfRegistered(new (MEM_NEW_IN(mem::getSystemDefaultPool())) inp::EVENT_OR(group, a, b));
}

inp::EVENT* direction(inp::EVENT_GROUP* group, const Direction& d) {
  return either(group, key(group, kKeyboard, d.key), key(group, kPad, d.pad));
}

// Moves the speed towards the target by at most the step.
float approach(float speed, float target, float step) {
  // The min and max keep the speed from overshooting: with a step of 0.2 and a target of 0, 1.0
  // becomes 0.8 and 0.1 becomes 0.
  return speed < target ? std::min(target, speed + step) : std::max(target, speed - step);
}

}  // namespace

RotateView3DWidget::RotateView3DWidget(WidgetProto* prototype) : View3DWidget(prototype) {
  pitch_ = basePitch();
  events_ = new (MEM_NEW_IN(mem::getSystemDefaultPool()))
      inp::EVENT_GROUP(inp::InputSystem::getDeviceManager(), kEventCapacity);
  createEvents();
}

// The group deletes its events with itself.
RotateView3DWidget::~RotateView3DWidget() {
  if (events_) mem::deleteFromPool(events_, mem::getSystemDefaultPool(), mem::ownCodeAddress());
}

void RotateView3DWidget::createEvents() {
  left_ = right_ = up_ = down_ = userInput_ = nullptr;
  if (!events_) return;
  left_ = direction(events_, kLeft);
  right_ = direction(events_, kRight);
  up_ = direction(events_, kUp);
  down_ = direction(events_, kDown);
  inp::EVENT* arrows[4];
  for (int i = 0; i < 4; ++i) arrows[i] = key(events_, kKeyboard, kArrows[i]);
  inp::EVENT_OR* any = nullptr;
  inp::makeEventOr4(events_, &any, arrows[0], arrows[1], arrows[2], arrows[3]);
  userInput_ = any;
}

void RotateView3DWidget::setInputDevice(std::int32_t index) {
  inp::DeviceList* devices = events_ ? events_->getDevices() : nullptr;
  inp::Device* device = index == -1 || !devices ? nullptr : devices->getDevice(index);
  if (device == device_) return;
  // One build makes sixteen key and direction events before the arrows are joined, so a second set
  // would not fit the capacity of 25 beside the first.
  if (events_) events_->DeleteAll();
  createEvents();
  device_ = device;
}

bool RotateView3DWidget::active(inp::EVENT* event) const { return event && event->isActive(); }

float RotateView3DWidget::value(inp::EVENT* event) const { return event ? event->current().x : 0.0f; }

// The base version is not called, since it would add its own turn of one radian per second.
void RotateView3DWidget::OnTimer(float dt) {
  if (events_) events_->update(dt);
  if (joystickEnabled_) {
    if (active(userInput_) && startAutorotateOnUserInput_) autorotate_ = true;
    // Tested after the arrows, so a direction held together with an arrow wins.
    if (active(left_) || active(right_) || active(up_) || active(down_)) autorotate_ = false;
  }
  if (autorotate_) {
    // The remaining angle serves as the speed, so the return to the base pitch slows as it gets
    // nearer.
    targetPitchSpeed_ = basePitch() - pitch_;
    targetYawSpeed_ = 1.0f;
  } else if (joystickEnabled_) {
    targetPitchSpeed_ = (value(down_) - value(up_)) * kInputSpeed;
    targetYawSpeed_ = (value(left_) - value(right_)) * kInputSpeed;
  }
  const float step = kAcceleration * dt;
  yawSpeed_ = approach(yawSpeed_, targetYawSpeed_, step);
  pitchSpeed_ = approach(pitchSpeed_, targetPitchSpeed_, step);
  yaw_ += yawSpeed_ * dt;
  // The limit of 1.3 stays short of a quarter turn, about 1.57, where the camera would look
  // straight along its up vector.
  pitch_ = std::clamp(pitch_ + pitchSpeed_ * dt, -kPitchLimit, kPitchLimit);
  updateTransform();
}

}  // namespace widget::gui
