/*
 * Compares ray casts, linear casts and closest-point queries with answers worked out by hand from
 * simple shapes. The worlds are never stepped: bodies are added and queried where they were
 * placed, with filter word 0. The last test covers the shape and body factories, which return null
 * for input they cannot build from.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "world_fixture.h"

namespace {

using namespace physics_test;

TEST(PhysicsQueries, RaysHitBoxesWhereTheGeometrySays) {
  cstl::RefPtr<pp::World> world = makeWorld();
  // createBox takes half-extents. Centred at (1, 4, -2), the box spans x from -1 to 3, y from 3 to
  // 5 and z from -5 to 1, which gives the expected points below.
  cstl::RefPtr<pp::Shape> shape = pp::Shape::createBox(v(2, 1, 3));
  cstl::RefPtr<pp::RigidBody> body = makeBody(shape.get(), 1, 4, -2, pp::kMotionFixed);
  world->addRigidBody(body.get());
  struct Case {
    pp::Vector4 from, to, point, normal;
  } cases[] = {
      {v(1.5f, 100, -2), v(1.5f, -900, -2), v(1.5f, 5, -2), v(0, 1, 0)},
      {v(-10, 4.5f, -1), v(10, 4.5f, -1), v(-1, 4.5f, -1), v(-1, 0, 0)},
      {v(0, 3.5f, 10), v(0, 3.5f, -10), v(0, 3.5f, 1), v(0, 0, 1)},
  };
  for (const Case& c : cases) {
    pp::CastHit hit{};
    ASSERT_TRUE(world->castRay(c.from, c.to, 0, hit));
    EXPECT_NEAR(hit.point.x, c.point.x, 1e-3f);
    EXPECT_NEAR(hit.point.y, c.point.y, 1e-3f);
    EXPECT_NEAR(hit.point.z, c.point.z, 1e-3f);
    EXPECT_NEAR(hit.normal.x, c.normal.x, 1e-4f);
    EXPECT_NEAR(hit.normal.y, c.normal.y, 1e-4f);
    EXPECT_NEAR(hit.normal.z, c.normal.z, 1e-4f);
    // The fraction is the distance to the hit over the whole ray. The first ray is 1000 m long and
    // hits after 95 m, so it expects 0.095.
    float length = std::hypot(c.to.x - c.from.x, c.to.y - c.from.y, c.to.z - c.from.z);
    float distance = std::hypot(c.point.x - c.from.x, c.point.y - c.from.y, c.point.z - c.from.z);
    EXPECT_NEAR(hit.fraction, distance / length, 1e-5f);
    EXPECT_EQ(hit.object, body.get());
  }
  pp::CastHit untouched{};
  // A value no real hit can have, since fractions run from 0 to 1, so any write to the result on a
  // miss would show.
  untouched.fraction = 7;
  EXPECT_FALSE(world->castRay(v(10, 100, 10), v(10, -100, 10), 0, untouched));
  EXPECT_EQ(untouched.fraction, 7.0f);
}

TEST(PhysicsQueries, RaysFindTrianglesOfAMesh) {
  // A 10 x 10 grid of 1 m squares at y = 2, tilted nothing.
  std::vector<float> vertices;
  std::vector<std::uint32_t> indices;
  for (int z = 0; z <= 10; ++z)
    for (int x = 0; x <= 10; ++x) vertices.insert(vertices.end(), {float(x), 2.0f, float(z)});
  for (std::uint32_t z = 0; z < 10; ++z)
    for (std::uint32_t x = 0; x < 10; ++x) {
      // A row holds 11 vertices, so i + 11 is the vertex one step along z. Each square gives two
      // triangles sharing the diagonal from i + 1 to i + 11.
      std::uint32_t i = z * 11 + x;
      indices.insert(indices.end(), {i, i + 11, i + 1, i + 1, i + 11, i + 12});
    }
  // The counts are vertices and triangles, not floats and indices: 11 * 11 = 121 and 10 * 10 * 2 =
  // 200.
  cstl::RefPtr<pp::Shape> mesh = pp::Shape::createTriangleMesh(vertices.data(), 121, indices.data(), 200);
  ASSERT_TRUE(mesh);
  cstl::RefPtr<pp::Shape> tree = pp::Shape::createBvTree(mesh.get());
  cstl::RefPtr<pp::RigidBody> ground = makeBody(tree.get(), 0, 0, 0, pp::kMotionFixed);
  cstl::RefPtr<pp::World> world = makeWorld();
  world->addRigidBody(ground.get());
  pp::CastHit hit{};
  // This falls in square x = 3, z = 7 at offsets 0.3 and 0.7, right on the diagonal its two
  // triangles share, so it also checks that rays do not slip through the seam.
  ASSERT_TRUE(world->castRay(v(3.3f, 50, 7.7f), v(3.3f, -950, 7.7f), 0, hit));
  EXPECT_NEAR(hit.point.y, 2.0f, 1e-3f);
  // Either sign is accepted; only the normal's being vertical matters.
  EXPECT_NEAR(std::fabs(hit.normal.y), 1.0f, 1e-4f);
  // Valid indices run from 0 to 120, so 121 is the first one out of range.
  indices[5] = 121;
  EXPECT_FALSE(pp::Shape::createTriangleMesh(vertices.data(), 121, indices.data(), 200)) << "an index past the end";
}

TEST(PhysicsQueries, ALinearCastOfAListSweepsEachChild) {
  cstl::RefPtr<pp::World> world = makeWorld();
  cstl::RefPtr<pp::RigidBody> floor = makeFloor();
  world->addRigidBody(floor.get());
  // Two boxes side by side, the right one hanging 1 m lower.
  cstl::RefPtr<pp::Shape> small = box(0.5f);
  cstl::RefPtr<pp::Shape> low = pp::Shape::createConvexTranslate(small.get(), v(2, -1, 0));
  pp::Shape* children[] = {small.get(), low.get()};
  cstl::RefPtr<pp::Shape> list = pp::Shape::createList(children, 2);
  ASSERT_TRUE(list);
  pp::CastHit hit{};
  pp::Transform start = pp::Transform::translated(0, 10, 0);
  ASSERT_TRUE(world->linearCast(*list, start, v(0, 0, 0), 0, hit));
  // The low child touches the floor after 10 - 1 - 0.5 = 8.5 of the 10 m.
  EXPECT_NEAR(hit.fraction, 0.85f, 2e-3f);
  EXPECT_NEAR(hit.point.y, 0.0f, 1e-2f);
  EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
  EXPECT_EQ(hit.object, floor.get());
  // With the list's origin at 9, the low child's underside is at 9 - 1 - 0.5 = 7.5, still clear of
  // the floor.
  EXPECT_FALSE(world->linearCast(*list, start, v(0, 9, 0), 0, hit)) << "stops short";
}

TEST(PhysicsQueries, ClosestPointsWithinTheTolerance) {
  cstl::RefPtr<pp::World> world = makeWorld();
  cstl::RefPtr<pp::RigidBody> floor = makeFloor();
  world->addRigidBody(floor.get());
  // The base lies at y = 0 in the hull's own space, so the height it is placed at is its distance
  // to the floor: 0.3 is inside the 0.5 tolerance and 0.8 is outside.
  pp::Vector4 hull[] = {v(-1, 0, -1), v(1, 0, -1), v(0, 0, 1), v(0, 1, 0)};
  cstl::RefPtr<pp::Shape> shape = pp::Shape::createConvexVertices(hull, 4, 0.0f);
  ASSERT_TRUE(shape);
  pp::ClosestHit hit{};
  ASSERT_TRUE(world->getClosestPoints(*shape, pp::Transform::translated(3, 0.3f, 2), 0, 0.5f, hit));
  EXPECT_NEAR(hit.distance, 0.3f, 1e-3f);
  EXPECT_NEAR(hit.point.y, 0.0f, 1e-3f);
  EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
  EXPECT_EQ(hit.object, floor.get());
  EXPECT_FALSE(world->getClosestPoints(*shape, pp::Transform::translated(3, 0.8f, 2), 0, 0.5f, hit));
}

TEST(PhysicsQueries, ShapesRefuseWhatTheyCannotBuild) {
  cstl::RefPtr<pp::Shape> small = box(0.5f);
  EXPECT_FALSE(pp::Shape::createBox(v(0, 1, 1)));
  EXPECT_FALSE(pp::Shape::createConvexVertices(nullptr, 3, 0));
  EXPECT_FALSE(pp::Shape::createConvexTranslate(nullptr, v(0, 0, 0)));
  EXPECT_FALSE(pp::Shape::createBvTree(small.get())) << "a tree needs a list or a mesh";
  pp::Shape* none[] = {nullptr};
  EXPECT_FALSE(pp::Shape::createList(none, 1));
  pp::Shape* one[] = {small.get()};
  cstl::RefPtr<pp::Shape> list = pp::Shape::createList(one, 1);
  cstl::RefPtr<pp::Shape> tree = pp::Shape::createBvTree(list.get());
  ASSERT_TRUE(tree);
  // The tree refers to the very list it was given, not to a copy.
  EXPECT_EQ(tree->child(0), list.get());
  pp::Shape* withTree[] = {tree.get()};
  // Nesting goes one way: a tree may hold a list, but a list refuses a tree as its child.
  EXPECT_FALSE(pp::Shape::createList(withTree, 1));
  pp::RigidBodyInfo info;
  EXPECT_FALSE(pp::RigidBody::create(info)) << "no shape";
  info.shape = small.get();
  info.mass = 0;
  EXPECT_FALSE(pp::RigidBody::create(info)) << "a dynamic body needs mass";
  // The same info with zero mass is accepted once the body is fixed, so the mass rule applies by
  // motion type.
  info.motionType = pp::kMotionFixed;
  EXPECT_TRUE(pp::RigidBody::create(info));
}

}  // namespace
