// A frame of 500 props (update, post-physics and render: the keyframe and
// node copies, the fade and the bucket adds) beside the plain body-to-node
// copy a btDefaultMotionState does for the same 500 bodies. Neither steps
// the world: that cost is the same for both and measured by physics_bench.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "app/vels/options.h"
#include "fs/streams/file_bin_reader.h"
#include "game/environment/environment_object.h"
#include "game/environment/environment_records.h"
#include "game/environment/scene_instance.h"
#include "game/physics/level_physics.h"
#include "game/physics/physics_world.h"
#include "gfx/material/material.h"
#include "gfx/queue/render_item_list.h"
#include "gfx/scene/camera.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/system.h"
#include "tools/levelc/mesh_builder.h"
#include "tools/physdata/physics_source.h"

namespace {

constexpr int kProps = 500;
constexpr float kStep = 0.016666668f;

// One prop kind: a crate node with a drawable item and one dynamic box body.
struct Kind {
  levelc::MeshBuilder mesh{"crate"};
  std::vector<std::uint8_t> section;
  std::unique_ptr<fs::FILE_BIN_READER> reader;
  game::EnvironmentGameData data{};
  game::EnvironmentEntry entry;
  gfx::Material material{nullptr};
  int entity = 0;

  Kind() {
    gfx::SceneNode* node = mesh.addNode("crate", {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}}});
    // The item goes into layer 0, the layer whose nodes Props later walks to set material and
    // entity.
    mesh.addToLayer(0, mesh.addItem(node, math::AABB{{-1, -1, -1, 0}, {1, 1, 1, 0}}));
    physdata::PhysicsSource source;
    physdata::ObjContext objs;
    std::string error;
    physdata::parsePhysics("shape box box 0.5 0.5 0.5\nsystem crate\nbody crate box mass=2\n", objs, &source, &error);
    std::vector<std::uint8_t> blob = physdata::writeBlob(source);
    auto count = static_cast<std::uint32_t>(blob.size());
    // The section opens with 16 bytes, of which the first four hold the blob's length, low byte
    // first, and the rest stay zero. A blob of 300 bytes (0x12C) gives 2C 01 00 00.
    section.assign(16, 0);
    for (int k = 0; k < 4; ++k) section[k] = static_cast<std::uint8_t>(count >> (8 * k));
    section.insert(section.end(), blob.begin(), blob.end());
    // section is declared before reader and so outlives it; it must not grow from here on, as that
    // could move the bytes the reader was made over.
    reader.reset(fs::FILE_BIN_READER::createOnMemory(section.data(), section.size(), false));
    entry.mesh = mesh.finish();
    entry.physics = game::PhysicsPackfileResource::load(section.data(), *reader).physicsSystem();
    entry.gameData = &data;
  }
  // Runs before the members are destroyed, so the physics goes while the section and its reader
  // still exist.
  ~Kind() { entry.physics.release(); }
};

// Each step builds on the one before: registry, physics world, then the level worlds in it. The
// destructor undoes them in reverse.
struct World {
  World() {
    vels::createRegistry();
    game::PhysicsWorld::create(game::PhysicsWorld::kMemoryBlockSize, game::PhysicsWorld::kStackAreaSize);
    game::physics::createLevelWorlds(*game::PhysicsWorld::get(), nullptr);
  }
  ~World() {
    game::physics::releaseLevelWorlds(*game::PhysicsWorld::get());
    game::PhysicsWorld::destroy();
    vels::destroyRegistry();
  }
};

// Member order is the lifetime rule here. The world comes first and so dies last, and the objects
// go before the kind, whose entry they were constructed with.
struct Props {
  World world;
  Kind kind;
  std::vector<std::unique_ptr<game::EnvironmentObject>> objects;
  gfx::RenderItemList opaque{kProps, mem::getSystemDefaultPool()};
  game::EnvironmentBuckets buckets;
  gfx::Camera camera;

  Props() {
    // Without a physics system no objects are made; the benchmarks notice the short list and
    // report an error instead of timing nothing.
    if (!kind.entry.physics.system()) return;
    for (int i = 0; i < kProps; ++i) {
      auto o = std::make_unique<game::EnvironmentObject>(&kind.entry, false, true);
      auto& list = o->instance()->layers[0];
      for (std::uint32_t k = 0; k < list.count; ++k) {
        list.nodes[k].item->material = &kind.material;
        // The entity is merely the address of an int, so it may be passed along and compared but
        // not read as a RenderEntity.
        list.nodes[k].item->entity = reinterpret_cast<gfx::RenderEntity*>(&kind.entity);
      }
      // Rows of 25 props, 2 units apart: prop 137 is in column 12 of row 5, at x = 12 * 2 - 25 =
      // -1 and z = 5 * 2 - 20 = -10. The 20 rows reach from z = -20 to 18.
      float x = static_cast<float>(i % 25) * 2.0f - 25.0f, z = static_cast<float>(i / 25) * 2.0f - 20.0f;
      o->setTransform({{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, 1, z, 1}}});
      objects.push_back(std::move(o));
    }
    // The one bucket given a list; the list was made with kProps as its size, one item for each
    // prop.
    buckets.groups[0][0] = &opaque;
  }
  // The stand-in material and entity are ours, not copies the instances own and free.
  ~Props() {
    for (auto& o : objects) {
      auto& list = o->instance()->layers[0];
      for (std::uint32_t k = 0; k < list.count; ++k) {
        list.nodes[k].item->material = nullptr;
        list.nodes[k].item->entity = nullptr;
      }
    }
  }
};

void BM_PropsFrame(benchmark::State& state) {
  Props props;
  if (props.objects.size() != kProps) {
    state.SkipWithError("the prop kind could not be built");
    return;
  }
  for (auto _ : state) {
    // Emptied each frame, or the items of earlier frames would pile up in a list sized for one.
    props.opaque.clear();
    // Each phase runs over all the props before the next one starts, as a frame would do it, so a
    // prop's data may leave the cache between phases.
    for (auto& o : props.objects) o->update(kStep);
    for (auto& o : props.objects) o->postPhysics(kStep);
    for (auto& o : props.objects) o->render(props.buckets, props.camera, {0, 2, 0, 0}, kStep);
    benchmark::DoNotOptimize(props.opaque.count());
  }
  state.SetItemsProcessed(state.iterations() * kProps);
}
BENCHMARK(BM_PropsFrame)->Unit(benchmark::kMicrosecond);

// The same bodies' transforms copied into a node matrix each through a default motion state.
void BM_MotionStateCopy(benchmark::State& state) {
  // The same set-up as BM_PropsFrame, so both benchmarks work on the same bodies and nodes. The
  // raw pointers gathered below stay good while props lives.
  Props props;
  if (props.objects.size() != kProps) {
    state.SkipWithError("the prop kind could not be built");
    return;
  }
  std::vector<btRigidBody*> bodies;
  std::vector<gfx::SceneNode*> nodes;
  for (auto& o : props.objects) {
    bodies.push_back(o->getPhysicsSystem()->rigidBodies()[0]->nativeBody());
    nodes.push_back(o->bodyNode(0));
  }
  std::vector<btDefaultMotionState> states(kProps);
  for (auto _ : state) {
    for (int i = 0; i < kProps; ++i) {
      // The states have the default identity centre-of-mass offset, so the transform read back is
      // the one just stored.
      states[i].setWorldTransform(bodies[i]->getWorldTransform());
      btTransform t;
      states[i].getWorldTransform(t);
      // Writes 16 floats with each basis vector in four consecutive values and the translation in
      // the last four, so it lands in row m[3], the row setTransform is given the position in.
      t.getOpenGLMatrix(&nodes[i]->local.m[0][0]);
      nodes[i]->updateWorldMatrix();
    }
    // Reads one result so that the copies count as used.
    benchmark::DoNotOptimize(nodes[0]->world.m[3][0]);
  }
  state.SetItemsProcessed(state.iterations() * kProps);
}
BENCHMARK(BM_MotionStateCopy)->Unit(benchmark::kMicrosecond);

}  // namespace
