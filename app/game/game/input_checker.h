#pragma once

#include <cstdint>

#include "app/ornp/hdl_timer.h"
#include "core/cstl/singleton.h"

namespace game {

// The first timer handler of every frame: the time elapsed since it was made,
// counted in the plain frame steps, so slow motion does not stretch it.
class InputChecker : public cstl::Singleton<InputChecker>, public ornp::HDL_TIMER {
 public:
  static constexpr std::uint32_t kTimerOrder = 10;

  explicit InputChecker(ornp::HDL_TIMER_COLLECTION* timers = ornp::getTimerCollection());

  void OnTimer(float step) override;

  float elapsed() const { return elapsed_; }

 private:
  float elapsed_ = 0.0f;
};

}  // namespace game
