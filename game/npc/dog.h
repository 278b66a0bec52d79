#pragma once

#include <cstdint>

#include "game/npc/hittable.h"
#include "game/npc/npc_records.h"
#include "game/npc/throwing_npc_base.h"
#include "game/npc/walking_npc_instance.h"

namespace game::npc {

// A dog that wanders the navigation surface, barks at slow cars that come
// near, snatches one in its jaws and flings it away, and runs off when a
// fast car hits it.
class Dog : public WalkingNPCInstance<DogEIData>, public ThrowingNpcBase, public Hittable {
 public:
  enum State : std::int32_t { kIdle = 0, kWalk = 3, kBark = 4, kThrow = 5, kCarry = 6, kHit = 7, kRunAway = 8 };

  static constexpr const char* kIdleSound = "play_dog_idle";
  static constexpr const char* kStopIdleSound = "stop_dog_idle";
  static constexpr const char* kBarkSound = "play_dog_barking";
  static constexpr const char* kStopBarkSound = "stop_dog_barking";
  static constexpr const char* kGrowlSound = "play_dog_growl";
  static constexpr const char* kHitSound = "play_collision_leg";
  static constexpr const char* kHurtSound = "play_dog_hurt";
  static constexpr const char* kStopSounds = "stop_npc_sounds";

  Dog(const DogEIData* record, const EnvironmentEntry* entry);

  // The dog's behaviour, every frame after the physics step.
  void postPhysics(float dt) override;
  void onAnimationEvents(const anim::FiredEvents& events) override;
  void placeAt(const math::Vector4& point) override;
  bool alignsToGround() const override { return true; }

  bool canBeHit() override;
  void onHit(float speed) override;

  // Asks the network for the state's animation and plays its sounds; false
  // when the state was refused and nothing changed.
  bool changeState(State next);

  State state() const { return state_; }
  float timer() const { return timer_; }

 protected:
  State state_ = kIdle;
  float timer_ = 0;

 private:
  void buildNetwork();
  void post(const char* event) { emitter().postEvent(event); }
};

}  // namespace game::npc
