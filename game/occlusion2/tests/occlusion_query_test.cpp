// The voxel occlusion's per-view query, the object instances' test, the
// sphere occlusion's import and culling, both systems through the port in
// the level's order, and the debug keys.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "app/gprj/hdl_map_init.h"
#include "app/ornp/hdl_timer.h"
#include "core/mem/allocation.h"
#include "game/environment/environment_object.h"
#include "game/occlusion/occlusion_importer.h"
#include "game/occlusion2/debug_key_handler.h"
#include "game/occlusion2/start_up.h"
#include "game/occlusion2/tests/occlusion2_fixture.h"
#include "game/ports/occlusion.h"
#include "gfx/queue/render_item_list.h"
#include "gfx/scene/camera.h"
#include "gfx/scene/render_item.h"
#include "input/inp/device_keyboard.h"
#include "input/inp/device_list.h"
#include "input/inp/event_group.h"
#include "input/tests/test_device.h"
#include "math/frustum/frustum.h"
#include "tools/levelc/occlusion_spheres.h"

namespace game::occlusion2 {
namespace {

using occlusiontest::Box;
using occlusiontest::LoadedSection;
using occlusiontest::obj;

// The parts mesh comes from the text of threeNodes, and layer 1 takes the blue material that all
// three objects carry.
const char* kThreeNodes = "level t\nmesh parts parts.obj\nlayer 1 blue\n";
// Three unit boxes with gaps between them. Object a has three materials and b and c two each. The
// levelc test below counts three render nodes for a, one for each material.
std::string threeNodes() {
  return obj({{"a", {0, 0, 0}, {1, 1, 1}, {"red", "green", "blue"}},
              {"b", {2, 0, 0}, {3, 1, 1}, {"red", "blue"}},
              {"c", {4, 0, 0}, {5, 1, 1}, {"green", "blue"}}});
}

// A grid of cells of the given edge whose every cell has data: cell i hides
// the nodes of hides(i).
void gridOf(levelc::OcclusionImage* image, const std::string& mesh, const std::vector<std::string>& nodes,
            math::Vector4 origin, float cell, std::int32_t x, std::int32_t y, std::int32_t z,
            const std::function<std::vector<std::uint32_t>(std::uint32_t)>& hides) {
  image->meshName = mesh;
  // The box runs half a unit either way from the origin, and 0.87 is just over its half diagonal,
  // sqrt(0.75) = 0.866.
  for (const std::string& n : nodes) image->addNode(n, {{-0.5f, -0.5f, -0.5f, 0}, {0.5f, 0.5f, 0.5f, 0}}, {}, 0.87f);
  // One bitmap for each cell. The cell index runs fastest in z, then y, then x, so cell (cx, cy,
  // cz) has index (cx * sizeY + cy) * sizeZ + cz.
  image->bitmaps.assign(static_cast<std::size_t>(x) * y * z, {});
  for (std::uint32_t i = 0; i < image->bitmaps.size(); ++i) {
    std::vector<std::uint32_t>& bits = image->bitmaps[i];
    std::vector<std::uint32_t> hidden = hides(i);
    // A bitmap of one empty word still makes a cell with data.
    bits.assign(1, 0);
    for (std::uint32_t n : hidden) {
      // The bitmap grows only to the word of the highest hidden node, so it may be shorter than
      // the node list. One of the applyView cases relies on this.
      if (bits.size() <= n / 32) bits.resize(n / 32 + 1);
      // Node n is bit n % 32 of word n / 32: node 33 sets bit 1 of word 1.
      bits[n / 32] |= 1u << (n % 32);
    }
  }
  image->scene.grid.origin = origin;
  image->scene.grid.cellSize = cell;
  image->scene.grid.sizeX = x;
  image->scene.grid.sizeY = y;
  image->scene.grid.sizeZ = z;
  // Linking comes last, once the names, bitmaps and grid are filled in. Some tests still change a
  // plain number of the grid afterwards, before they write the image.
  image->link();
}

// Sets the position only. That is enough for the grid query; a test that also culls spheres must
// set viewProjection itself.
gfx::Camera cameraAt(float x, float y, float z) {
  gfx::Camera camera;
  camera.position = {x, y, z, 1};
  return camera;
}

math::Matrix44 placed(float x, float y, float z, float sx = 1, float sy = 1, float sz = 1) {
  // Row vector convention: the scale is on the diagonal and the translation in the last row.
  // placed(0, 0, 0, 1e-3f, 1e-3f, 1e-3f) maps x = 1000 to 1 and leaves w at 1, so the clip limits
  // become a plain box.
  return {{{sx, 0, 0, 0}, {0, sy, 0, 0}, {0, 0, sz, 0}, {x, y, z, 1}}};
}

// A box frustum: x and y within +-1000, z from 0 to 1000.
math::Matrix44 boxViewProjection() { return placed(0, 0, 0, 1e-3f, 1e-3f, 1e-3f); }

// Holds one loaded level mesh with the nodes a, b and c, and the sphere importer beside the voxel
// importer of the base fixture. Tests read results from the render nodes' visible words. These
// start at 7, while the two systems write 0 for hidden and 1 for shown, so a 7 left at the end
// means that nothing touched the node.
class OcclusionQueryTest : public occlusiontest::Occlusion2Test {
 protected:
  void SetUp() override {
    Occlusion2Test::SetUp();
    // The sphere importer is a single instance reached through OcclusionImporter::get(), so it
    // must exist before any helper imports a sphere section.
    ASSERT_TRUE(OcclusionImporter::create());
    mesh = loadMesh(kThreeNodes, "parts.obj", threeNodes());
    ASSERT_NE(mesh, nullptr);
    setWords(7);
  }
  void TearDown() override {
    // The sections are released through the importer, so this must come before destroy().
    releaseAllSpheres();
    OcclusionImporter::destroy();
    Occlusion2Test::TearDown();
  }

  // Every render node's visible word.
  void setWords(std::uint32_t word) {
    // Writes to all render nodes of all layers, including those without an item.
    for (auto& layer : mesh->layers)
      for (std::uint32_t i = 0; i < layer.count; ++i) layer.nodes[i].visible = word;
  }
  // The word of the first render node of the named node.
  std::uint32_t word(const char* node) {
    // Finds the render node through its item's scene node, skipping entries without an item. The
    // answer 99 for an unknown name differs from 0, 1 and 7, so a failed lookup cannot pass for a
    // result.
    gfx::SceneNode* n = mesh->index->findFirst(node);
    for (auto& layer : mesh->layers)
      for (std::uint32_t i = 0; i < layer.count; ++i)
        if (layer.nodes[i].item && layer.nodes[i].item->node == n) return layer.nodes[i].visible;
    return 99;
  }
  gfx::SceneNode* node(const char* name) { return mesh->index->findFirst(name); }

  // Builds a sphere section for a mesh name, with the nodes a, b and c, and returns it loaded but
  // not imported. A nonzero handle replaces the section's own, which lets a test give two sections
  // the same handle.
  LoadedSection* spheres(const std::string& meshName, std::uint32_t handle = 0) {
    levelc::SphereImage image;
    image.meshName = meshName;
    // Each sphere sits at its node's origin, and its radius is the half diagonal of a unit box.
    for (const char* n : {"a", "b", "c"}) image.addNode(n, {0, 0, 0, 0}, std::sqrt(0.75f));
    image.link();
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(levelc::sphereSection(image, &bytes, &error)) << error;
    LoadedSection* s = keep(bytes.data(), bytes.size());
    if (handle) s->handle = handle;
    return s;
  }
  bool importSpheres(LoadedSection* s, std::uint32_t version = OcclusionImporter::kVersion) {
    // The reader is rewound so that every import starts at the beginning of the section, wherever
    // the last read stopped.
    s->reader->Seek(0, fs::FS_SEEK_SET);
    bool taken =
        OcclusionImporter::get()->OnDataImport(nullptr, version, s->bytes.data(), s->reader.get(), s->handle, nullptr);
    // Only a section that was taken is remembered. A refused one holds no slot and must not be
    // released at the end.
    if (taken) spheres_.push_back(s);
    return taken;
  }
  bool releaseSpheres(LoadedSection* s) {
    // Taken off the list first, so that the clean-up does not release the same section a second
    // time.
    std::erase(spheres_, s);
    return OcclusionImporter::get()->release(nullptr, s->bytes.data(), s->reader.get(), s->handle);
  }
  void releaseAllSpheres() {
    for (LoadedSection* s : spheres_) OcclusionImporter::get()->release(nullptr, s->bytes.data(), s->reader.get(), s->handle);
    // Emptying the list makes a repeated call harmless: tests that clean up after each case are
    // followed by TearDown, which calls this again.
    spheres_.clear();
  }

  LevelMesh* mesh = nullptr;

 private:
  // The sections imported and not yet released through releaseSpheres.
  std::vector<LoadedSection*> spheres_;
};

TEST_F(OcclusionQueryTest, FindCellTakesOnlyPositionsInsideTheGrid) {
  levelc::OcclusionImage image;
  // The grid has 3 x 2 x 4 cells of edge 2 from (1, 2, 3), so it spans x 1 to 7, y 2 to 6 and z 3
  // to 11. Nothing is hidden, yet every cell has data. A cell without data would be a null pointer
  // and look the same as a miss.
  gridOf(&image, "parts", {"a"}, {1, 2, 3, 0}, 2, 3, 2, 4, [](std::uint32_t) { return std::vector<std::uint32_t>{}; });
  ASSERT_TRUE(importScene(write(image)));
  const ViewVoxelGrid& grid = importer().sceneSlot(0).scene->grid;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    math::Vector4 at;
    // Worked out for "inside": (3.5 - 1) / 2 = 1.25, (4.5 - 2) / 2 = 1.25 and (8.9 - 3) / 2 = 2.95
    // give cell (1, 1, 2), index 14. The far corner gives 23, the last of 24. A position 0.5 below
    // the origin is -0.25 cells, which truncation would turn into cell 0, so it has to be refused
    // by its sign. The values of 1e30 and NaN do not fit an integer index at all.
    int cell;  // -1: none
  } cases[] = {
      {"the minimum corner", {1, 2, 3, 0}, 0},
      {"inside", {3.5f, 4.5f, 8.9f, 0}, (1 * 2 + 1) * 4 + 2},
      {"just inside the far corner", {6.99f, 5.99f, 10.99f, 0}, (2 * 2 + 1) * 4 + 3},
      {"less than a cell below the origin in x", {0.5f, 2, 3, 0}, -1},
      {"less than a cell below the origin in y", {1, 1.5f, 3, 0}, -1},
      {"less than a cell below the origin in z", {1, 2, 2.9f, 0}, -1},
      {"the far face in x", {7, 2, 3, 0}, -1},
      {"the far face in y", {1, 6, 3, 0}, -1},
      {"the far face in z", {1, 2, 11, 0}, -1},
      {"1e30 away", {1e30f, 2, 3, 0}, -1},
      {"1e30 below", {1, -1e30f, 3, 0}, -1},
      {"NaN", {nan, 2, 3, 0}, -1},
      {"NaN in z", {1, 2, nan, 0}, -1},
  };
  for (const Case& c : cases) {
    const ViewVoxel* expected = c.cell < 0 ? nullptr : grid.voxels.cells[c.cell];
    EXPECT_EQ(importer().findCell(0, c.at), expected) << c.name;
  }
  EXPECT_EQ(importer().findCell(1, {1, 2, 3, 0}), nullptr) << "a free slot";
  // One past the last slot index also gives null rather than a read outside the slots.
  EXPECT_EQ(importer().findCell(Importer::kSlotCount, {1, 2, 3, 0}), nullptr);
}

// Each case starts with all words at 7 and no scene loaded. A result of 1 is a node shown, 0 a
// node hidden and 7 a node left alone.
TEST_F(OcclusionQueryTest, ApplyViewSwitchesTheNodesOfTheCameraCell) {
  auto none = [](std::uint32_t) { return std::vector<std::uint32_t>{}; };
  struct Case {
    const char* name;
    std::function<void()> run;
  } cases[] = {
      {"a cell hides its nodes and shows the others",
       [&] {
         levelc::OcclusionImage image;
         // Bit 1 is b, the second name in the image's list.
         gridOf(&image, "parts", {"a", "b", "c"}, {0, 0, 0, 0}, 10, 1, 1, 1, [](std::uint32_t) {
           return std::vector<std::uint32_t>{1};
         });
         ASSERT_TRUE(importScene(write(image)));
         importer().applyView(cameraAt(5, 5, 5));
         EXPECT_EQ(word("a"), 1u);
         EXPECT_EQ(word("b"), 0u);
         EXPECT_EQ(word("c"), 1u);
       }},
      {"a bitmap shorter than the mesh shows the nodes past its end",
       [&] {
         std::vector<std::string> names;
         // The 32 absent names use up word 0, so a and b become nodes 32 and 33, whose bits would
         // be in word 1.
         for (int i = 0; i < 32; ++i) names.push_back("absent" + std::to_string(i));
         names.insert(names.end(), {"a", "b"});
         levelc::OcclusionImage image;
         gridOf(&image, "parts", names, {0, 0, 0, 0}, 10, 1, 1, 1, [](std::uint32_t) {
           std::vector<std::uint32_t> all;
           for (std::uint32_t i = 0; i < 32; ++i) all.push_back(i);
           return all;
         });
         // Checks the premise of the case: the highest hidden node is 31, so the bitmap stops at
         // one word and has no bits for a and b.
         ASSERT_EQ(image.bitmaps[0].size(), 1u);
         ASSERT_TRUE(importScene(write(image)));
         importer().applyView(cameraAt(5, 5, 5));
         EXPECT_EQ(word("a"), 1u);
         EXPECT_EQ(word("b"), 1u);
         // Node c is not in the image's list, so its word stays as it was, whereas a and b are in
         // the list and get a 1.
         EXPECT_EQ(word("c"), 7u);
       }},
      {"a null cell and a camera outside every grid keep the words",
       [&] {
         levelc::OcclusionImage image;
         occlusiontest::sceneOf(&image, "parts", {"a", "b"});  // one cell without data
         // With an edge of 10 the camera at (5, 5, 5) is inside the single cell, which is null.
         // The camera at x = -5 is in no cell.
         image.scene.grid.cellSize = 10;
         ASSERT_TRUE(importScene(write(image)));
         importer().applyView(cameraAt(5, 5, 5));
         importer().applyView(cameraAt(-5, 5, 5));
         EXPECT_EQ(word("a"), 7u);
         EXPECT_EQ(word("b"), 7u);
       }},
      {"an unlinked scene changes nothing",
       [&] {
         levelc::OcclusionImage image;
         // The cell would hide a if the scene were linked, but no loaded mesh bears the name
         // "nothing".
         gridOf(&image, "nothing", {"a", "b"}, {0, 0, 0, 0}, 10, 1, 1, 1, [](std::uint32_t) {
           return std::vector<std::uint32_t>{0};
         });
         ASSERT_TRUE(importScene(write(image)));
         importer().applyView(cameraAt(5, 5, 5));
         EXPECT_EQ(word("a"), 7u);
       }},
      {"a grid without cells changes nothing",
       [&] {
         levelc::OcclusionImage image;
         gridOf(&image, "parts", {"a"}, {0, 0, 0, 0}, 10, 1, 1, 1, [](std::uint32_t) {
           return std::vector<std::uint32_t>{0};
         });
         // The sizes now ask for 1 x 1 x 2 = 2 cells while the table has one. The import still
         // succeeds, and the query has to find no cell.
         image.scene.grid.sizeZ = 2;  // more cells than the table holds
         ASSERT_TRUE(importScene(write(image)));
         importer().applyView(cameraAt(5, 5, 5));
         EXPECT_EQ(word("a"), 7u);
       }},
      {"of two scenes on one mesh the later slot wins",
       [&] {
         // The bits follow each image's own list. Node a is bit 0 in the first image and bit 1 in
         // the second, which lists b before it.
         auto hiding = [](std::uint32_t) { return std::vector<std::uint32_t>{0}; };
         for (bool hiddenFirst : {true, false}) {
           levelc::OcclusionImage first, second;
           gridOf(&first, "parts", {"a"}, {0, 0, 0, 0}, 10, 1, 1, 1, hiddenFirst ? hiding : none);
           gridOf(&second, "parts", {"b", "a"}, {0, 0, 0, 0}, 10, 1, 1, 1,
                  hiddenFirst ? none : [](std::uint32_t) { return std::vector<std::uint32_t>{1}; });
           ASSERT_TRUE(importScene(write(first)));
           ASSERT_TRUE(importScene(write(second)));
           importer().applyView(cameraAt(5, 5, 5));
           // If the first scene hides a and the second shows it, the word ends at 1; the other way
           // round it ends at 0.
           EXPECT_EQ(word("a"), hiddenFirst ? 1u : 0u) << hiddenFirst;
           // Without this, the scenes of the first round would still hold slots and take part in
           // the second.
           releaseAllScenes();
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setWords(7);
    c.run();
    releaseAllScenes();
  }
}

TEST_F(OcclusionQueryTest, TwoViewsSetTheWordsEachBeforeTheirOwnLists) {
  ASSERT_TRUE(OcclusionImporter::exists());
  ASSERT_TRUE(startOcclusionPort());
  ports::Occlusion* port = ports::occlusion();
  ASSERT_NE(port, nullptr);
  levelc::OcclusionImage image;
  // Two cells along x: cell 0, for x from 0 to 10, hides a, and cell 1, for x from 10 to 20, hides
  // b.
  gridOf(&image, "parts", {"a", "b"}, {0, 0, 0, 0}, 10, 2, 1, 1,
         [](std::uint32_t i) { return std::vector<std::uint32_t>{i}; });
  ASSERT_TRUE(importScene(write(image)));
  std::vector<std::string> seen;
  auto view = [&](float x) {
    port->renderView(cameraAt(x, 5, 5));
    // The words must be read before the next renderView call, because the views share a single
    // word for each render node.
    seen.push_back(std::to_string(word("a")) + std::to_string(word("b")));
  };
  view(5);
  view(15);
  // Going back to the first cell shows that nothing of the second view is left: a is hidden again
  // and b shown again.
  view(5);
  EXPECT_EQ(seen, (std::vector<std::string>{"01", "10", "01"}));
  // Takes the port down so that it does not stay installed for later tests.
  ports::installOcclusion(nullptr);
}

TEST_F(OcclusionQueryTest, ARenderNodeInBothListsEndsWithTheGridsWordWhereItHasOne) {
  ASSERT_TRUE(startOcclusionPort());
  ASSERT_TRUE(importSpheres(spheres("parts")));
  levelc::OcclusionImage image;
  // One scene lists only a and hides it, the other lists only b and shows it. They never disagree
  // on a node, so the cases compare the grids with the spheres alone.
  gridOf(&image, "parts", {"a"}, {0, 0, 0, 0}, 10, 1, 1, 1, [](std::uint32_t) { return std::vector<std::uint32_t>{0}; });
  ASSERT_TRUE(importScene(write(image)));
  levelc::OcclusionImage shows;
  gridOf(&shows, "parts", {"b"}, {0, 0, 0, 0}, 10, 1, 1, 1, [](std::uint32_t) { return std::vector<std::uint32_t>{}; });
  ASSERT_TRUE(importScene(write(shows)));
  struct Case {
    const char* name;
    // The spheres give both nodes the same word, and then the grid overwrites it where the camera
    // is in a cell. In the second case the spheres cull b, but the grid sets it back to 1. Outside
    // the grid the spheres' answer stands for both nodes.
    float cameraX;     // 5: in the grid's cell; -5: outside
    float nodeZ;       // 500 in the frustum, -500 behind it
    std::uint32_t a;   // the grid hides a
    std::uint32_t b;   // the grid shows b
  } cases[] = {
      {"in a cell, sphere seen", 5, 500, 0, 1},
      {"in a cell, sphere culled", 5, -500, 0, 1},
      {"outside the grid, sphere seen", -5, 500, 1, 1},
      {"outside the grid, sphere culled", -5, -500, 0, 0},
  };
  for (const Case& c : cases) {
    setWords(7);
    node("a")->world = placed(0, 0, c.nodeZ);
    node("b")->world = placed(0, 0, c.nodeZ);
    gfx::Camera camera = cameraAt(c.cameraX, 5, 5);
    camera.viewProjection = boxViewProjection();
    ports::occlusion()->renderView(camera);
    EXPECT_EQ(word("a"), c.a) << c.name;
    EXPECT_EQ(word("b"), c.b) << c.name;
  }
  ports::installOcclusion(nullptr);
}

TEST_F(OcclusionQueryTest, TheViewsListsTakeTheRenderNodesLeftVisibleOfEachHeldMeshOnce) {
  ASSERT_TRUE(startOcclusionPort());
  // Held by both systems; the grid hides a.
  ASSERT_TRUE(importSpheres(spheres("parts")));
  levelc::OcclusionImage image;
  gridOf(&image, "parts", {"a"}, {0, 0, 0, 0}, 10, 1, 1, 1, [](std::uint32_t) { return std::vector<std::uint32_t>{0}; });
  ASSERT_TRUE(importScene(write(image)));
  // Drawable items: the lists take only items with a material and an entity.
  alignas(8) static unsigned char material[1], entity[1];
  std::uint32_t drawable = 0;
  // The items' own pointers, in the order of this walk over layers and nodes. The restoring loop
  // at the end walks the same way, so a running index is enough to match them.
  std::vector<std::pair<gfx::Material*, gfx::RenderEntity*>> kept;
  for (auto& layer : mesh->layers)
    for (std::uint32_t i = 0; i < layer.count; ++i)
      if (auto* item = layer.nodes[i].item) {
        kept.emplace_back(item->material, item->entity);
        item->material = reinterpret_cast<gfx::Material*>(material);
        item->entity = reinterpret_cast<gfx::RenderEntity*>(entity);
        ++drawable;
      }
  // Without drawable items the lists would stay empty and the counts below would prove little.
  ASSERT_GT(drawable, 0u);
  gfx::RenderItemList lists[6];
  for (gfx::RenderItemList& list : lists) ASSERT_TRUE(list.reserve(64));
  // The six lists are the props' group (0 and 1), the level's group (2 and 3) and the separate
  // lists (4 and 5).
  EnvironmentBuckets buckets;
  buckets.groups[0][0] = &lists[0];
  buckets.groups[0][1] = &lists[1];
  buckets.groups[1][0] = &lists[2];
  buckets.groups[1][1] = &lists[3];
  buckets.separate[0] = &lists[4];
  buckets.separate[1] = &lists[5];
  // All three nodes are well inside the box frustum, so the spheres leave every one visible and
  // only the grid hides a.
  node("a")->world = node("b")->world = node("c")->world = placed(0, 0, 500);
  gfx::Camera camera = cameraAt(5, 5, 5);
  camera.viewProjection = boxViewProjection();
  // renderView has to run before the items are added, since it sets the words that choose them.
  ports::occlusion()->renderView(camera);
  ports::occlusion()->addVisibleMeshItems(buckets);

  // Expected: every render node with its word set, once, in its list.
  std::uint32_t expected[6] = {};
  for (std::uint32_t layer = 0; layer < 3; ++layer)
    for (std::uint32_t i = 0; i < mesh->layers[layer].count; ++i) {
      const auto& n = mesh->layers[layer].nodes[i];
      // Layers 0 and 1 go to the level's group and layer 2 to the separate lists, with bit 0 of
      // the flags picking one of the pair. A layer 1 node with that bit set is expected in list 2
      // + 1 = 3. The mesh is held by both systems, so adding it once for each would double these
      // counts.
      if (n.item && n.visible) ++expected[(layer < 2 ? 2 : 4) + (n.flags & 1)];
    }
  std::uint32_t listed = 0;
  for (std::uint32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(lists[i].count(), expected[i]) << "list " << i;
    listed += lists[i].count();
    for (std::uint32_t k = 0; k < lists[i].count(); ++k)
      EXPECT_NE(lists[i][k]->node, node("a")) << "the grid hides a";
  }
  EXPECT_GT(listed, 0u) << "b and c are seen";
  EXPECT_EQ(lists[0].count() + lists[1].count(), 0u) << "the props' group stays empty";
  std::size_t k = 0;
  // The items get their own material and entity back before the mesh is torn down, as the local
  // buffers are not real objects.
  for (auto& layer : mesh->layers)
    for (std::uint32_t i = 0; i < layer.count; ++i)
      if (auto* item = layer.nodes[i].item) std::tie(item->material, item->entity) = kept[k++];
  ports::installOcclusion(nullptr);
}

// Two props of the mesh's kind with instances of a prototype of a and c.
class ObjectCullTest : public OcclusionQueryTest {
 protected:
  void SetUp() override {
    // The order matters: the mesh comes from the base fixture, the objects need the entry that
    // points to it, and the instances are built from both the objects and the prototype. One
    // prototype and two objects give two instances.
    OcclusionQueryTest::SetUp();
    entry.mesh = mesh;
    for (auto& object : objects) object = std::make_unique<EnvironmentObject>(&entry, false, false);
    occlusiontest::sceneOf(&image, "parts", {"a", "c"});
    ASSERT_TRUE(importPrototype(writePrototype(image)));
    importer().rebuildObjectInstances();
    ASSERT_EQ(importer().instanceCount(), 2u);
  }
  void TearDown() override {
    // The instances go first, while the objects they were built for still exist, and the mesh goes
    // last with the base fixture.
    importer().destroyAllObjectInstances();
    for (auto& object : objects) object.reset();
    OcclusionQueryTest::TearDown();
  }
  // The copy of the named node in the instance.
  const SceneNodeRuntime& runtimeOf(const Importer::ObjectInstance& instance, std::uint32_t n) {
    // n counts in the prototype's list, where 0 is a and 1 is c.
    return *instance.mesh.nodes[n].runtime;
  }

  // Both objects are made with a pointer to this entry, so it has to outlive them.
  EnvironmentEntry entry;
  std::unique_ptr<EnvironmentObject> objects[2];
  levelc::OcclusionImage image;
};

TEST_F(ObjectCullTest, AnInstanceNodeIsDrawnInsideTheFrustumUpToAHundredDiagonalsAway) {
  math::Frustum frustum;
  frustum.setFromMatrix(boxViewProjection());
  // sqrt(2 * 2 + 2 * 2 + 2 * 2) is about 3.46, so 99 diagonals are about 343 units and 101 about
  // 350. Both lie well within the frustum's depth of 1000, which leaves the distance limit alone
  // to decide these two cases.
  const float diagonal = std::sqrt(12.0f);  // of the nodes' boxes, 2 a side
  struct Case {
    const char* name;
    math::Matrix44 world;
    std::uint32_t visible;
  } cases[] = {
      {"99 diagonals away", placed(0, 0, 99 * diagonal), 1},
      {"101 diagonals away", placed(0, 0, 101 * diagonal), 0},
      {"outside the frustum", placed(-1500, 0, 10), 0},
      {"behind the camera", placed(0, 0, -10), 0},
  };
  for (const Case& c : cases) {
    const Importer::ObjectInstance* first = importer().firstInstance();
    // Only this node is moved. The other three stay 10 units in front of the camera, so they are
    // always drawn and the visible count is 3 plus the case's own result.
    runtimeOf(*first, 0).gfxSceneNode->world = c.world;
    runtimeOf(*first, 1).gfxSceneNode->world = placed(0, 0, 10);
    const Importer::ObjectInstance* second = first->next;
    runtimeOf(*second, 0).gfxSceneNode->world = placed(0, 0, 10);
    runtimeOf(*second, 1).gfxSceneNode->world = placed(0, 0, 10);
    Importer::CullStatistics statistics;
    importer().cullObjectInstances(cameraAt(0, 0, 0), frustum, statistics);
    EXPECT_EQ(statistics.tested, 4u) << c.name;
    EXPECT_EQ(statistics.visible, 3u + c.visible) << c.name;
    // All render nodes of the tested node take the result, not just the first.
    const RenderNodeList& list = *runtimeOf(*first, 0).renderNodes;
    for (std::uint32_t k = 0; k < list.count; ++k) EXPECT_EQ(list.nodes[k]->visible, c.visible) << c.name;
    // The same node in the other instance keeps its own answer, because each instance has its own
    // copies.
    EXPECT_EQ(runtimeOf(*second, 0).renderNodes->nodes[0]->visible, 1u) << c.name;
  }
}

TEST_F(OcclusionQueryTest, CullViewGrowsTheRadiusWithTheLargestScale) {
  ASSERT_TRUE(importSpheres(spheres("parts")));
  // The top plane is at y = 1000. A sphere whose centre is 2r above it is out at radius r, but
  // reaches in at radius 3r. At 4r above, even the tripled radius falls short. A scale along x
  // counts as much as one along y, because the sphere grows evenly by the largest scale.
  const float r = std::sqrt(0.75f);
  gfx::Camera camera = cameraAt(0, 0, 0);
  camera.viewProjection = boxViewProjection();
  struct Case {
    const char* name;
    math::Matrix44 world;
    std::uint32_t visible;
  } cases[] = {
      {"two radii above the top, unscaled", placed(0, 1000 + 2 * r, 500), 0},
      {"two radii above the top, scaled (1, 3, 1)", placed(0, 1000 + 2 * r, 500, 1, 3, 1), 1},
      {"two radii above the top, scaled (3, 1, 1)", placed(0, 1000 + 2 * r, 500, 3, 1, 1), 1},
      {"four radii above the top, scaled (1, 3, 1)", placed(0, 1000 + 4 * r, 500, 1, 3, 1), 0},
      {"half a radius above the top", placed(0, 1000 + 0.5f * r, 500), 1},
  };
  for (const Case& c : cases) {
    setWords(7);
    node("a")->world = c.world;
    OcclusionImporter::get()->cullView(camera);
    EXPECT_EQ(word("a"), c.visible) << c.name;
  }
}

TEST_F(OcclusionQueryTest, CullViewAgreesWithSpheresTestedAgainstSixPlanes) {
  ASSERT_TRUE(importSpheres(spheres("parts")));
  // A perspective view from the origin along +z, the planes taken in double.
  const double zn = 1, zf = 200, xs = 1.2, ys = 1.6;
  // In this matrix w takes the value of z. Depth is (200z - 200) / 199, which is 0 at the near
  // distance 1, and 200 at the far distance 200, where dividing by w gives 1.
  math::Matrix44 vp{{{float(xs), 0, 0, 0}, {0, float(ys), 0, 0}, {0, 0, float(zf / (zf - zn)), 1},
                     {0, 0, float(-zn * zf / (zf - zn)), 0}}};
  double planes[6][4];
  // With row vectors, clip component c of a point is its product with column c of the matrix, so
  // the planes below are sums and differences of columns.
  auto column = [&](int c, int r) { return double(vp.m[r][c]); };
  for (int r = 0; r < 4; ++r) {
    // A point is inside when all six values are at least 0: -w <= x <= w, -w <= y <= w and 0 <= z
    // <= w. Depth starts at 0, so the near plane is column 2 alone.
    planes[0][r] = column(3, r) + column(0, r);
    planes[1][r] = column(3, r) - column(0, r);
    planes[2][r] = column(3, r) + column(1, r);
    planes[3][r] = column(3, r) - column(1, r);
    planes[4][r] = column(2, r);
    planes[5][r] = column(3, r) - column(2, r);
  }
  gfx::Camera camera = cameraAt(0, 0, 0);
  camera.viewProjection = vp;
  std::mt19937 random(7);
  // The ranges reach beyond the frustum on every side, which at z = 200 is about 167 wide either
  // way in x and 125 in y. Both outcomes therefore come up often.
  std::uniform_real_distribution<float> across(-250, 250), along(-20, 230), scale(0.2f, 40);
  const char* names[] = {"a", "b", "c"};
  int seen = 0, culled = 0;
  for (int round = 0; round < 400; ++round) {
    double expected[3];
    bool close = false;
    for (int n = 0; n < 3; ++n) {
      float x = across(random), y = across(random), z = along(random), s = scale(random), t = scale(random);
      node(names[n])->world = placed(x, y, z, s, t, 1);
      double radius = std::sqrt(0.75) * std::max(double(s), double(t));
      expected[n] = 1;
      for (const auto& p : planes) {
        double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        double distance = (p[0] * x + p[1] * y + p[2] * z + p[3]) / length;
        // Close to tangency the importer and this double arithmetic may round to different sides.
        // The whole round is dropped then, since one cullView call decides all three nodes.
        close = close || std::fabs(distance + radius) < 1e-2;
        // A sphere is out only when it lies wholly behind one plane. One that is past a corner
        // without being behind any single plane counts as seen.
        if (distance < -radius) expected[n] = 0;
      }
    }
    if (close) continue;
    OcclusionImporter::get()->cullView(camera);
    for (int n = 0; n < 3; ++n) {
      EXPECT_EQ(word(names[n]), expected[n]) << "round " << round << " node " << names[n];
      (expected[n] ? seen : culled) += 1;
    }
  }
  // Guards against a run in which almost all spheres fall on one side, which would test only half
  // of the rule.
  EXPECT_GT(seen, 100);
  EXPECT_GT(culled, 100);
}

TEST_F(OcclusionQueryTest, TheSphereImportersEdgeCases) {
  OcclusionImporter& spheresImporter = *OcclusionImporter::get();
  // Counts the slots in use by adding up their occupied flags.
  auto occupied = [&] {
    std::uint32_t n = 0;
    for (std::uint32_t i = 0; i < OcclusionImporter::kSlotCount; ++i) n += spheresImporter.slot(i).occupied;
    return n;
  };
  struct Case {
    const char* name;
    std::function<void()> run;
  } cases[] = {
      {"versions 1 and 3 are refused without loading",
       [&] {
         for (std::uint32_t version : {1u, 3u}) {
           LoadedSection* s = spheres("parts");
           // The bytes are copied before the import and compared after it, so any pointer patched
           // into the image would show.
           std::vector<std::byte> before(s->bytes.data(), s->bytes.data() + s->bytes.size());
           EXPECT_FALSE(importSpheres(s, version)) << version;
           EXPECT_EQ(std::memcmp(before.data(), s->bytes.data(), before.size()), 0) << version;
         }
         EXPECT_EQ(occupied(), 0u);
       }},
      {"a mesh naming no loaded level mesh links and culls nothing",
       [&] {
         ASSERT_TRUE(importSpheres(spheres("elsewhere")));
         // The slot is taken and its runtime made, but the runtime has no level mesh and the node
         // has no runtime of its own. cullView must cope with both and leave the word at 7.
         const occlusion::OcclusionLevelMesh& held = *spheresImporter.slot(0).levelMesh;
         ASSERT_NE(held.runtime, nullptr);
         EXPECT_EQ(held.runtime->levelMesh, nullptr);
         EXPECT_EQ(held.nodes[0].runtime, nullptr);
         spheresImporter.cullView(cameraAt(0, 0, 0));
         EXPECT_EQ(word("a"), 7u);
       }},
      {"two meshes of one handle go with one release",
       [&] {
         // The shared handle makes one release free both slots. The second section stays on the
         // clean-up list and is released again afterwards, when no slot holds its handle; the next
         // case covers that situation.
         LoadedSection* first = spheres("parts", 5000);
         LoadedSection* second = spheres("parts", 5000);
         ASSERT_TRUE(importSpheres(first));
         ASSERT_TRUE(importSpheres(second));
         EXPECT_EQ(occupied(), 2u);
         EXPECT_TRUE(releaseSpheres(first));
         EXPECT_EQ(occupied(), 0u);
       }},
      {"a release of a handle no slot holds unloads the image and changes no slot",
       [&] {
         LoadedSection* held = spheres("parts");
         ASSERT_TRUE(importSpheres(held));
         LoadedSection* other = spheres("parts");
         other->reader->Seek(0, fs::FS_SEEK_SET);
         // Called directly, because this section was never imported and so is not on the fixture's
         // list.
         spheresImporter.release(nullptr, other->bytes.data(), other->reader.get(), other->handle);
         EXPECT_EQ(occupied(), 1u);
         EXPECT_EQ(spheresImporter.slot(0).handle, held->handle);
       }},
      {"a 33rd mesh is refused before it is loaded or linked",
       [&] {
         // Each import has a section of its own. Together they fill every slot, so the next one
         // must be refused.
         for (std::uint32_t i = 0; i < OcclusionImporter::kSlotCount; ++i) ASSERT_TRUE(importSpheres(spheres("parts")));
         LoadedSection* s = spheres("parts");
         std::vector<std::byte> before(s->bytes.data(), s->bytes.data() + s->bytes.size());
         EXPECT_FALSE(importSpheres(s));
         EXPECT_EQ(std::memcmp(before.data(), s->bytes.data(), before.size()), 0);
         EXPECT_EQ(occupied(), OcclusionImporter::kSlotCount);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setWords(7);
    c.run();
    releaseAllSpheres();
  }
}

TEST_F(OcclusionQueryTest, LevelcWritesASphereAboutEachNodeThatLinksToIt) {
  // Each entry has a mesh name and the source line it stands on. The level has no mesh called
  // hall, and its line number 5 comes back in the error at the end.
  level.occlusionSpheres.push_back({"parts", 4});
  level.occlusionSpheres.push_back({"hall", 5});
  levelc::SphereImage image;
  tools::RunFiles run;
  std::string error;
  ASSERT_TRUE(levelc::buildSphereImage(level, 0, folder(), run, &image, &error)) << error;
  ASSERT_EQ(image.mesh.nodeCount, 3u);
  EXPECT_STREQ(image.mesh.meshName, "parts");
  for (std::uint32_t i = 0; i < 3; ++i) {
    const occlusion::OcclusionSphere& sphere = image.nodes[i].boundingVolume.sphere;
    // The centre is in the node's own space: box b spans x from 2 to 3 in the source, yet its
    // centre is 0 here.
    EXPECT_EQ(sphere.center.x, 0.0f);
    EXPECT_NEAR(sphere.radius, std::sqrt(0.75f), 1e-5f) << i;
  }
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(levelc::sphereSection(image, &bytes, &error)) << error;
  ASSERT_TRUE(importSpheres(keep(bytes.data(), bytes.size())));
  const occlusion::OcclusionLevelMesh& held = *OcclusionImporter::get()->slot(0).levelMesh;
  ASSERT_NE(held.runtime, nullptr);
  EXPECT_EQ(held.runtime->levelMesh, instanceOf(mesh));
  // Node a has three materials and so three render nodes, all reached from its one sphere.
  EXPECT_EQ(held.nodes[0].runtime->renderNodes->count, 3u);
  levelc::SphereImage none;
  EXPECT_FALSE(levelc::buildSphereImage(level, 1, folder(), run, &none, &error));
  EXPECT_EQ(error, "line 5: no mesh \"hall\" for the occlusion spheres");
}

// The keyboard the handler's events read, with Caps Lock, N and M.
class DebugKeysTest : public OcclusionQueryTest {
 protected:
  void SetUp() override {
    OcclusionQueryTest::SetUp();
    // Both collections must exist before the handler is made: it joins the timer collection, and
    // loading or unloading a map switches it on or off.
    ASSERT_TRUE(ornp::createTimerCollection());
    ASSERT_TRUE(gprj::createMapInitCollection());
    keyboard = new inp::testing::TestDevice(inp::kKeyboard);
    ASSERT_TRUE(devices.addDevice(keyboard));
    handler = std::make_unique<DebugKeyHandler>();
    handler->setEvents(new (MEM_NEW_IN(mem::getSystemDefaultPool())) inp::EVENT_GROUP(&devices, 16));
  }
  void TearDown() override {
    // The handler goes while the collections it belongs to still exist.
    handler.reset();
    gprj::destroyMapInitCollection();
    ornp::destroyTimerCollection();
    OcclusionQueryTest::TearDown();
  }
  // A key is an analogue channel, at 1 when down and 0 when up.
  void press(std::uint8_t key, bool down) { keyboard->set(inp::keyboardChannelOfKey(key), down ? 1.0f : 0.0f); }
  // One frame with these keys down.
  void frame(std::initializer_list<std::uint8_t> keys) {
    // The reset lifts the keys of the frame before, so a frame holds exactly the keys it names. A
    // key named in two frames running is held, not pressed again.
    keyboard->reset();
    for (std::uint8_t k : keys) press(k, true);
    handler->OnTimer(1.0f / 60);
  }

  // Declared before the handler, and so destroyed after it.
  inp::DeviceList devices;
  inp::testing::TestDevice* keyboard = nullptr;
  std::unique_ptr<DebugKeyHandler> handler;
};

TEST_F(DebugKeysTest, CapsLockAndNToggleTheCaptureRequestAndMDoesNothing) {
  using K = DebugKeyHandler;
  EXPECT_EQ(handler->GetCollection(), ornp::getTimerCollection());
  frame({K::kKeyCapsLock});
  // The request toggles on the frame in which N goes down while Caps Lock is held.
  frame({K::kKeyCapsLock, K::kKeyN});
  EXPECT_TRUE(importer().captureRequested());
  frame({K::kKeyCapsLock, K::kKeyN});  // held: no new edge
  EXPECT_TRUE(importer().captureRequested());
  frame({K::kKeyCapsLock});
  // N was up for one frame, so this is a new press, and it withdraws the request.
  frame({K::kKeyCapsLock, K::kKeyN});
  EXPECT_FALSE(importer().captureRequested());
  // N without Caps Lock does nothing, and neither does M with it.
  frame({K::kKeyN});
  frame({K::kKeyCapsLock, K::kKeyM});
  frame({K::kKeyCapsLock});
  frame({K::kKeyCapsLock, K::kKeyM});
  EXPECT_FALSE(importer().captureRequested());
  frame({});
  // Both keys going down in the same frame also count; Caps Lock need not be down a frame earlier.
  frame({K::kKeyCapsLock, K::kKeyN});
  ASSERT_TRUE(importer().captureRequested());
  // The capture step takes the camera once.
  gfx::Camera camera = cameraAt(1, 2, 3);
  // Taking the capture uses up the request, so a later frame does not overwrite the stored camera.
  importer().capture(camera);
  EXPECT_TRUE(importer().captured());
  EXPECT_FALSE(importer().captureRequested());
  EXPECT_EQ(importer().debugCamera().position.z, 3.0f);
  // Toggling a capture clears it without a new request.
  importer().toggleCapture(1);
  EXPECT_TRUE(importer().captured());
  // With a capture held, the argument 1 leaves it alone and 0 drops it. Only the next call with 0,
  // when nothing is held, makes a new request.
  importer().toggleCapture(0);
  EXPECT_FALSE(importer().captured());
  EXPECT_FALSE(importer().captureRequested());
  importer().toggleCapture(0);
  EXPECT_TRUE(importer().captureRequested());
  // This also withdraws a request that has not yet been served.
  importer().resetCapture();
  EXPECT_FALSE(importer().captureRequested());
}

TEST_F(DebugKeysTest, NothingActsAfterTheMapUnloads) {
  using K = DebugKeyHandler;
  ASSERT_EQ(gprj::getMapInitCollection()->InitMap("scenes/a/a.sbf"), gprj::kMapInitSuccess);
  ASSERT_EQ(gprj::getMapInitCollection()->MapLoaded("scenes/a/a.sbf"), gprj::kMapInitSuccess);
  // Unloading alone turns the handler off, before ReleaseMap is called. The key presses that
  // follow would otherwise raise a request.
  gprj::getMapInitCollection()->UnloadMap();
  EXPECT_FALSE(handler->enabled());
  frame({K::kKeyCapsLock});
  frame({K::kKeyCapsLock, K::kKeyN});
  EXPECT_FALSE(importer().captureRequested());
  gprj::getMapInitCollection()->ReleaseMap();
  ASSERT_EQ(gprj::getMapInitCollection()->InitMap("scenes/a/a.sbf"), gprj::kMapInitSuccess);
  ASSERT_EQ(gprj::getMapInitCollection()->MapLoaded("scenes/a/a.sbf"), gprj::kMapInitSuccess);
  // Loading a map again turns the same handler back on, without a new one being made.
  EXPECT_TRUE(handler->enabled());
  frame({K::kKeyCapsLock});
  frame({K::kKeyCapsLock, K::kKeyN});
  EXPECT_TRUE(importer().captureRequested());
  // Without an event group nothing acts either.
  handler->setEvents(nullptr);
  frame({K::kKeyCapsLock});
  frame({K::kKeyCapsLock, K::kKeyN});
  // The request was already on, and a working key press would have switched it off, so finding it
  // still on shows that nothing acted.
  EXPECT_TRUE(importer().captureRequested());
}

}  // namespace
}  // namespace game::occlusion2
