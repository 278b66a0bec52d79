// The demo level's physics data, made by levelc from the OBJ objects its
// render meshes are made of: placed on the loaded meshes' nodes, the shapes
// are where the objects are.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "game/hud/minimap_import.h"
#include "game/level/mesh_import.h"
#include "game/physics/conversions.h"
#include "game/render/render_settings.h"
#include "gfx/tex/texture_item_importer.h"
#include "platform/physics/physics_data.h"
#include "platform/physics/world.h"
#include "tools/meshc/obj_mesh.h"
#include "tools/levelc/tests/harbour_fixture.h"

namespace {

namespace pp = platform::physics;

using leveltest::readFile;

class LevelPhysicsTest : public leveltest::HarbourSceneTest {
 protected:
  // Loads the scene once per test, so the test bodies start with the meshes in place.
  void SetUp() override {
    HarbourSceneTest::SetUp();
    ASSERT_EQ(load("scenes/harbour/harbour.sbf"), 0) << reports.text();
  }

  // The mesh with its world matrices, its physics data and its OBJ objects.
  game::LevelMesh* meshAndData(const char* name, cstl::RefPtr<pp::PhysicsData>* data,
                               std::vector<meshc::ObjObject>* objects) {
    game::LevelMesh* found = game::MeshImport::get()->findMesh(name);
    if (!found) return nullptr;
    // The tests read the nodes' world matrices, which have to follow from the local ones before a
    // shape is placed by them.
    found->root->forceUpdateSubtree();
    std::string blob = readFile(std::filesystem::path(HARBOUR_MADE) / (std::string(name) + ".phys"));
    *data = pp::readPhysicsData(blob.data(), blob.size());
    std::string error;
    // An EXPECT, so a failed read is reported but the mesh is still returned; callers find the gap
    // when they look an object up.
    EXPECT_TRUE(meshc::loadObjObjects(std::string(HARBOUR_FOLDER) + "/" + name + ".obj", objects, &error)) << error;
    return found;
  }

  // The pointer leads into the caller's vector and holds only while that vector is unchanged. An
  // unknown name gives null, which the callers assert against.
  static const meshc::ObjObject* object(const std::vector<meshc::ObjObject>& objects, const char* name) {
    for (const meshc::ObjObject& o : objects)
      if (o.name == name) return &o;
    return nullptr;
  }
};

// One name ties three things together: the rigid body, the scene node that places it and the OBJ
// object it was made from. The OBJ vertices are compared as they stand, so the node's world matrix
// has to bring the hull back to where the object was modelled.
TEST_F(LevelPhysicsTest, AHullOnItsNodeHoldsItsObjectsVerticesWithinTheMargin) {
  cstl::RefPtr<pp::PhysicsData> data;
  std::vector<meshc::ObjObject> objects;
  game::LevelMesh* crane = meshAndData("crane", &data, &objects);
  ASSERT_NE(crane, nullptr);
  ASSERT_TRUE(data);
  const pp::System& system = *data->systems()[0];
  ASSERT_EQ(system.rigidBodies().size(), 4u);
  for (const auto& body : system.rigidBodies()) {
    gfx::SceneNode* node = crane->index->findFirst(body->name());
    ASSERT_NE(node, nullptr) << body->name();
    const meshc::ObjObject* o = object(objects, body->name());
    ASSERT_NE(o, nullptr) << body->name();
    const pp::Shape& hull = *body->shape();
    ASSERT_EQ(hull.type(), pp::ShapeType::kConvexVertices);
    pp::Vector4 lo, hi;
    hull.getAabb(game::physics::toHkTransform(node->world), lo, hi);
    // The library's bounds hold the radius twice over.
    float slack = 2 * hull.convexRadius() + 1e-4f;
    // Inverted bounds, so the first vertex replaces both ends.
    float objLo[3] = {1e30f, 1e30f, 1e30f}, objHi[3] = {-1e30f, -1e30f, -1e30f};
    for (const meshc::Vertex& v : o->mesh.vertices) {
      const float* p = v.position;
      EXPECT_TRUE(p[0] >= lo.x && p[1] >= lo.y && p[2] >= lo.z && p[0] <= hi.x && p[1] <= hi.y && p[2] <= hi.z)
          << body->name() << " (" << p[0] << ", " << p[1] << ", " << p[2] << ")";
      for (int k = 0; k < 3; ++k) objLo[k] = std::min(objLo[k], p[k]), objHi[k] = std::max(objHi[k], p[k]);
    }
    // The loop above shows that the bounds are large enough; these checks show that they are not
    // much too large, which a hull of the wrong size would be.
    EXPECT_NEAR(lo.x, objLo[0], slack) << body->name();
    EXPECT_NEAR(lo.y, objLo[1], slack) << body->name();
    EXPECT_NEAR(hi.z, objHi[2], slack) << body->name();
  }
}

// Casts one short ray at the middle of each triangle of two objects and expects the hit at that
// middle, so a triangle missing from the physics mesh, or one out of place, shows up by its
// number.
TEST_F(LevelPhysicsTest, ARayOntoTheTriangleMeshHitsTheRenderMeshsTriangle) {
  cstl::RefPtr<pp::PhysicsData> data;
  std::vector<meshc::ObjObject> objects;
  game::LevelMesh* quay = meshAndData("quay", &data, &objects);
  ASSERT_NE(quay, nullptr);
  ASSERT_TRUE(data);
  pp::WorldCinfo cinfo;
  cstl::RefPtr<pp::World> world = pp::World::create(cinfo);
  for (const auto& body : data->systems()[0]->rigidBodies()) {
    gfx::SceneNode* node = quay->index->findFirst(body->name());
    ASSERT_NE(node, nullptr) << body->name();
    // The body gets its place before it joins the world, since the rays below are in world
    // coordinates, as the OBJ positions are.
    body->setTransform(game::physics::toHkTransform(node->world));
    world->addRigidBody(body.get());
  }
  for (const char* name : {"quay", "pier"}) {
    const meshc::ObjObject* o = object(objects, name);
    ASSERT_NE(o, nullptr);
    const std::vector<std::uint32_t>& tri = o->mesh.groups[0].indices;
    for (std::size_t t = 0; t + 2 < tri.size(); t += 3) {
      const float* a = o->mesh.vertices[tri[t]].position;
      const float* b = o->mesh.vertices[tri[t + 1]].position;
      const float* c = o->mesh.vertices[tri[t + 2]].position;
      float centre[3], e1[3], e2[3];
      for (int k = 0; k < 3; ++k) centre[k] = (a[k] + b[k] + c[k]) / 3, e1[k] = b[k] - a[k], e2[k] = c[k] - a[k];
      // The cross product of two edges, which points out of the face by its winding. For edges (0,
      // 0, 1) and (1, 0, 0) it is (0, 1, 0), a face that looks up.
      float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
      float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      // Unit length makes the 0.25 below a true distance. A triangle without area would divide by
      // zero here, so the objects must have none.
      for (float& k : n) k /= len;
      // From just outside the face (the objects are closed), straight at it.
      pp::Vector4 from = {centre[0] + n[0] * 0.25f, centre[1] + n[1] * 0.25f, centre[2] + n[2] * 0.25f, 0};
      // The ray is 0.5 long with the triangle's middle at its halfway point: for a face at height
      // 0 it runs from 0.25 down to -0.25. Being short, it has little chance to meet another face
      // first.
      pp::Vector4 to = {centre[0] - n[0] * 0.25f, centre[1] - n[1] * 0.25f, centre[2] - n[2] * 0.25f, 0};
      pp::CastHit hit{};
      ASSERT_TRUE(world->castRay(from, to, 0, hit)) << name << " triangle " << t / 3;
      EXPECT_NEAR(hit.point.x, centre[0], 1e-3f) << name << " triangle " << t / 3;
      EXPECT_NEAR(hit.point.y, centre[1], 1e-3f) << name << " triangle " << t / 3;
      EXPECT_NEAR(hit.point.z, centre[2], 1e-3f) << name << " triangle " << t / 3;
      // The pier's end meets the quay's side: either body may answer there.
      EXPECT_NE(hit.object, nullptr);
    }
  }
}

}  // namespace
