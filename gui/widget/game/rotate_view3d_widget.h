#pragma once

#include <cstdint>

#include "gui/widget/game/view3d_widget.h"

namespace inp {
class Device;
class EVENT;
class EVENT_GROUP;
}  // namespace inp

namespace widget::gui {

// A 3D view the player turns with W, A, S, D or a pad's stick; it turns by
// itself until the player does, and again once the player presses an arrow.
class RotateView3DWidget : public View3DWidget {
 public:
  static constexpr std::int32_t kEventCapacity = 25;
  static constexpr float kPitchLimit = 1.3f;
  static constexpr float kAcceleration = 4.0f;  // of both speeds, per second squared
  static constexpr float kInputSpeed = 2.0f;    // radians per second at full deflection

  explicit RotateView3DWidget(WidgetProto* prototype);
  ~RotateView3DWidget() override;

  void OnTimer(float dt) override;

  // -1 for none, else an index of the input system's device list (null out
  // of range). A different device rebuilds the events; they read every
  // device of their kinds either way.
  void setInputDevice(std::int32_t index);
  void setJoystickEnabled(bool enabled) { joystickEnabled_ = enabled; }
  void enableAutorotate() { autorotate_ = true; }
  void setStartAutorotateOnUserInput(bool enabled) { startAutorotateOnUserInput_ = enabled; }

  bool autorotates() const { return autorotate_; }
  float yawSpeed() const { return yawSpeed_; }
  float pitchSpeed() const { return pitchSpeed_; }
  inp::Device* inputDevice() const { return device_; }

 private:
  void createEvents();
  bool active(inp::EVENT* event) const;
  float value(inp::EVENT* event) const;

  bool joystickEnabled_ = true;
  bool autorotate_ = true;
  bool startAutorotateOnUserInput_ = true;
  float yawSpeed_ = 1.0f;
  float targetYawSpeed_ = 0.0f;
  float pitchSpeed_ = 0.0f;
  float targetPitchSpeed_ = 0.0f;
  inp::EVENT_GROUP* events_ = nullptr;
  inp::EVENT* left_ = nullptr;
  inp::EVENT* right_ = nullptr;
  inp::EVENT* up_ = nullptr;
  inp::EVENT* down_ = nullptr;
  inp::EVENT* userInput_ = nullptr;
  inp::Device* device_ = nullptr;
};

}  // namespace widget::gui
