/*
 * Checks an action that turns a body towards a target rotation with a spring and a damper. Each
 * test floats a box without gravity or angular damping, so a change in its spin can be put down to
 * the action. Some tests ask the action for its angle or call applyAction once by hand; others add
 * it to the world and step. Rotations are unit quaternions with w last, and angles are in radians.
 */
#include "vehicle/kit/orient_action.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "platform/physics/quaternion.h"
#include "platform/physics/system.h"
#include "platform/physics/tests/world_fixture.h"

namespace {

namespace pp = platform::physics;
using physics_test::v;

constexpr float kPi = 3.14159265f;

// Scales the axis to unit length while applying the half angle. For axis (0, 2, 0) and angle π, s
// is 1 / 2 and the result is (0, 1, 0, 0) up to rounding. The axis must not have zero length,
// since n is a divisor.
pp::Vector4 aboutAxis(float x, float y, float z, float angle) {
  float n = std::sqrt(x * x + y * y + z * z), s = std::sin(angle / 2) / n;
  return {x * s, y * s, z * s, std::cos(angle / 2)};
}

// A body floating in a world without gravity, turned by the test.
struct Floating {
  explicit Floating(const pp::Vector4& rotation) {
    pp::WorldCinfo cinfo;
    cinfo.gravity = v(0, 0, 0);
    world = pp::World::create(cinfo);
    cstl::RefPtr<pp::Shape> box = pp::Shape::createBox(v(1, 0.5f, 2));
    pp::RigidBodyInfo info;
    info.shape = box.get();
    info.mass = 200;
    // No damping of the body's own, so its spin does not fade apart from what the action does.
    info.angularDamping = 0;
    body = pp::RigidBody::create(info);
    // Writes the quaternion as the three turned unit axes, which holds only for unit length. A
    // quarter turn about y has y = w = 0.7071, so axis[0] becomes (0, 0, -1) and axis[2] becomes
    // (1, 0, 0).
    float w = rotation.w, x = rotation.x, y = rotation.y, z = rotation.z;
    pp::Transform t = pp::Transform::identity();
    t.axis[0] = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y), 0};
    t.axis[1] = {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x), 0};
    t.axis[2] = {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y), 0};
    body->setTransform(t);
    world->addRigidBody(body.get());
  }
  cstl::RefPtr<pp::World> world;
  cstl::RefPtr<pp::RigidBody> body;
};

TEST(OrientAction, ItsAngleIsTheShortestPathBetweenTheRotations) {
  // The fixed seed repeats the same sequence on each run, so a failing index can be looked at
  // again.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(-1, 1);
  for (int i = 0; i < 50; ++i) {
    // Adding 2 keeps the z component at 1 or more, so the random axis cannot have zero length. The
    // target below does the same with x.
    pp::Vector4 from = aboutAxis(unit(random), unit(random), unit(random) + 2, kPi * unit(random));
    Floating f(from);
    cstl::RefPtr<game::OrientAction> action = game::OrientAction::create(f.body.get(), 1, 0);
    action->target = aboutAxis(unit(random) + 2, unit(random), unit(random), kPi * unit(random));
    // Compares with the rotation read back from the body, not with the quaternion it was made
    // from, because it has passed through a matrix. The tolerance covers the rounding.
    EXPECT_NEAR(action->angleToTarget(), pp::angleShortestPath(action->target, f.body->rotation()), 2e-3f) << i;
  }
}

// Within the idle angle neither the spring nor the damper acts: the body
// moves as its twin without the action does.
TEST(OrientAction, NearTheTargetNothingIsApplied) {
  Floating f(aboutAxis(0, 1, 0, 0.04f)), twin(aboutAxis(0, 1, 0, 0.04f));
  // The body needs some spin, or a damper acting by mistake would go unnoticed. The spin is small
  // enough that one step stays within the idle angle.
  f.body->setAngularVelocity(v(0.3f, 0, 0));
  twin.body->setAngularVelocity(v(0.3f, 0, 0));
  cstl::RefPtr<game::OrientAction> action = game::OrientAction::create(f.body.get(), 5, 5);
  f.world->addAction(action.get());
  f.world->stepOnce(physics_test::kStep);
  twin.world->stepOnce(physics_test::kStep);
  EXPECT_LT(action->angleToTarget(), game::OrientAction::kIdleAngle);
  pp::Vector4 a = f.body->angularVelocity(), b = twin.body->angularVelocity();
  // Compared without tolerance, since both bodies must go through the same arithmetic if the
  // action adds nothing.
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
  EXPECT_EQ(a.z, b.z);
  EXPECT_FLOAT_EQ(a.x, 0.3f);
}

// A target half a turn away (w = 0) is turned towards by π about its axis,
// the impulse strength × mass × angle, not scaled by the inertia.
TEST(OrientAction, AnOppositeTargetTurnsByPiAboutItsAxis) {
  Floating f({0, 0, 0, 1});
  cstl::RefPtr<game::OrientAction> action = game::OrientAction::create(f.body.get(), 0.5f, 0);
  action->target = {0, 1, 0, 0};
  EXPECT_FLOAT_EQ(action->angleToTarget(), kPi);
  // Called directly, without a world step, so exactly one impulse is measured. The impulse is 0.5
  // × 200 × π, about 314.16, and the expected spin is that divided by the inertia about y; the
  // step length does not enter.
  action->applyAction(*f.world, physics_test::kStep);
  pp::Vector4 spin = f.body->angularVelocity();
  float inertiaY = f.body->inertia().y;
  EXPECT_NEAR(spin.y, 0.5f * 200 * kPi / inertiaY, 1e-4f);
  EXPECT_NEAR(spin.x, 0, 1e-6f);
  EXPECT_NEAR(spin.z, 0, 1e-6f);
}

TEST(OrientAction, SpringAndDamperBringTheBodyToRest) {
  Floating f(aboutAxis(1, 2, 0.5f, 2.0f));
  cstl::RefPtr<game::OrientAction> action = game::OrientAction::create(f.body.get(), 0.02f, 0.05f);
  action->target = aboutAxis(0, 1, 0, 0.7f);
  f.world->addAction(action.get());
  physics_test::run(*f.world, 1200);
  // Inside the idle angle nothing brakes the body, so the damper must have taken out enough spin
  // beforehand for it not to drift far away again.
  EXPECT_LT(action->angleToTarget(), game::OrientAction::kIdleAngle);
}

TEST(OrientAction, ACopyActsOnTheCopiedBodyFromTheIdentityTarget) {
  Floating f({0, 0, 0, 1});
  cstl::RefPtr<game::OrientAction> action = game::OrientAction::create(f.body.get(), 3, 4);
  // Differs from the identity on purpose, so that w = 1 on the copy shows the target was not
  // carried over.
  action->target = {0, 1, 0, 0};
  cstl::RefPtr<pp::System> system = pp::System::create();
  system->addRigidBody(f.body.get());
  system->addAction(action.get());
  cstl::RefPtr<pp::System> copy = system->clone();
  ASSERT_EQ(copy->actions().size(), 1u);
  auto* other = static_cast<game::OrientAction*>(copy->actions()[0].get());
  // The copy must hold the cloned body. If it kept the original, both actions would turn the same
  // body.
  EXPECT_EQ(other->body(), copy->rigidBodies()[0].get());
  EXPECT_EQ(other->strength, 3.0f);
  EXPECT_EQ(other->damping, 4.0f);
  EXPECT_EQ(other->target.w, 1.0f);
  EXPECT_FALSE(game::OrientAction::create(nullptr, 1, 1));
}

}  // namespace
