/*
 * Tests the six-degree joint and the moving of pivots on a rod hung by its end from a fixed
 * anchor. Each run builds a world and a Rod, makes a joint from the rod's info after changing some
 * fields, and steps until the motion has settled or the rod has fallen. Where the rod should come
 * to rest is worked out separately, from the balance of spring and weight, and not taken from the
 * simulation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/physics/quaternion.h"
#include "world_fixture.h"

namespace {

using namespace physics_test;

constexpr float kRest = 0.5f;  // the rod's rest turn about z, radians

// A quaternion as x, y, z, w, which takes half the angle; the result has unit length.
pp::Vector4 turnZ(float angle) { return {0, 0, std::sin(angle / 2), std::cos(angle / 2)}; }

// The same turn as a transform. The rows are the body's axes in world space: the first is its x
// axis, (cos, sin, 0).
pp::Transform turnedZ(float angle, const pp::Vector4& at) {
  float c = std::cos(angle), s = std::sin(angle);
  pp::Transform t = {{{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}}, at};
  return t;
}

float distance(const pp::Vector4& a, const pp::Vector4& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// A rod of length 1 whose end hangs at the origin of a fixed anchor at
// (0, 5, 0), turned kRest about z from it.
struct Rod {
  cstl::RefPtr<pp::Shape> anchorShape = box(0.1f);
  cstl::RefPtr<pp::Shape> rodShape = pp::Shape::createBox(v(0.5f, 0.05f, 0.05f));
  cstl::RefPtr<pp::RigidBody> anchor = makeBody(anchorShape.get(), 0, 5, 0, pp::kMotionFixed);
  cstl::RefPtr<pp::RigidBody> rod;
  pp::ConstraintInfo info;

  Rod() {
    pp::RigidBodyInfo body;
    body.shape = rodShape.get();
    // Puts the centre half a length along the turned rod, at about (0.439, 5.240, 0), so that the
    // end named by pivotB lies exactly on the anchor and the joint starts at rest.
    body.transform = turnedZ(kRest, v(0.5f * std::cos(kRest), 5 + 0.5f * std::sin(kRest), 0));
    rod = pp::RigidBody::create(body);
    info.type = pp::kConstraintSpring6Dof;
    info.bodyA = anchor.get();
    info.bodyB = rod.get();
    info.pivotB = v(-0.5f, 0, 0);
    info.restRotation = turnZ(kRest);
  }
  // How far the rod has turned away from its rest.
  float sag() const { return pp::angleShortestPath(rod->rotation(), turnZ(kRest)); }
};

// The turn at which the spring's torque k x sag carries the rod's weight
// (mass 1, centre 0.5 from the end) at its angle kRest - sag, by bisection.
float springSag(float k) {
  float lo = 0, hi = 1.5f;
  for (int i = 0; i < 60; ++i) {
    float mid = (lo + hi) / 2;
    (k * mid < 9.8f * 0.5f * std::cos(kRest - mid) ? lo : hi) = mid;
  }
  return lo;
}

TEST(PhysicsConstraints, ASixDegreeJointHoldsOrSpringsTheRestRotation) {
  struct Case {
    const char* what;
    bool freeLinear;
    float stiffness, damping;
    bool falls;
  };
  // Zero stiffness stands for a rigid hold of the rotation, not for a free one, so the first and
  // last cases expect no sag.
  const Case cases[] = {
      {"held rigidly", false, 0, 0, false},
      {"soft springs give under gravity as far as their stiffness says", false, 8, 1, false},
      {"free position: the rod falls keeping its turn", true, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cstl::RefPtr<pp::World> world = makeWorld();
    Rod rod;
    rod.info.freeLinear = c.freeLinear;
    rod.info.angularStiffness = c.stiffness;
    rod.info.angularDamping = c.damping;
    cstl::RefPtr<pp::Constraint> joint = pp::Constraint::create(rod.info);
    ASSERT_TRUE(joint);
    world->addRigidBody(rod.anchor.get());
    world->addRigidBody(rod.rod.get());
    ASSERT_TRUE(world->addConstraint(joint.get()));
    // The spring needs the long run to come to rest. The falling rod needs only enough steps to
    // drop clear of its start near 5.24.
    run(*world, c.falls ? 60 : 600);
    EXPECT_NEAR(rod.sag(), c.stiffness > 0 ? springSag(c.stiffness) : 0.0f, 0.02f);
    pp::Vector4 w = rod.rod->angularVelocity();
    EXPECT_LT(std::fabs(w.x) + std::fabs(w.y) + std::fabs(w.z), 0.1f) << "settled, not swinging";
    if (c.falls) {
      EXPECT_LT(rod.rod->position().y, 4.0f);
    } else {
      // The rod's end stays at the anchor.
      pp::Transform t = rod.rod->transform();
      // Half a length back from the centre along the rod's own x axis, which is the end that
      // pivotB names.
      pp::Vector4 end = {t.translation.x - 0.5f * t.axis[0].x, t.translation.y - 0.5f * t.axis[0].y,
                         t.translation.z - 0.5f * t.axis[0].z, 0};
      EXPECT_LT(distance(end, v(0, 5, 0)), 0.02f);
    }
    world->removeConstraint(joint.get());
  }
}

TEST(PhysicsConstraints, BadSixDegreeJointsAreRefused) {
  Rod rod;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    pp::Vector4 rest;
    float stiffness, damping;
  };
  // Each case spoils one field and leaves the others valid, so a refusal can only come from that
  // field.
  const Case cases[] = {
      {"zero rest rotation", {0, 0, 0, 0}, 1, 1},
      {"negative stiffness", {0, 0, 0, 1}, -1, 1},
      {"damping not a number", {0, 0, 0, 1}, 1, nan},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case, so that no bad value is carried into the next or into the valid
    // joint made below.
    pp::ConstraintInfo info = rod.info;
    info.restRotation = c.rest;
    info.angularStiffness = c.stiffness;
    info.angularDamping = c.damping;
    EXPECT_FALSE(pp::Constraint::create(info));
  }
  cstl::RefPtr<pp::Constraint> joint = pp::Constraint::create(rod.info);
  ASSERT_TRUE(joint);
  EXPECT_FALSE(joint->setAngularSprings(-1, 0));
  EXPECT_TRUE(joint->setAngularSprings(3, 1));
  EXPECT_EQ(joint->info().angularStiffness, 3);
  // Only body A is set, which still makes a valid joint to the world; the refusal therefore comes
  // from the kind of joint.
  pp::ConstraintInfo ball;
  ball.bodyA = rod.rod.get();
  EXPECT_FALSE(pp::Constraint::create(ball)->setAngularSprings(1, 1)) << "only the six-degree kind has springs";
}

TEST(PhysicsConstraints, NewPivotsMoveTheJoint) {
  for (std::uint8_t type : {pp::kConstraintBallAndSocket, pp::kConstraintSpring6Dof}) {
    SCOPED_TRACE(static_cast<int>(type));
    cstl::RefPtr<pp::World> world = makeWorld();
    Rod rod;
    rod.info.type = type;
    cstl::RefPtr<pp::Constraint> joint = pp::Constraint::create(rod.info);
    world->addRigidBody(rod.anchor.get());
    world->addRigidBody(rod.rod.get());
    world->addConstraint(joint.get());
    // The new pivot lies 1.5 from the rod's centre, beyond its end at 0.5. The centre must move
    // from 0.5 to 1.5 away from the anchor, whichever kind of joint holds it.
    joint->setPivots(v(0, 0, 0), v(-1.5f, 0, 0));
    run(*world, 600);
    EXPECT_EQ(joint->info().pivotB.x, -1.5f);
    EXPECT_NEAR(distance(rod.rod->position(), v(0, 5, 0)), 1.5f, 0.03f) << "the rod hangs 1.5 from the anchor";
    world->removeConstraint(joint.get());
  }
}

}  // namespace
