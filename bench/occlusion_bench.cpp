// One view of the two occlusion systems over 10k and 50k level-mesh nodes:
// the grid's applyView and the spheres' cullView per node, beside Bullet's
// btDbvt culling the same spheres' bounds against the same six planes with
// collideKDOP (writing the same visible words).
#include <benchmark/benchmark.h>
// Bullet's box classification sets its corners in a switch over all eight
// signs, which the compiler cannot see when it inlines collideKDOP here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <BulletCollision/BroadphaseCollision/btDbvt.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "datacompile/writer/image_buffer.h"
#include "fs/streams/file_bin_reader.h"
#include "game/level/mesh_import.h"
#include "game/occlusion/occlusion_importer.h"
#include "game/occlusion2/importer.h"
#include "gfx/scene/camera.h"
#include "math/frustum/frustum.h"
#include "scene/hdl_import.h"
#include "tools/levelc/mesh_builder.h"
#include "tools/levelc/occlusion_bake.h"
#include "tools/levelc/occlusion_spheres.h"
#include "tools/scene/scene_writer.h"

namespace {

using game::occlusion2::RenderNode;

// The importers are given pointers to both members and get the same ones back at release, so a
// section must outlive its import. The reader is declared last and so is destroyed before the
// bytes it reads.
struct Section {
  datacompile::ImageBuffer bytes;
  std::unique_ptr<fs::FILE_BIN_READER> reader;
};

// Copies the data into a 16-byte aligned buffer of its own, so the caller may reuse or free its
// buffer afterwards. Gives null when the allocation fails.
std::unique_ptr<Section> sectionOf(const void* data, std::size_t size) {
  auto s = std::make_unique<Section>();
  if (!s->bytes.allocate(size, 16)) return nullptr;
  std::memcpy(s->bytes.data(), data, size);
  s->reader.reset(fs::FILE_BIN_READER::createOnMemory(s->bytes.data(), s->bytes.size(), false));
  return s;
}

// A perspective view from the origin along +z.
math::Matrix44 viewProjection() {
  // Vectors are rows here, so w comes out as z. Depth runs from 0 at zn to 1 at zf: z = 400 gives
  // (400 * 400 - 400) / 399 = 400, divided by w = 400. A point is inside sideways while 1.2|x| <=
  // z, so at z = 120 the view reaches x = 100 and y = 75.
  const float zn = 1, zf = 400;
  return {{{1.2f, 0, 0, 0}, {0, 1.6f, 0, 0}, {0, 0, zf / (zf - zn), 1}, {0, 0, -zn * zf / (zf - zn), 0}}};
}

// A level mesh of n nodes with a render node each, spread in front of the
// camera; a grid of one cell hiding every other node and a sphere a node,
// both imported onto it.
class Level {
 public:
  // The mesh goes in first because the grid and the spheres name it and its nodes. Any failure
  // returns early with ready_ still false, which the benchmarks check before they touch
  // levelMesh_.
  explicit Level(std::uint32_t n) : n_(n) {
    sbf2::HDL_IMPORT_CLASS::createInstance();
    game::MeshImport::create();
    game::occlusion2::Importer::create();
    game::OcclusionImporter::create();
    levelc::MeshBuilder builder("field");
    // The fixed seed gives the three benchmarks the same field. The braces below draw x, y and z
    // in that order, and some nodes land behind the camera or past the far plane at 400.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> across(-300, 300), along(-50, 450);
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < n; ++i) {
      names.push_back("n" + std::to_string(i));
      math::Matrix44 local{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {across(random), across(random), along(random), 1}}};
      gfx::SceneNode* node = builder.addNode(names.back(), local);
      builder.addToLayer(0, builder.addItem(node, {{-1, -1, -1, 0}, {1, 1, 1, 0}}), node);
    }
    builder.finish();
    datacompile::ImageBuffer image;
    if (!builder.write(image)) return;
    mesh_ = sectionOf(image.data(), image.size());
    if (!game::MeshImport::get()->OnDataImport(nullptr, game::MeshImport::kVersion, mesh_->bytes.data(),
                                               mesh_->reader.get(), 1, nullptr))
      return;
    levelMesh_ = game::MeshImport::get()->findMesh("field");

    levelc::OcclusionImage grid;
    grid.meshName = "field";
    for (const std::string& name : names) grid.addNode(name, {{-1, -1, -1, 0}, {1, 1, 1, 0}}, {}, 1.8f);
    // One bit a node, rounded up to whole words: 10000 nodes take 10031 / 32 = 313 words, or 10016
    // bits. The pattern sets bits 0, 2, 4 and so on.
    grid.bitmaps.assign(1, std::vector<std::uint32_t>((n + 31) / 32, 0x55555555u));
    grid.scene.grid = {{-1000, -1000, -1000, 0}, 2000, 1, 1, 1, {}};
    grid.link();
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!levelc::occlusionSection(grid, &bytes, &error)) return;
    grid_ = sectionOf(bytes.data(), bytes.size());
    if (!game::occlusion2::Importer::get()->OnDataImport(nullptr, game::occlusion2::Importer::kVersion,
                                                         grid_->bytes.data(), grid_->reader.get(), 2, nullptr))
      return;

    levelc::SphereImage spheres;
    spheres.meshName = "field";
    // The radius of 1.8 covers the node's box, whose corners lie sqrt(3), about 1.73, from its
    // centre.
    for (const std::string& name : names) spheres.addNode(name, {0, 0, 0, 0}, 1.8f);
    spheres.link();
    // The byte vector is reused here, which leaves the grid's import alone because grid_ holds a
    // copy.
    if (!levelc::sphereSection(spheres, &bytes, &error)) return;
    spheres_ = sectionOf(bytes.data(), bytes.size());
    if (!game::OcclusionImporter::get()->OnDataImport(nullptr, game::OcclusionImporter::kVersion,
                                                      spheres_->bytes.data(), spheres_->reader.get(), 3, nullptr))
      return;
    // The nodes' world matrices as the scene graph leaves them.
    for (std::uint32_t i = 0; i < levelMesh_->index->valueCount; ++i) {
      gfx::SceneNode* node = levelMesh_->index->values[i];
      node->world = node->local;
    }
    camera_.position = {0, 0, 0, 1};
    camera_.viewProjection = viewProjection();
    ready_ = true;
  }
  // Releases in the reverse of the import order, the mesh last since the other two were imported
  // onto it. Each release passes the pointers and the number its import was given; the sections
  // themselves are freed only after this body, when the members are destroyed.
  ~Level() {
    if (spheres_) game::OcclusionImporter::get()->release(nullptr, spheres_->bytes.data(), spheres_->reader.get(), 3);
    if (grid_) game::occlusion2::Importer::get()->releaseScene(nullptr, grid_->bytes.data(), grid_->reader.get(), 2);
    game::OcclusionImporter::destroy();
    game::occlusion2::Importer::destroy();
    if (mesh_)
      game::MeshImport::get()->OnRelease(nullptr, game::MeshImport::kVersion, mesh_->bytes.data(), mesh_->reader.get(),
                                         1);
    game::MeshImport::destroy();
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
  }

  bool ready() const { return ready_; }
  const gfx::Camera& camera() const { return camera_; }
  RenderNode* renderNodes() const { return reinterpret_cast<RenderNode*>(levelMesh_->layers[0].nodes); }
  std::uint32_t count() const { return n_; }
  // Sums the visible words, which is a count as long as each is 0 or 1. Called after the timed
  // loop, it reports the last pass.
  std::uint32_t visibleCount() const {
    std::uint32_t n = 0;
    for (std::uint32_t i = 0; i < n_; ++i) n += renderNodes()[i].visible;
    return n;
  }
  const game::LevelMesh& mesh() const { return *levelMesh_; }

 private:
  std::uint32_t n_;
  std::unique_ptr<Section> mesh_, grid_, spheres_;
  game::LevelMesh* levelMesh_ = nullptr;
  gfx::Camera camera_;
  bool ready_ = false;
};

void perNode(benchmark::State& state, std::uint32_t n, std::uint32_t visible) {
  // The rate is nodes times iterations over time, and inverting it gives seconds a node: 10000
  // nodes in 50 us are 2e8 a second, shown as 5 ns.
  state.counters["per_node"] =
      benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["visible"] = visible;
}

void BM_ApplyView(benchmark::State& state) {
  Level level(static_cast<std::uint32_t>(state.range(0)));
  if (!level.ready()) return state.SkipWithError("the level was not imported");
  for (auto _ : state) {
    game::occlusion2::Importer::get()->applyView(level.camera());
    // Makes the compiler treat the visible words as read, so that the writes of a pass cannot be
    // dropped or merged with the next.
    benchmark::ClobberMemory();
  }
  perNode(state, level.count(), level.visibleCount());
}
BENCHMARK(BM_ApplyView)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

void BM_CullView(benchmark::State& state) {
  Level level(static_cast<std::uint32_t>(state.range(0)));
  if (!level.ready()) return state.SkipWithError("the level was not imported");
  for (auto _ : state) {
    // Only the spheres run on this level; applyView is not called, so its cost stays out of the
    // figure.
    game::OcclusionImporter::get()->cullView(level.camera());
    benchmark::ClobberMemory();
  }
  perNode(state, level.count(), level.visibleCount());
}
BENCHMARK(BM_CullView)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

// Each leaf's data is the RenderNode pointer given at insert. This only sets words, so the caller
// has to clear them before a pass.
struct MarkVisible : btDbvt::ICollide {
  void Process(const btDbvtNode* leaf) override { static_cast<RenderNode*>(leaf->data)->visible = 1; }
};

// The peer: the spheres' bounds in a btDbvt, every word cleared, then the
// leaves collideKDOP finds inside the six planes set.
void BM_BulletDbvtCull(benchmark::State& state) {
  Level level(static_cast<std::uint32_t>(state.range(0)));
  if (!level.ready()) return state.SkipWithError("the level was not imported");
  btDbvt tree;
  RenderNode* nodes = level.renderNodes();
  for (std::uint32_t i = 0; i < level.count(); ++i) {
    const math::Matrix44& w = nodes[i].item->node->world;
    // The translation is in row 3 of the world matrix. FromCR makes a cube of half side 1.8 round
    // the centre, so Bullet tests a box, which can touch the view where the sphere does not. The
    // tree is built once, outside the timing.
    tree.insert(btDbvtVolume::FromCR(btVector3(w.m[3][0], w.m[3][1], w.m[3][2]), 1.8f), &nodes[i]);
  }
  math::Frustum frustum;
  frustum.setFromMatrix(level.camera().viewProjection);
  btVector3 normals[6];
  btScalar offsets[6];
  for (int p = 0; p < 6; ++p) {
    // Bullet rejects a volume when normal · p + offset is negative for all of it, so the planes
    // must face inward, with w as the offset.
    normals[p] = btVector3(frustum.planes[p].x, frustum.planes[p].y, frustum.planes[p].z);
    offsets[p] = frustum.planes[p].w;
  }
  MarkVisible mark;
  for (auto _ : state) {
    for (std::uint32_t i = 0; i < level.count(); ++i) nodes[i].visible = 0;
    // A subtree wholly inside the six planes hands over its leaves without more tests, and a leaf
    // that merely crosses a plane is marked too.
    btDbvt::collideKDOP(tree.m_root, normals, offsets, 6, mark);
    benchmark::ClobberMemory();
  }
  perNode(state, level.count(), level.visibleCount());
}
BENCHMARK(BM_BulletDbvtCull)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
