#pragma once

#include <cstdint>

#include "app/ornp/hdl_end_frame.h"
#include "app/ornp/hdl_timer.h"
#include "core/cstl/singleton.h"
#include "core/stats/stat.h"

namespace inp {
class EVENT;
class EVENT_GROUP;
}  // namespace inp

namespace game {

// The keys of developer mode, on the keyboard: F9 shows and hides the
// statistics display, F10 resets its statistics, F8 turns the physics world's
// debug lines on and off. The debug shapes are drawn over the frame from the
// level's first screen camera. The display shows the frame's time and rate.
class DeveloperKeys : public cstl::Singleton<DeveloperKeys>, public ornp::HDL_TIMER, public ornp::HDL_END_FRAME {
 public:
  // Keyboard channels.
  static constexpr std::int32_t kDebugLinesKey = 9;     // F8
  static constexpr std::int32_t kStatsToggleKey = 10;   // F9
  static constexpr std::int32_t kStatsResetKey = 11;    // F10
  // After the input update, before the level.
  static constexpr std::uint32_t kTimerOrder = 150;
  static constexpr const char* kStatsTable = "frame";

  DeveloperKeys();
  ~DeveloperKeys() override;
  DeveloperKeys(const DeveloperKeys&) = delete;
  DeveloperKeys& operator=(const DeveloperKeys&) = delete;

  void OnTimer(float step) override;
  void OnEndFrame() override;

 private:
  inp::EVENT_GROUP* group_ = nullptr;
  inp::EVENT* debugLines_ = nullptr;
  float frameMilliseconds_ = 0;
  float framesPerSecond_ = 0;
  stats::ValueStat<float> frameTime_{"frame time (ms)", "%.2f", &frameMilliseconds_};
  stats::ValueStat<float> frameRate_{"frames per second", "%.1f", &framesPerSecond_};
};

// In developer mode makes the debug shape queue and the keys; outside it nothing.
bool startDeveloperKeys();
void stopDeveloperKeys();

}  // namespace game
