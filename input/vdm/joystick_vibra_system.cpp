/*
 * Connects the action mixer to the collected joysticks: play calls start actions in the manager,
 * and update sends the mix to the queue's target. The queue carries the active device and sends
 * its stop on a device change, on a change of loading state and at destruction.
 */
#include "input/vdm/joystick_vibra_system.h"

#include "app/gprj/application_base.h"
#include "app/vel/application.h"
#include "input/inp/device.h"
#include "input/inp/device_list.h"
#include "input/inp/input_system.h"

namespace vdm {

namespace {
constexpr std::uint32_t kJoystickVibraOrder = 500;

bool applicationLoading() {
  // The cast gives null for no application or one of another kind, which counts as not loading.
  auto* app = dynamic_cast<gprj::APPLICATION_BASE*>(vel::currentApplication());
  return app && app->IdleCount() > 0;
}
}  // namespace

JoystickVibraSystem::JoystickVibraSystem() : ornp::HDL_TIMER(kJoystickVibraOrder, ornp::getTimerCollection()) {
  if (inp::DeviceList* list = inp::InputSystem::getDeviceManager())
    for (std::int32_t i = 0; i < list->getCount() && count_ < kMaxJoysticks; ++i) {
      inp::Device* device = list->getDevice(i);
      if (device && device->getType() == inp::kJoystick) joysticks_[count_++] = device;
    }
  if (count_ > 0) {
    active_ = 0;
    queue_.target = joysticks_[0];
  }
}

JoystickVibraSystem::~JoystickVibraSystem() {
  queue_.clear();
  count_ = 0;
}

void JoystickVibraSystem::setActiveDevice(inp::Device* device) {
  for (std::int32_t i = 0; i < count_; ++i) {
    if (joysticks_[i] != device) continue;
    active_ = i;
    // Cleared before the target changes, so the stop reaches the old device.
    queue_.clear();
    queue_.target = device;
    return;
  }
}

void JoystickVibraSystem::playAction(std::int32_t n) {
  if (n < 0 || n >= kVibraActions) return;
  if (!disabled_ || n == kConfirmAction) manager_.startAction(n);
}

void JoystickVibraSystem::playAction(std::int32_t n, float intensity) {
  if (n < 0 || n >= kVibraActions) return;
  playAction(n);
  // Has to follow playAction, whose start resets the intensity to 1.
  manager_.setIntensity(intensity);
}

void JoystickVibraSystem::setEnabled(bool on) {
  if (on) manager_.startAction(kConfirmAction);
  disabled_ = !on;
}

void JoystickVibraSystem::update(float step) {
  bool paused = applicationLoading();
  if (paused != paused_) queue_.clear();
  paused_ = paused;
  manager_.update(step);
  queue_.update(step);
}

}  // namespace vdm
