#pragma once

#include <cstdint>

#include "input/inp/event.h"

namespace inp {

class Device;

// Two axes from four half-axis channels (up, down, left, right) with a radial
// dead zone: x and y rise from 0 at the dead zone's edge to 1 at full travel.
class EVENT_JOYSTICK : public EVENT {
 public:
  EVENT_JOYSTICK(EVENT_GROUP* group, Device* device, const std::int32_t channels[4], float deadZone);
  EVENT_JOYSTICK(EVENT_GROUP* group, std::int32_t kind, const std::int32_t channels[4], float deadZone);
  // Ignored outside 0 to 1.
  void setDeadZone(float deadZone);
  void update(float frameTime, std::uint32_t stamp) override;

 private:
  Device* device_;
  std::int32_t kind_;
  std::int32_t channels_[4];
  float deadZone_ = 0.0f;
};

// One channel read as an angle, mapped from an angle range onto an output range.
class EVENT_ANGLE_MAPPER : public EVENT {
 public:
  EVENT_ANGLE_MAPPER(EVENT_GROUP* group, Device* device, std::int32_t channel);
  EVENT_ANGLE_MAPPER(EVENT_GROUP* group, std::int32_t kind, std::int32_t channel);
  void setRange(float minAngle, float maxAngle, float outMin, float outMax);
  // The angle that reads as 0, and the magnitude an angle must exceed to count.
  void setReference(float angle) { reference_ = angle; }
  void setThreshold(float threshold) { threshold_ = threshold; }
  void update(float frameTime, std::uint32_t stamp) override;

 private:
  Device* findDevice();

  Device* device_;
  std::int32_t kind_;
  std::int32_t channel_;
  float minAngle_ = 0.0f;
  float maxAngle_ = 1.0f;
  float angleRange_ = 1.0f;
  float outMin_ = 0.0f;
  float outRange_ = 1.0f;
  float reference_ = 0.0f;
  float threshold_ = 0.0f;
};

}  // namespace inp
