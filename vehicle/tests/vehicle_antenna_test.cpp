// The antenna hung on an imported car: its links, their weights and
// joints, how it follows the car, its levels of detail and its filter.
#include <gtest/gtest.h>

#include <cmath>

#include "game/physics/conversions.h"
#include "game/physics/physics_world.h"
#include "platform/physics/constraint.h"
#include "vehicle/tests/vehicle_fixture.h"
#include "vehicle/vehicle_wheel_set.h"

namespace {

using namespace vehicletest;

float distance(const pp::Vector4& a, const pp::Vector4& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Where link k of the car's antenna stands at rest on the chassis.
pp::Vector4 restPosition(const game::Vehicle& car, int k) {
  math::Matrix44 world;
  math::Matrix44::multiplyAffine(world, car.antenna().link(k).rest,
                                 game::physics::toMatrix44(car.chassis()->transform()));
  return {world.m[3][0], world.m[3][1], world.m[3][2], 0};
}

// A point of the body's own frame in the world.
pp::Vector4 at(const pp::RigidBody& body, const pp::Vector4& p) {
  pp::Transform t = body.transform();
  return {t.translation.x + t.axis[0].x * p.x + t.axis[1].x * p.y + t.axis[2].x * p.z,
          t.translation.y + t.axis[0].y * p.x + t.axis[1].y * p.y + t.axis[2].y * p.z,
          t.translation.z + t.axis[0].z * p.x + t.axis[1].z * p.y + t.axis[2].z * p.z, 0};
}

class VehicleAntennaTest : public VehicleSceneTest {
 protected:
  // One car whose near mesh carries an antenna of the given links and whose far mesh has none.
  game::Vehicle* loadCar(int links, float scale) {
    antennaLinks = links;
    CarParts parts;
    parts.game.scale = scale;
    parts.game.antenna = {0.6f, 0.3f, 1.0f};
    parts.near.flags = game::VehicleMesh::kNoAxles;
    parts.near.antennaRoot = {"antenna_0", nullptr};
    writeCars("car.sbf", {car("racer", parts)});
    EXPECT_EQ(load("car.sbf", false), 0);
    return importer().count() == 1 ? carAt(0) : nullptr;
  }
  // A fixed floor whose top is at y = 0, in the world; null if it could not go in.
  cstl::RefPtr<pp::RigidBody> addFloor() {
    cstl::RefPtr<pp::Shape> slab = pp::Shape::createBox({20, 0.5f, 20, 0});
    pp::RigidBodyInfo floor;
    floor.shape = slab.get();
    floor.motionType = pp::kMotionFixed;
    floor.transform = pp::Transform::translated(0, -0.5f, 0);
    cstl::RefPtr<pp::RigidBody> ground = pp::RigidBody::create(floor);
    if (!ground || !game::PhysicsWorld::get()->addEntity(ground.get())) return {};
    return ground;
  }
};

TEST_F(VehicleAntennaTest, TheChainHangsOnTheChassisAndHoldsTogetherAsTheCarSettles) {
  struct Case {
    int links;
    float scale;
  };
  for (const Case c : {Case{1, 1.0f}, Case{3, 1.0f}, Case{3, 2.0f}}) {
    SCOPED_TRACE(testing::Message() << c.links << " links at scale " << c.scale);
    game::Vehicle* car = loadCar(c.links, c.scale);
    ASSERT_TRUE(car);
    const game::Antenna& antenna = car->antenna();
    ASSERT_EQ(antenna.linkCount(), c.links);
    EXPECT_TRUE(antenna.inWorld());
    ASSERT_EQ(antenna.constraintCount(), game::Antenna::kHoldConstraints + c.links - 1);
    EXPECT_EQ(antenna.constraint(0)->info().type, pp::kConstraintBallAndSocket);
    EXPECT_EQ(antenna.constraint(0)->bodyA(), car->chassis());
    for (int k = 1; k < antenna.constraintCount(); ++k)
      EXPECT_EQ(antenna.constraint(k)->info().type, pp::kConstraintSpring6Dof);
    for (int k = 0; k < c.links; ++k) {
      EXPECT_FLOAT_EQ(antenna.link(k).body->mass(), 0.01f * std::ldexp(1.0f, c.links - k)) << "link " << k;
      EXPECT_EQ(antenna.link(k).body->filterWord(), car->chassisFilter());
      EXPECT_LT(distance(antenna.link(k).body->position(), restPosition(*car, k)), 1e-4f);
    }
    // The antenna root sits at (0.5, 0.2, -1.5) from the body's centre; each next node 0.4 above.
    const math::Matrix44& top = antenna.link(c.links - 1).rest;
    EXPECT_NEAR(top.m[3][0], 0.5f * c.scale, 1e-4f);
    EXPECT_NEAR(top.m[3][1], (0.2f + 0.4f * static_cast<float>(c.links - 1)) * c.scale, 1e-4f);
    EXPECT_NEAR(top.m[3][2], -1.5f * c.scale, 1e-4f);

    pp::World& world = *game::PhysicsWorld::get()->world();
    EXPECT_EQ(world.rigidBodyCount(), 1 + c.links);
    // The car settles on the floor.
    cstl::RefPtr<pp::RigidBody> ground = addFloor();
    ASSERT_TRUE(ground);
    for (int i = 0; i < 120; ++i) game::PhysicsWorld::get()->stepWorldOnce();
    EXPECT_GT(car->chassis()->position().y, 0.0f) << "the car stands on the floor";
    // The light links lag the car on its springs by a few centimetres at
    // most; a joint on a wrong pivot is off by a link's length.
    const float slack = 0.05f * c.scale;
    EXPECT_LT(distance(antenna.link(0).body->position(), restPosition(*car, 0)), slack)
        << "the first link is held on the chassis";
    for (int k = 0; k < antenna.constraintCount(); ++k) {
      const pp::Constraint& joint = *antenna.constraint(k);
      if (joint.info().freeLinear) continue;
      EXPECT_LT(distance(at(*joint.bodyA(), joint.info().pivotA), at(*joint.bodyB(), joint.info().pivotB)), slack)
          << "joint " << k << " holds its pivots together";
    }
    game::PhysicsWorld::get()->removeEntity(ground.get());
    handle.reset();
    EXPECT_EQ(world.rigidBodyCount(), 0);
    EXPECT_EQ(world.constraintCount(), 0);
  }
}

TEST_F(VehicleAntennaTest, AfterAHardStopTheTipSwingsAndComesBack) {
  game::Vehicle* car = loadCar(3, 1.0f);
  ASSERT_TRUE(car);
  const game::Antenna& antenna = car->antenna();
  cstl::RefPtr<pp::RigidBody> ground = addFloor();
  ASSERT_TRUE(ground);
  game::PhysicsWorld& physics = *game::PhysicsWorld::get();
  const int tip = antenna.linkCount() - 1;
  auto offRest = [&] { return distance(antenna.link(tip).body->position(), restPosition(*car, tip)); };
  for (int i = 0; i < 120; ++i) physics.stepWorldOnce();
  EXPECT_LT(offRest(), 0.03f) << "standing, the antenna stands where its mesh puts it";

  // A hard stop: the links go on forward at 1.5 m/s as the car stands.
  for (int k = 0; k <= tip; ++k) antenna.link(k).body->setLinearVelocity({1.5f, 0, 0, 0});
  float swing = 0;
  for (int i = 0; i < 120; ++i) {
    physics.stepWorldOnce();
    ASSERT_TRUE(std::isfinite(offRest())) << "frame " << i;
    swing = std::max(swing, offRest());
  }
  EXPECT_GT(swing, 0.05f) << "the jolt swings the tip";
  EXPECT_LT(swing, 1.0f) << "the tip never leaves its chain";
  EXPECT_LT(offRest(), 0.5f * swing) << "two seconds later it has come most of the way back";
  physics.removeEntity(ground.get());
}

TEST_F(VehicleAntennaTest, AFarMeshWithoutAnAntennaTakesItOutAndTheNearOnePutsTheSameBack) {
  game::Vehicle* car = loadCar(3, 1.0f);
  ASSERT_TRUE(car);
  const game::Antenna& antenna = car->antenna();
  pp::World& world = *game::PhysicsWorld::get()->world();
  const pp::RigidBody* first = antenna.link(0).body.get();
  const game::Antenna::Params& values = car->gameData().antenna;
  car->selectLod(1, 1.0f, &values);
  EXPECT_FALSE(antenna.inWorld());
  EXPECT_EQ(world.rigidBodyCount(), 1);
  EXPECT_EQ(world.constraintCount(), 0);
  car->setTransform({{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {30, 4, 0, 1}}}, false, true, true);
  car->selectLod(0, 1.0f, &values);
  EXPECT_TRUE(antenna.inWorld());
  EXPECT_EQ(antenna.link(0).body.get(), first) << "not built again";
  EXPECT_EQ(world.rigidBodyCount(), 4);
  EXPECT_LT(distance(antenna.link(2).body->position(), restPosition(*car, 2)), 1e-4f) << "posed on the moved car";
  car->selectLod(1, 1.0f, nullptr);
  EXPECT_TRUE(antenna.inWorld()) << "without antenna values the antenna stays as it is";
}

// A hidden car placed anew keeps its antenna out of the world with it: the
// joints held to the chassis would name a body the world's step does not
// know. The antenna returns with the car.
TEST_F(VehicleAntennaTest, AHiddenCarPlacedAnewKeepsItsAntennaOutUntilItReturns) {
  game::Vehicle* car = loadCar(3, 1.0f);
  ASSERT_TRUE(car);
  const game::Antenna& antenna = car->antenna();
  pp::World& world = *game::PhysicsWorld::get()->world();
  car->hide(0);
  EXPECT_FALSE(antenna.inWorld());
  car->place({{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {30, 4, 0, 1}}});
  EXPECT_FALSE(antenna.inWorld());
  EXPECT_EQ(world.constraintCount(), 0);
  EXPECT_EQ(world.rigidBodyCount(), 0);
  world.stepOnce(1.0f / 60.0f);
  game::VehicleWheelSet::addToWorld(car);
  EXPECT_TRUE(antenna.inWorld());
  EXPECT_EQ(world.constraintCount(), antenna.constraintCount());
}

TEST_F(VehicleAntennaTest, GhostModeAndPlacementCarryOverToTheLinks) {
  game::Vehicle* car = loadCar(2, 1.0f);
  ASSERT_TRUE(car);
  const game::Antenna& antenna = car->antenna();
  car->setGhost(true, 1.0f, 0.5f);
  for (int k = 0; k < 2; ++k) EXPECT_EQ(antenna.link(k).body->filterWord(), car->ghostFilter());
  car->setGhost(false, 1.0f, 0.5f);
  for (int k = 0; k < 2; ++k) EXPECT_EQ(antenna.link(k).body->filterWord(), car->chassisFilter());
  // Turned a quarter about y and moved.
  car->setTransform({{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {-8, 3, 5, 1}}}, false, true, true);
  for (int k = 0; k < 2; ++k) EXPECT_LT(distance(antenna.link(k).body->position(), restPosition(*car, k)), 1e-4f);
  EXPECT_NEAR(antenna.link(0).body->position().x, -8 - 1.5f, 1e-4f) << "the rest turned with the car";
}

}  // namespace
