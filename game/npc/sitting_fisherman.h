#pragma once

#include <cstdint>

#include "game/environment/environment_object.h"
#include "game/npc/hittable.h"
#include "game/npc/npc_records.h"
#include "game/npc/throwing_npc_base.h"

namespace game::npc {

// A fisherman sitting in place who grabs slow cars with his left or right
// hand and throws them sideways, staggers when a car hits him and, hit
// hard, falls into the water, gone until no car is near.
class SittingFisherman : public EnvironmentObject, public ThrowingNpcBase, public Hittable {
 public:
  enum State : std::int32_t { kIdle = 0, kHit = 1, kFall = 2, kThrowL = 3, kThrowR = 4, kCarryR = 5, kCarryL = 6 };

  static constexpr const char* kHitSound = "play_collision_leg";
  static constexpr const char* kHurtSound = "play_man_hurt";
  static constexpr const char* kThrowSound = "play_fisher_throw_vehicle";
  static constexpr const char* kStopSounds = "stop_npc_sounds";

  SittingFisherman(const SittingFishermanEIData* record, const EnvironmentEntry* entry);

  // Sits at the matrix, idle.
  void setTransform(const math::Matrix44& matrix) override;
  // His behaviour, every frame after the physics step.
  void postPhysics(float dt) override;
  void onAnimationEvents(const anim::FiredEvents& events) override;
  bool isNpc() const override { return true; }

  bool canBeHit() override { return state_ == kIdle; }
  void onHit(float speed) override;

  // Where he is: his first body's position (the origin without a body).
  math::Vector4 referencePoint() const;

  State state() const { return state_; }
  const SittingFishermanEIData* record() const { return record_; }
  gfx::SceneNode* throwRNode() const { return throwRNode_; }
  gfx::SceneNode* throwLNode() const { return throwLNode_; }

 protected:
  const SittingFishermanEIData* record_;
  State state_ = kIdle;
  gfx::SceneNode* throwRNode_ = nullptr;
  gfx::SceneNode* throwLNode_ = nullptr;

 private:
  void buildNetwork();
  gfx::SceneNode* nodeNamed(const char* name) const;
  void post(const char* event) { emitter().postEvent(event); }
  void moveEmitter(const math::Vector4& at);
};

}  // namespace game::npc
