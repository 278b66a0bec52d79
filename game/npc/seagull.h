#pragma once

#include <cstdint>

#include "game/npc/npc_records.h"
#include "game/npc/walking_npc_instance.h"

namespace game::npc {

// A seagull that strolls about its home, takes off screaming when a car
// comes close, flies off along its heading and is back home once the local
// players have left. It cannot be hit.
class Seagull : public WalkingNPCInstance<SeagullEIData> {
 public:
  enum State : std::int32_t { kIdle = 0, kWalk = 1, kFlyUp = 2, kFly = 3 };

  static constexpr const char* kScreamSound = "play_seagull_scream";
  static constexpr const char* kFlySound = "play_seagull_fly";
  static constexpr const char* kClip = "run";

  Seagull(const SeagullEIData* record, const EnvironmentEntry* entry);

  // The flight direction is the facing's, flat; then placeAt.
  void placeFacing(const math::Vector4& point, const math::Vector4& facing) override;
  // placeFacing at the fourth row, facing along the third.
  void setTransform(const math::Matrix44& matrix) override;
  // The gull's behaviour, every frame after the physics step, also while
  // it is small on screen.
  void postPhysics(float dt) override;
  void onAnimationEvents(const anim::FiredEvents& events) override;
  // Within wanderingRadius of home, the edge included.
  bool acceptsDestination(const math::Vector4& point) override;
  bool acceptsPath(const nav::StraightPath&) override { return true; }
  // Home is the point; the gull stands there idle.
  void placeAt(const math::Vector4& point) override;

  State state() const { return state_; }
  float timer() const { return timer_; }
  const math::Vector4& home() const { return home_; }
  const math::Vector4& flyDirection() const { return flyDirection_; }

 protected:
  math::Vector4 home_ = {0, 0, 0, 0};
  State state_ = kIdle;
  float timer_ = 0;
  math::Vector4 flyDirection_ = {0, 0, 1, 0};
};

}  // namespace game::npc
