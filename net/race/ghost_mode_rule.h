#pragma once

namespace rk7net {

// When the local player's car in a network race turns ghost by itself (no
// collisions with other cars) and when it starts to leave that mode: going
// the wrong way, or standing still for long, makes it a ghost; driving on
// while touching something starts the timed end.
class GhostModeRule {
 public:
  static constexpr float kWrongWayTime = 0.3f;
  static constexpr float kSlowTime = 5.0f;
  static constexpr float kMovingTime = 0.5f;
  static constexpr float kContactTime = 0.5f;
  // The contact time falls at a third of the rate it grows.
  static constexpr float kContactFallDivisor = 3.0f;

  // What the car tells the rule each frame.
  struct Car {
    // Seconds the race statistics have seen it go the wrong way.
    float wrongWayTime;
    // Nearly stopped.
    bool stuck;
    // Touching something.
    bool contact;
    bool ghost;
    // A ghost whose timed end already runs.
    bool timedEndPending;
  };

  enum Action {
    kNothing,
    // Ghost mode on, with no end of its own.
    kGhostOn,
    // Ghost mode on again with a time limit: its timed end starts.
    kStartTimedEnd,
  };

  Action step(float dt, const Car& car);
  void reset() { slowTime_ = movingTime_ = contactTime_ = 0; }

  float slowTime() const { return slowTime_; }
  float movingTime() const { return movingTime_; }
  float contactTime() const { return contactTime_; }

 private:
  float slowTime_ = 0;
  float movingTime_ = 0;
  float contactTime_ = 0;
};

}  // namespace rk7net
