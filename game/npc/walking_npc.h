#pragma once

#include <cstdint>

#include "game/npc/hittable.h"
#include "game/npc/npc_records.h"
#include "game/npc/throwing_npc_base.h"
#include "game/npc/walking_npc_instance.h"

namespace game::npc {

// A person strolling about who throws or kicks slow cars that come within
// reach and is knocked over by fast ones; a man's or a woman's voice by the
// mesh name.
class WalkingNPC : public WalkingNPCInstance<PeopleEIData>, public ThrowingNpcBase, public Hittable {
 public:
  enum State : std::int32_t { kIdle = 0, kWalk = 1, kJump = 2, kKick = 3, kThrow = 4, kCarry = 5 };

  static constexpr const char* kHitSound = "play_collision_leg";
  static constexpr const char* kStopSounds = "stop_npc_sounds";
  // The voiced sounds, the man's and the woman's.
  struct Voice {
    const char* hurt;
    const char* throwVehicle;
    const char* kickVehicle;
  };
  static constexpr Voice kManVoice = {"play_man_hurt", "play_man_throw_vehicle", "play_man_kick_vehicle"};
  static constexpr Voice kWomanVoice = {"play_woman_hurt", "play_woman_throw_vehicle", "play_woman_kick_vehicle"};

  WalkingNPC(const PeopleEIData* record, const EnvironmentEntry* entry);

  // The person's behaviour, every frame after the physics step.
  void postPhysics(float dt) override;
  void onAnimationEvents(const anim::FiredEvents& events) override;
  void placeAt(const math::Vector4& point) override;

  bool canBeHit() override { return state_ == kIdle || state_ == kWalk; }
  void onHit(float speed) override;

  const Voice& voice() const { return *voice_; }
  State state() const { return state_; }
  float timer() const { return timer_; }

 protected:
  State state_ = kIdle;
  float timer_ = 0;

 private:
  void buildNetwork();
  void backToIdle();
  void post(const char* event) { emitter().postEvent(event); }

  const Voice* voice_;
};

}  // namespace game::npc
