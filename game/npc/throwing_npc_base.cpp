/*
 * Works out how a car sits on a carrying node and keeps it there while the node moves. grabTarget
 * stores the pose as two matrices, carryTarget multiplies them with the node's current world
 * matrix, and throwTarget ends the hold with an impulse. They are linked by the held flag in
 * Vehicles: carryTarget moves nothing while it is clear.
 */
#include "game/npc/throwing_npc_base.h"

#include <cmath>

#include "game/physics/conversions.h"
#include "game/ports/vehicles.h"
#include "gfx/scene/scene_node.h"
#include "platform/physics/rigid_body.h"

namespace game::npc {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr math::Matrix44 kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// A placement with its fourth column (0, 0, 0, 1), as the inverse needs.
math::Matrix44 affine(const math::Matrix44& m) {
  math::Matrix44 out;
  math::Matrix44::toAffine(out, m);
  return out;
}

// a x inverse(b): a expressed in b's frame. Bind nodes may be scaled.
math::Matrix44 relative(const math::Matrix44& a, const math::Matrix44& b) {
  math::Matrix44 inverse, out;
  math::Matrix44::inverse(inverse, affine(b));
  math::Matrix44::multiply(out, affine(a), inverse);
  return out;
}

float squaredDistance(const math::Matrix44& a, const math::Matrix44& b) {
  float dx = a.m[3][0] - b.m[3][0], dy = a.m[3][1] - b.m[3][1], dz = a.m[3][2] - b.m[3][2];
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

ThrowingNpcBase::ThrowingNpcBase() : carryRotation_(kIdentity), carryOffset_(kIdentity) {}

void ThrowingNpcBase::grabTarget() {
  ports::Vehicles* vehicles = ports::vehicles();
  if (!target_ || !bindNode_ || !vehicles) return;
  platform::physics::RigidBody* chassis = vehicles->chassis(target_);
  if (!chassis) return;
  const math::Matrix44& bind = bindNode_->world;
  math::Matrix44 vehicle = affine(physics::toMatrix44(chassis->transform()));
  math::Matrix44 grabs[kMaxGrabNodes];
  int count = vehicles->grabNodes(target_, grabs, kMaxGrabNodes);
  if (count <= 0) {
    carryRotation_ = relative(vehicle, bind);
    carryOffset_ = kIdentity;
  } else {
    // The comparison is strict, so on equal distances the lower index stays.
    int nearest = 0;
    for (int i = 1; i < count; ++i)
      if (squaredDistance(grabs[i], bind) < squaredDistance(grabs[nearest], bind)) nearest = i;
    carryRotation_ = relative(grabs[nearest], bind);
    carryOffset_ = relative(vehicle, grabs[nearest]);
  }
  // Without its translation the car origin or grab node lands right on the bind node, instead of
  // keeping the gap it had at the grab.
  carryRotation_.m[3][0] = carryRotation_.m[3][1] = carryRotation_.m[3][2] = 0;
  vehicles->setHeldByNpc(target_, true);
  if (vehicles->isLocalPlayer(target_)) vehicles->playVibration(target_, kGrabVibration);
  if (vehicles->aiControlled(target_)) vehicles->requestProfileSwitch(target_);
}

void ThrowingNpcBase::carryTarget() {
  ports::Vehicles* vehicles = ports::vehicles();
  if (!target_ || !bindNode_ || !vehicles || !vehicles->heldByNpc(target_)) return;
  math::Matrix44 held, placed;
  // Car to grab node, then to bind node, then to world. Unrotated, with the car at x 10 and its
  // grab node at x 12, the offset is -2; a bind node at x 5 then puts the car at x 3 and the grab
  // node at 5.
  math::Matrix44::multiply(held, carryOffset_, carryRotation_);
  math::Matrix44::multiply(placed, held, affine(bindNode_->world));
  vehicles->setTransform(target_, placed, false, false, true);
}

void ThrowingNpcBase::throwTarget(const math::Matrix44& nodeTransform, float angleXZ, float angleY, float impulse) {
  ports::Vehicles* vehicles = ports::vehicles();
  if (!target_ || !vehicles) return;
  // Flattened to the ground plane, so a tilted node does not change the elevation given by angleY.
  math::Vector4 forward = {nodeTransform.m[2][0], 0, nodeTransform.m[2][2], 0};
  math::normalize3(forward, forward);
  // A forward of (0, 0, 1) has a heading of 90 degrees, so an angleXZ of 0 passes -90 degrees, in
  // radians.
  math::Vector4 d = launchDirection(angleXZ * kDegreesToRadians - std::atan2(forward.z, forward.x),
                                    angleY * kDegreesToRadians);
  if (platform::physics::RigidBody* chassis = vehicles->chassis(target_)) {
    chassis->activate();
    chassis->applyLinearImpulse({d.x * impulse, d.y * impulse, d.z * impulse, 0});
  }
  // Cleared even when there is no chassis to push, so the car does not stay held.
  vehicles->setHeldByNpc(target_, false);
}

}  // namespace game::npc
