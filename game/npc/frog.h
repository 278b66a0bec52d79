#pragma once

#include <cstdint>

#include "game/environment/environment_object.h"
#include "game/npc/npc_records.h"

namespace game {
class PhysicsWorld;
struct PhysicsRayHit;
}  // namespace game

namespace game::npc {

// A frog on any surface: it waits, jumps to landing points it finds by
// casting rays along a test arc, and jumps away from cars. It knows no
// navigation surface and cannot be hit.
class Frog : public EnvironmentObject {
 public:
  enum State : std::int32_t { kIdle = 0, kJump = 2 };

  static constexpr const char* kJumpSound = "play_frog_jump";
  static constexpr const char* kJumpClip = "frog_jump";
  // The ground snap's reach up and down, and the lift above the hit.
  static constexpr float kSnapReach = 1000.0f;
  static constexpr float kSnapLift = 0.1f;
  // The test arc is sampled this often, in metres along the ground.
  static constexpr float kArcStep = 3.0f;
  // Shorter jumps and searches find nothing: they would divide by about 0.
  static constexpr float kShortest = 1e-6f;

  Frog(const FrogEIData* record, const EnvironmentEntry* entry);

  // Home and seat at the point; the direction and the matrix's turn are not used.
  void placeFacing(const math::Vector4& point, const math::Vector4& facing) override;
  void setTransform(const math::Matrix44& matrix) override;
  // The frog's behaviour, every frame after the physics step.
  void postPhysics(float dt) override;
  bool isNpc() const override { return true; }

  // Idle is the landing: snapped to the ground, a new target wanted; true.
  // The jump goes to the prepared target: false without one, without a
  // jump clip that lasts, or when the network refuses, the state kept.
  bool changeState(State next);
  // A landing point along the direction (radians about the vertical from +x).
  bool chooseJumpTarget(float angle);
  // The test arc from start along dir (horizontal, unit) for a jump of d
  // with apex k x d: a ray from each sample to the next, every kArcStep
  // metres out to 2d. The first hit, and the sample o whose ray met it.
  static bool marchArc(const PhysicsWorld& world, const math::Vector4& start, const math::Vector4& dir, float d,
                       float k, PhysicsRayHit* hit, float* o);
  // The travelled fraction of the jump at the time fraction t.
  float sampleJumpSpline(float t) const;
  // The root node from the position, the facing and the ground normal.
  void applyTransform();

  State state() const { return state_; }
  float timer() const { return timer_; }
  bool hasTarget() const { return hasTarget_; }
  const math::Vector4& target() const { return target_; }
  float targetAngle() const { return targetAngle_; }
  float targetLength() const { return targetLength_; }
  const math::Vector4& home() const { return home_; }
  const math::Vector4& position() const { return position_; }
  const math::Vector4& facing() const { return facing_; }
  const math::Vector4& up() const { return up_; }
  const math::Vector4& jumpStart() const { return jumpStart_; }
  const FrogEIData* record() const { return record_; }

 protected:
  void snapToGround();
  void land();
  bool jump();

  State state_ = kIdle;
  float timer_ = 0;
  float progress_ = 0;
  float speed_ = 0;
  float jumpLength_ = 0;
  float plannedDistance_ = 0;
  math::Vector4 target_ = {0, 0, 0, 0};
  float targetAngle_ = 0;
  float targetLength_ = 0;
  float targetPlanned_ = 0;
  bool hasTarget_ = false;
  math::Vector4 home_ = {0, 0, 0, 0};
  math::Vector4 position_ = {0, 0, 0, 0};
  math::Vector4 facing_ = {0, 0, 1, 0};
  math::Vector4 up_ = {0, 1, 0, 0};
  math::Vector4 jumpStart_ = {0, 0, 0, 0};
  math::Vector4 jumpEnd_ = {0, 0, 0, 0};
  const FrogEIData* record_;
};

}  // namespace game::npc
