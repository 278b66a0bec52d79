/*
 * Times grass instancing, a plain GL upload, two sorts and a rubbish fill, each on input made
 * before its timed loop, with the counters worked out after it. placeTufts feeds the grass and
 * sort benchmarks from one fixed seed, so they work on the same field for a given count. The
 * importer benchmarks take device, materials and prototype from Scene, test ok() first, and detach
 * the importer before the local data it was given goes away. The plain loop needs only a raw GL
 * context, and the sorts need no device.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "raw_gl_context.h"
#include "game/rubbish_grass/decal_sort.h"
#include "game/rubbish_grass/grass_importer.h"
#include "game/rubbish_grass/rubbish_importer.h"
#include "game/rubbish_grass/tests/decal_fixture.h"
#include "gfx/builtin/builtin_shaders.h"
#include "gfx/device/render_device.h"
#include "gfx/geo/instance_container.h"
#include "gfx/geo/instance_proto.h"
#include "gfx/geo/vertex_attribute_tables.h"
#include "gfx/material/material.h"
#include "gfx/material/material_system.h"
#include "gfx/scene/camera.h"
#include "gfx/shader/shader.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/system/render_core.h"
#include "platform/gpu/device.h"
#include "platform/window/window.h"
#include "scene/hdl_import.h"
#include "tools/host_file/host_file.h"
#include "tools/levelc/decal_sections.h"
#include "tools/levelc/level_source.h"

// A frame's grass instances: 50,000 and 200,000 tufts over a 100 m square,
// two views (split screen, one looking along +x, one along -z), both passes
// culled by cell, sorted by depth and written into the instance containers,
// which upload them; beside the same 64-byte records of every tuft from a
// plain loop uploaded with glBufferSubData, and the passes' quicksort beside
// std::sort on the keys the cells give. And the demo harbour's rubbish, put
// into its containers once at import, with the draws it adds to a frame.
// Instances per millisecond are the items per second over 1000.
namespace {

namespace gpu = platform::gpu;
namespace rg = game::rubbish_grass;
using game::GrassImporter;

constexpr float kField = 100.0f;  // metres, centred on the origin
// 25 cells of 4 m span the 100 m field exactly, so the three constants have to change together.
constexpr float kCell = 4.0f;
constexpr std::uint32_t kCells = 25;  // along x and along z

// The generator restarts from the same seed at each call, so a given count gives the same field
// each time. Every tuft uses up five draws.
void placeTufts(rgtest::GridBuilder& builder, std::uint32_t count) {
  std::uint32_t x = 2463534242u;
  auto next = [&] {
    // Xorshift maps zero to zero and no other state to it, so the seed must not be zero. The
    // remainder is at most 99999, which keeps the result from 0 up to 0.99999, below 1.
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    return static_cast<float>(x % 100000) / 100000.0f;
  };
  // With draws below 1, x and z run from -50 to 49.999, so no tuft lies past the far edge of the
  // grid.
  for (std::uint32_t i = 0; i < count; ++i)
    builder.add((next() - 0.5f) * kField, 0, (next() - 0.5f) * kField, 0, 0.8f + 0.5f * next(), 6.2831853f * next(),
                0.7f + 0.3f * next());
}

// The render device on llvmpipe, the two decal programs, and a tuft of two
// crossed blades made into buffers, as the prototype every decal draws.
class Scene {
 public:
  static constexpr std::uint32_t kSize = 64;

  // A failed step returns early with ok_ still false. The object counts as constructed even so,
  // and its destructor undoes whatever was made.
  Scene() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (!platform::window::createMainWindow("bench", kSize, kSize) ||
        !cstl::Singleton<gfx::system::RenderDevice>::create(gpu::createGlSystem()) ||
        !gfx::system::RenderDevice::get()->create({1, kSize, kSize, 0.0f, 32, 0, 1, platform::window::mainWindow()}) ||
        !gfx::system::initRenderCore() || !gfx::MaterialSystem::create() || !gfx::ShaderManager::create() ||
        !sbf2::HDL_IMPORT_CLASS::createInstance())
      return;
    for (std::size_t b = 0; b < gfx::kBuiltinShaderCount; ++b) {
      const gfx::BuiltinShaderBlob& blob = gfx::kBuiltinShaderBlobs[b];
      if (std::strcmp(blob.name, "GrassInstanced") == 0 || std::strcmp(blob.name, "RubbishInstanced") == 0)
        gfx::ShaderManager::get()->registerShaderCopy(blob.name, blob.data, blob.size);
    }
    // Without both programs the setup ends before any material is made, and the null material
    // pointers tell the destructor to skip them.
    gfx::Shader* grassShader = gfx::ShaderManager::get()->findShader("GrassInstanced");
    gfx::Shader* rubbishShader = gfx::ShaderManager::get()->findShader("RubbishInstanced");
    if (!grassShader || !rubbishShader) return;
    grassMaterial = grassShader->createMaterial();
    rubbishMaterial = rubbishShader->createMaterial();

    gpu::Device& d = device();
    // Vertices 0 to 3 are a blade 0.4 m wide and 0.6 m high in the xy plane, 4 to 7 the same blade
    // in the zy plane. The indices make two triangles of each, for example 0-1-3 and 0-3-2.
    const float blades[8][3] = {{-0.2f, 0, 0}, {0.2f, 0, 0}, {-0.2f, 0.6f, 0}, {0.2f, 0.6f, 0},
                                {0, 0, -0.2f}, {0, 0, 0.2f}, {0, 0.6f, -0.2f}, {0, 0.6f, 0.2f}};
    const std::uint16_t indices[12] = {0, 1, 3, 0, 3, 2, 4, 5, 7, 4, 7, 6};
    void* data = nullptr;
    d.createVertexBuffer(sizeof blades, gpu::USAGE_WRITEONLY, gpu::POOL_MANAGED, &buffers_.vertices);
    d.lock(buffers_.vertices, 0, 0, &data, 0);
    std::memcpy(data, blades, sizeof blades);
    d.unlock(buffers_.vertices);
    d.createIndexBuffer(sizeof indices, gpu::USAGE_WRITEONLY, gpu::FMT_INDEX16, gpu::POOL_MANAGED, &buffers_.indices);
    d.lock(buffers_.indices, 0, 0, &data, 0);
    std::memcpy(data, indices, sizeof indices);
    d.unlock(buffers_.indices);
    // These counts and the single three-float position must match the arrays above: 8 vertices of
    // 12 bytes, 12 indices of 16 bits.
    proto.vertexCount = 8;
    proto.indexCount = 12;
    proto.layout.addAttribute(gfx::geo::kSemanticPosition, 0, gfx::geo::kTypeFloat3);
    proto.buffers = &buffers_;

    // Two players at the field's centre, eye height 1.5 m.
    cameras[0].setPosition({0, 1.5f, 0, 0});
    cameras[0].setDirection({1, 0, 0, 0}, {0, 1, 0, 0});
    cameras[1].setPosition({0, 1.5f, 0, 0});
    cameras[1].setDirection({0, 0, -1, 0}, {0, 1, 0, 0});
    // Set last, so ok() is true only when every step above went through.
    ok_ = true;
  }
  // Works from the users down to what they use: importers, then materials, then the shader and
  // material systems, then the device and the window.
  ~Scene() {
    GrassImporter::destroy();
    game::RubbishImporter::destroy();
    if (grassMaterial) gfx::Material::destroy(grassMaterial, nullptr);
    if (rubbishMaterial) gfx::Material::destroy(rubbishMaterial, nullptr);
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
    gfx::ShaderManager::destroy();
    gfx::MaterialSystem::destroy();
    // After a failed start the singleton or its device may be missing, so both are tested. The
    // buffers are released while the device that made them still exists.
    if (gfx::system::RenderDevice::exists()) {
      if (gpu::Device* d = gfx::system::RenderDevice::get()->device) {
        d->release(buffers_.vertices);
        d->release(buffers_.indices);
      }
      gfx::system::shutdownRenderCore();
      gfx::system::RenderDevice::destroy();
    }
    platform::window::destroyMainWindow();
    platform::window::shutdownVideo();
  }
  // proto.buffers points into this very object and the destructor destroys shared singletons, so a
  // copy would point at the wrong buffers and tear everything down twice.
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  bool ok() const { return ok_; }
  // Usable only once the render device has been created, as the pointer is dereferenced without a
  // test.
  gpu::Device& device() { return *gfx::system::RenderDevice::get()->device; }

  gfx::InstanceProto proto;
  gfx::Material* grassMaterial = nullptr;
  gfx::Material* rubbishMaterial = nullptr;
  gfx::Camera cameras[2];

 private:
  gfx::InstanceProto::Buffers buffers_;
  bool ok_ = false;
};

void BM_GrassInstancesPerFrame(benchmark::State& state) {
  Scene scene;
  if (!scene.ok()) return state.SkipWithError("no device");
  const auto count = static_cast<std::uint32_t>(state.range(0));
  // The grid starts at -50 along x and z and at -2 in height, so its single layer of 4 m cells has
  // the tufts, all at height 0, halfway up.
  float origin[3] = {-kField / 2, -kCell / 2, -kField / 2};
  rgtest::GridBuilder builder(kCells, 1, kCells, kCell, origin);
  placeTufts(builder, count);
  std::vector<rg::DecalPrototype> prototypes{{&scene.proto, scene.grassMaterial, 0, nullptr}};
  rg::GrassParameters parameters{3, 1, 40, 0.8f};
  if (!GrassImporter::create()) return state.SkipWithError("no importer");
  GrassImporter& grass = *GrassImporter::get();
  // The importer is handed the address of parameters and the grid from builder, both locals here,
  // hence the detach before the function ends.
  if (!grass.attach(&parameters, builder.build(prototypes))) return state.SkipWithError("not attached");
  std::uint64_t written = 0;
  for (auto _ : state) {
    // One frame is each view with both passes. kViewCount may not exceed the two cameras Scene
    // holds.
    for (std::uint32_t view = 0; view < GrassImporter::kViewCount; ++view)
      for (std::uint32_t pass : {GrassImporter::kPassOne, GrassImporter::kPassTwo})
        grass.buildInstances(scene.cameras[view], pass, view);
  }
  // Counted once, from what the last frame left in the containers: cameras and field never change,
  // so that frame stands for the others. Prototype 0 is the only one, and a view and container
  // without a draw add nothing.
  std::uint32_t draws = 0;
  for (std::uint32_t view = 0; view < GrassImporter::kViewCount; ++view)
    for (std::uint32_t container : {1u, 2u})
      if (const rg::InstancedDraw* draw = grass.drawOf(0, view, container)) {
        written += draw->container->written();
        ++draws;
      }
  grass.detach();
  const double frames = static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<std::int64_t>(frames * written));
  state.counters["instances_per_frame"] = static_cast<double>(written);
  state.counters["draws_per_frame"] = draws;
}
BENCHMARK(BM_GrassInstancesPerFrame)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);

// Every tuft's record for each view and pass, from a plain loop over the
// decals, uploaded into a buffer of its own.
void BM_GrassPlainLoopBufferSubData(benchmark::State& state) {
  bench::RawGlContext gl(Scene::kSize);
  if (!gl.ok()) return state.SkipWithError("no GL context");
  const auto count = static_cast<std::uint32_t>(state.range(0));
  float origin[3] = {-kField / 2, -kCell / 2, -kField / 2};
  rgtest::GridBuilder builder(kCells, 1, kCells, kCell, origin);
  placeTufts(builder, count);
  // Only the decals are read in this benchmark, so the prototype needs neither geometry nor
  // material.
  std::vector<rg::DecalPrototype> prototypes{{nullptr, nullptr, 0, nullptr}};
  const rg::DecalsVoxels* grid = builder.build(prototypes);
  std::vector<GrassImporter::Instance> records(count);
  // Four buffers stand for two views by two passes. Their storage is allocated before the timed
  // loop, which then only rewrites it.
  GLuint buffers[4];
  glGenBuffers(4, buffers);
  for (GLuint b : buffers) {
    glBindBuffer(GL_ARRAY_BUFFER, b);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * sizeof records[0]), nullptr, GL_DYNAMIC_DRAW);
  }
  for (auto _ : state) {
    for (GLuint b : buffers) {
      // The records are built afresh for each buffer although the values come out the same, so a
      // frame pays for four full walks: 200,000 tufts make 800,000 records.
      for (std::uint32_t i = 0; i < count; ++i) {
        const rg::Decal& d = grid->decals.decals[i];
        records[i] = {{d.position[0], d.position[1], d.position[2], d.b},
                      {d.up[0], d.up[1], d.up[2], d.c},
                      {0, 0, 0, 0},
                      {d.a, 0, 0, 0}};
      }
      glBindBuffer(GL_ARRAY_BUFFER, b);
      glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(count * sizeof records[0]), records.data());
    }
  }
  // Waits for the uploads still queued; being after the loop, the wait is not in the measured
  // time.
  glFinish();
  glDeleteBuffers(4, buffers);
  const double frames = static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<std::int64_t>(frames * 4 * count));
  state.counters["instances_per_frame"] = 4.0 * count;
  state.counters["draws_per_frame"] = 4;
}
BENCHMARK(BM_GrassPlainLoopBufferSubData)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);

// The sort keys of the first view's cells as the passes make them: a near
// cell's tufts by their depth, the rest by their cell's distance.
std::vector<rg::SortEntry> sortKeys(std::uint32_t count) {
  float origin[3] = {-kField / 2, -kCell / 2, -kField / 2};
  rgtest::GridBuilder builder(kCells, 1, kCells, kCell, origin);
  placeTufts(builder, count);
  std::vector<rg::DecalPrototype> prototypes{{nullptr, nullptr, 0, nullptr}};
  const rg::DecalsVoxels* grid = builder.build(prototypes);
  std::vector<rg::SortEntry> entries;
  // The same eye as the first camera of Scene, which looks along +x; depth is therefore just the
  // difference in x.
  const float eye[3] = {0, 1.5f, 0};
  for (std::uint32_t c = 0; c < grid->cellCount; ++c) {
    const rg::DecalsVoxel& cell = grid->cells[c];
    float d2 = 0;
    for (int k = 0; k < 3; ++k) d2 += (cell.centre[k] - eye[k]) * (cell.centre[k] - eye[k]);
    // A cell's tufts are a contiguous run of decals. A cell centred on the origin has d2 = 2.25,
    // under 9 (3 m squared), so its tufts get their own depths, negative behind the eye. One
    // centred 4 m further along x has d2 = 18.25, and its tufts all share the key 4.27.
    for (std::uint32_t d = cell.first; d < cell.first + cell.count; ++d)
      entries.push_back({d, d2 < 9 ? grid->decals.decals[d].position[0] - eye[0] : std::sqrt(d2)});
  }
  // Entries carry decal indices, not pointers, so they outlive the builder that ends here.
  return entries;
}

template <typename Sort>
void sortBench(benchmark::State& state, Sort sort) {
  const std::vector<rg::SortEntry> keys = sortKeys(static_cast<std::uint32_t>(state.range(0)));
  std::vector<rg::SortEntry> work(keys.size());
  for (auto _ : state) {
    // The sort works in place, so each iteration needs the unsorted keys back, or it would time
    // sorted input. The copy is timed for both sorts alike, and work already has its full size, so
    // nothing is allocated.
    std::copy(keys.begin(), keys.end(), work.begin());
    sort(work);
    benchmark::DoNotOptimize(work.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * keys.size()));
}

void BM_SortPassQuicksort(benchmark::State& state) {
  sortBench(state, [](std::vector<rg::SortEntry>& e) {
    rg::sortLargestFirst(e.data(), static_cast<std::uint32_t>(e.size()));
  });
}
BENCHMARK(BM_SortPassQuicksort)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_SortStdSort(benchmark::State& state) {
  sortBench(state, [](std::vector<rg::SortEntry>& e) {
    // Largest first, like the passes' sort. Tufts of a far cell have equal keys, and std::sort may
    // leave those in any order.
    std::sort(e.begin(), e.end(), [](const rg::SortEntry& a, const rg::SortEntry& b) { return a.key > b.key; });
  });
}
BENCHMARK(BM_SortStdSort)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);

// The harbour's rubbish as levelc scatters it, filled into its containers
// (what the import does once); a frame draws each prototype once a view.
void BM_DemoRubbishFill(benchmark::State& state) {
  Scene scene;
  if (!scene.ok()) return state.SkipWithError("no device");
  levelc::LevelSource level;
  std::string error;
  std::ifstream text(HARBOUR_TEXT, std::ios::binary);
  if (!levelc::parseLevel({std::istreambuf_iterator<char>(text), std::istreambuf_iterator<char>()}, &level, &error))
    return state.SkipWithError(error.c_str());
  // Takes the first decal block that is not grass; later ones are not measured.
  auto block = std::find_if(level.decals.begin(), level.decals.end(), [](const levelc::DecalSource& s) { return !s.grass; });
  if (block == level.decals.end()) return state.SkipWithError("the harbour has no rubbish");
  levelc::DecalImages images;
  tools::RunFiles run;
  if (!levelc::scatterDecals(*block, level, std::filesystem::path(HARBOUR_TEXT).parent_path(), run, &images, &error))
    return state.SkipWithError(error.c_str());
  // Every prototype is pointed at the crossed-blade tuft and the rubbish material before
  // attaching, so the harbour gives the placement but not the geometry.
  for (rg::DecalPrototype& p : images.prototypes) p.proto = &scene.proto, p.material = scene.rubbishMaterial;
  if (!game::RubbishImporter::create() || !game::RubbishImporter::get()->attach(&images.rubbish))
    return state.SkipWithError("not attached");
  // Only the fill is timed; parsing, scattering and attaching are done by now.
  for (auto _ : state) game::RubbishImporter::get()->fillInstances();
  std::uint32_t draws = 0;
  // A prototype with a draw counts once per view, one without counts nothing: with two views,
  // three drawn prototypes give 6.
  for (std::uint32_t i = 0; i < images.rubbish.prototypeCount; ++i)
    if (game::RubbishImporter::get()->drawOf(i)) draws += GrassImporter::kViewCount;
  game::RubbishImporter::get()->detach();
  const double decals = images.rubbish.decalCount;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * decals));
  state.counters["instances"] = decals;
  state.counters["draws_per_frame"] = draws;
}
BENCHMARK(BM_DemoRubbishFill)->Unit(benchmark::kMicrosecond);

}  // namespace
