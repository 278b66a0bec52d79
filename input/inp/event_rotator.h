#pragma once

#include <cstdint>

#include "input/inp/event.h"

namespace inp {

// A full turn of a stick through four direction events in order, each quarter
// within its share of the period; active for one frame when the turn completes,
// with the start direction as its value.
class EVENT_ROTATOR : public EVENT {
 public:
  EVENT_ROTATOR(EVENT_GROUP* group, EVENT* first, EVENT* second, EVENT* third, EVENT* fourth, float period);
  void update(float frameTime, std::uint32_t stamp) override;

 private:
  static constexpr std::int32_t kDirections = 4;

  float period_;
  std::int32_t state_ = -1;
  std::int32_t steps_ = 0;
  float elapsed_ = 0.0f;
  EventValue start_{};
  EVENT* directions_[kDirections];
};

}  // namespace inp
