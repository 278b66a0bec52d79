/*
 * Works out the present period and how long to sleep after a swap that returned early.
 */
#include "gfx/system/present_throttle.h"

namespace gfx::system {

std::uint64_t presentPeriodUs(std::int32_t vsync, std::uint32_t refreshHz) {
  std::uint64_t refreshes = (vsync == 2 || vsync == 4) ? 2 : 1;
  std::uint64_t hz = refreshHz ? refreshHz : 60;
  return refreshes * 1000000u / hz;
}

std::uint64_t PresentThrottle::afterSwap(std::uint64_t swapStartUs, std::uint64_t nowUs) {
  bool waited = (nowUs - swapStartUs) * 2 >= period_;
  std::uint64_t due = last_ + period_;
  if (!started_ || waited || nowUs >= due) {
    started_ = true;
    last_ = nowUs;
    return 0;
  }
  // Counts from the due time, when the sleep should end: last 100000, period 16667, now 105000
  // gives 116667 and a sleep of 11667.
  last_ = due;
  return due - nowUs;
}

PresentThrottle& presentThrottle() {
  static PresentThrottle throttle;
  return throttle;
}

}  // namespace gfx::system
