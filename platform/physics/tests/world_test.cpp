/*
 * Checks what a physics world keeps and does, using small scenes of boxes. The tests follow an
 * object through its life there: it is added, moved by steps, reported to phantoms, actions or the
 * border, and taken out again. Bodies are reference counted and belong to at most one world at a
 * time, so many checks look at the back pointer, the count and the boolean answers together.
 * Positions and speeds are chosen so that the outcome can be worked out by hand from the 1/60 s
 * step.
 */
#include <gtest/gtest.h>

#include <vector>

#include "world_fixture.h"

namespace {

using namespace physics_test;

TEST(PhysicsWorld, AddAndRemoveAnswerByWhereTheObjectIs) {
  // Two worlds are needed to show that a body or phantom held by one is refused by the other, for
  // adding as well as for removing.
  cstl::RefPtr<pp::World> a = makeWorld(), b = makeWorld();
  cstl::RefPtr<pp::Shape> shape = box(0.5f);
  cstl::RefPtr<pp::RigidBody> body = makeBody(shape.get(), 0, 0, 0);
  cstl::RefPtr<pp::Phantom> phantom = pp::Phantom::create(shape.get(), pp::Transform::identity(), 0);
  EXPECT_FALSE(a->removeRigidBody(body.get())) << "in no world";
  EXPECT_TRUE(a->addRigidBody(body.get()));
  EXPECT_FALSE(a->addRigidBody(body.get())) << "already in this world";
  EXPECT_FALSE(b->addRigidBody(body.get())) << "already in another world";
  EXPECT_FALSE(b->removeRigidBody(body.get()));
  EXPECT_EQ(body->world(), a.get());
  EXPECT_EQ(body->refCount(), 2) << "the world holds one";
  EXPECT_TRUE(a->addPhantom(phantom.get()));
  EXPECT_FALSE(b->addPhantom(phantom.get()));
  EXPECT_EQ(a->rigidBodyCount(), 1);
  EXPECT_EQ(a->phantomCount(), 1);
  EXPECT_TRUE(a->removeRigidBody(body.get()));
  EXPECT_TRUE(a->removePhantom(phantom.get()));
  EXPECT_FALSE(a->removePhantom(phantom.get()));
  EXPECT_EQ(body->world(), nullptr);
  EXPECT_EQ(body->refCount(), 1);
  EXPECT_EQ(a->rigidBodyCount(), 0);
  // A null body is refused with false.
  EXPECT_FALSE(a->addRigidBody(nullptr));
}

TEST(PhysicsWorld, AWorldReleasesWhatItStillHolds) {
  cstl::RefPtr<pp::Shape> shape = box(0.5f);
  cstl::RefPtr<pp::RigidBody> body = makeBody(shape.get(), 0, 0, 0);
  {
    // The world dies at the end of this block while the test still holds the body. Its end must
    // clear the body's world pointer and give back its reference, or the pointer would dangle and
    // the count stay at 2.
    cstl::RefPtr<pp::World> world = makeWorld();
    world->addRigidBody(body.get());
  }
  EXPECT_EQ(body->world(), nullptr);
  EXPECT_EQ(body->refCount(), 1);
}

// Keeps the dt of each call, so the length of the list is also the number of calls.
struct CountingAction : pp::Action {
  void applyAction(pp::World& world, float dt) override {
    calls.push_back(dt);
    seen = &world;
  }
  std::vector<float> calls;
  pp::World* seen = nullptr;
};

TEST(PhysicsWorld, ActionsRunOnceAStepAndSystemsGoInWhole) {
  cstl::RefPtr<pp::World> world = makeWorld();
  cstl::RefPtr<CountingAction> action = pp::create<CountingAction>();
  cstl::RefPtr<pp::System> system = pp::System::create();
  cstl::RefPtr<pp::Shape> shape = box(0.5f);
  cstl::RefPtr<pp::RigidBody> one = makeBody(shape.get(), 0, 0, 0), two = makeBody(shape.get(), 3, 0, 0);
  system->addRigidBody(one.get());
  system->addRigidBody(two.get());
  system->addAction(action.get());
  world->addSystem(*system);
  EXPECT_EQ(world->rigidBodyCount(), 2);
  EXPECT_EQ(world->actionCount(), 1);
  // The action came in with the system, so adding it alone is refused as a duplicate.
  EXPECT_FALSE(world->addAction(action.get()));
  run(*world, 3);
  ASSERT_EQ(action->calls.size(), 3u);
  EXPECT_FLOAT_EQ(action->calls[0], kStep);
  EXPECT_EQ(action->seen, world.get());
  world->removeSystem(*system);
  EXPECT_EQ(world->rigidBodyCount(), 0);
  // False because removeSystem already took the action out. The further step then confirms it is
  // no longer called: the list stays at 3.
  EXPECT_FALSE(world->removeAction(action.get()));
  run(*world, 1);
  EXPECT_EQ(action->calls.size(), 3u);
}

TEST(PhysicsWorld, PhantomsListWhatOverlapsThem) {
  cstl::RefPtr<pp::World> world = makeWorld();
  cstl::RefPtr<pp::Shape> shape = box(1.0f);
  cstl::RefPtr<pp::RigidBody> inside = makeBody(shape.get(), 0, 0, 0, pp::kMotionFixed);
  cstl::RefPtr<pp::RigidBody> far = makeBody(shape.get(), 20, 0, 0, pp::kMotionFixed);
  // The phantom spans x = 0 to 2 and the near body -1 to 1, so they overlap; the far one begins at
  // 19.
  cstl::RefPtr<pp::Phantom> phantom = pp::Phantom::create(shape.get(), pp::Transform::translated(1, 0, 0), 0);
  world->addRigidBody(inside.get());
  world->addRigidBody(far.get());
  world->addPhantom(phantom.get());
  run(*world, 1);
  ASSERT_EQ(phantom->overlapCount(), 1);
  EXPECT_EQ(phantom->overlap(0), inside.get());
  pp::ContactPoint contacts[4];
  EXPECT_EQ(world->getContacts(*inside, contacts, 4), 0) << "an overlap of bounds, no contact points";
  // Now it spans 18 to 20, which meets the far body's 19 to 21 and leaves the near one. The list
  // must lose the old entry as well as gain the new one.
  phantom->setTransform(pp::Transform::translated(19, 0, 0));
  run(*world, 1);
  ASSERT_EQ(phantom->overlapCount(), 1);
  EXPECT_EQ(phantom->overlap(0), far.get());
  // An index past the count answers null.
  EXPECT_EQ(phantom->overlap(1), nullptr);
}

TEST(PhysicsWorld, AKeyframedBoxReachesItsTargetInOneStep) {
  cstl::RefPtr<pp::World> world = makeWorld();
  cstl::RefPtr<pp::Shape> shape = box(0.5f);
  cstl::RefPtr<pp::RigidBody> body = makeBody(shape.get(), 0, 0, 0, pp::kMotionKeyframed);
  world->addRigidBody(body.get());
  // A quarter turn about y and two metres along x.
  pp::Transform target = {{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}}, {2, 0, 0, 0}};
  // Takes the inverse of the step: 2 m to cover in 1/60 s becomes 120 m/s, with the spin for the
  // quarter turn set likewise. The target is met only if the next step has the same length.
  body->applyHardKeyFrame(target, 1.0f / kStep);
  EXPECT_NEAR(body->linearVelocity().x, 2.0f / kStep, 1e-2f);
  world->stepOnce(kStep);
  pp::Transform t = body->transform();
  EXPECT_NEAR(t.translation.x, 2.0f, 1e-4f);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(t.axis[i].x, target.axis[i].x, 1e-4f);
    EXPECT_NEAR(t.axis[i].z, target.axis[i].z, 1e-4f);
  }
  // A dynamic box in its way is pushed, the keyframed one is not.
  cstl::RefPtr<pp::RigidBody> other = makeBody(shape.get(), 3.2f, 0, 0);
  world->addRigidBody(other.get());
  // The velocities of the key frame are still on the body. Without clearing the spin it would go
  // on turning by a quarter each step.
  body->setAngularVelocity(v(0, 0, 0));
  body->setLinearVelocity(v(3, 0, 0));
  run(*world, 30);
  // 30 steps at 3 m/s take it from 2 to 3.5, whatever it hits. Its leading face starts at 2.5 and
  // the other box at 2.7, so they meet on the way and the other must leave 3.2.
  EXPECT_NEAR(body->position().x, 3.5f, 1e-3f);
  EXPECT_GT(other->position().x, 3.3f);
}

TEST(PhysicsWorld, MotionTypeChangesKeepTheBodyInItsWorld) {
  cstl::RefPtr<pp::World> world = makeWorld();
  cstl::RefPtr<pp::Shape> shape = box(0.5f);
  cstl::RefPtr<pp::RigidBody> body = makeBody(shape.get(), 0, 10, 0);
  world->addRigidBody(body.get());
  run(*world, 10);
  float y = body->position().y;
  EXPECT_LT(y, 10.0f);
  body->setMotionType(pp::kMotionFixed);
  EXPECT_EQ(body->world(), world.get());
  run(*world, 10);
  // Exact equality: a fixed body may not move at all, not even by a rounding error.
  EXPECT_EQ(body->position().y, y);
  body->setMotionType(pp::kMotionDynamic);
  run(*world, 10);
  EXPECT_LT(body->position().y, y);
}

TEST(PhysicsWorld, ClonesAreBodiesOfTheirOwn) {
  cstl::RefPtr<pp::Shape> shape = box(0.5f);
  cstl::RefPtr<pp::RigidBody> body = makeBody(shape.get(), 1, 2, 3, pp::kMotionFixed, 0x50002);
  cstl::RefPtr<pp::World> world = makeWorld();
  world->addRigidBody(body.get());
  cstl::RefPtr<pp::RigidBody> copy = body->clone();
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->world(), nullptr);
  // The shape is shared, not copied, while the world is not carried over: the copy starts outside
  // although the original is inside.
  EXPECT_EQ(copy->shape(), shape.get());
  EXPECT_EQ(copy->filterWord(), 0x50002u);
  EXPECT_EQ(copy->motionType(), pp::kMotionFixed);
  EXPECT_EQ(copy->position().z, 3.0f);
  cstl::RefPtr<pp::World> other = makeWorld();
  EXPECT_TRUE(other->addRigidBody(copy.get()));
}

// Notes each reported object and runs the default handling only if asked. The override replaces
// that handling, so with handle false the body goes on as it was.
struct RecordingBorder : pp::BroadPhaseBorder {
  RecordingBorder(pp::World& world, bool handle) : BroadPhaseBorder(world, pp::kBorderFixEntity), handle(handle) {}
  void maxPositionExceededCallback(pp::CollisionObject& object) override {
    seen.push_back(&object);
    if (handle) defaultHandling(object);
  }
  bool handle;
  std::vector<pp::CollisionObject*> seen;
};

TEST(PhysicsWorld, ABodyLeavingTheBroadPhaseIsToldOnce) {
  for (bool handle : {true, false}) {
    SCOPED_TRACE(handle ? "fixed by the default" : "left alone");
    cstl::RefPtr<pp::World> world = makeWorld(20.0f);
    cstl::RefPtr<RecordingBorder> border = pp::create<RecordingBorder>(*world, handle);
    world->setBroadPhaseBorder(border.get());
    cstl::RefPtr<pp::Shape> shape = box(0.5f);
    cstl::RefPtr<pp::RigidBody> body = makeBody(shape.get(), 0, 0, 0);
    cstl::RefPtr<pp::RigidBody> stays = makeBody(shape.get(), 5, 0, 0);
    world->addRigidBody(body.get());
    world->addRigidBody(stays.get());
    // One metre a step: the body passes the border at 20 after about 20 steps and spends the rest
    // of the run outside. A report on each step outside would make the list longer than one.
    body->setLinearVelocity(v(0, 0, 60));
    run(*world, 40);
    ASSERT_EQ(border->seen.size(), 1u);
    EXPECT_EQ(border->seen[0], body.get());
    EXPECT_EQ(body->motionType(), handle ? pp::kMotionFixed : pp::kMotionDynamic);
    EXPECT_EQ(body->world(), world.get());
  }
}

TEST(PhysicsWorld, TheBorderRemovesWhenAskedTo) {
  cstl::RefPtr<pp::World> world = makeWorld(20.0f);
  // The temporary pointer ends with this statement, so the test relies on the world keeping a
  // reference of its own to the border.
  world->setBroadPhaseBorder(pp::create<pp::BroadPhaseBorder>(*world, pp::kBorderRemoveEntity).get());
  cstl::RefPtr<pp::Shape> shape = box(0.5f);
  // Its front face is at 19.5 and moves 1 m a step, so the first step already carries it over the
  // border at 20.
  cstl::RefPtr<pp::RigidBody> body = makeBody(shape.get(), 0, 0, 19.0f);
  world->addRigidBody(body.get());
  body->setLinearVelocity(v(0, 0, 60));
  run(*world, 2);
  EXPECT_EQ(body->world(), nullptr);
  EXPECT_EQ(world->rigidBodyCount(), 0);
}

TEST(PhysicsWorld, DrawsItsShapesAsLines) {
  struct Lines : pp::DebugLines {
    void drawLine(const pp::Vector4&, const pp::Vector4&, std::uint32_t argb) override {
      ++count;
      // The top byte of the colour is its alpha, so lines must be fully opaque.
      EXPECT_EQ(argb >> 24, 0xFFu);
    }
    int count = 0;
  } lines;
  cstl::RefPtr<pp::World> world = makeWorld();
  cstl::RefPtr<pp::Shape> shape = box(0.5f);
  cstl::RefPtr<pp::RigidBody> body = makeBody(shape.get(), 0, 0, 0);
  world->addRigidBody(body.get());
  world->debugDraw(lines);
  EXPECT_GE(lines.count, 12) << "a box's edges at least";
}

}  // namespace
