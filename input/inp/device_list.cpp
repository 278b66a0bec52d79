#include "input/inp/device_list.h"

#include <algorithm>
#include <cmath>

#include "core/cstl/strings.h"
#include "input/inp/device.h"
#include "input/inp/device_keyboard.h"
#include "input/inp/device_mouse.h"
#include "input/inp/sdl/input_imp.h"
#include "platform/input/input.h"

namespace inp {

namespace {
constexpr float kCaptureLevel = 0.5f;

float normalised(float position) { return std::clamp((position + 1.0f) * 0.5f, 0.0f, 1.0f); }

void put(float* out, float value) {
  if (out) *out = value;
}
void put(std::uint8_t* out, bool value) {
  if (out) *out = value ? 1 : 0;
}
}  // namespace

DeviceList::DeviceList() : imp_(new win32::InputIMP(this)) { imp_->createDevices(); }

DeviceList::~DeviceList() {
  setActive(false);
  for (std::int32_t i = 0; i < count_; ++i) {
    devices_[i]->setEnabled(false);
    delete devices_[i];
    devices_[i] = nullptr;
  }
  count_ = 0;
  delete imp_;
}

bool DeviceList::addDevice(Device* device) {
  if (!device || count_ >= kMaxDevices) return false;
  devices_[count_++] = device;
  return true;
}

Device* DeviceList::getDevice(std::int32_t index) const {
  return index >= 0 && index < count_ ? devices_[index] : nullptr;
}

Device* DeviceList::findByName(const char* name) const {
  if (!name) return nullptr;
  for (std::int32_t i = 0; i < count_; ++i)
    if (cstl::compareNoCase(devices_[i]->getName(), name) == 0) return devices_[i];
  return nullptr;
}

bool DeviceList::setActive(bool active) {
  if (active == active_) return false;
  active_ = active;
  bool result = false;
  for (std::int32_t i = 0; i < count_; ++i) result = devices_[i]->setAcquired(active);
  return result;
}

void DeviceList::update() {
  if (!active_) return;
  ++frame_;
  for (std::int32_t i = 0; i < count_; ++i) devices_[i]->ProcessFrame(frame_);
}

void DeviceList::setEnabledDevice(std::int32_t index) {
  enabledIndex_ = index;
  for (std::int32_t i = 0; i < count_; ++i) devices_[i]->setEnabled(index < 0 || i == index);
}

void DeviceList::suppressHeld() {
  for (std::int32_t i = 0; i < count_; ++i) devices_[i]->suppressHeld();
}

void DeviceList::startCapture(Device* ignoredDevice, std::int32_t ignoredChannel) {
  suppressHeld();
  ignoredDevice_ = ignoredDevice;
  ignoredChannel_ = ignoredChannel;
  capture_ = true;
}

void DeviceList::stopCapture() {
  capture_ = false;
  suppressHeld();
}

bool DeviceList::pollCapture(Device** device, std::int32_t* count, std::int32_t* channels) {
  if (!capture_) {
    if (count) *count = 0;
    return true;
  }
  for (std::int32_t d = 0; d < count_; ++d) {
    Device* candidate = devices_[d];
    if (!candidate->isEnabled()) continue;
    for (std::int32_t c = 1; c < candidate->getChannelCount() - 1; ++c) {
      std::uint32_t t = candidate->getTransition(c);
      bool released = (t & kTransitionReleased) != 0;
      if (!released && !((t & kTransitionAnalog) && candidate->getChannel(c) > kCaptureLevel)) continue;
      if (device) *device = candidate;
      if (count && channels && *count > 0) {
        std::int32_t capacity = *count, n = 0;
        if (released) channels[n++] = c;
        for (std::int32_t i = 0; i < candidate->getChannelCount() && n < capacity; ++i)
          if (candidate->getChannel(i) > kCaptureLevel) channels[n++] = i;
        if (candidate == ignoredDevice_ && n == 1 && channels[0] == ignoredChannel_) n = 0;
        *count = n;
      }
      capture_ = false;
      return true;
    }
  }
  return false;
}

bool DeviceList::getMousePosition(float* x, float* y, float* wheel, std::uint8_t* left, std::uint8_t* right) const {
  DeviceMouse* mouse = imp_ ? imp_->mouse() : nullptr;
  if (!mouse) return false;
  put(x, normalised(mouse->position()[0]));
  put(y, normalised(mouse->position()[1]));
  put(wheel, normalised(mouse->position()[2]));
  put(left, mouse->leftButton());
  put(right, mouse->rightButton());
  return true;
}

bool DeviceList::getMouseDelta(float* x, float* y, float* wheel, std::uint8_t* left, std::uint8_t* right) const {
  DeviceMouse* mouse = imp_ ? imp_->mouse() : nullptr;
  if (!mouse) return false;
  put(x, mouse->lastMovement()[0]);
  put(y, mouse->lastMovement()[1]);
  put(wheel, mouse->lastMovement()[2]);
  put(left, mouse->leftButton());
  put(right, mouse->rightButton());
  return true;
}

bool DeviceList::centerMousePosition() {
  DeviceMouse* mouse = imp_ ? imp_->mouse() : nullptr;
  if (!mouse) return false;
  // A normalised 0.5 is the middle of the position's range.
  mouse->setPosition(0.0f, 0.0f, 0.0f);
  platform::input::warpMouseToCentre(mouse->getWindow());
  return true;
}

bool DeviceList::isKeyDown(std::int32_t channel) const {
  DeviceKeyboard* keyboard = getKeyboard();
  if (!keyboard) return false;
  return std::fabs(keyboard->getChannel(channel)) >= kChannelEpsilon;
}

DeviceKeyboard* DeviceList::getKeyboard() const { return imp_ ? imp_->keyboard() : nullptr; }

}  // namespace inp
