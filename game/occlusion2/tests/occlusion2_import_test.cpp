// The voxel occlusion's records and importers: registrations and 32-bit
// sizes, the importers' edge cases, linking to levelc meshes, the run-time
// slot a file carries, grids that break their rules, prototypes and object
// instances, and the debug-level reports of failed checks.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "core/tests/log_capture.h"
#include "datacompile/rtti/rtti_table.h"
#include "datacompile/type/layout.h"
#include "game/environment/environment_object.h"
#include "game/occlusion2/tests/occlusion2_fixture.h"

namespace game::occlusion2 {
namespace {

using occlusiontest::Box;
using occlusiontest::obj;
using occlusiontest::sceneOf;

// Three nodes over seven render nodes: a with three materials, b and c with
// two; the blue items go to the second item list.
const char* kThreeNodes = "level t\nmesh parts parts.obj\nlayer 1 blue\n";
// One render node for each material of each box makes 3 + 2 + 2 = 7: four in the first item list
// and the three blue ones in the second.
std::string threeNodes() {
  return obj({{"a", {0, 0, 0}, {1, 1, 1}, {"red", "green", "blue"}},
              {"b", {2, 0, 0}, {3, 1, 1}, {"red", "blue"}},
              {"c", {4, 0, 0}, {5, 1, 1}, {"green", "blue"}}});
}

// Checks two sizes for each type: the 32-bit layout against fixed numbers, and the registered
// record against this build's sizeof.
TEST(Occlusion2Records, EveryTypeIsRegisteredWithItsSizeOnThe32BitLayout) {
  using datacompile::layout32;
  using datacompile::layoutOf;
  struct Row {
    const char* name;
    std::uint64_t size;
    std::uint64_t native;
  } rows[] = {
      {"game::occlusion2::Scene", layoutOf<Scene>(layout32()).size, sizeof(Scene)},
      {"game::occlusion2::ObjectPrototype", layoutOf<ObjectPrototype>(layout32()).size, sizeof(ObjectPrototype)},
      {"game::occlusion2::Mesh", layoutOf<Mesh>(layout32()).size, sizeof(Mesh)},
      {"game::occlusion2::SceneNode", layoutOf<SceneNode>(layout32()).size, sizeof(SceneNode)},
      {"game::occlusion2::AABB", layoutOf<AABB>(layout32()).size, sizeof(AABB)},
      {"game::occlusion2::Sphere", layoutOf<Sphere>(layout32()).size, sizeof(Sphere)},
      {"game::occlusion2::Occluders", layoutOf<Occluders>(layout32()).size, sizeof(Occluders)},
      {"game::occlusion2::Occluder", layoutOf<Occluder>(layout32()).size, sizeof(Occluder)},
      {"game::occlusion2::PlanarConvexPoints", layoutOf<PlanarConvexPoints>(layout32()).size,
       sizeof(PlanarConvexPoints)},
      {"game::occlusion2::Plane", layoutOf<Plane>(layout32()).size, sizeof(Plane)},
      {"game::occlusion2::ViewVoxelGrid", layoutOf<ViewVoxelGrid>(layout32()).size, sizeof(ViewVoxelGrid)},
      {"game::occlusion2::ViewVoxels", layoutOf<ViewVoxels>(layout32()).size, sizeof(ViewVoxels)},
      {"game::occlusion2::ViewVoxel", layoutOf<ViewVoxel>(layout32()).size, sizeof(ViewVoxel)},
      {"game::occlusion2::CompressedIntegerSequence", layoutOf<CompressedIntegerSequence>(layout32()).size,
       sizeof(CompressedIntegerSequence)},
  };
  // In the order of the rows. A SceneNode takes 4 bytes for id, 12 of padding up to the box's
  // 16-byte alignment, 32 for the box, 32 for the sphere and 4 for the slot, 84 in all, rounded up
  // to 96.
  const std::uint64_t expected[] = {80, 16, 16, 96, 32, 32, 8, 48, 48, 32, 48, 8, 8, 8};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(rows[i].size, expected[i]) << rows[i].name;
    const datacompile::RttiRecord* record = datacompile::findRttiRecord(datacompile::makeRttiDef(rows[i].name));
    // Stops the test here, since the next line reads through the record.
    ASSERT_NE(record, nullptr) << rows[i].name;
    EXPECT_EQ(record->size, rows[i].native) << rows[i].name;
  }
  auto at = [](auto member) { return datacompile::layoutOffsetOf(member, datacompile::layout32()); };
  // The mesh fills bytes 0..15 and the occluders 16..23; the grid starts with a Vector4 and so
  // moves on to 32.
  EXPECT_EQ(at(&Scene::occluders), 16);
  EXPECT_EQ(at(&Scene::grid), 32);
  EXPECT_EQ(at(&Mesh::nodes), 8);
  EXPECT_EQ(at(&Mesh::runtime), 12);
  EXPECT_EQ(at(&SceneNode::box), 16);
  EXPECT_EQ(at(&SceneNode::sphere), 48);
  EXPECT_EQ(at(&SceneNode::runtime), 80);
  EXPECT_EQ(at(&ViewVoxelGrid::cellSize), 16);
  EXPECT_EQ(at(&ViewVoxelGrid::voxels), 32);
  EXPECT_EQ(at(&CompressedIntegerSequence::wordCount), 4);
}

TEST(Occlusion2Records, ASetHoldsItsBitsAndNothingPastItsWords) {
  // The first word holds numbers 0 and 31, and bit 1 of the second is 32 + 1 = 33. Numbers from 64
  // on lie past both words.
  std::uint32_t words[] = {0x80000001u, 0x2u};
  CompressedIntegerSequence set{words, 2};
  for (std::uint32_t i : {0u, 31u, 33u}) EXPECT_TRUE(set.contains(i)) << i;
  for (std::uint32_t i : {1u, 30u, 32u, 34u, 63u, 64u, 1000u}) EXPECT_FALSE(set.contains(i)) << i;
  // The word count is tested before the words are read, so a null pointer with count 0 holds
  // nothing.
  CompressedIntegerSequence empty{nullptr, 0};
  EXPECT_FALSE(empty.contains(0));
}

using Occlusion2ImportTest = occlusiontest::Occlusion2Test;

// Runs the cases in turn on one importer and one loaded mesh. Each case starts with all slots
// free, because the loop below releases what the one before it imported.
TEST_F(Occlusion2ImportTest, TheImportersEdgeCases) {
  ASSERT_NE(loadMesh(kThreeNodes, "parts.obj", threeNodes()), nullptr);
  auto occupied = [&] {
    std::uint32_t n = 0;
    for (std::uint32_t i = 0; i < Importer::kSlotCount; ++i) n += importer().sceneSlot(i).free ? 0 : 1;
    return n;
  };
  // Makes a section without importing it, so that a case can import it, have it refused or leave
  // it aside.
  auto scene = [&](const std::string& mesh, const std::vector<std::string>& nodes) {
    levelc::OcclusionImage image;
    sceneOf(&image, mesh, nodes);
    return write(image);
  };
  // An ASSERT that fails inside run leaves that case alone, and the loop goes on to the clean-up
  // after it.
  struct Case {
    const char* name;
    std::function<void()> run;
  } cases[] = {
      {"a 129th scene is refused, and the lowest freed slot is taken next",
       [&] {
         // No level mesh is called "nothing", so these scenes take slots without linking to
         // anything.
         std::vector<occlusiontest::LoadedSection*> held;
         for (std::uint32_t i = 0; i < Importer::kSlotCount; ++i) {
           held.push_back(scene("nothing", {"a"}));
           ASSERT_TRUE(importScene(held.back()));
         }
         EXPECT_FALSE(importScene(scene("nothing", {"a"})));
         EXPECT_EQ(occupied(), Importer::kSlotCount);
         // Slot 17 is freed before slot 5, so giving the next scene the slot that was freed first
         // would pick 17.
         EXPECT_TRUE(releaseScene(held[17]));
         EXPECT_TRUE(releaseScene(held[5]));
         occlusiontest::LoadedSection* next = scene("nothing", {"a"});
         ASSERT_TRUE(importScene(next));
         EXPECT_EQ(importer().sceneSlot(5).handle, next->handle);
         EXPECT_TRUE(importer().sceneSlot(17).free);
       }},
      {"versions 8 and 10 are refused without loading the image",
       [&] {
         for (std::uint32_t version : {8u, 10u}) {
           occlusiontest::LoadedSection* s = scene("parts", {"a"});
           // Loading relocates the image in place, so bytes that compare equal after the refusal
           // show that it was never begun.
           std::vector<std::byte> before(s->bytes.data(), s->bytes.data() + s->bytes.size());
           EXPECT_FALSE(importScene(s, version)) << version;
           EXPECT_EQ(std::memcmp(before.data(), s->bytes.data(), before.size()), 0) << version;
         }
         EXPECT_EQ(occupied(), 0u);
       }},
      {"a mesh name no level mesh has loads unlinked and releases",
       [&] {
         // Differs from the loaded mesh "parts" by its capital alone: names are matched by case.
         occlusiontest::LoadedSection* s = scene("Parts", {"a", "b"});
         ASSERT_TRUE(importScene(s));
         const Scene* loaded = importer().sceneSlot(0).scene;
         ASSERT_NE(loaded, nullptr);
         EXPECT_EQ(loaded->mesh.runtime, nullptr);
         EXPECT_EQ(loaded->mesh.nodes[0].runtime, nullptr);
         EXPECT_TRUE(releaseScene(s));
         EXPECT_TRUE(importer().sceneSlot(0).free);
       }},
      {"a node name the mesh lacks gets no runtime",
       [&] {
         // The missing name stands between two known ones, to show that linking passes over it and
         // goes on.
         ASSERT_TRUE(importScene(scene("parts", {"a", "absent", "c"})));
         const Mesh& mesh = importer().sceneSlot(0).scene->mesh;
         ASSERT_NE(mesh.runtime, nullptr);
         EXPECT_NE(mesh.nodes[0].runtime, nullptr);
         EXPECT_EQ(mesh.nodes[1].runtime, nullptr);
         EXPECT_NE(mesh.nodes[2].runtime, nullptr);
       }},
      {"of two nodes naming one render scene node only the first gets its render nodes",
       [&] {
         // Both find the same render scene node, but a render node is given to the first pair that
         // matches. The first therefore gets b's red and blue ones, and the second counts none, so
         // its list is never made.
         ASSERT_TRUE(importScene(scene("parts", {"b", "b"})));
         const Mesh& mesh = importer().sceneSlot(0).scene->mesh;
         ASSERT_NE(mesh.nodes[0].runtime, nullptr);
         ASSERT_NE(mesh.nodes[1].runtime, nullptr);
         EXPECT_EQ(mesh.nodes[1].runtime->gfxSceneNode, mesh.nodes[0].runtime->gfxSceneNode);
         ASSERT_NE(mesh.nodes[0].runtime->renderNodes, nullptr);
         EXPECT_EQ(mesh.nodes[0].runtime->renderNodes->count, 2u);
         EXPECT_EQ(mesh.nodes[1].runtime->renderNodes, nullptr);
         EXPECT_EQ(mesh.nodes[1].runtime->renderNodeCount, 0u);
       }},
      {"releasing a handle no slot holds fails and changes nothing",
       [&] {
         occlusiontest::LoadedSection* s = scene("parts", {"a"});
         ASSERT_TRUE(importScene(s));
         // Has the same contents as the imported section and differs in its handle, which is what
         // the release goes by.
         occlusiontest::LoadedSection* other = scene("parts", {"a"});
         EXPECT_FALSE(releaseScene(other));
         EXPECT_EQ(occupied(), 1u);
         EXPECT_EQ(importer().sceneSlot(0).handle, s->handle);
         EXPECT_NE(importer().sceneSlot(0).scene->mesh.runtime, nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.run();
    // After each case a slot is either free or holds a scene, even when the case failed halfway.
    for (std::uint32_t i = 0; i < Importer::kSlotCount; ++i)
      ASSERT_TRUE(importer().sceneSlot(i).free || importer().sceneSlot(i).scene);
    // The next case then finds its scene in slot 0 again.
    releaseAllScenes();
  }
}

// The scene names its nodes in another order than the mesh, so a link made by position and not by
// name would fail here.
TEST_F(Occlusion2ImportTest, ALevelcMeshLinksEachNodeToItsRenderNodesInOrder) {
  LevelMesh* mesh = loadMesh(kThreeNodes, "parts.obj", threeNodes());
  ASSERT_NE(mesh, nullptr);
  // The sum guards the pointers taken below, which reach up to l0[3] and l1[2].
  ASSERT_EQ(mesh->layers[0].count + mesh->layers[1].count, 7u);
  levelc::OcclusionImage image;
  sceneOf(&image, "parts", {"c", "a", "b"});
  ASSERT_TRUE(importScene(write(image)));
  const Mesh& linked = importer().sceneSlot(0).scene->mesh;
  ASSERT_NE(linked.runtime, nullptr);
  EXPECT_EQ(linked.runtime->levelMesh, instanceOf(mesh));
  // The level mesh's item lists are read as render nodes in place, just as instanceOf reads the
  // whole mesh as an instance.
  auto* l0 = reinterpret_cast<RenderNode*>(mesh->layers[0].nodes);
  auto* l1 = reinterpret_cast<RenderNode*>(mesh->layers[1].nodes);
  // The first list: a.red, a.green, b.red, c.green; the second: the blues.
  const std::vector<RenderNode*> expected[] = {{&l0[3], &l1[2]}, {&l0[0], &l0[1], &l1[0]}, {&l0[2], &l1[1]}};
  const char* names[] = {"c", "a", "b"};
  for (std::uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    const SceneNodeRuntime* runtime = linked.nodes[i].runtime;
    ASSERT_NE(runtime, nullptr);
    EXPECT_EQ(runtime->gfxSceneNode, mesh->index->findFirst(names[i]));
    // What the counting pass found and what the filling pass stored must agree.
    EXPECT_EQ(runtime->renderNodeCount, expected[i].size());
    EXPECT_EQ(runtime->filled, expected[i].size());
    EXPECT_EQ(runtime->flag, 0);
    ASSERT_NE(runtime->renderNodes, nullptr);
    EXPECT_EQ(std::vector<RenderNode*>(runtime->renderNodes->nodes,
                                       runtime->renderNodes->nodes + runtime->renderNodes->count),
              expected[i]);
  }
  // Linking by itself hides nothing.
  EXPECT_EQ(mesh->layers[0].nodes[0].visible, 1u);
}

// The mesh name matches no level mesh, so linking cannot write the slot, and a null there can come
// from loading alone.
TEST_F(Occlusion2ImportTest, ARuntimeValueTheFileCarriesIsNullAfterLoading) {
  levelc::OcclusionImage image;
  sceneOf(&image, "nothing", {"a", "b"});
  occlusiontest::LoadedSection* first = write(image);
  // Written from the same image, so its records lie at the same offsets as in the first section.
  occlusiontest::LoadedSection* second = write(image);
  ASSERT_TRUE(importScene(first));
  // Where the second node's slot lies in the section; the copy carries a value there.
  const SceneNode& node = importer().sceneSlot(0).scene->mesh.nodes[1];
  // The loaded records lie inside the section's own bytes, so the difference is an offset that
  // holds for the other section too.
  std::size_t at = reinterpret_cast<const std::byte*>(&node.runtime) - first->bytes.data();
  const std::uint64_t stale = 0x1234567890ull;
  // Must come before the import, which is what empties the slot.
  std::memcpy(second->bytes.data() + at, &stale, sizeof stale);
  ASSERT_TRUE(importScene(second));
  EXPECT_EQ(importer().sceneSlot(1).scene->mesh.nodes[1].runtime, nullptr);
}

// Each case changes one thing in a sound grid of a single cell. A broken grid costs the scene its
// cells, but neither the import nor the link.
TEST_F(Occlusion2ImportTest, GridsBreakingTheirRulesLoadAsScenesWithoutCells) {
  ASSERT_NE(loadMesh(kThreeNodes, "parts.obj", threeNodes()), nullptr);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::function<void(ViewVoxelGrid&)> change;
    // What hasCells should be. Sizes of 65536 x 65536 x 1 make 2^32, which cut to 32 bits is 0 and
    // would seem to fit the table; three sizes of 0x7FFFFFFF come near 2^93. A size of 0 needs no
    // entries, so it keeps the rules, and no position falls inside it.
    bool cells;
  } cases[] = {
      {"a sound grid", [](ViewVoxelGrid&) {}, true},
      {"cell size 0", [](ViewVoxelGrid& g) { g.cellSize = 0; }, false},
      {"cell size below 0", [](ViewVoxelGrid& g) { g.cellSize = -1; }, false},
      {"cell size NaN", [nan](ViewVoxelGrid& g) { g.cellSize = nan; }, false},
      {"cell size infinite", [](ViewVoxelGrid& g) { g.cellSize = std::numeric_limits<float>::infinity(); }, false},
      {"a negative size", [](ViewVoxelGrid& g) { g.sizeY = -1; }, false},
      {"a table shorter than the cells", [](ViewVoxelGrid& g) { g.sizeX = 2; }, false},
      {"sizes whose product passes 32 bits", [](ViewVoxelGrid& g) { g.sizeX = g.sizeY = 65536; }, false},
      {"sizes whose product passes 64 bits",
       [](ViewVoxelGrid& g) { g.sizeX = g.sizeY = g.sizeZ = 0x7FFFFFFF; }, false},
      {"no cells at all", [](ViewVoxelGrid& g) { g.sizeX = 0; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    levelc::OcclusionImage image;
    sceneOf(&image, "parts", {"a", "b"}, {1});
    // Changes the sizes after the one-entry table is made, so the table keeps its count of 1.
    c.change(image.scene.grid);
    occlusiontest::LoadedSection* s = write(image);
    ASSERT_TRUE(importScene(s));
    EXPECT_EQ(importer().sceneSlot(0).hasCells, c.cells);
    // It links all the same.
    EXPECT_NE(importer().sceneSlot(0).scene->mesh.nodes[1].runtime, nullptr);
    // Frees slot 0, where the next case looks for its scene.
    EXPECT_TRUE(releaseScene(s));
  }
}

// Provokes three failed checks, a wrong version, an unknown handle and a missing importer, and
// expects one debug line for each, in that order.
TEST_F(Occlusion2ImportTest, FailedChecksReachTheLogAtDebugLevel) {
  levelc::OcclusionImage image;
  sceneOf(&image, "nothing", {"a"});
  occlusiontest::LoadedSection* s = write(image);
  {
    // Captures at the default level, where the refusal must leave no line.
    testing_output::LogCapture quiet("occlusion");
    EXPECT_FALSE(importScene(s, 8));
    EXPECT_TRUE(quiet.lines.empty()) << quiet.text();
  }
  testing_output::LogCapture log("occlusion", vel::MSG_DEBUG);
  EXPECT_FALSE(importScene(s, 8));
  // The section was refused above, so no slot has its handle.
  EXPECT_FALSE(releaseScene(s));
  ObjectPrototypeImporter::destroy();
  Importer::destroy();
  ASSERT_TRUE(ObjectPrototypeImporter::create());
  // A scene section will do here: the missing importer is noticed before the contents matter.
  EXPECT_FALSE(importPrototype(s));
  // Made again before the checks, since a failed ASSERT leaves the test and TearDown still needs
  // the importer.
  ASSERT_TRUE(Importer::create());
  // Three exactly, so destroying and creating the importers logs nothing.
  ASSERT_EQ(log.lines.size(), 3u) << log.text();
  for (std::uint32_t level : log.levels) EXPECT_EQ(level, vel::MSG_DEBUG);
  EXPECT_NE(log.lines[0].find("occlusion2::Importer: "), std::string::npos) << log.lines[0];
  EXPECT_NE(log.lines[0].find("importer.cpp:"), std::string::npos) << log.lines[0];
  EXPECT_NE(log.lines[0].find("version == kVersion : wrong version"), std::string::npos) << log.lines[0];
  EXPECT_NE(log.lines[1].find(": failed to find slot with given sbfHandle"), std::string::npos) << log.lines[1];
  EXPECT_NE(log.lines[2].find("Importer::exists() : occlusion2::Importer not exists"), std::string::npos)
      << log.lines[2];
}

// Two props of one kind, each with its own render instance, and a prototype
// of the kind's mesh.
class ObjectInstanceTest : public occlusiontest::Occlusion2Test {
 protected:
  // Loads the kind's mesh first, then makes the objects from it and imports a prototype naming two
  // of its three nodes. No instances exist until a test rebuilds them.
  void SetUp() override {
    Occlusion2Test::SetUp();
    kind = loadMesh(kThreeNodes, "parts.obj", threeNodes());
    ASSERT_NE(kind, nullptr);
    entry.mesh = kind;
    for (auto& object : objects) object = std::make_unique<EnvironmentObject>(&entry, false, false);
    sceneOf(&image, "parts", {"a", "c"});
    prototype = writePrototype(image);
    ASSERT_TRUE(importPrototype(prototype));
  }
  void TearDown() override {
    // Instances hold pointers into the objects' render instances, so they go before the objects,
    // and the objects before the mesh is released.
    importer().destroyAllObjectInstances();
    for (auto& object : objects) object.reset();
    Occlusion2Test::TearDown();
  }

  LevelMesh* kind = nullptr;
  // Declared before the objects, which are made from its address, and so outlives them.
  EnvironmentEntry entry;
  std::unique_ptr<EnvironmentObject> objects[2];
  levelc::OcclusionImage image;
  occlusiontest::LoadedSection* prototype = nullptr;
};

// Walks the instance list beside the objects, which expects it in the order the objects were made.
TEST_F(ObjectInstanceTest, ARebuildMakesAnInstanceOfEachObjectWithItsOwnNodes) {
  importer().rebuildObjectInstances();
  ASSERT_EQ(importer().instanceCount(), 2u);
  const ObjectPrototype* loaded = importer().prototypeSlot(0).prototype;
  ASSERT_NE(loaded->mesh.runtime, nullptr);
  // The prototype links to the mesh description itself, and each instance to its object's own
  // render instance.
  EXPECT_EQ(loaded->mesh.runtime->levelMesh, instanceOf(kind));
  const Importer::ObjectInstance* instance = importer().firstInstance();
  for (auto& object : objects) {
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->prototype, loaded);
    // Each instance has its own copy of the nodes, as one shared runtime slot could not serve two
    // objects.
    EXPECT_NE(instance->mesh.nodes, loaded->mesh.nodes);
    ASSERT_EQ(instance->mesh.nodeCount, 2u);
    ASSERT_NE(instance->mesh.runtime, nullptr);
    EXPECT_EQ(instance->mesh.runtime->levelMesh, object->instance());
    for (std::uint32_t i = 0; i < 2; ++i) {
      EXPECT_STREQ(instance->mesh.nodes[i].id, loaded->mesh.nodes[i].id);
      // The prototype's nodes stay unlinked; the runtimes hang on the instances' copies.
      EXPECT_EQ(loaded->mesh.nodes[i].runtime, nullptr);
      const SceneNodeRuntime* runtime = instance->mesh.nodes[i].runtime;
      ASSERT_NE(runtime, nullptr);
      EXPECT_EQ(runtime->gfxSceneNode, object->instance()->index->findFirst(loaded->mesh.nodes[i].id));
      ASSERT_NE(runtime->renderNodes, nullptr);
      const auto& layers = object->instance()->layers;
      // Both a and c have a material in the first item list, so their first render node must lie
      // within this object's list and not in the kind's or the other object's.
      RenderNode* first = runtime->renderNodes->nodes[0];
      EXPECT_TRUE(first >= layers[0].nodes && first < layers[0].nodes + layers[0].count);
    }
    instance = instance->next;
  }
  // The list ends after the two objects.
  EXPECT_EQ(instance, nullptr);
  // A second rebuild starts over.
  importer().rebuildObjectInstances();
  // Still 2 and not 4, so the old instances were dropped.
  EXPECT_EQ(importer().instanceCount(), 2u);
}

// Instances go in two ways, by destroying them all or by releasing the prototype they were made
// from; the second rebuild shows that the first way leaves the prototype usable.
TEST_F(ObjectInstanceTest, DestroyingAllAndReleasingThePrototypeFreeTheInstances) {
  importer().rebuildObjectInstances();
  importer().destroyAllObjectInstances();
  EXPECT_EQ(importer().instanceCount(), 0u);
  EXPECT_EQ(importer().firstInstance(), nullptr);
  importer().rebuildObjectInstances();
  ASSERT_EQ(importer().instanceCount(), 2u);
  EXPECT_TRUE(releasePrototype(prototype));
  EXPECT_EQ(importer().instanceCount(), 0u);
  EXPECT_TRUE(importer().prototypeSlot(0).free);
  // The slot was freed above, so the same handle is no longer found.
  EXPECT_FALSE(releasePrototype(prototype));
}

// Both importing and releasing a prototype need the main importer, and without it they answer
// false.
TEST_F(ObjectInstanceTest, ThePrototypesImporterRefusesWithoutTheImporter) {
  // Takes the fixture's prototype out first, so that TearDown has none left to release from the
  // importer made anew.
  ASSERT_TRUE(releasePrototype(prototype));
  ObjectPrototypeImporter::destroy();
  Importer::destroy();
  ASSERT_TRUE(ObjectPrototypeImporter::create());
  EXPECT_FALSE(importPrototype(prototype));
  EXPECT_FALSE(releasePrototype(prototype));
  ASSERT_TRUE(Importer::create());
  // A section is relocated once: a new one comes in.
  occlusiontest::LoadedSection* again = writePrototype(image);
  // The refused version leaves the section untouched, so the next line can import the very same
  // one.
  EXPECT_FALSE(importPrototype(again, 10));
  EXPECT_TRUE(importPrototype(again));
}

}  // namespace
}  // namespace game::occlusion2
