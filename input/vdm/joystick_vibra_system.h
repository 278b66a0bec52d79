#pragma once

#include <cstdint>

#include "app/ornp/hdl_timer.h"
#include "input/vdm/complex_vibration_manager.h"

namespace inp {
class Device;
}

namespace vdm {

// Plays the level's vibration actions on the active joystick, and keeps the
// motors quiet while the application is loading.
class JoystickVibraSystem : public ornp::HDL_TIMER {
 public:
  static constexpr std::int32_t kMaxJoysticks = 7;
  // Plays even when vibration is off: it confirms switching it on.
  static constexpr std::int32_t kConfirmAction = 6;

  // Collects the input system's first seven joysticks; the first is active.
  JoystickVibraSystem();
  ~JoystickVibraSystem() override;
  JoystickVibraSystem(const JoystickVibraSystem&) = delete;
  JoystickVibraSystem& operator=(const JoystickVibraSystem&) = delete;

  // Ignored for a device not collected.
  void setActiveDevice(inp::Device* device);
  // Actions outside 0 to 7 do nothing.
  void playAction(std::int32_t n);
  void playAction(std::int32_t n, float intensity);
  void setEnabled(bool on);
  // Every frame, from the level.
  void update(float step);

  std::int32_t joystickCount() const { return count_; }
  inp::Device* target() const { return queue_.target; }
  bool isPaused() const { return paused_; }
  const ComplexVibrationManager& manager() const { return manager_; }

 private:
  std::int32_t count_ = 0;
  inp::Device* joysticks_[kMaxJoysticks] = {};
  VibrationQueue queue_;
  ComplexVibrationManager manager_{&queue_};
  std::int32_t active_ = -1;
  bool disabled_ = false;
  bool paused_ = false;
};

}  // namespace vdm
