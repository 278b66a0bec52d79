/*
 * Plays actions as small state machines, one per slot and motor, and mixes them into one command
 * per update. startAction fetches the record from GameVibraSystem and offers it to the first idle
 * slot of each motor; update then steps the busy slots, takes the strongest big level and sends
 * the result to the owner's target. Slots keep a pointer to the record, read its power and times
 * while running, and write PatternActive back into it, which GameVibraSystem uses to hold back
 * actions that may not overlap.
 */
#include "input/vdm/complex_vibration_manager.h"

#include <algorithm>
#include <cmath>

#include "input/inp/device.h"
#include "input/vdm/game_vibra_system.h"

namespace vdm {

namespace {
constexpr float kEpsilon = 0.000001f;

// Counts a time down; true when it ran out (it is then 0).
bool runDown(float* time, float step) {
  *time -= step;
  // What is left below the epsilon counts as nothing, so rounding in the repeated subtraction does
  // not cost an extra frame.
  if (*time >= kEpsilon) return false;
  *time = 0.0f;
  return true;
}

// Levels outside a byte are clamped, never wrapped: a strong command must not
// become a weak one.
std::uint8_t toByte(float level) { return static_cast<std::uint8_t>(std::clamp(std::trunc(level), 0.0f, 255.0f)); }

float maxPower(const VibraActionData* action) { return static_cast<float>(std::clamp(action->MaxPowerB, 0, 255)); }
}  // namespace

void ComplexVibrationManager::_ComplexVibration::reset() {
  action_ = nullptr;
  level_ = 0;
  state_ = kIdle;
}

bool ComplexVibrationManager::_ComplexVibrationB::start(VibraActionData* action) {
  if (action->BrakingTimeB + action->AccTimeB + action->RotateTimeB <= kEpsilon) return false;
  action_ = action;
  level_ = 0;
  delay_ = 0.0f;
  rise_ = action->AccTimeB;
  hold_ = action->RotateTimeB;
  fall_ = action->BrakingTimeB;
  state_ = kRise;
  return true;
}

void ComplexVibrationManager::_ComplexVibrationB::reset() {
  _ComplexVibration::reset();
  delay_ = rise_ = hold_ = fall_ = 0.0f;
}

void ComplexVibrationManager::_ComplexVibrationB::update(float step) {
  switch (state_) {
    case kDelay:
      if (runDown(&delay_, step)) state_ = kRise;
      markPlaying();
      break;
    case kRise:
      // A rise of length 0 runs out on its first step, so the division by AccTimeB is not reached
      // with 0.
      if (runDown(&rise_, step))
        state_ = kHold;
      else
        level_ = toByte((1.0f - rise_ / action_->AccTimeB) * maxPower(action_));
      markPlaying();
      break;
    case kHold:
      if (runDown(&hold_, step))
        state_ = kFall;
      else
        level_ = toByte(maxPower(action_));
      markPlaying();
      break;
    case kFall:
      // Unlike the other phases the fall does not call markPlaying, so an AddOnce action can start
      // again while its old run fades out.
      if (runDown(&fall_, step)) {
        state_ = kIdle;
        level_ = 0;
      } else {
        level_ = toByte(maxPower(action_) / action_->BrakingTimeB * fall_);
      }
      break;
    default:
      break;
  }
}

bool ComplexVibrationManager::_ComplexVibrationS::start(VibraActionData* action) {
  if (action->RotateTimeS <= kEpsilon) return false;
  action_ = action;
  delay_ = action->DelayTimeS;
  running_ = action->RotateTimeS;
  level_ = 255;
  state_ = kDelay;
  return true;
}

void ComplexVibrationManager::_ComplexVibrationS::reset() {
  _ComplexVibration::reset();
  delay_ = running_ = 0.0f;
}

void ComplexVibrationManager::_ComplexVibrationS::update(float step) {
  switch (state_) {
    case kDelay:
      if (runDown(&delay_, step)) state_ = kHold;
      markPlaying();
      break;
    case kHold:
      if (runDown(&running_, step)) state_ = kIdle;
      markPlaying();
      break;
    default:
      break;
  }
}

bool ComplexVibrationManager::startAction(std::int32_t n) {
  GameVibraSystem* game = GameVibraSystem::get();
  VibraActionData* action = game ? game->getAction(n) : nullptr;
  if (!action) return false;
  auto firstIdle = [](auto& slots) -> _ComplexVibration* {
    for (auto& slot : slots)
      if (slot.isIdle()) return &slot;
    return nullptr;
  };
  bool started = false;
  if (_ComplexVibration* big = firstIdle(big_)) started = big->start(action);
  // The call stands left of the || on purpose: the other way round, a started big motor would keep
  // the small one from starting.
  if (_ComplexVibration* small = firstIdle(small_)) started = small->start(action) || started;
  action->PatternActive = 1;
  // Shared by all slots, so a new start also returns running actions to full strength;
  // setIntensity has to come after it.
  intensity_ = 1.0f;
  return started;
}

void ComplexVibrationManager::update(float step) {
  if (!owner_) return;
  std::uint8_t level = 0;
  bool small = false;
  for (std::int32_t i = 0; i < kSlots; ++i) {
    if (!big_[i].isIdle()) {
      big_[i].update(step);
      // Intensity scales the running maximum once per busy slot. At 0.5, a 200 followed by a 40
      // gives 100, then max(100, 40) x 0.5 = 50.
      level = toByte(static_cast<float>(std::max(level, big_[i].level())) * intensity_);
    }
    if (!small_[i].isIdle()) {
      small_[i].update(step);
      // The motor waits out its delay before it runs.
      small = small || small_[i].state() == _ComplexVibration::kHold;
    }
  }
  lastLevel_ = level;
  lastSmall_ = small;
  if (owner_->target) owner_->target->setVibration(level, small, 0);
}

void VibrationQueue::clear() {
  count = 0;
  if (target) target->stopVibration();
}

void VibrationQueue::update(float step) {
  for (std::int32_t i = 0; i < count;) {
    requests[i].remaining -= step;
    // The last request fills the gap and the index stays, so the moved one is also counted down in
    // this pass.
    if (requests[i].remaining <= 0.0f)
      requests[i] = requests[--count];
    else
      ++i;
  }
}

}  // namespace vdm
