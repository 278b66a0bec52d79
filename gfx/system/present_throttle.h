#pragma once

#include <cstdint>

namespace gfx::system {

// One present period in microseconds: two refreshes for vsync kinds 2 and 4,
// one for every other kind; 60 Hz when the refresh rate is unknown (0).
std::uint64_t presentPeriodUs(std::int32_t vsync, std::uint32_t refreshHz);

// Paces the presents the swap did not pace itself (interval 0, a refused
// interval, an off-screen driver), so a frame takes at least one period.
class PresentThrottle {
 public:
  void setPeriodUs(std::uint64_t period) { period_ = period; }
  std::uint64_t periodUs() const { return period_; }
  // Clock readings before and after the swap; answers how long to sleep. A
  // swap that took half a period or more waited for a retrace itself.
  std::uint64_t afterSwap(std::uint64_t swapStartUs, std::uint64_t nowUs);

 private:
  std::uint64_t period_ = 16667;
  std::uint64_t last_ = 0;
  bool started_ = false;
};

// The throttle of the program's presents.
PresentThrottle& presentThrottle();

}  // namespace gfx::system
