/*
 * Tests rigid bodies and what is built around them: list shapes with disabled children, centre of
 * mass, properties, cloned systems, sleeping and joints. Most tests build a world from the
 * fixture's helpers, step it a fixed number of times and compare positions, contacts or counts
 * with values worked out from the set-up. Bodies, shapes and worlds are held by counted pointers,
 * so each test cleans up as it leaves its scope.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/physics/system.h"
#include "world_fixture.h"

namespace {

using namespace physics_test;

// Three unit boxes side by side along x, keyed 0, 1, 2.
cstl::RefPtr<pp::Shape> threeBoxes() {
  // The boxes reach 0.5 each way from centres at -2, 0 and 2, which leaves gaps one unit wide. The
  // middle one goes in untranslated, so the list holds both kinds of child.
  cstl::RefPtr<pp::Shape> unit = box(0.5f);
  cstl::RefPtr<pp::Shape> left = pp::Shape::createConvexTranslate(unit.get(), v(-2, 0, 0));
  cstl::RefPtr<pp::Shape> right = pp::Shape::createConvexTranslate(unit.get(), v(2, 0, 0));
  pp::Shape* children[] = {left.get(), unit.get(), right.get()};
  return pp::Shape::createList(children, 3);
}

TEST(PhysicsBodies, AListWithADisabledChildReportsContactsByKey) {
  cstl::RefPtr<pp::World> world = makeWorld();
  cstl::RefPtr<pp::Shape> list = threeBoxes();
  cstl::RefPtr<pp::Shape> tree = pp::Shape::createBvTree(list.get());
  cstl::RefPtr<pp::RigidBody> fence = makeBody(tree.get(), 0, 0, 0, pp::kMotionFixed);
  // The child is switched through the tree and read back through the list, which shows that both
  // work on the same state.
  ASSERT_TRUE(tree->setChildEnabled(1, false)) << "a tree answers for its list";
  EXPECT_FALSE(list->isChildEnabled(1));
  EXPECT_FALSE(list->setChildEnabled(3, false));
  cstl::RefPtr<pp::Shape> small = box(0.2f);
  // The fence's top is at 0.5 and the small box reaches 0.2 below its centre, so at 0.69 it starts
  // 0.01 deep in the right-hand box and touches from the start.
  cstl::RefPtr<pp::RigidBody> onRight = makeBody(small.get(), 2, 0.69f, 0);
  world->addRigidBody(fence.get());
  world->addRigidBody(onRight.get());
  run(*world, 10);
  pp::ContactPoint contacts[16];
  int n = world->getContacts(*fence, contacts, 16);
  ASSERT_GT(n, 0);
  // The count is cut to 16 so that the loop stays inside the array even if more contacts are
  // reported than fit.
  for (int i = 0; i < std::min(n, 16); ++i) {
    EXPECT_EQ(contacts[i].key, 2) << "the library's index 1 is key 2 now";
    EXPECT_EQ(contacts[i].otherKey, -1);
    EXPECT_EQ(contacts[i].other, onRight.get());
  }
  // A box dropped where key 1 was falls through it.
  cstl::RefPtr<pp::RigidBody> onMiddle = makeBody(small.get(), 0, 0.69f, 0);
  // It starts at the height at which the other box found support, so ending below zero shows that
  // the middle child is gone from the simulation, not just marked as disabled.
  world->addRigidBody(onMiddle.get());
  run(*world, 30);
  EXPECT_LT(onMiddle->position().y, 0.0f);
}

TEST(PhysicsBodies, ABodyReportsAndTakesItsOwnFrameWhateverItsCentreOfMass) {
  cstl::RefPtr<pp::Shape> pillar = pp::Shape::createBox(v(0.5f, 1, 0.5f));
  pp::RigidBodyInfo info;
  info.shape = pillar.get();
  info.transform = pp::Transform::translated(0, 1, 0);
  // The centre lies 0.6 off, so mixing up the body's frame with its centre of mass would show as a
  // shift of 0.6 in the position or the bounds.
  info.centreOfMass = v(0.6f, 0, 0);
  cstl::RefPtr<pp::RigidBody> body = pp::RigidBody::create(info);
  EXPECT_FLOAT_EQ(body->position().x, 0);
  EXPECT_FLOAT_EQ(body->position().y, 1);
  pp::Vector4 lo, hi;
  body->getAabb(lo, hi);
  EXPECT_NEAR(lo.x, -0.5f, 1e-5f) << "the shape stays about the body's origin";
  EXPECT_NEAR(hi.x, 0.5f, 1e-5f);
  body->setTransform(pp::Transform::translated(3, 1, 0));
  EXPECT_FLOAT_EQ(body->position().x, 3);
  // Cloned after the move, so the copy has to take the current place, x = 3, and not the one the
  // body was created with.
  cstl::RefPtr<pp::RigidBody> copy = body->clone();
  EXPECT_FLOAT_EQ(copy->centreOfMass().x, 0.6f);
  EXPECT_FLOAT_EQ(copy->position().x, 3);
}

TEST(PhysicsBodies, APillarWithItsCentreOutsideItsFootTipsOverAboutIt) {
  // The foot ends at 0.5: a centre at 0 is well supported, while one at 0.6 hangs past the edge
  // and gravity turns the pillar over. The first case shows that the pillar does not fall for some
  // other reason.
  for (float cx : {0.0f, 0.6f}) {
    cstl::RefPtr<pp::World> world = makeWorld();
    cstl::RefPtr<pp::RigidBody> floor = makeFloor();
    cstl::RefPtr<pp::Shape> pillar = pp::Shape::createBox(v(0.5f, 1, 0.5f));
    pp::RigidBodyInfo info;
    info.shape = pillar.get();
    info.transform = pp::Transform::translated(0, 1, 0);
    info.centreOfMass = v(cx, 0, 0);
    cstl::RefPtr<pp::RigidBody> body = pp::RigidBody::create(info);
    world->addRigidBody(floor.get());
    world->addRigidBody(body.get());
    run(*world, 90);
    // The body's own up axis in world space. Its x is 0 when upright and the sine of the lean
    // otherwise, so 0.3 is a lean of about 17 degrees.
    float lean = body->transform().axis[1].x;
    if (cx == 0)
      EXPECT_NEAR(lean, 0, 0.01f) << "a centred pillar stands";
    else
      EXPECT_GT(lean, 0.3f) << "the pillar falls towards its centre of mass";
  }
}

TEST(PhysicsBodies, PropertiesAreKeptSortedAndNotOverwritten) {
  cstl::RefPtr<pp::Shape> shape = box(0.5f);
  cstl::RefPtr<pp::RigidBody> body = makeBody(shape.get(), 0, 0, 0);
  // Added in falling key order, so finding key 10 at index 0 below shows that the list is sorted
  // and not kept in order of arrival.
  EXPECT_TRUE(body->addProperty(30, 3));
  EXPECT_TRUE(body->addProperty(10, 1));
  // A key already present is refused, and the lookup below must still find the first value, 3.
  EXPECT_FALSE(body->addProperty(30, 99));
  std::uint64_t value = 0;
  ASSERT_TRUE(body->findProperty(30, &value));
  EXPECT_EQ(value, 3u);
  EXPECT_EQ(body->property(0).key, 10u);
  EXPECT_TRUE(body->removeProperty(10));
  EXPECT_FALSE(body->findProperty(10, &value));
}

TEST(PhysicsBodies, AClonedSystemSharesShapesAndRepointsItsConstraints) {
  cstl::RefPtr<pp::Shape> shape = box(0.5f);
  cstl::RefPtr<pp::System> system = pp::System::create();
  cstl::RefPtr<pp::RigidBody> door = makeBody(shape.get(), 0, 0, 0);
  cstl::RefPtr<pp::RigidBody> frame = makeBody(shape.get(), 1, 0, 0, pp::kMotionFixed);
  door->addProperty(7, 70);
  system->addRigidBody(door.get());
  system->addRigidBody(frame.get());
  pp::ConstraintInfo hinge;
  hinge.type = pp::kConstraintHinge;
  hinge.bodyA = door.get();
  hinge.bodyB = frame.get();
  // With the bodies at x = 0 and x = 1, both pivots fall on x = 0.5, so the hinge starts without
  // strain.
  hinge.pivotA = v(0.5f, 0, 0);
  hinge.pivotB = v(-0.5f, 0, 0);
  hinge.axisA = hinge.axisB = v(0, 1, 0);
  // The system takes its own reference, so the temporary pointer may go at the end of the
  // statement.
  system->addConstraint(pp::Constraint::create(hinge).get());
  system->addPhantom(pp::Phantom::create(shape.get(), pp::Transform::identity(), 11).get());
  cstl::RefPtr<pp::System> copy = system->clone();
  ASSERT_EQ(copy->rigidBodies().size(), 2u);
  EXPECT_NE(copy->rigidBodies()[0].get(), door.get());
  EXPECT_EQ(copy->rigidBodies()[0]->shape(), shape.get());
  std::uint64_t value = 0;
  EXPECT_TRUE(copy->rigidBodies()[0]->findProperty(7, &value));
  EXPECT_EQ(value, 70u);
  ASSERT_EQ(copy->constraints().size(), 1u);
  // The constraint must join the copied bodies in the same roles, not the originals it was cloned
  // from.
  EXPECT_EQ(copy->constraints()[0]->bodyA(), copy->rigidBodies()[0].get());
  EXPECT_EQ(copy->constraints()[0]->bodyB(), copy->rigidBodies()[1].get());
  EXPECT_EQ(copy->phantoms()[0]->filterWord(), 11u);
  // Both systems step side by side in one world.
  cstl::RefPtr<pp::World> world = makeWorld();
  world->addSystem(*system);
  world->addSystem(*copy);
  // One hinge from each system; taking the copy out must leave the original's hinge in place.
  EXPECT_EQ(world->constraintCount(), 2);
  run(*world, 30);
  world->removeSystem(*copy);
  EXPECT_EQ(world->constraintCount(), 1);
}

// Sleep, wake, a deactivation request and the awake test over the library's activation states.
TEST(PhysicsBodies, ABodySleepsWakesAndSleepsAtTheNextStepWhenAsked) {
  cstl::RefPtr<pp::World> world = makeWorld();
  cstl::RefPtr<pp::Shape> shape = box(0.5f);
  cstl::RefPtr<pp::RigidBody> body = makeBody(shape.get(), 0, 10, 0);
  ASSERT_TRUE(world->addRigidBody(body.get()));
  body->deactivate();
  EXPECT_FALSE(body->isActive());
  run(*world, 30);
  // Compared exactly, since a sleeping body must not be moved at all.
  EXPECT_EQ(body->transform().translation.y, 10.0f) << "a sleeping body does not fall";
  body->activate();
  EXPECT_TRUE(body->isActive());
  run(*world, 10);
  // Taken before the request, so the exact comparison further down also covers the step in which
  // the body falls asleep.
  float y = body->transform().translation.y;
  EXPECT_LT(y, 10.0f);

  body->requestDeactivation();
  EXPECT_TRUE(body->isActive()) << "awake until its world's next step";
  run(*world, 1);
  EXPECT_FALSE(body->isActive());
  run(*world, 10);
  EXPECT_EQ(body->transform().translation.y, y) << "asleep in mid-air";

  // The second activate has to cancel the pending request, or the next step would put the body to
  // sleep.
  body->activate();
  body->requestDeactivation();
  body->activate();
  run(*world, 2);
  EXPECT_TRUE(body->isActive()) << "woken again before the step";

  cstl::RefPtr<pp::RigidBody> fixed = makeBody(shape.get(), 5, 0, 5, pp::kMotionFixed);
  fixed->activate();
  EXPECT_FALSE(fixed->isActive()) << "a fixed body never wakes";
  world->removeRigidBody(body.get());
}

TEST(PhysicsBodies, ABallJointHoldsABodyToTheWorld) {
  cstl::RefPtr<pp::World> world = makeWorld();
  cstl::RefPtr<pp::Shape> shape = box(0.25f);
  cstl::RefPtr<pp::RigidBody> bob = makeBody(shape.get(), 1, 5, 0);
  pp::ConstraintInfo ball;
  ball.bodyA = bob.get();
  // From the body at (1, 5, 0) this pivot lands on (0, 5, 0). No second body is set, so pivotB is
  // that same point in world space. The arm starts level, with its full length of 1, and swings
  // down.
  ball.pivotA = v(-1, 0, 0);
  ball.pivotB = v(0, 5, 0);
  cstl::RefPtr<pp::Constraint> joint = pp::Constraint::create(ball);
  world->addRigidBody(bob.get());
  EXPECT_TRUE(world->addConstraint(joint.get()));
  // A joint that is already in the world is refused the second time.
  EXPECT_FALSE(world->addConstraint(joint.get()));
  run(*world, 120);
  pp::Vector4 p = bob->position();
  float d = std::sqrt(p.x * p.x + (p.y - 5) * (p.y - 5) + p.z * p.z);
  EXPECT_NEAR(d, 1.0f, 0.05f) << "the pendulum keeps its length";
  EXPECT_LT(p.y, 5.0f);
  EXPECT_FALSE(pp::Constraint::create(pp::ConstraintInfo{}));
}

}  // namespace
