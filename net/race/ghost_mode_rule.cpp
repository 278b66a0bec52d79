/*
 * Judges one car frame by frame with three timers kept between calls; it changes nothing on the
 * car and only returns the action to take.
 */
#include "net/race/ghost_mode_rule.h"

namespace rk7net {

GhostModeRule::Action GhostModeRule::step(float dt, const Car& car) {
  if (car.wrongWayTime >= kWrongWayTime) {
    reset();
    return car.ghost ? kNothing : kGhostOn;
  }
  if (car.stuck) {
    slowTime_ += dt;
    movingTime_ = 0;
  } else {
    slowTime_ = 0;
    movingTime_ += dt;
  }
  if (car.contact) {
    contactTime_ += dt;
  } else {
    // 0.3 s of contact and then 0.3 s without leave 0.2, so a brief gap does not restart the
    // count.
    contactTime_ -= dt / kContactFallDivisor;
    if (contactTime_ < 0) contactTime_ = 0;
  }
  if (!car.ghost) {
    if (slowTime_ < kSlowTime) return kNothing;
    slowTime_ = 0;
    return kGhostOn;
  }
  if (car.timedEndPending || movingTime_ < kMovingTime || contactTime_ < kContactTime) return kNothing;
  contactTime_ = movingTime_ = 0;
  return kStartTimedEnd;
}

}  // namespace rk7net
