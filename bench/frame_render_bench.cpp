// The game's frame renderer at 640 x 360 on llvmpipe, one view and two
// (split screen), in the game's own process on the demo harbour: 2,000
// boxes over 32 materials of the scene's lit program, each also a shadow
// caster, with the harbour's grass (both passes) and its pond (the water's
// reflection, blurs and refraction, the surface and the shore), through the
// shadow map, the water's passes, the scene passes and the copy to the back
// buffer. The post effects are off: they are measured on their own.
// Beside it, in the same run and on the same window, a plain OpenGL loop
// issuing the same draws per view: the caster program into a shadow map
// under the renderer's light, the water's targets cleared and blurred, per
// material its texture and per box the lit program's uniforms and one draw,
// the pond's two surfaces, the grass instances the renderer drew uploaded
// and drawn instanced, and the view's copy. Both sides draw two frames
// before the timing. Timed is the CPU's submission: until the last GL call
// returns; the glFinish and the swap after it are not timed.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/start/application.h"
#include "app/vels/options.h"
#include "game/environment/scene_instance.h"
#include "game/level/level.h"
#include "game/level/mesh_import.h"
#include "game/ports/frame_renderer.h"
#include "game/render/frame_render.h"
#include "game/render/frame_source.h"
#include "game/render/render_settings.h"
#include "game/render/tests/fake_frame_source.h"
#include "game/rubbish_grass/grass_importer.h"
#include "game/water/water_importer.h"
#include "gfx/device/render_device.h"
#include "gfx/geo/instance_container.h"
#include "gfx/geo/instance_proto.h"
#include "gfx/material/material.h"
#include "gfx/material/material_system.h"
#include "gfx/scene/scene_node.h"
#include "gfx/shader/shader.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/state/render_state.h"
#include "gfx/state/render_state_words.h"
#include "gfx/tests/scene_frame.h"
#include "gfx/tex/default_textures.h"
#include "math/types/matrix44.h"
#include "platform/window/window.h"
#include "raw_gl_scene.h"

namespace {

using game::GrassImporter;
using gfx::testing::SceneFrame;
// The view target's size on both sides. The Demo constructor refuses to run if the renderer's view
// rectangle is not kW wide, and the peer makes its own target from the same constants.
constexpr std::uint32_t kW = 640, kH = 360;
// The 2000 boxes stand in 40 rows of 50. They do not divide evenly by 32 materials: materials 0 to
// 15 get 63 boxes and the others 62.
constexpr int kItems = 2000, kMaterials = 32, kColumns = 50;
constexpr float kSpacing = 3.0f;
constexpr float kFrame = 1.0f / 60.0f;
// A bound on the load, so that a level that never starts ends in an error and not a hang. At
// kFrame each it is about 33 seconds of game time.
constexpr int kMaxLoadFrames = 2000;

// Gives each material its own colour, the same on both sides. The unsigned product wraps, its low
// 24 bits are kept and the alpha is forced to full: 0 gives 0xFF000000 and 1 gives 0xFF3779B1.
std::uint32_t colourOf(int i) {
  const std::uint32_t x = static_cast<std::uint32_t>(i) * 2654435761u;
  return 0xFF000000u | (x & 0x00FFFFFFu);
}

// The boxes' places: a grid beyond the pond (which lies round the origin).
math::Matrix44 placeOf(int i) {
  math::Matrix44 m{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  // The translation lies in the fourth row, as row vectors need it. Box 0 stands at x = (0 - 25) *
  // 3 = -75, z = 8, and box 1999, in column 49 of row 39, at x = 72, z = 125.
  m.m[3][0] = (static_cast<float>(i % kColumns) - kColumns / 2.0f) * kSpacing;
  // The division is of integers on purpose: it yields the row, so that the 50 boxes of a row share
  // one z.
  m.m[3][2] = static_cast<float>(i / kColumns) * kSpacing + 8.0f;
  return m;
}

// Low over the quay, so that the grass within its distance is in sight,
// looking over the pond at the boxes.
void aim(gfx::Camera &c, float aspect, float x) {
  c.setNearPlane(0.5f);
  c.setFarPlane(400.0f);
  c.setFov(1.2f);
  c.setAspect(aspect);
  // With x = -20 the eye is at (-20, 6, -18) and looks at (-5, 0, 12); x = 20 mirrors it. The
  // farthest box is then about 170 units off, well within the far plane.
  c.setPosition({x, 6, -18, 0});
  c.lookAt({x * 0.25f, 0, 12, 0}, {0, 1, 0, 0});
}

// Sets a renderer option whether or not the group holds it yet: a missing one is added first, then
// the value is written in both cases.
void option(const char *name, std::int32_t value) {
  if (!vels::findOption(vels::findOptionGroup("RHW"), name, false)) vels::addIntOption("RHW", name);
  vels::writeIntOption("RHW", name, value);
}

// Starts the game at the first call and keeps the outcome for the process. A failed start is kept
// as null too, so later calls return null at once and do not try again.
orn::APPLICATION *game() {
  static orn::APPLICATION *app = [] {
    // Both variables must be set before Init, which starts the game in this process. They choose
    // SDL's offscreen video and OpenAL Soft's null output, so neither a display nor a sound device
    // is needed.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    std::string options = (std::filesystem::temp_directory_path() / "frame_render_bench_options").string();
    std::filesystem::create_directories(options);
    // A static, so that it outlives this lambda. Its constructor has finished by the time the exit
    // handler below is registered, and as exit runs in reverse order, Shutdown comes before its
    // destructor.
    static orn::APPLICATION made;
    bool started = made.Init(("frame_render_bench -dev -map harbour -ini " + options).c_str());
    // The game's threads end with its shutdown, before the statics go.
    std::atexit([] { made.Shutdown(); });
    game::Level *level = game::Level::get();
    if (!started || !level) return static_cast<orn::APPLICATION *>(nullptr);
    // Ticks by a fixed step until the level runs and IdleCount has dropped to zero, so that
    // loading work left over does not fall into the timed frames.
    for (int frame = 0; frame < kMaxLoadFrames && (!level->isRunning() || made.IdleCount() > 0); ++frame)
      made.Tick(kFrame);
    return level->isRunning() ? &made : nullptr;
  }();
  return app;
}

// The boxes from the fields of the test source; the grass, the water and the
// scene constants as the game's own source gives them, and the pond's
// surface and shore in the water's layers.
class DemoSource : public orn::testing::FakeFrameSource {
 public:
  // Items of the level's own meshes, pointed to and not owned. The renderer draws them all, while
  // the peer takes the world matrix of the first of each.
  std::vector<gfx::RenderItem *> pond, shore;
  // While set, the shadow matrix each view's scene is drawn with.
  bool recordShadows = false;
  math::Matrix44 shadowMatrices[2] = {};

  // The base class fills in the boxes and casters first. The pond goes to opaque list 3 and the
  // shore to 4, the same numbers that the constructor reads from the level's meshes.
  void fillBuckets(const gfx::Camera &camera, std::uint32_t view, gfx::RenderBuckets &buckets,
                   gfx::RenderBucketList &casterList) override {
    FakeFrameSource::fillBuckets(camera, view, buckets, casterList);
    for (gfx::RenderItem *item : pond) buckets.getOpaqueList(3)->add(item);
    for (gfx::RenderItem *item : shore) buckets.getOpaqueList(4)->add(item);
  }
  void uploadSceneConstants() override { game().uploadSceneConstants(); }
  // The shadow matrix is read just before grass pass 1 of each view and kept under that view's
  // index. The peer draws its shadow maps with these copies, so they must be recorded before it
  // runs.
  void renderGrass(std::uint32_t pass, const gfx::Camera &camera, std::uint32_t view) override {
    if (recordShadows && pass == 1) shadowMatrices[view & 1] = gfx::MaterialSystem::get()->getShadowMatrix();
    game().renderGrass(pass, camera, view);
  }
  float reflectionBlur(std::uint32_t pass) const override { return game().reflectionBlur(pass); }
  void reflectionCamera(gfx::Camera &out, const gfx::Camera &scene) override { game().reflectionCamera(out, scene); }
  void refractionCamera(gfx::Camera &out, const gfx::Camera &scene) override { game().refractionCamera(out, scene); }
  gfx::Material *waterMaterial(WaterMaterial which) override { return game().waterMaterial(which); }
  void drawWaterSurfaces(gfx::RenderBuckets &buckets, std::uint32_t view, const gfx::RenderItemList *water,
                         const gfx::RenderItemList *shoreList, const gfx::Camera &scene, const gfx::Camera &reflection,
                         const gfx::Camera &refraction, const gfx::tex::Texture *reflectionMap,
                         const gfx::tex::Texture *refractionMap) override {
    game().drawWaterSurfaces(buckets, view, water, shoreList, scene, reflection, refraction, reflectionMap,
                             refractionMap);
  }

 private:
  // Within this class game() means this frame source, not the function above that starts the
  // application.
  static orn::FrameSource &game() { return orn::gameFrameSource(); }
};

// The items of a level mesh's layer, as the level adds them.
std::vector<gfx::RenderItem *> layerItems(const char *mesh, std::uint32_t layer) {
  // Stays empty when there is no mesh import or the mesh is not found, which the Demo constructor
  // takes as a failed setup.
  std::vector<gfx::RenderItem *> out;
  game::LevelMesh *loaded = game::MeshImport::exists() ? game::MeshImport::get()->findMesh(mesh) : nullptr;
  if (!loaded) return out;
  const auto &nodes = reinterpret_cast<gfx::SceneInstance *>(loaded)->layers[layer];
  // Nodes without an item, and items without a material or an entity, are left out, so the callers
  // can draw what they get without testing it again.
  for (std::uint32_t i = 0; i < nodes.count; ++i)
    if (gfx::RenderItem *item = nodes.nodes[i].item; item && item->material && item->entity) out.push_back(item);
  return out;
}

// What the renderer's grass drew in a frame: per view and pass, the instances
// of each prototype's draw, and the prototype's size.
struct GrassDraw {
  std::uint32_t instances = 0, vertexCount = 0, indexCount = 0;
};

// The harbour, the boxes and the frame renderer over them; made once for the
// process, the renderer given back to the game's own source at the end.
class Demo {
 public:
  static Demo *get() {
    // Built at the first call, and shared by both benchmarks. Its constructor calls game(), so the
    // game's exit handler is registered first and ~Demo runs before Shutdown, while the renderer
    // and the device can still be used.
    static Demo demo;
    return demo.ok_ ? &demo : nullptr;
  }

  // Fetched anew at each call, because replaceRenderer destroys the renderer and makes another; a
  // reference kept across that would dangle.
  orn::FrameRender &frame() { return *orn::FrameRender::get(); }
  // The renderer made over this holds on to it, so ~Demo puts another renderer in place before the
  // members go.
  DemoSource source;
  // The boxes' matrices again, in the order of the items: the peer reads them here and not from
  // the scene nodes.
  std::vector<math::Matrix44> worlds;

  // Draws two frames of that split (the grass rebuilds its lists every
  // other frame) and tells what the grass drew in the second.
  std::vector<GrassDraw> grassDraws(bool split) {
    // The view count is set before the frames, since the lists and the shadow matrices read
    // afterwards belong to that split. BM_RawGlSameDraws also copies the cameras this aims.
    setSplit(split);
    std::vector<GrassDraw> draws;
    // Recording is on for these two frames alone, so the timed ones do not pay for the copies. The
    // second frame's matrices overwrite the first's.
    source.recordShadows = true;
    for (int f = 0; f < 2; ++f) {
      frame().render();
      glFinish();
      gfx::system::RenderDevice::get()->present();
    }
    source.recordShadows = false;
    const GrassImporter *grass = GrassImporter::exists() ? GrassImporter::get() : nullptr;
    const game::rubbish_grass::DecalsVoxels *grid = grass ? grass->grid() : nullptr;
    if (!grid) return draws;
    // The order matters to the peer, which cuts the list by position: view by view, and within a
    // view container 2 before 1. With 3 prototypes and two views there are 12 draws: 0 to 5 are
    // view 0's, and of these 0 to 2 come from container 2 and 3 to 5 from container 1.
    for (std::uint32_t view = 0; view < (split ? 2u : 1u); ++view)
      for (std::uint32_t container : {2u, 1u})
        for (std::uint32_t p = 0; p < grid->decals.prototypeCount; ++p)
          if (const game::rubbish_grass::InstancedDraw *draw = grass->drawOf(p, view, container)) {
            // A draw without a prototype keeps its place in the list with zero vertices and
            // indices, so the positions the peer counts by do not shift.
            const gfx::InstanceProto *proto = grid->decals.prototypes[p].proto;
            draws.push_back(
                {draw->container->written(), proto ? proto->vertexCount : 0, proto ? proto->indexCount : 0});
          }
    return draws;
  }

  // Both cameras are aimed in either case; with one view only the first counts, and it looks from
  // x = -20.
  void setSplit(bool split) {
    source.split = split;
    aim(source.cameras[0], frame().getViewAspect(), -20);
    aim(source.cameras[1], frame().getViewAspect(), 20);
  }

  const std::string &error() const { return error_; }

 private:
  // Each step that fails leaves a reason in error_ and returns with ok_ still false, and get()
  // then gives null. The object still counts as built, so the destructor has to cope with a setup
  // that stopped halfway.
  Demo() {
    if (!game()) {
      error_ = "the game did not start on the harbour";
      return;
    }
    // The two programs looked up next come from this registration, so it has to succeed first.
    if (!SceneFrame::registerPrograms(SCENE_FRAME_DATA "/scene_frame.xml", &error_)) return;
    gfx::Shader *lit = gfx::ShaderManager::get()->findShader("SunLitMesh");
    gfx::Shader *caster = gfx::ShaderManager::get()->findShader("SunShadowCaster");
    if (!lit || !caster) {
      error_ = "the scene's programs are not registered";
      return;
    }
    boxMesh_.rawName = "bench.box.raw";
    // Loading fills in loadedEntity, which each box and each caster points to below, so the mesh
    // must be loaded before they are made.
    if (!SceneFrame::loadMesh(boxMesh_, SceneFrame::boxVertices())) {
      error_ = "the box does not load";
      return;
    }
    casterMaterial_.reset(caster->createMaterial());
    casterMaterial_->setPassState(0, gfx::Material::kDepthWord, 0x103);
    // Faces are not culled, which matches the peer, whose new context starts with GL_CULL_FACE
    // off.
    casterMaterial_->setPassState(0, gfx::Material::kCullWord, gfx::CULL_NONE);
    for (int m = 0; m < kMaterials; ++m) {
      const std::uint32_t texel = colourOf(m);
      textures_.push_back(gfx::tex::DefaultTextures::get()->registry.createTexture(1, 1, &texel, "box colour"));
      materials_.emplace_back(lit->createMaterial());
      gfx::Material &mat = *materials_.back();
      mat.setVector4ByName("SunDirection", SceneFrame::sun());
      mat.setVector4ByName("Ambient", {SceneFrame::kAmbient, 0, 0, 0});
      mat.setVector4ByName("ShadowBias", {SceneFrame::kShadowBias, 0, 0, 0});
      // The texture and its sampler state go to the same slot, so the index is looked up once by
      // name.
      const std::int32_t slot = mat.getParamIndex("DiffuseTexture");
      mat.setTexture(slot, textures_.back());
      // Point sampling, as the peer's GL_NEAREST on the same one-texel images.
      mat.setSamplerState(slot, gfx::state_words::kSamplerPoint);
      mat.setPassState(0, gfx::Material::kDepthWord, 0x103);
      mat.setPassState(0, gfx::Material::kCullWord, gfx::CULL_NONE);
    }
    source.logging = false;
    source.hud = false;
    for (int i = 0; i < kItems; ++i) {
      worlds.push_back(placeOf(i));
      nodes_.emplace_back();
      nodes_.back().world = worlds.back();
      // Box i takes material i % 32, so boxes 1, 33 and 65 share material 1. The peer steps
      // through its boxes by the same rule and must change along with this one.
      items_.emplace_back(&nodes_.back(), boxMesh_.loadedEntity, materials_[i % kMaterials].get());
      // All casters share one material and the boxes' nodes, so the shadow pass draws the same
      // 2000 places without a change of material.
      casters_.emplace_back(&nodes_.back(), boxMesh_.loadedEntity, casterMaterial_.get());
      source.layers[0].opaque.push_back(&items_.back());
      source.casters.push_back(&casters_.back());
    }
    source.pond = layerItems("pond", 3);
    source.shore = layerItems("pondShore", 4);
    // Without these the renderer would skip work that the peer still submits, and the two times
    // could not be compared.
    if (source.pond.empty() || source.shore.empty() || !game::WaterImporter::get() ||
        !game::WaterImporter::get()->data() || !GrassImporter::exists() || !GrassImporter::get()->grid()) {
      error_ = "the harbour's pond or grass is not loaded";
      return;
    }
    // Written before the new renderer is made and its display mode applied, so that the values are
    // in place for both.
    option("AntialiasingQuality", 0);
    option("ShadowsQuality", 0);
    option("WaterQuality", 0);
    option("PostprocessQuality", 1);
    // The game's renderer makes way for one over these items, at the
    // benchmark's size without a swap interval.
    if (!replaceRenderer(&source)) {
      error_ = "no frame renderer";
      return;
    }
    // Checked after the change of renderer, because the settings are new by then: it shows that
    // the presets and the type were carried over.
    if (!game::RenderSettings::get()->currentPreset() || game::RenderSettings::get()->currentSettingType() != 2) {
      error_ = "the harbour's lighting preset is not of type 2";
      return;
    }
    frame().applyDisplayMode(kW, kH, 1, 0);
    // A view of another size would mean other work than the peer's kW by kH target, so it ends the
    // setup.
    if (!frame().viewTarget() || frame().rectangles().view.width != kW) {
      error_ = "the view target is not made";
      return;
    }
    // Reached only when all the steps above have passed; get() hands out the object on this flag
    // alone.
    ok_ = true;
  }

  ~Demo() {
    // The renderer goes first, because it draws from `source`, whose lists point to the items
    // cleared next. The checks are for an exit at which the renderer or the device is already
    // gone.
    if (orn::FrameRender::exists() && gfx::system::RenderDevice::exists()) replaceRenderer(nullptr);
    // Users go before what they use: items and casters before the materials and the mesh they
    // point to, and the materials before the textures bound to them.
    items_.clear();
    casters_.clear();
    materials_.clear();
    casterMaterial_.reset();
    boxMesh_.unload();
    if (gfx::tex::DefaultTextures::exists())
      for (gfx::tex::win32::Texture *t : textures_) gfx::tex::DefaultTextures::get()->destroyTexture(t);
  }

  // A renderer over that source (the game's with none) for the one there:
  // the lighting settings go and come with it, so the level's loaded
  // presets are handed to the new ones.
  static bool replaceRenderer(orn::FrameSource *with) {
    game::RenderSettings *settings = game::RenderSettings::exists() ? game::RenderSettings::get() : nullptr;
    // The pointers are copied to the stack before destroy(), since the settings that hold them go
    // with the old renderer.
    game::RenderSettingsEIData *presets[game::RenderSettings::kPresets] = {};
    const std::int32_t type = settings ? settings->currentSettingType() : -1;
    if (settings) std::copy(std::begin(settings->presets), std::end(settings->presets), presets);
    // The old renderer is destroyed before the next is created, so a failed create leaves none at
    // all, and the caller gets false.
    orn::FrameRender::destroy();
    if (!orn::FrameRender::create(with)) return false;
    // The game reaches its renderer through this port, which would otherwise still name the
    // destroyed one.
    game::ports::installFrameRenderer(orn::FrameRender::get());
    // Empty places are passed over, and each preset is imported with a listener pointer of its own
    // that starts as null.
    for (game::RenderSettingsEIData *preset : presets) {
      void *listener = nullptr;
      if (preset) game::RenderSettings::get()->OnDataImport(preset, &listener);
    }
    // Chosen last, when the presets are back, so that the type finds its preset. It is -1 if there
    // were no settings before.
    game::RenderSettings::get()->setRenderSetting(type);
    return true;
  }

  bool ok_ = false;
  std::string error_;
  gfx::testing::MeshImages boxMesh_;
  std::unique_ptr<gfx::Material> casterMaterial_;
  std::vector<std::unique_ptr<gfx::Material>> materials_;
  std::vector<gfx::tex::win32::Texture *> textures_;
  // Deques and not vectors, because items hold the addresses of nodes, and the source's lists the
  // addresses of items. Adding at a deque's end moves none of its elements, whereas a growing
  // vector would move them all.
  std::deque<gfx::SceneNode> nodes_;
  std::deque<gfx::RenderItem> items_, casters_;
};

// Submission until `submit` returns; then, untimed, the GPU's finish and
// `show`.
void timed(benchmark::State &state, const std::function<void()> &submit, const std::function<void()> &show) {
  // The body reports its own time, so a benchmark that uses this must be registered with
  // UseManualTime.
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    submit();
    const auto end = std::chrono::steady_clock::now();
    // The finish empties the GPU's queue outside the measured span, so the next submission does
    // not wait for work left from this frame.
    glFinish();
    show();
    // The value is in seconds, as the library expects; the milliseconds in the registration only
    // set the unit of the report.
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}

std::uint32_t instancesOf(const std::vector<GrassDraw> &draws) {
  std::uint32_t n = 0;
  for (const GrassDraw &d : draws) n += d.instances;
  return n;
}

void BM_FrameRender(benchmark::State &state) {
  Demo *demo = Demo::get();
  if (!demo) return state.SkipWithError("the demo cannot be set up");
  const bool split = state.range(0) == 2;
  // This call also draws the two frames that precede the timing, so nothing here warms up
  // separately.
  const std::vector<GrassDraw> grass = demo->grassDraws(split);
  orn::FrameRender &frame = demo->frame();
  gfx::system::RenderDevice &rd = *gfx::system::RenderDevice::get();
  timed(
      state, [&] { frame.render(); }, [&] { rd.present(); });
  state.counters["boxes_per_view"] = kItems;
  // The peer reports counters of the same names; equal values show that both sides had the same
  // load.
  state.counters["grass_draws"] = static_cast<double>(grass.size());
  state.counters["grass_instances"] = instancesOf(grass);
}
// The argument is the number of views, 1 or 2, and is read back through range(0).
BENCHMARK(BM_FrameRender)->Arg(1)->Arg(2)->ArgName("views")->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- The peer: the same draws per view straight through OpenGL, in a
// context of its own on the game's window.

constexpr const char *kQuadVs = R"(#version 330 core
layout(location = 0) in vec2 corner;
out vec2 vUv;
void main() { vUv = corner * 0.5 + 0.5; gl_Position = vec4(corner, 0.0, 1.0); })";
constexpr const char *kCopyPs = R"(#version 330 core
in vec2 vUv; uniform sampler2D image; out vec4 colour;
void main() { colour = texture(image, vUv); })";
constexpr const char *kBlurPs = R"(#version 330 core
in vec2 vUv; uniform sampler2D image; uniform vec4 step; out vec4 colour;
void main() {
  vec4 sum = texture(image, vUv) * 0.4;
  for (int i = 1; i <= 2; ++i)
    sum += (texture(image, vUv + step.xy * float(i)) + texture(image, vUv - step.xy * float(i))) * (0.3 / float(i * 2));
  colour = sum;
})";
constexpr const char *kWaterVs = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 2) in vec2 uv;
uniform mat4 worldViewProjection;
uniform vec4 wave;
out vec2 vUv; out vec4 vClip;
void main() { vUv = uv + wave.xy; vClip = worldViewProjection * vec4(position, 1.0); gl_Position = vClip; })";
// Dividing by w and scaling by half takes the clip position to 0..1 across the screen, where the
// two water images are read, the reflection upside down. The last component of colourAmount is the
// reflection's share: at 0.5 the two mix equally.
constexpr const char *kWaterPs = R"(#version 330 core
in vec2 vUv; in vec4 vClip;
uniform sampler2D normalMap, reflection, refraction;
uniform vec4 colourAmount;
out vec4 colour;
void main() {
  vec2 n = texture(normalMap, vUv).xy * 2.0 - 1.0;
  vec2 screen = vClip.xy / vClip.w * 0.5 + 0.5 + n * 0.02;
  colour = mix(texture(refraction, screen), texture(reflection, vec2(screen.x, 1.0 - screen.y)), colourAmount.w);
})";
// Turns each corner about the vertical axis by positionB.w and scales it by a.x. The bend grows
// with height: position.y / tuft.x is 0 at the foot and 1 at the blades' top, so the foot stays in
// place.
constexpr const char *kGrassVs = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 3) in vec4 positionB;
layout(location = 4) in vec4 upC;
layout(location = 5) in vec4 bend;
layout(location = 6) in vec4 a;
uniform mat4 viewProjection;
uniform vec4 tuft;
out float vShade;
void main() {
  float s = sin(positionB.w), c = cos(positionB.w);
  vec3 p = vec3(c * position.x - s * position.z, position.y, s * position.x + c * position.z) * a.x;
  p += bend.xyz * bend.w * position.y / tuft.x;
  vShade = upC.w;
  gl_Position = viewProjection * vec4(positionB.xyz + p, 1.0);
})";
// Drops pixels whose alpha times shade is below 0.1. With the tints used below, that is a shade
// under 0.1 in the opaque draws and under 0.125 in the blended ones.
constexpr const char *kGrassPs = R"(#version 330 core
in float vShade; uniform vec4 tint; out vec4 colour;
void main() { if (tint.a * vShade < 0.1) discard; colour = vec4(tint.rgb * vShade, tint.a); })";

// Returns the framebuffer and gives the texture through the pointer; the caller deletes both. The
// depth buffer is only attached, so targets of the same size can share one.
GLuint colourTarget(GLsizei w, GLsizei h, GLuint *texture, GLuint depth) {
  *texture = bench::texture(w, h, GL_BGRA, GL_UNSIGNED_BYTE, nullptr, GL_LINEAR);
  GLuint fbo;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, *texture, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return fbo;
}

// The format has a stencil part as well because colourTarget attaches it as depth and stencil
// together.
GLuint depthBuffer(GLsizei w, GLsizei h) {
  GLuint rb;
  glGenRenderbuffers(1, &rb);
  glBindRenderbuffer(GL_RENDERBUFFER, rb);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
  return rb;
}

// A mesh of `vertices` crossed blades' corners and `indices` indices over
// them, with the instance stream's four vectors on locations 3 to 6.
struct GrassMesh {
  // Owns its four GL names and deletes them in its destructor. A copy would delete them twice, so
  // the meshes are held through unique_ptr.
  GLuint array = 0, vertices = 0, indices = 0, instances = 0;
  GLsizei count = 0;
  // The capacity is in instances and must cover the largest count uploaded later, because the
  // buffer is never resized.
  GrassMesh(std::uint32_t vertexCount, std::uint32_t indexCount, std::uint32_t capacity) {
    std::vector<float> corners;
    for (std::uint32_t v = 0; v < vertexCount; ++v) {
      // The low three bits of v choose the corner: bit 0 the side, bit 1 foot or top, bit 2 the
      // blade across the first. Vertex 5 is (0, 0, 0.2) and vertex 6 is (0, 0.6, -0.2); from 8 on
      // the corners repeat.
      const float side = (v & 1) ? 0.2f : -0.2f, up = (v & 2) ? 0.6f : 0.0f;
      if (v & 4)
        corners.insert(corners.end(), {0, up, side});
      else
        corners.insert(corners.end(), {side, up, 0});
    }
    std::vector<std::uint16_t> index;
    // Only the number of indices follows the prototype. They run through the vertices in order and
    // start over, so 6 indices over 4 vertices are 0, 1, 2, 3, 0, 1.
    for (std::uint32_t i = 0; i < indexCount; ++i) index.push_back(static_cast<std::uint16_t>(i % vertexCount));
    count = static_cast<GLsizei>(indexCount);
    glGenVertexArrays(1, &array);
    glBindVertexArray(array);
    glGenBuffers(1, &vertices);
    glBindBuffer(GL_ARRAY_BUFFER, vertices);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(corners.size() * 4), corners.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    glGenBuffers(1, &indices);
    // The vertex array, bound above, records this binding, so at draw time binding the array alone
    // brings the indices along.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(index.size() * 2), index.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &instances);
    // Must be bound before the attribute pointers below, as each pointer takes the array buffer
    // bound at that moment.
    glBindBuffer(GL_ARRAY_BUFFER, instances);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity * sizeof(GrassImporter::Instance)), nullptr,
                 GL_DYNAMIC_DRAW);
    for (GLuint a = 0; a < 4; ++a) {
      glEnableVertexAttribArray(3 + a);
      glVertexAttribPointer(3 + a, 4, GL_FLOAT, GL_FALSE, sizeof(GrassImporter::Instance),
                            reinterpret_cast<const void *>(static_cast<std::uintptr_t>(16 * a)));
      // A divisor of 1 moves these four on once per instance; the corners at location 0 keep
      // moving per vertex.
      glVertexAttribDivisor(3 + a, 1);
    }
  }
  ~GrassMesh() {
    glDeleteBuffers(1, &vertices);
    glDeleteBuffers(1, &indices);
    glDeleteBuffers(1, &instances);
    glDeleteVertexArrays(1, &array);
  }
};

// The library may call this several times while it settles the number of iterations. So each call
// makes its context and GL objects anew and gives them back, and only the Demo stays.
void BM_RawGlSameDraws(benchmark::State &state) {
  Demo *demo = Demo::get();
  if (!demo) return state.SkipWithError("the demo cannot be set up");
  const int views = static_cast<int>(state.range(0));
  // Needs the game's context, so it comes before the peer's own is made. It yields the draws to
  // repeat and leaves the cameras and shadow matrices of the same split in the source.
  const std::vector<GrassDraw> grass = demo->grassDraws(views == 2);
  const gfx::Camera cameras[2] = {demo->source.cameras[0], demo->source.cameras[1]};
  const game::GrassImporter::Instance *records = nullptr;
  std::vector<GrassImporter::Instance> tufts;
  // The tufts' records as the grass writes them: any of the grid's, as many as
  // it drew.
  if (const game::rubbish_grass::DecalsVoxels *grid = GrassImporter::get()->grid()) {
    for (std::uint32_t i = 0; i < grid->decals.decalCount; ++i) {
      const game::rubbish_grass::Decal &d = grid->decals.decals[i];
      // The four groups stand in the order of attribute locations 3 to 6, as kGrassVs reads them.
      // The bend is zero, so the tufts stand still.
      tufts.push_back({{d.position[0], d.position[1], d.position[2], d.b},
                       {d.up[0], d.up[1], d.up[2], d.c},
                       {0, 0, 0, 0},
                       {d.a, 0, 0, 0}});
    }
  }
  // Starts at 1 so that the instance buffers are never empty, and so that a grid without tufts
  // fails the test below.
  std::uint32_t most = 1;
  for (const GrassDraw &d : grass) most = std::max(most, d.instances);
  // An upload reads as many records from the start of `tufts` as the draw has instances, so the
  // largest draw must fit within it.
  if (tufts.size() < most) return state.SkipWithError("fewer tufts than the grass drew");
  records = tufts.data();

  SDL_Window *window = static_cast<SDL_Window *>(platform::window::sdlWindow(platform::window::mainWindow()));
  // Kept so that it can be made current again at the end. Creating a context with SDL also makes
  // the new one current.
  SDL_GLContext gameContext = SDL_GL_GetCurrentContext();
  SDL_GLContext own = window ? SDL_GL_CreateContext(window) : nullptr;
  if (!own) return state.SkipWithError("no context of its own");
  SDL_GL_SetSwapInterval(0);
  {
    // From here on the objects belong to the new context. The enclosing block ends before that
    // context is given up, so `box` and the meshes are destroyed while it is still current.
    const GLuint lit = bench::program(bench::kLitVs, bench::kLitPs);
    const GLuint caster = bench::program(bench::kCasterVs, bench::kCasterPs);
    const GLuint copy = bench::program(kQuadVs, kCopyPs), blur = bench::program(kQuadVs, kBlurPs);
    const GLuint water = bench::program(kWaterVs, kWaterPs), tuft = bench::program(kGrassVs, kGrassPs);
    bench::Mesh box(SceneFrame::boxVertices());
    std::vector<GLuint> textures;
    for (int m = 0; m < kMaterials; ++m) {
      const std::uint32_t texel = colourOf(m);
      textures.push_back(bench::texture(1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &texel, GL_NEAREST));
    }
    // A normal that points almost straight out: read as BGRA, red and green are 0x80, about 0.502,
    // so the water shader's offset is about 0.004 * 0.02, next to nothing.
    const std::uint32_t flat = 0xFF8080FF;
    const GLuint normalMap = bench::texture(1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &flat, GL_LINEAR);
    constexpr GLsizei kShadow = 2048, kWater = orn::FrameRender::kWaterTargetSize;
    GLuint shadowMap, shadowTarget;
    glGenTextures(1, &shadowMap);
    glBindTexture(GL_TEXTURE_2D, shadowMap);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadow, kShadow, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    // Needed because the default filter reads mipmaps; without them the texture would count as
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glGenFramebuffers(1, &shadowTarget);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowTarget);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowMap, 0);
    // The target has depth only, so colour output is switched off for it.
    glDrawBuffer(GL_NONE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The two water targets share one depth buffer, which works because both have the same size
    // and each clears it before drawing with the depth test on.
    const GLuint waterDepth = depthBuffer(kWater, kWater), viewDepth = depthBuffer(kW, kH);
    GLuint reflection, refraction, view;
    const GLuint reflectionTarget = colourTarget(kWater, kWater, &reflection, waterDepth);
    const GLuint refractionTarget = colourTarget(kWater, kWater, &refraction, waterDepth);
    const GLuint viewTarget = colourTarget(kW, kH, &view, viewDepth);
    GLuint quad, quadBuffer;
    const float corners[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glGenVertexArrays(1, &quad);
    glBindVertexArray(quad);
    glGenBuffers(1, &quadBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, quadBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    std::vector<std::unique_ptr<GrassMesh>> grassMeshes;
    for (const GrassDraw &d : grass)
      grassMeshes.push_back(std::make_unique<GrassMesh>(d.vertexCount, d.indexCount, most));

    // Looked up once here because these locations are used for each box; the uniforms set a few
    // times a view are looked up where they are set.
    const GLint casterWvp = glGetUniformLocation(caster, "worldViewProjection");
    const GLint wvp = glGetUniformLocation(lit, "worldViewProjection"), world = glGetUniformLocation(lit, "world"),
                worldShadow = glGetUniformLocation(lit, "worldShadow");
    // Sent without transposing: the fourth row, which holds the translation, arrives as GLSL's
    // fourth column. So the products here are written world first, while the shaders put the
    // matrix on the left.
    auto matrix = [](GLint at, const math::Matrix44 &m) { glUniformMatrix4fv(at, 1, GL_FALSE, &m.m[0][0]); };
    auto quadDraw = [&] {
      glBindVertexArray(quad);
      glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    };
    const math::Matrix44 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    // The renderer's shadow matrices per view, and its light's view and
    // projection under them.
    const math::Matrix44 fromTexture{{{2, 0, 0, 0}, {0, -2, 0, 0}, {0, 0, 1, 0}, {-1, 1, 0, 1}}};
    const math::Matrix44 shadow[2] = {demo->source.shadowMatrices[0], demo->source.shadowMatrices[1]};
    // The shadow matrix ends in texture coordinates, and fromTexture takes those back to clip
    // space: x = 2u - 1, y = 1 - 2v, depth unchanged. So (0, 0) becomes (-1, 1) and (1, 1) becomes
    // (1, -1).
    const math::Matrix44 light[2] = {bench::times(shadow[0], fromTexture), bench::times(shadow[1], fromTexture)};
    const std::vector<math::Matrix44> &worlds = demo->worlds;
    // Neither list is empty, or the Demo would not have been handed out. Only the items' world
    // matrices are used; the mesh drawn at them is the box.
    const std::vector<gfx::RenderItem *> surfaces = {demo->source.pond.front(), demo->source.shore.front()};
    // Each view gets an equal share of the list, so 12 draws over two views make 6 each.
    const std::size_t drawsPerView = grass.size() / static_cast<std::size_t>(views);
    std::uint32_t frameCount = 0;
    const std::function<void()> submit = [&] {
      for (int v = 0; v < views; ++v) {
        const math::Matrix44 &vp = cameras[v].viewProjection;
        glBindFramebuffer(GL_FRAMEBUFFER, shadowTarget);
        glViewport(0, 0, kShadow, kShadow);
        // The copy that ends a frame switches the depth test off, so each view turns it on again.
        // Depth writes must be on as well, or the clear below would leave the depth as it is.
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glClear(GL_DEPTH_BUFFER_BIT);
        glUseProgram(caster);
        for (const math::Matrix44 &w : worlds) {
          matrix(casterWvp, bench::times(w, light[v]));
          box.draw();
        }
        // The water's targets: the reflection cleared and blurred there and
        // back, the refraction cleared.
        glViewport(0, 0, kWater, kWater);
        glBindFramebuffer(GL_FRAMEBUFFER, reflectionTarget);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // The blur's quads must cover the whole target whatever its depth buffer holds.
        glDisable(GL_DEPTH_TEST);
        glUseProgram(blur);
        glUniform1i(glGetUniformLocation(blur, "image"), 0);
        glActiveTexture(GL_TEXTURE0);
        // Pass 0 reads the reflection and writes the refraction target, with steps down the image;
        // pass 1 comes back with steps across it. The refraction serves as scratch space, so no
        // image is read while it is written, and it is cleared afterwards.
        for (int pass = 0; pass < 2; ++pass) {
          glBindFramebuffer(GL_FRAMEBUFFER, pass == 0 ? refractionTarget : reflectionTarget);
          glBindTexture(GL_TEXTURE_2D, pass == 0 ? reflection : refraction);
          // A step is two texels of the water target, along y in pass 0 and along x in pass 1.
          glUniform4f(glGetUniformLocation(blur, "step"), pass == 0 ? 0.0f : 2.0f / kWater,
                      pass == 0 ? 2.0f / kWater : 0.0f, 0, 0);
          quadDraw();
        }
        glBindFramebuffer(GL_FRAMEBUFFER, refractionTarget);
        glClearColor(0, 0, 0, 1);
        glEnable(GL_DEPTH_TEST);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

        // The scene: the boxes, the pond's surface and shore, the grass's two
        // passes.
        glBindFramebuffer(GL_FRAMEBUFFER, viewTarget);
        // With two views each gets 320 pixels of width, view 0 from x = 0 and view 1 from x = 320;
        // a single view gets all 640.
        glViewport(v * static_cast<GLint>(kW) / views, 0, static_cast<GLsizei>(kW) / views, kH);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glUseProgram(lit);
        glUniform1i(glGetUniformLocation(lit, "diffuse"), 0);
        glUniform1i(glGetUniformLocation(lit, "shadowMap"), 1);
        glUniform4f(glGetUniformLocation(lit, "sun"), 0, -0.8f, 0.6f, 0);
        glUniform4f(glGetUniformLocation(lit, "lighting"), SceneFrame::kAmbient, SceneFrame::kShadowBias, 0, 0);
        // The shadow map stays on unit 1 through the boxes. Unit 0 is made active again, so the
        // loop below changes only the material's texture.
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, shadowMap);
        glActiveTexture(GL_TEXTURE0);
        // By material, as the renderer's queue sorts them.
        for (int m = 0; m < kMaterials; ++m) {
          glBindTexture(GL_TEXTURE_2D, textures[m]);
          // Visits the boxes that the Demo gave material m: for m = 15 these are 15, 47 and so on
          // up to 1999.
          for (int i = m; i < kItems; i += kMaterials) {
            matrix(wvp, bench::times(worlds[i], vp));
            matrix(world, worlds[i]);
            matrix(worldShadow, bench::times(worlds[i], shadow[v]));
            box.draw();
          }
        }
        glUseProgram(water);
        glUniform1i(glGetUniformLocation(water, "normalMap"), 0);
        glUniform1i(glGetUniformLocation(water, "reflection"), 1);
        glUniform1i(glGetUniformLocation(water, "refraction"), 2);
        // The units match the samplers set just above. Unit 0 is left active, which the copy at
        // the end of the frame relies on when it binds its image.
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, reflection);
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, refraction);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, normalMap);
        for (const gfx::RenderItem *surface : surfaces) {
          matrix(glGetUniformLocation(water, "worldViewProjection"),
                 bench::times(surface->node ? surface->node->world : identity, vp));
          glUniform4f(glGetUniformLocation(water, "wave"), 0.01f, 0.02f, 0, 0);
          glUniform4f(glGetUniformLocation(water, "colourAmount"), 0.1f, 0.3f, 0.35f, 0.5f);
          box.draw();
        }
        glUseProgram(tuft);
        matrix(glGetUniformLocation(tuft, "viewProjection"), vp);
        // View v's own share of the list: with 6 draws a view, view 0 takes 0 to 5 and view 1
        // takes 6 to 11.
        for (std::size_t d = drawsPerView * static_cast<std::size_t>(v); d < drawsPerView * (v + 1u); ++d) {
          const GrassDraw &draw = grass[d];
          const GrassMesh &mesh = *grassMeshes[d];
          glBindVertexArray(mesh.array);
          // The grass rebuilds a pass's instances every other frame.
          if ((frameCount & 1) == 0) {
            glBindBuffer(GL_ARRAY_BUFFER, mesh.instances);
            // Writes into the existing storage, which was made for the largest draw; on the frames
            // between, the draw uses what was uploaded before.
            glBufferSubData(GL_ARRAY_BUFFER, 0,
                            static_cast<GLsizeiptr>(draw.instances * sizeof(GrassImporter::Instance)), records);
          }
          // The second half of a view's share comes from container 1, by the order in grassDraws,
          // and is drawn blended and without depth writes. With 6 draws those are offsets 3 to 5.
          const bool blended = (d - drawsPerView * static_cast<std::size_t>(v)) >= drawsPerView / 2;
          if (blended) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
          }
          // 0.6 is the height of GrassMesh's top corners, by which the shader divides; the two
          // must change together.
          glUniform4f(glGetUniformLocation(tuft, "tuft"), 0.6f, 0, 0, 0);
          glUniform4f(glGetUniformLocation(tuft, "tint"), 0.3f, 0.6f, 0.2f, blended ? 0.8f : 1.0f);
          glDrawElementsInstanced(GL_TRIANGLES, mesh.count, GL_UNSIGNED_SHORT, nullptr,
                                  static_cast<GLsizei>(draw.instances));
          // Put back after each draw, since the next view's shadow pass and depth clears need
          // depth writes on.
          glDisable(GL_BLEND);
          glDepthMask(GL_TRUE);
        }
      }
      // Counted per frame and not per view, so both views upload in the same frame. The two frames
      // before the timing use up 0 and 1, so the first timed frame is one that uploads.
      ++frameCount;
      // The view to the back buffer.
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      // One copy covers the whole window, outside the loop over the views, so a split frame has
      // one as well.
      glViewport(0, 0, kW, kH);
      glDisable(GL_DEPTH_TEST);
      glClear(GL_COLOR_BUFFER_BIT);
      glUseProgram(copy);
      glUniform1i(glGetUniformLocation(copy, "image"), 0);
      glBindTexture(GL_TEXTURE_2D, view);
      quadDraw();
    };
    const std::function<void()> show = [&] { SDL_GL_SwapWindow(window); };
    // As the renderer's side, two frames first: the driver compiles its
    // programs' variants on their first draws.
    for (int f = 0; f < 2; ++f) {
      submit();
      glFinish();
      show();
    }
    timed(state, submit, show);
    state.counters["boxes_per_view"] = kItems;
    state.counters["grass_draws"] = static_cast<double>(grass.size());
    state.counters["grass_instances"] = instancesOf(grass);
    // Has to happen while the peer's context is current, as the destructors delete GL names. The
    // handles below have no owner and are deleted by hand.
    grassMeshes.clear();
    glDeleteVertexArrays(1, &quad);
    glDeleteBuffers(1, &quadBuffer);
    const GLuint targets[4] = {shadowTarget, reflectionTarget, refractionTarget, viewTarget};
    glDeleteFramebuffers(4, targets);
    const GLuint depths[2] = {waterDepth, viewDepth};
    glDeleteRenderbuffers(2, depths);
    const GLuint images[5] = {shadowMap, reflection, refraction, view, normalMap};
    glDeleteTextures(5, images);
    glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    for (GLuint p : {lit, caster, copy, blur, water, tuft}) glDeleteProgram(p);
  }
  // The game's context must be current again before anything else runs, since the Demo and its
  // renderer draw in it. The peer's own is deleted only once it is no longer current.
  SDL_GL_MakeCurrent(window, gameContext);
  SDL_GL_DeleteContext(own);
}
BENCHMARK(BM_RawGlSameDraws)->Arg(1)->Arg(2)->ArgName("views")->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
