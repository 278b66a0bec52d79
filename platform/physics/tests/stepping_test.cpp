/*
 * Checks what stepping does to bodies: where they are shown between steps, how gravity,
 * weightlessness and resting contacts work out, and whether fast bodies pass through thin walls.
 * Each test builds its world, adds bodies, steps it and compares placements. Interpolation depends
 * on two times, the marker moved by advanceMarker and the simulation moved by stepOnce, and the
 * body is shown at the marker.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "world_fixture.h"

namespace {

using namespace physics_test;

TEST(PhysicsStepping, BodiesAreShownBetweenTheirLastTwoPlacements) {
  cstl::RefPtr<pp::World> world = makeWorld();
  cstl::RefPtr<pp::Shape> shape = box(0.5f);
  cstl::RefPtr<pp::RigidBody> body = makeBody(shape.get(), 0, 0, 0, pp::kMotionKeyframed);
  cstl::RefPtr<pp::RigidBody> fixed = makeBody(shape.get(), 5, 0, 0, pp::kMotionFixed);
  world->addRigidBody(body.get());
  world->addRigidBody(fixed.get());
  // A third of a turn about y and 6 m along x in one step.
  body->setLinearVelocity(v(6 / kStep, 0, 0));
  body->setAngularVelocity(v(0, static_cast<float>(2 * M_PI / 3) / kStep, 0));
  // The marker goes half a step forward while the simulation goes a whole one, which leaves the
  // marker midway between the body's last two placements.
  world->advanceMarker(kStep / 2);
  world->stepOnce(kStep);
  // The current time follows the marker, not the end of the simulated step.
  EXPECT_DOUBLE_EQ(world->currentTime(), static_cast<double>(kStep / 2));
  pp::Transform half = world->interpolatedTransform(*body);
  EXPECT_NEAR(half.translation.x, 3.0f, 1e-4f);
  // A sixth of a turn.
  EXPECT_NEAR(half.axis[0].x, 0.5f, 1e-4f);
  EXPECT_NEAR(half.axis[0].z, -std::sqrt(0.75f), 1e-4f);
  // The body's own placement is already that of the step's end; only the interpolated one lags
  // behind.
  EXPECT_NEAR(body->position().x, 6.0f, 1e-4f);
  EXPECT_EQ(world->interpolatedTransform(*fixed).translation.x, 5.0f);
  // At the marker's catching up the body is shown where it is.
  world->advanceMarker(kStep);
  EXPECT_NEAR(world->interpolatedTransform(*body).translation.x, 6.0f, 1e-4f);
  cstl::RefPtr<pp::RigidBody> outside = makeBody(shape.get(), 7, 0, 0);
  EXPECT_EQ(world->interpolatedTransform(*outside).translation.x, 7.0f) << "in no world";
}

TEST(PhysicsStepping, AWeightlessBodyAndItsCloneStayWhereTheWorldsGravityWouldDropThem) {
  cstl::RefPtr<pp::World> world = makeWorld();
  cstl::RefPtr<pp::Shape> shape = box(0.5f);
  pp::RigidBodyInfo info;
  info.shape = shape.get();
  info.transform = pp::Transform::translated(0, 10, 0);
  cstl::RefPtr<pp::RigidBody> falling = pp::RigidBody::create(info);
  // The same info is reused, so the flag and the new position apply only to bodies created from
  // here on.
  info.weightless = true;
  info.transform = pp::Transform::translated(5, 10, 0);
  cstl::RefPtr<pp::RigidBody> floating = pp::RigidBody::create(info);
  cstl::RefPtr<pp::RigidBody> copy = floating->clone();
  // The clone starts out where its source is. It is moved 10 m away so that the two do not overlap
  // and push each other.
  copy->setTransform(pp::Transform::translated(-5, 10, 0));
  for (pp::RigidBody* body : {falling.get(), floating.get(), copy.get()}) world->addRigidBody(body);
  run(*world, 30);
  EXPECT_LT(falling->position().y, 9.0f);
  EXPECT_FLOAT_EQ(floating->position().y, 10.0f);
  EXPECT_FLOAT_EQ(copy->position().y, 10.0f);
}

TEST(PhysicsStepping, FourHundredBoxesRestOnTheFloorEachWithItsOwnContact) {
  // More touching pairs than the world keeps pooled: the rest are made one by one.
  cstl::RefPtr<pp::World> world = makeWorld();
  cstl::RefPtr<pp::RigidBody> floor = makeFloor();
  ASSERT_TRUE(world->addRigidBody(floor.get()));
  cstl::RefPtr<pp::Shape> shape = box(0.5f);
  std::vector<cstl::RefPtr<pp::RigidBody>> boxes;
  for (int i = 0; i < 20; ++i)
    for (int k = 0; k < 20; ++k) {
      // The boxes are 1 m wide and 2.5 m apart, so they touch the floor but never each other,
      // which makes 400 separate pairs. Centres run from -24 to 23.5.
      boxes.push_back(makeBody(shape.get(), -24.0f + 2.5f * i, 0.5f, -24.0f + 2.5f * k));
      ASSERT_TRUE(world->addRigidBody(boxes.back().get()));
    }
  run(*world, 60);
  for (std::size_t i = 0; i < boxes.size(); ++i) EXPECT_NEAR(boxes[i]->position().y, 0.5f, 0.05f) << "box " << i;
}

TEST(PhysicsStepping, ContinuousWorldsStopFastBodiesAtThinWalls) {
  for (std::uint8_t type : {pp::kSimulationDiscrete, pp::kSimulationContinuous, pp::kSimulationMultithreaded}) {
    SCOPED_TRACE(int(type));
    pp::WorldCinfo cinfo;
    cinfo.simulationType = type;
    // Without gravity the bullet flies straight along x and can only be stopped by the wall.
    cinfo.gravity = v(0, 0, 0);
    cstl::RefPtr<pp::World> world = pp::World::create(cinfo);
    // The multithreaded type is accepted but reported back as continuous.
    EXPECT_EQ(world->simulationType(), type == pp::kSimulationDiscrete ? pp::kSimulationDiscrete
                                                                       : pp::kSimulationContinuous);
    // The wall is 0.1 m thick, from x = 9.95 to 10.05. A discrete world tests only the placements
    // at the end of each step, so the bullet can be in front of the wall after one step and behind
    // it after the next.
    cstl::RefPtr<pp::Shape> wallShape = pp::Shape::createBox(v(0.05f, 5, 5));
    cstl::RefPtr<pp::RigidBody> wall = makeBody(wallShape.get(), 10, 0, 0, pp::kMotionFixed);
    cstl::RefPtr<pp::Shape> shape = box(0.25f);
    cstl::RefPtr<pp::RigidBody> bullet = makeBody(shape.get(), 0, 0, 0);
    world->addRigidBody(wall.get());
    world->addRigidBody(bullet.get());
    bullet->setLinearVelocity(v(300, 0, 0));
    run(*world, 10);
    if (type == pp::kSimulationDiscrete)
      EXPECT_GT(bullet->position().x, 10.0f) << "tunnels";
    else
      EXPECT_LT(bullet->position().x, 10.0f);
  }
}

}  // namespace
