/*
 * Tests what the physics reports to its listeners: bodies added, removed, reshaped and deleted,
 * touching pairs, single contact points and their materials, and parts breaking off a body. Small
 * recording listeners store what they are told, and the tests step a world and compare the records
 * with the scene. The listeners are plain locals registered by address, so they have to outlive
 * their registration. The last tests cover rounding of the restitution byte, changes of mass and
 * object serials.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
    // The body is on its way out, so the listener takes itself off during the callback; the body
    // has to allow its listener list to change at that point.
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
    // Registered twice on purpose: the expected list below has each call once, so the second
    // registration must have no effect.
    body->addEntityListener(&listener);
    world->addRigidBody(body.get());
    // Neither this nor the change of motion type may show up as a removal and an addition, even if
    // the world has to take the body out and put it back to apply them.
    body->setMassProperties(2.0f, body->inertia(), v(0, 0.1f, 0));
    body->setMotionType(pp::kMotionKeyframed);
    body->setShape(big.get());
    // Removed first and then released at the end of the block, which gives "removed" before
    // "deleted".
    world->removeRigidBody(body.get());
  }
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"added", "shape", "removed", "deleted"}));
}

struct CountingCollisionListener final : pp::CollisionListener {
  void contactProcessCallback(const pp::ContactEvent& event) override {
    ++calls;
    points += event.count;
    // Only the pair of the latest call is kept, while calls and points add up over the whole run.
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
  // High enough to stay in the air for these few steps, so the resting box and the floor are the
  // one touching pair.
  cstl::RefPtr<pp::RigidBody> high = makeBody(unit.get(), 5, 20, 0);
  world->addRigidBody(floor.get());
  world->addRigidBody(resting.get());
  world->addRigidBody(high.get());
  CountingCollisionListener listener;
  resting->addCollisionListener(&listener);
  run(*world, 10);
  EXPECT_EQ(listener.calls, 10) << "one pair, one call a step";
  EXPECT_GE(listener.points, 10);
  // The order of the two bodies in an event is not fixed, so either way round is accepted.
  EXPECT_TRUE((listener.first == resting.get() && listener.second == floor.get()) ||
              (listener.first == floor.get() && listener.second == resting.get()));
  // The count must stay at 10 through five more steps in which the box is still on the floor.
  resting->removeCollisionListener(&listener);
  run(*world, 5);
  EXPECT_EQ(listener.calls, 10);
}

// Three boxes side by side along x, keyed 0, 1, 2; a fixed fence of them.
cstl::RefPtr<pp::Shape> threePlanks() {
  cstl::RefPtr<pp::Shape> unit = pp::Shape::createBox(v(0.5f, 1.0f, 0.1f));
  // Planks 1.0 wide set 1.1 apart leave gaps of 0.1. The middle one covers x from -0.5 to 0.5, so
  // a box of half width 0.25 coming in at x = 0 can touch key 1 only.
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
    // Several points may share a key, so each key is handed back once.
    for (const pp::BreakOffPoint& p : points)
      if (std::find(keys.begin(), keys.end(), p.key) == keys.end()) keys.push_back(p.key);
    // The piece is handed over whatever the result, so a failed break still brings a new body into
    // the world.
    if (piece) bodies.push_back(piece);
    return result;
  }
  int result = kSuccess;
  int events = 0;
  pp::RigidBody* body = nullptr;
  std::vector<pp::BreakOffPoint> points;
  cstl::RefPtr<pp::RigidBody> piece;
};

// One scene and what should follow from it: whole marks the body instead of its three parts,
// breaks says whether the listener is called, and watchedAfter whether key 1 still has a mark at
// the end.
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
    // Placed far from the fence, so that it cannot touch anything in the scene once it is added.
    breaker.piece = makeBody(unit.get(), 0, 10, -10);
    cstl::RefPtr<pp::BreakOffPartsUtil> util = pp::BreakOffPartsUtil::create(*world, &breaker);
    ASSERT_TRUE(util);
    // The first utility is still held here, so a second one for the same world must be refused.
    EXPECT_FALSE(pp::BreakOffPartsUtil::create(*world, &breaker)) << "one utility a world";
    if (c.whole) {
      util->markBody(fence.get(), c.mark);
    } else {
      for (int key = 0; key < 3; ++key) util->markPart(fence.get(), key, c.mark);
    }
    world->addRigidBody(fence.get());
    world->addRigidBody(bullet.get());
    // Stops at the first event, so the recorded points belong to that one step and the later
    // checks see the state just after it.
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
      // The fence is centred on z = 0 and is 0.1 deep on each side, so its front face is at z =
      // 0.1.
      EXPECT_NEAR(p.position.z, 0.1f, 0.06f) << "on the fence's face";
      EXPECT_EQ(p.flags, 0);
    }
    EXPECT_EQ(breaker.piece->world(), world.get()) << "the new body joins the world";
    float mark = 0;
    // Success takes away the mark that was used, and failure leaves it for another try. With a
    // whole body marked, key 1 is covered by the body's mark.
    EXPECT_EQ(util->markOf(*fence, 1, &mark), c.watchedAfter);
    if (!c.whole) {
      // With the parts marked singly, breaking key 1 must not clear the mark on key 0.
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
  // The world went first, at the end of the block, while this pointer still held the utility. It
  // must have been told, or it would keep a dangling pointer.
  EXPECT_EQ(util->world(), nullptr);
}

}  // namespace

namespace {

// Notes every point event of its body and bounces the body's points as told.
struct PointRecorder final : pp::CollisionListener, pp::ContactMaterialListener {
  void contactProcessCallback(const pp::ContactEvent&) override {}
  void contactPointAddedCallback(const pp::ContactPointEvent& event) override { added.push_back(event); }
  void contactPointRemovedCallback(const pp::ContactPointEvent& event) override { removed.push_back(event); }
  void contactMaterialCallback(pp::ContactMaterial& material) override {
    ++materials;
    // A negative setting leaves the material as it came. Zero cannot serve for that, since no
    // bounce and no grip are both real settings.
    if (restitution128 >= 0) material.setRestitution128(restitution128);
    if (friction >= 0) material.friction = friction;
  }
  std::vector<pp::ContactPointEvent> added, removed;
  int materials = 0;
  int restitution128 = -1;
  float friction = -1;
};

}  // namespace

TEST(PhysicsContactReactions, PointsAreToldOnceWhenTheyAppearWithTheirSpeedAndWhenTheyEndWithTheirImpulse) {
  cstl::RefPtr<pp::World> world = makeWorld();
  cstl::RefPtr<pp::RigidBody> floor = makeFloor();
  cstl::RefPtr<pp::Shape> unit = box(0.5f);
  pp::RigidBodyInfo info;
  info.shape = unit.get();
  // The underside starts 0.05 above the floor and moves at 4 m/s, so it lands after about 0.0125 s
  // with hardly any speed gained from gravity.
  info.transform = pp::Transform::translated(0, 0.55f, 0);
  info.linearVelocity = v(0, -4, 0);
  info.restitution = 0;
  cstl::RefPtr<pp::RigidBody> falling = pp::RigidBody::create(info);
  world->addRigidBody(floor.get());
  world->addRigidBody(falling.get());
  PointRecorder recorder;
  falling->addCollisionListener(&recorder);
  run(*world, 20);
  ASSERT_FALSE(recorder.added.empty());
  // The face that lands has four corners, so more than four additions would mean that a lasting
  // point was reported again.
  EXPECT_LE(recorder.added.size(), 4u) << "a box that does not bounce keeps its points: each told once";
  for (const pp::ContactPointEvent& e : recorder.added) {
    bool fallingFirst = e.bodies[0] == falling.get();
    EXPECT_TRUE(fallingFirst || e.bodies[1] == falling.get());
    EXPECT_NEAR(std::fabs(e.normal.y), 1.0f, 1e-3f);
  }
  // Whichever side the box is, the first points close in at about 4 m/s.
  EXPECT_NEAR(recorder.added.front().separatingSpeed, -4.0f, 0.5f);
  EXPECT_TRUE(recorder.removed.empty());
  world->removeRigidBody(falling.get());
  run(*world, 1);
  // Points are matched by count: each one that was added has to end once when the body leaves,
  // although nothing pulled the two apart.
  ASSERT_EQ(recorder.removed.size(), recorder.added.size()) << "the points end with the body's leaving";
  // The impulses are summed because the way the weight is shared among the points is not fixed;
  // only the total, mass 1 times 9.8 times the step, is known.
  float impulse = 0;
  for (const pp::ContactPointEvent& e : recorder.removed) impulse += e.impulse;
  // The box rests: its points carry its weight over a step.
  EXPECT_NEAR(impulse, 9.8f * kStep, 0.05f);
}

TEST(PhysicsContactReactions, AMaterialListenerSetsThePointsBounceInByteStepsAndItsGrip) {
  cstl::RefPtr<pp::World> world = makeWorld();
  cstl::RefPtr<pp::RigidBody> floor = makeFloor();
  cstl::RefPtr<pp::Shape> unit = box(0.5f);
  // Starts 0.01 deep in the floor, so there are contact points from the first step.
  cstl::RefPtr<pp::RigidBody> body = makeBody(unit.get(), 0, 0.49f, 0);
  world->addRigidBody(floor.get());
  world->addRigidBody(body.get());
  PointRecorder recorder;
  // 0.3 x 128 is 38.4, which rounds to 38. The bounce read back is therefore 38 / 128 = 0.296875
  // and not 0.3; a float holds that exactly, so it can be compared for equality.
  recorder.restitution128 = pp::ContactMaterial::restitution128(0.3f);
  recorder.friction = 0.25f;
  body->setContactMaterialListener(&recorder);
  run(*world, 3);
  EXPECT_EQ(recorder.restitution128, 38);
  EXPECT_GT(recorder.materials, 0);
  pp::ContactPoint points[8];
  int n = world->getContacts(*body, points, 8);
  ASSERT_GT(n, 0);
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(points[i].restitution, 38.0f / 128.0f);
    EXPECT_EQ(points[i].friction, 0.25f);
  }
  body->setContactMaterialListener(nullptr);
  // Existing points could still carry the values the listener gave them. Taking the body out ends
  // them, and putting it back makes new points without the listener.
  world->removeRigidBody(body.get());
  body->setTransform(pp::Transform::translated(0, 0.49f, 0));
  world->addRigidBody(body.get());
  run(*world, 3);
  n = world->getContacts(*body, points, 8);
  ASSERT_GT(n, 0);
  EXPECT_NE(points[0].restitution, 38.0f / 128.0f) << "without the listener the library's own material";
}

TEST(PhysicsContactReactions, RestitutionBytesRoundAndStayInTheirByte) {
  // One is 128, so a byte reaches just short of 2. Half a step, 0.5 / 128, rounds up to 1; -1 is
  // held at 0, and 3, which would be 384, is held at 255.
  struct Case {
    float r;
    int expected;
  } cases[] = {{0, 0}, {1, 128}, {0.3f, 38}, {0.5f / 128.0f, 1}, {-1, 0}, {3, 255}};
  for (const Case& c : cases) EXPECT_EQ(pp::ContactMaterial::restitution128(c.r), c.expected) << c.r;
}

TEST(PhysicsContactReactions, SettingTheMassKeepsTheBodyInItsWorldAndItsPoints) {
  cstl::RefPtr<pp::World> world = makeWorld();
  cstl::RefPtr<pp::RigidBody> floor = makeFloor();
  cstl::RefPtr<pp::Shape> unit = box(0.5f);
  cstl::RefPtr<pp::RigidBody> body = makeBody(unit.get(), 0, 0.49f, 0);
  world->addRigidBody(floor.get());
  world->addRigidBody(body.get());
  PointRecorder recorder;
  body->addCollisionListener(&recorder);
  run(*world, 3);
  ASSERT_FALSE(recorder.added.empty());
  pp::Vector4 inertia = body->inertia();
  // The body's mass was 1, so the inertia must grow threefold with it. If the change took the body
  // out of the world and put it back, its points would end and be recorded as removed.
  body->setMass(3.0f);
  run(*world, 1);
  EXPECT_EQ(body->mass(), 3.0f);
  EXPECT_NEAR(body->inertia().x, inertia.x * 3.0f, 1e-5f);
  EXPECT_TRUE(recorder.removed.empty()) << "no point ended";
}

TEST(PhysicsContactReactions, EveryObjectHasItsOwnSerialBelowTwoToTheTwentyFour) {
  cstl::RefPtr<pp::Shape> unit = box(0.5f);
  cstl::RefPtr<pp::RigidBody> a = makeBody(unit.get(), 0, 0, 0), b = makeBody(unit.get(), 0, 0, 0);
  EXPECT_NE(a->serial(), b->serial());
  EXPECT_NE(a->serial(), 0u);
  EXPECT_LT(b->serial(), 1u << 24);
  // A float has 24 bits of precision, so whole numbers below 2^24 survive the trip to float and
  // back unchanged; larger ones could be rounded to a neighbour's serial.
  EXPECT_EQ(static_cast<std::uint32_t>(static_cast<float>(b->serial())), b->serial()) << "a float holds it";
}
