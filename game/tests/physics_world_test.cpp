/*
 * Checks the life of the physics world: taking its memory, adding and removing objects, copying
 * fixed bodies into the second world, stopping bodies at the edge of the level and marking bodies
 * as breakable. Several tests first call an operation without a world, then create the level
 * worlds and call it again, because the physics exists before any map does. Bodies, shapes and
 * actions are reference counted, and the tests' own references go at the end of the test body,
 * before the fixture takes the physics down.
 */
#include <gtest/gtest.h>

#include "core/tests/log_capture.h"
#include "physics_fixture.h"

namespace {

using namespace game_test;
using game::PhysicsWorld;

using PhysicsWorldTest = PhysicsFixture;

TEST_F(PhysicsWorldTest, TheKitMemoryIsTakenAtCreationAndAFailureFailsIt) {
  {
    testing_output::LogCapture log("physics", vel::MSG_DEBUG);
    // Asks for 8 GiB, more than the kit will take. The braces make the shift happen in
    // std::size_t, as it would overflow an int.
    EXPECT_FALSE(PhysicsWorld::create(std::size_t{8} << 30, PhysicsWorld::kStackAreaSize));
    EXPECT_EQ(PhysicsWorld::get(), nullptr);
    ASSERT_EQ(log.lines.size(), 2u) << log.text();
    EXPECT_NE(log.lines[1].find("without physics"), std::string::npos);
  }
  // The option has to be set before creation, because that is when the kind of memory is chosen.
  setOption("UseHavokDebugMemory", 1);
  ASSERT_TRUE(PhysicsWorld::create(PhysicsWorld::kMemoryBlockSize, PhysicsWorld::kStackAreaSize));
  EXPECT_TRUE(PhysicsWorld::get()->memory().isDebug());
  EXPECT_EQ(PhysicsWorld::get()->memory().blockSize(), PhysicsWorld::kMemoryBlockSize);
  EXPECT_EQ(PhysicsWorld::get()->world(), nullptr) << "worlds come with a map";
}

TEST_F(PhysicsWorldTest, AddAndRemoveAnswerWithAndWithoutAWorld) {
  ASSERT_TRUE(PhysicsWorld::create(PhysicsWorld::kMemoryBlockSize, PhysicsWorld::kStackAreaSize));
  PhysicsWorld& physics = *PhysicsWorld::get();
  cstl::RefPtr<pp::Shape> box = pp::Shape::createBox(v(1, 1, 1));
  cstl::RefPtr<pp::RigidBody> entity = body(box.get(), v(0, 0, 0));
  cstl::RefPtr<pp::Phantom> phantom = pp::Phantom::create(box.get(), pp::Transform::identity(), 0);
  // Without a world the call answers false instead of failing, and the body stays free to be added
  // later.
  EXPECT_FALSE(physics.addEntity(entity.get())) << "no world";
  EXPECT_FALSE(physics.addPhantom(phantom.get()));
  EXPECT_EQ(physics.getGroupFilter(), nullptr);
  game::physics::createLevelWorlds(physics, nullptr);
  EXPECT_NE(physics.getGroupFilter(), nullptr);
  EXPECT_TRUE(physics.addEntity(entity.get()));
  EXPECT_FALSE(physics.addEntity(entity.get())) << "already in a world";
  EXPECT_TRUE(physics.removeEntity(entity.get()));
  EXPECT_FALSE(physics.removeEntity(entity.get())) << "in none";
  EXPECT_TRUE(physics.addPhantom(phantom.get()));
  EXPECT_TRUE(physics.removePhantom(phantom.get()));
  // An action that does nothing is enough, as the test looks only at whether it is in the world.
  struct Idle : pp::Action {
    void applyAction(pp::World&, float) override {}
  };
  cstl::RefPtr<Idle> action = pp::create<Idle>();
  EXPECT_FALSE(physics.removeAction(action.get())) << "in no world";
  EXPECT_TRUE(physics.addAction(action.get()));
  EXPECT_TRUE(physics.removeAction(action.get()));
  // A second createWorld leaves the first world as it is.
  pp::World* first = physics.world();
  // Passes an empty description and no further arguments, so a world built from it would show up
  // as a different pointer.
  physics.createWorld(pp::WorldCinfo{}, nullptr, nullptr);
  EXPECT_EQ(physics.world(), first);
}

TEST_F(PhysicsWorldTest, TheSecondWorldGetsClonesOfTheFixedBodies) {
  PhysicsWorld& physics = start(game::ports::kServer);
  ASSERT_NE(physics.netWorld(), nullptr);
  EXPECT_EQ(physics.netWorld()->collisionFilter(), physics.getGroupFilter()) << "shared";
  EXPECT_EQ(physics.netWorld()->simulationType(), pp::kSimulationContinuous);
  cstl::RefPtr<pp::Shape> box = pp::Shape::createBox(v(1, 1, 1));
  cstl::RefPtr<pp::System> system = pp::System::create();
  cstl::RefPtr<pp::RigidBody> fixed = body(box.get(), v(0, 0, 0), pp::kMotionFixed);
  cstl::RefPtr<pp::RigidBody> moving = body(box.get(), v(5, 0, 0));
  system->addRigidBody(fixed.get());
  system->addRigidBody(moving.get());
  physics.addPhysicsSystem(system.get());
  // The system holds one fixed and one moving body, and only the fixed one is copied: the main
  // world counts 2, the second world 1.
  physics.addFixedBodiesToNetWorld(system.get());
  EXPECT_EQ(physics.world()->rigidBodyCount(), 2);
  EXPECT_EQ(physics.netWorld()->rigidBodyCount(), 1);
  // A body belongs to one world at a time, which is why the second world needs a clone. Adding the
  // original there would have changed this pointer.
  EXPECT_EQ(fixed->world(), physics.world()) << "the original stays where it was";
  physics.removePhysicsSystem(system.get());
  EXPECT_EQ(physics.world()->rigidBodyCount(), 0);
}

// Vehicles of one chassis and one wheel, recording what the border asks.
struct RecordingVehicles final : game::ports::Vehicles {
  // The results are addresses of plain ints cast to the game's types. They serve as identities to
  // compare and must not be read through.
  game::VehicleEntry* findVehicleEntryByObject(const void* object) override {
    return object == &wheelOwner ? reinterpret_cast<game::VehicleEntry*>(&entry) : nullptr;
  }
  game::Vehicle* findVehicleByChassis(const pp::RigidBody* body) override {
    return body == chassis ? reinterpret_cast<game::Vehicle*>(&vehicle) : nullptr;
  }
  void setShownFlag(game::Vehicle* v) override { flagged.push_back(v); }

  // The address of wheelOwner is what the test sets as the wheel body's owner. The values of these
  // ints play no part.
  int wheelOwner = 0, entry = 0, vehicle = 0;
  const pp::RigidBody* chassis = nullptr;
  std::vector<game::Vehicle*> flagged;
};

TEST_F(PhysicsWorldTest, BodiesLeavingTheWorldAreFixedUnlessAVehicleOwnsThem) {
  RecordingVehicles vehicles;
  game::ports::installVehicles(&vehicles);
  PhysicsWorld& physics = start();
  cstl::RefPtr<pp::Shape> box = pp::Shape::createBox(v(0.5f, 0.5f, 0.5f));
  // The bodies start 5 short of the edge at 2500 and move 60 per second, or 1 a step. Thirty steps
  // would carry them about 30, well past the edge, so each of them crosses it during the loop.
  cstl::RefPtr<pp::RigidBody> prop = body(box.get(), v(2495, 0, 0));
  cstl::RefPtr<pp::RigidBody> chassis = body(box.get(), v(2495, 0, 10));
  cstl::RefPtr<pp::RigidBody> wheel = body(box.get(), v(2495, 0, 20));
  // The wheel is recognised through its owner and the chassis through the body itself, so both
  // ways of finding a vehicle are covered.
  wheel->setOwner(&vehicles.wheelOwner);
  vehicles.chassis = chassis.get();
  for (pp::RigidBody* b : {prop.get(), chassis.get(), wheel.get()}) {
    ASSERT_TRUE(physics.addEntity(b));
    b->setLinearVelocity(v(60, 0, 0));
  }
  for (int i = 0; i < 30; ++i) physics.step(PhysicsWorld::kFixedStep);
  EXPECT_EQ(prop->motionType(), pp::kMotionFixed);
  // The prop is stopped at the edge and not before: its half extent of 0.5 lets the centre be that
  // much short of 2500.
  EXPECT_GT(prop->position().x, 2500.0f - 0.5f);
  EXPECT_EQ(chassis->motionType(), pp::kMotionDynamic);
  EXPECT_EQ(wheel->motionType(), pp::kMotionDynamic);
  // The chassis goes on moving beyond the edge for many steps, yet its vehicle is flagged a single
  // time, and the wheel adds no flag of its own.
  ASSERT_EQ(vehicles.flagged.size(), 1u) << "told once";
  EXPECT_EQ(vehicles.flagged[0], reinterpret_cast<game::Vehicle*>(&vehicles.vehicle));
  // Without the vehicles everything is fixed.
  game::ports::installVehicles(nullptr);
  // Leaves through the negative z side, so the limit is checked on another axis and in the other
  // direction.
  cstl::RefPtr<pp::RigidBody> late = body(box.get(), v(0, 0, -2495));
  physics.addEntity(late.get());
  late->setLinearVelocity(v(0, 0, -60));
  for (int i = 0; i < 30; ++i) physics.step(PhysicsWorld::kFixedStep);
  EXPECT_EQ(late->motionType(), pp::kMotionFixed);
}

// Refuses every break. The tests need a listener only because its presence makes createLevelWorlds
// build the utility.
struct NoBreaks final : pp::BreakOffPartsListener {
  int breakOffSubPart(const pp::BreakOffEvent&, pp::BreakOffKeys&, pp::BreakOffBodies&) override { return kFailure; }
};

TEST_F(PhysicsWorldTest, BreakMarksNeedTheUtilityThatComesWithABreakOffListener) {
  ASSERT_TRUE(PhysicsWorld::create(PhysicsWorld::kMemoryBlockSize, PhysicsWorld::kStackAreaSize));
  PhysicsWorld& physics = *PhysicsWorld::get();
  cstl::RefPtr<pp::Shape> box = pp::Shape::createBox(v(1, 1, 1));
  cstl::RefPtr<pp::RigidBody> whole = body(box.get(), v(0, 0, 0), pp::kMotionFixed);
  cstl::RefPtr<pp::RigidBody> parted = body(box.get(), v(5, 0, 0), pp::kMotionFixed);
  // There is no world yet, and after the next call there is a world but no utility. Both times the
  // mark has nowhere to go and the call must simply return.
  physics.setBodyBreakable(whole.get(), 10.0f);
  game::physics::createLevelWorlds(physics, nullptr);
  EXPECT_EQ(physics.breakOffUtil(), nullptr) << "no listener, no utility";
  physics.setBodyBreakable(whole.get(), 10.0f);
  game::physics::releaseLevelWorlds(physics);
  // Lives on the stack, so the world that uses it is released before the end of this test and not
  // left to TearDown.
  NoBreaks listener;
  game::physics::createLevelWorlds(physics, nullptr, &listener);
  pp::BreakOffPartsUtil* util = physics.breakOffUtil();
  ASSERT_NE(util, nullptr);
  EXPECT_EQ(physics.world()->breakOffPartsUtil(), util);
  physics.setBodyBreakable(whole.get(), 10.0f);
  physics.setPartBreakable(parted.get(), 2, 20.0f);
  float mark = 0;
  // Key 7 was never named: the mark on the whole body answers for it. A part mark answers for its
  // own key alone, so key 2 is found and key 1 is not.
  EXPECT_TRUE(util->markOf(*whole, 7, &mark));
  EXPECT_EQ(mark, 10.0f) << "a whole mark covers every key";
  EXPECT_TRUE(util->markOf(*parted, 2, &mark));
  EXPECT_EQ(mark, 20.0f);
  EXPECT_FALSE(util->markOf(*parted, 1, &mark));
  physics.releaseWorld();
  EXPECT_EQ(physics.breakOffUtil(), nullptr);
  // The body was never added to a world, so the one reference left is the test's own.
  EXPECT_EQ(whole->refCount(), 1) << "the utility let go of its bodies";
}

}  // namespace
