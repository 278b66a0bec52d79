#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/physics/break_off_parts.h"
#include "world_fixture.h"

namespace {

using namespace physics_test;

struct RecordingEntityListener final : pp::EntityListener {
  void entityAddedCallback(pp::RigidBody&) override { calls.push_back("added"); }
  void entityRemovedCallback(pp::RigidBody&) override { calls.push_back("removed"); }
  void entityShapeSetCallback(pp::RigidBody&) override { calls.push_back("shape"); }
  void entityDeletedCallback(pp::RigidBody& body) override {
    calls.push_back("deleted");
    body.removeEntityListener(this);
  }
  std::vector<std::string> calls;
};

TEST(PhysicsContactReactions, EntityListenersHearAddRemoveShapeAndDeleteButNotReinsertion) {
  cstl::RefPtr<pp::World> world = makeWorld();
  RecordingEntityListener listener;
  cstl::RefPtr<pp::Shape> small = box(0.5f), big = box(1.0f);
  {
    cstl::RefPtr<pp::RigidBody> body = makeBody(small.get(), 0, 5, 0);
    body->addEntityListener(&listener);
    body->addEntityListener(&listener);
    world->addRigidBody(body.get());
    body->setMassProperties(2.0f, body->inertia(), v(0, 0.1f, 0));
    body->setMotionType(pp::kMotionKeyframed);
    body->setShape(big.get());
    world->removeRigidBody(body.get());
  }
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"added", "shape", "removed", "deleted"}));
}

struct CountingCollisionListener final : pp::CollisionListener {
  void contactProcessCallback(const pp::ContactEvent& event) override {
    ++calls;
    points += event.count;
    first = event.bodies[0];
    second = event.bodies[1];
  }
  int calls = 0;
  int points = 0;
  pp::RigidBody* first = nullptr;
  pp::RigidBody* second = nullptr;
};

TEST(PhysicsContactReactions, ACollisionListenerHearsEachTouchingPairOnceAStep) {
  cstl::RefPtr<pp::World> world = makeWorld();
  cstl::RefPtr<pp::RigidBody> floor = makeFloor();
  cstl::RefPtr<pp::Shape> unit = box(0.5f);
  cstl::RefPtr<pp::RigidBody> resting = makeBody(unit.get(), 0, 0.5f, 0);
  cstl::RefPtr<pp::RigidBody> high = makeBody(unit.get(), 5, 20, 0);
  world->addRigidBody(floor.get());
  world->addRigidBody(resting.get());
  world->addRigidBody(high.get());
  CountingCollisionListener listener;
  resting->addCollisionListener(&listener);
  run(*world, 10);
  EXPECT_EQ(listener.calls, 10) << "one pair, one call a step";
  EXPECT_GE(listener.points, 10);
  EXPECT_TRUE((listener.first == resting.get() && listener.second == floor.get()) ||
              (listener.first == floor.get() && listener.second == resting.get()));
  resting->removeCollisionListener(&listener);
  run(*world, 5);
  EXPECT_EQ(listener.calls, 10);
}

// Three boxes side by side along x, keyed 0, 1, 2; a fixed fence of them.
cstl::RefPtr<pp::Shape> threePlanks() {
  cstl::RefPtr<pp::Shape> unit = pp::Shape::createBox(v(0.5f, 1.0f, 0.1f));
  cstl::RefPtr<pp::Shape> left = pp::Shape::createConvexTranslate(unit.get(), v(-1.1f, 0, 0));
  cstl::RefPtr<pp::Shape> right = pp::Shape::createConvexTranslate(unit.get(), v(1.1f, 0, 0));
  pp::Shape* children[] = {left.get(), unit.get(), right.get()};
  return pp::Shape::createList(children, 3);
}

struct RecordingBreaker final : pp::BreakOffPartsListener {
  int breakOffSubPart(const pp::BreakOffEvent& event, pp::BreakOffKeys& keys, pp::BreakOffBodies& bodies) override {
    ++events;
    body = event.body;
    points.assign(event.points, event.points + event.count);
    for (const pp::BreakOffPoint& p : points)
      if (std::find(keys.begin(), keys.end(), p.key) == keys.end()) keys.push_back(p.key);
    if (piece) bodies.push_back(piece);
    return result;
  }
  int result = kSuccess;
  int events = 0;
  pp::RigidBody* body = nullptr;
  std::vector<pp::BreakOffPoint> points;
  cstl::RefPtr<pp::RigidBody> piece;
};

struct BreakCase {
  const char* name;
  bool whole;
  float mark;
  float speed;
  int result;
  bool breaks;
  bool watchedAfter;
};

TEST(PhysicsContactReactions, TheUtilityHandsOverPointsPastTheMarkAndAddsTheNewBodies) {
  const BreakCase cases[] = {
      {"a fast box breaks the middle part", false, 1.0f, 10.0f, pp::BreakOffPartsListener::kSuccess, true, false},
      {"a slow box stays below the mark", false, 500.0f, 2.0f, pp::BreakOffPartsListener::kSuccess, false, true},
      {"a whole body breaks and is no longer watched", true, 1.0f, 10.0f, pp::BreakOffPartsListener::kSuccess, true,
       false},
      {"a failed break keeps the marks", true, 1.0f, 10.0f, pp::BreakOffPartsListener::kFailure, true, true},
  };
  for (const BreakCase& c : cases) {
    SCOPED_TRACE(c.name);
    cstl::RefPtr<pp::World> world = makeWorld();
    cstl::RefPtr<pp::Shape> planks = threePlanks();
    cstl::RefPtr<pp::RigidBody> fence = makeBody(planks.get(), 0, 1, 0, pp::kMotionFixed);
    cstl::RefPtr<pp::Shape> unit = box(0.25f);
    cstl::RefPtr<pp::RigidBody> bullet = makeBody(unit.get(), 0, 1, 2);
    bullet->setLinearVelocity(v(0, 0, -c.speed));
    RecordingBreaker breaker;
    breaker.result = c.result;
    breaker.piece = makeBody(unit.get(), 0, 10, -10);
    cstl::RefPtr<pp::BreakOffPartsUtil> util = pp::BreakOffPartsUtil::create(*world, &breaker);
    ASSERT_TRUE(util);
    EXPECT_FALSE(pp::BreakOffPartsUtil::create(*world, &breaker)) << "one utility a world";
    if (c.whole) {
      util->markBody(fence.get(), c.mark);
    } else {
      for (int key = 0; key < 3; ++key) util->markPart(fence.get(), key, c.mark);
    }
    world->addRigidBody(fence.get());
    world->addRigidBody(bullet.get());
    for (int i = 0; i < 60 && breaker.events == 0; ++i) world->stepOnce(kStep);
    if (!c.breaks) {
      EXPECT_EQ(breaker.events, 0);
      continue;
    }
    ASSERT_EQ(breaker.events, 1);
    EXPECT_EQ(breaker.body, fence.get());
    ASSERT_FALSE(breaker.points.empty());
    for (const pp::BreakOffPoint& p : breaker.points) {
      EXPECT_EQ(p.key, 1);
      EXPECT_GT(p.impulse, c.mark);
      EXPECT_EQ(p.other, bullet.get());
      EXPECT_GT(p.normal.z, 0.9f) << "out of the fence, towards the box that hit it";
      EXPECT_NEAR(p.position.z, 0.1f, 0.06f) << "on the fence's face";
      EXPECT_EQ(p.flags, 0);
    }
    EXPECT_EQ(breaker.piece->world(), world.get()) << "the new body joins the world";
    float mark = 0;
    EXPECT_EQ(util->markOf(*fence, 1, &mark), c.watchedAfter);
    if (!c.whole) {
      EXPECT_TRUE(util->markOf(*fence, 0, &mark)) << "the other parts stay watched";
    }
  }
}

TEST(PhysicsContactReactions, AUtilityOutlivingItsWorldIsHarmless) {
  RecordingBreaker breaker;
  cstl::RefPtr<pp::BreakOffPartsUtil> util;
  {
    cstl::RefPtr<pp::World> world = makeWorld();
    util = pp::BreakOffPartsUtil::create(*world, &breaker);
    EXPECT_EQ(world->breakOffPartsUtil(), util.get());
  }
  EXPECT_EQ(util->world(), nullptr);
}

}  // namespace
