// Loading a level's physics: a 100k-triangle track (a tree over the mesh)
// and 500 bodies of their own 8-point hulls, from the project's physics data
// into Bullet objects, beside Bullet's own world importer loading the same
// shapes and bodies from the file Bullet's serializer writes. Both build
// the objects only (no world). Each load is one iteration, its objects
// released before the next; "bytes" is the size of what was loaded, which a
// scene section would hold. Bullet's file carries the track's tree, which
// our data builds at load.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <BulletWorldImporter/btBulletWorldImporter.h>

#include <cmath>
#include <vector>

#include "platform/physics/physics_data.h"
#include "platform/physics/physics_data_format.h"
#include "tools/physdata/physics_source.h"

namespace {

namespace pp = platform::physics;

constexpr int kGrid = 224;  // 2 x 224 x 224 = 100,352 triangles
constexpr float kCell = 2.0f;
constexpr int kHulls = 500;

// Each hull is a flat list of x, y, z for its eight points, and places[h] is where hull h goes.
struct Level {
  std::vector<float> vertices;
  std::vector<std::uint32_t> indices;
  std::vector<std::vector<float>> hulls;
  std::vector<btVector3> places;
};

// Built on the first call and shared from then on, so both files are made from the same numbers.
// The loads never call it inside their timed loops.
const Level& level() {
  static const Level made = [] {
    Level l;
    float half = kGrid * kCell / 2;
    for (int z = 0; z <= kGrid; ++z)
      for (int x = 0; x <= kGrid; ++x) {
        float px = x * kCell - half, pz = z * kCell - half;
        l.vertices.insert(l.vertices.end(), {px, 0.5f * std::sin(px * 0.2f) * std::cos(pz * 0.15f), pz});
      }
    for (std::uint32_t z = 0; z < kGrid; ++z)
      for (std::uint32_t x = 0; x < kGrid; ++x) {
        // The last cell has i = 223 * 225 + 223 = 50398, and its far corner i + 226 = 50624 is the
        // last of the 50,625 vertices.
        std::uint32_t i = z * (kGrid + 1) + x;
        l.indices.insert(l.indices.end(), {i, i + kGrid + 1, i + 1, i + 1, i + kGrid + 1, i + kGrid + 2});
      }
    for (int h = 0; h < kHulls; ++h) {
      // The scale runs from 0.5 to 0.999, so no two hulls are alike and each has to be loaded as a
      // shape of its own.
      float s = 0.5f + 0.001f * static_cast<float>(h);
      l.hulls.push_back({-0.6f * s, -0.4f, -0.5f, 0.6f * s, -0.4f, -0.5f, 0.5f, -0.4f, 0.6f * s, -0.5f, -0.4f, 0.5f,
                         -0.3f, 0.5f * s, -0.3f, 0.4f, 0.5f, -0.2f,    0.3f, 0.4f * s, 0.4f, -0.2f, 0.6f, 0.2f});
      // Twenty rows of 25 places, 8 apart: the last, h = 499, lands at (92, 5, 72).
      l.places.emplace_back(static_cast<float>(h % 25) * 8 - 100, 5, static_cast<float>(h / 25) * 8 - 80);
    }
    return l;
  }();
  return made;
}

// Shapes refer to one another by their index in source.shapes, so the order of the pushes matters:
// the mesh is 0, and the tree over it is 1, with child 0.
std::vector<std::uint8_t> ourBlob() {
  const Level& l = level();
  physdata::PhysicsSource source;
  physdata::ShapeSource mesh;
  mesh.kind = pp::data::kShapeMesh;
  mesh.vertices = l.vertices;
  mesh.indices = l.indices;
  source.shapes.push_back(mesh);
  physdata::ShapeSource tree;
  tree.kind = pp::data::kShapeTree;
  tree.child = 0;
  source.shapes.push_back(tree);
  physdata::SystemSource system;
  system.name = "level";
  physdata::BodySource ground;
  ground.name = "track";
  // The track's body uses the tree, not the bare mesh.
  ground.shape = 1;
  ground.motion = pp::kMotionFixed;
  ground.mass = 0;
  system.bodies.push_back(ground);
  for (int h = 0; h < kHulls; ++h) {
    physdata::ShapeSource hull;
    hull.kind = pp::data::kShapeHull;
    hull.vertices = l.hulls[static_cast<std::size_t>(h)];
    source.shapes.push_back(hull);
    physdata::BodySource body;
    body.name = "prop" + std::to_string(h);
    // The hull just pushed is the last shape, so prop h gets index h + 2: prop0 has 2 and prop499
    // has 501.
    body.shape = static_cast<std::uint32_t>(source.shapes.size() - 1);
    body.mass = 10;
    const btVector3& at = l.places[static_cast<std::size_t>(h)];
    body.position[0] = at.x(), body.position[1] = at.y(), body.position[2] = at.z();
    system.bodies.push_back(body);
  }
  source.systems.push_back(system);
  return physdata::writeBlob(source);
}

// The same shapes and bodies in a world, as Bullet's serializer writes them.
std::vector<unsigned char> bulletFile() {
  const Level& l = level();
  // Bullet takes non-const pointers and reads the arrays in place. They belong to the static
  // level, so they outlast every shape made here.
  btTriangleIndexVertexArray mesh(static_cast<int>(l.indices.size() / 3),
                                  reinterpret_cast<int*>(const_cast<std::uint32_t*>(l.indices.data())),
                                  3 * sizeof(std::uint32_t), static_cast<int>(l.vertices.size() / 3),
                                  const_cast<float*>(l.vertices.data()), 3 * sizeof(float));
  btBvhTriangleMeshShape track(&mesh, true, true);
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
  // Zero mass makes the body static, and with no motion state it stays at the identity transform.
  btRigidBody ground(0, nullptr, &track);
  world.addRigidBody(&ground);
  // Bodies point to their hulls and motion states, so these are held by pointer and do not move
  // when the vectors grow. The order of the vectors destroys the bodies first.
  std::vector<std::unique_ptr<btConvexHullShape>> hulls;
  std::vector<std::unique_ptr<btDefaultMotionState>> motions;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  for (int h = 0; h < kHulls; ++h) {
    const std::vector<float>& p = l.hulls[static_cast<std::size_t>(h)];
    hulls.push_back(std::make_unique<btConvexHullShape>(p.data(), static_cast<int>(p.size() / 3), 3 * sizeof(float)));
    btVector3 inertia;
    hulls.back()->calculateLocalInertia(10, inertia);
    // The body takes its starting transform from the motion state, which is how the place gets
    // into the file.
    motions.push_back(std::make_unique<btDefaultMotionState>(
        btTransform(btQuaternion::getIdentity(), l.places[static_cast<std::size_t>(h)])));
    bodies.push_back(std::make_unique<btRigidBody>(10, motions.back().get(), hulls.back().get(), inertia));
    world.addRigidBody(bodies.back().get());
  }
  btDefaultSerializer serializer;
  world.serialize(&serializer);
  const unsigned char* bytes = serializer.getBufferPointer();
  // The buffer belongs to the serializer and goes with it, so the bytes are copied out.
  std::vector<unsigned char> file(bytes, bytes + serializer.getCurrentBufferSize());
  // The world was declared before the bodies and outlives them, so they are taken out before they
  // are destroyed.
  for (auto& body : bodies) world.removeRigidBody(body.get());
  world.removeRigidBody(&ground);
  return file;
}

void BM_PhysicsDataLoad(benchmark::State& state) {
  std::vector<std::uint8_t> blob = ourBlob();
  for (auto _ : state) {
    cstl::RefPtr<pp::PhysicsData> data = pp::readPhysicsData(blob.data(), blob.size());
    // 501 bodies are expected, the track and its 500 props. The reference is dropped at the end of
    // each iteration, so releasing the objects is part of the time.
    if (!data || data->systems()[0]->rigidBodies().size() != kHulls + 1) state.SkipWithError("the blob did not load");
    benchmark::DoNotOptimize(data.get());
  }
  state.counters["bytes"] = static_cast<double>(blob.size());
}
BENCHMARK(BM_PhysicsDataLoad)->Unit(benchmark::kMillisecond);

void BM_BulletWorldImporterLoad(benchmark::State& state) {
  std::vector<unsigned char> file = bulletFile();
  for (auto _ : state) {
    // With a null world the importer creates the shapes and bodies but adds them to nothing.
    btBulletWorldImporter importer(nullptr);
    if (!importer.loadFileFromMemory(reinterpret_cast<char*>(file.data()), static_cast<int>(file.size())) ||
        importer.getNumRigidBodies() != kHulls + 1)
      state.SkipWithError("the file did not load");
    benchmark::DoNotOptimize(importer.getNumCollisionShapes());
    // The importer's destructor does not free what it loaded, so without this call each iteration
    // would leave its objects behind.
    importer.deleteAllData();
  }
  state.counters["bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_BulletWorldImporterLoad)->Unit(benchmark::kMillisecond);

}  // namespace
