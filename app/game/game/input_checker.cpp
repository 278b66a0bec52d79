/*
 * Adds the step of each timer call to a running total, in plain time mode.
 */
#include "app/game/game/input_checker.h"

namespace game {

InputChecker::InputChecker(ornp::HDL_TIMER_COLLECTION* timers) : HDL_TIMER(kTimerOrder, timers) {
  SetTimeMode(ornp::kTimePlain);
}

void InputChecker::OnTimer(float step) { elapsed_ += step; }

}  // namespace game
