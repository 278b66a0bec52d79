#pragma once

#include <cstdint>

#include "game/npc/hittable.h"
#include "game/npc/npc_records.h"
#include "game/npc/targeting_npc_base.h"
#include "game/npc/walking_npc_instance.h"

namespace game::npc {

// A fisherman who strolls about, walks to one of the level's fishing
// points and fishes there facing the marker's way, kicks slow cars to his
// left or right, and is knocked over by fast ones.
class StandingFisherman : public WalkingNPCInstance<StandingFishermanEIData>,
                          public TargetingNpcBase,
                          public Hittable {
 public:
  enum State : std::int32_t { kIdle = 0, kWalk = 1, kJump = 2, kToFishing = 3, kFishing = 4, kKickL = 5, kKickR = 6 };

  static constexpr const char* kHurtSound = "play_man_hurt";
  static constexpr const char* kHitSound = "play_collision_leg";
  static constexpr const char* kKickSound = "play_fisher_kick_vehicle";
  static constexpr const char* kStopSounds = "stop_npc_sounds";
  // The fishing-breath clip plays this many times before the cycle moves on.
  static constexpr std::int32_t kBreathLoops = 10;
  // Fishing points tried before he gives up for a walk time.
  static constexpr int kFishingAttempts = 11;

  StandingFisherman(const StandingFishermanEIData* record, const EnvironmentEntry* entry);

  // His behaviour, every frame after the physics step.
  void postPhysics(float dt) override;
  void onAnimationEvents(const anim::FiredEvents& events) override;
  void placeAt(const math::Vector4& point) override;

  bool canBeHit() override;
  void onHit(float speed) override;

  // A path to a fishing point, the way to face there; false when none of
  // the attempts found a named marker with a path to it.
  bool chooseFishingPoint();

  State state() const { return state_; }
  State previousState() const { return previousState_; }
  float idleTimer() const { return idleTimer_; }
  float phaseTimer() const { return phaseTimer_; }
  const math::Vector4& fishingDirection() const { return fishingDirection_; }

 protected:
  State previousState_ = kIdle;
  State state_ = kIdle;
  float idleTimer_ = 0;
  float phaseTimer_ = 0;
  math::Vector4 fishingDirection_ = {0, 0, 1, 0};

 private:
  void buildNetwork();
  void goIdle();
  void post(const char* event) { emitter().postEvent(event); }
};

}  // namespace game::npc
