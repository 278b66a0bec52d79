// The frame renderer's paths on the recording device: the order of its
// passes and the targets they draw into for each lighting preset type and
// quality option, split screen, the loading screen, failed targets and a
// new display size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "game/render/tests/frame_recording_fixture.h"
#include "gfx/material/material_system.h"
#include "gfx/queue/render_queue.h"
#include "gfx/state/render_state.h"

namespace orn {
namespace {

namespace gpu = platform::gpu;
using testing::FakeFrameSource;
using testing::setOption;
using testing::Trace;
using FramePathTest = testing::FrameRecordingTest;

// The post effects without radial blur or slow motion: the scene down to a
// quarter and an eighth, the bright pass, the bloom's two blurs, the compose.
const Trace kPost = {"quad > quarter", "quad > eighth 0", "quad > eighth 1", "quad > eighth 3", "quad > eighth 2",
                     "quad > view"};

// A view's camera, fill, shadow and water passes.
Trace shadowAndWater(std::uint32_t view) {
  const std::string v = std::to_string(view);
  // Mask 7 leaves out one of the four channels and mask 8 writes that one alone, so the reflected
  // item's second draw fills only the channel its first one skipped. The quad into the refraction
  // target comes before the refracted items are drawn there, so it cannot cover them.
  return {
      "camera " + v,
      "fill " + v,
      "draw caster > shadow",
      "draw reflected > reflection mask 7",
      "draw separate > reflection mask 7",
      "draw reflected glass > reflection mask 7",
      "draw reflected > reflection mask 8",
      "blur amount 0",
      "quad > refraction",
      "blur amount 1",
      "quad > reflection",
      "draw refracted > refraction",
      "draw refracted glass > refraction",
      "draw refracted > refraction",
      "draw refracted > refraction",
  };
}

// A view with "settingType" 2 between the GUI input and the fade, its scene
// drawn into `scene` (then through the post effects when that is the scene target).
Trace viewSteps(std::uint32_t view, const std::string& scene = "scene") {
  Trace steps = shadowAndWater(view);
  // Opaque items go before the glass, prop before mesh, and the glass the other way round. The
  // water and shore items that fillLayers adds have no draw here; the water shows up only as the
  // source's request.
  const Trace passes = {
      "upload",
      "draw prop > " + scene,
      "draw mesh > " + scene,
      "draw separate > " + scene,
      "water surfaces " + std::to_string(view),
      "upload",
      "grass 1",
      "upload",
      "grass 2",
      "upload",
      "rubbish",
      "draw mesh glass > " + scene,
      "draw prop glass > " + scene,
      "upload",
      "suns",
      "effects",
  };
  steps.insert(steps.end(), passes.begin(), passes.end());
  if (scene == "scene") steps.insert(steps.end(), kPost.begin(), kPost.end());
  return steps;
}

const Trace kGui = {"flash viewers", "texture stubs", "minimap", "scene handlers", "trophies"};

Trace join(std::initializer_list<Trace> parts) {
  Trace out;
  for (const Trace& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST_F(FramePathTest, SettingType2DrawsEveryPassOfTheViewInOrderThenTheGuiThePresentAndTheFade) {
  usePreset(2);
  start();
  // The device is 64 x 48: the view 64 x 32.
  EXPECT_EQ(render(), join({{"gui input cleared"}, viewSteps(0), {"fader 0 at 0 0 64 32", "overlay 0"}, kGui,
                            {"quad > back", "fader 1"}}));
  // The water drew over the reflection and refraction the passes made.
  EXPECT_EQ(source_.reflectionTexture, frame().waterReflection()->getTextureObject());
  // The trace notes only the view's number for a water request, so swapped textures would pass it;
  // these two pointers catch that.
  EXPECT_EQ(source_.refractionTexture, frame().waterRefraction()->getTextureObject());
}

TEST_F(FramePathTest, PostprocessQualityAbove0DrawsTheSceneStraightIntoTheView) {
  usePreset(2);
  setOption("PostprocessQuality", 1);
  start();
  EXPECT_EQ(render(), join({{"gui input cleared"}, viewSteps(0, "view"), {"fader 0 at 0 0 64 32", "overlay 0"}, kGui,
                            {"quad > back", "fader 1"}}));
}

TEST_F(FramePathTest, EachViewOfASplitScreenHasItsHalfAndItsOwnQueues) {
  usePreset(2);
  start();
  // Set after start: the renderer takes the split from the source with each frame, so one renderer
  // serves both cases and the return to a single view below.
  source_.split = true;
  struct Case {
    bool horizontal;
    const char* first;
    const char* second;
  };
  // Halves of the 64 x 32 view: side by side the second starts at x = 32, stacked at y = 16.
  for (const Case& c : {Case{false, "fader 0 at 0 0 32 32", "fader 0 at 32 0 32 32"},
                        Case{true, "fader 0 at 0 0 64 16", "fader 0 at 0 16 64 16"}}) {
    SCOPED_TRACE(c.horizontal ? "stacked" : "side by side");
    source_.horizontal = c.horizontal;
    EXPECT_EQ(render(), join({{"gui input cleared"}, viewSteps(0), {c.first, "overlay 0"}, viewSteps(1),
                              {c.second, "overlay 1"}, kGui, {"quad > back", "fader 1"}}));
    // Slot 0 opaque, 1 blended, 2 reflection, 3 refraction; sub-index = view.
    const std::uint32_t passes[] = {1, 2, 3, 4};
    for (std::uint32_t slot = 0; slot < 4; ++slot)
      for (std::uint32_t view = 0; view < 2; ++view)
        EXPECT_EQ(frame().buckets()->getQueue(slot, view)->getPassesUsed(), passes[slot]) << slot << ", " << view;
  }
  source_.split = false;
  render();
  // Still 1 after several frames on the same renderer: the count starts again with each frame.
  EXPECT_EQ(frame().buckets()->getQueue(0, 0)->getPassesUsed(), 1u);
}

TEST_F(FramePathTest, GuiOnlyClearedViewsAndTheLoadingScreenTakeTheirOwnPaths) {
  struct Case {
    const char* name;
    std::int32_t type;  // -1: no preset
    bool loading;
    Trace steps;
  };
  // Without "settingType" 2 the views draw their shadow and water passes and
  // the post effects over a cleared scene.
  const Trace noScene = shadowAndWater(0);
  // Type 1 has no camera, shadow or water step and no fader 0. While loading, fader 0 covers the
  // whole 64 x 48 back buffer instead of the 64 x 32 view.
  const Case cases[] = {
      {"type 1: the GUI only", 1, false, {"gui input cleared", "scene handlers", "trophies", "quad > back", "fader 1"}},
      {"type 0: cleared views under the GUI", 0, false,
       join({{"gui input cleared"}, noScene, kPost, {"fader 0 at 0 0 64 32", "overlay 0"}, kGui,
             {"quad > back", "fader 1"}})},
      {"no preset", -1, false,
       join({{"gui input cleared"}, noScene, kPost, {"fader 0 at 0 0 64 32", "overlay 0"}, kGui,
             {"quad > back", "fader 1"}})},
      {"the loading screen before any preset", 1, true,
       {"gui input cleared", "loading screen", "quad > view", "trophies", "quad > back", "fader 0 at 0 0 64 48",
        "fader 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.type >= 0) {
      ASSERT_NO_FATAL_FAILURE(usePreset(c.type));
    }
    source_.loading = c.loading;
    start();
    EXPECT_EQ(render(), c.steps);
    // The renderer goes before the settings are made anew, which is what lets the next case start
    // without this one's preset. The list is emptied last, since the old settings were given a
    // pointer into it.
    FrameRender::destroy();
    game::RenderSettings::create();
    presets_.clear();
  }
}

TEST_F(FramePathTest, TheLoadingScreenDrawsIntoTheSceneTargetAndBlursItIntoTheView) {
  usePreset(2);
  source_.loading = true;
  start();
  // Clears are asked for because "loading screen" carries no target in the trace: the clear of the
  // scene target just before it shows where it is drawn.
  const Trace steps = render(true);
  const Trace want = {"gui input cleared",
                      "clear > scene 3, 0xff000000, 1, 0",
                      "loading screen",
                      "clear > view 3, 0xff000000, 1, 0",
                      "quad > view",
                      "trophies",
                      "clear > back 1, 0x00000000, 1, 0",
                      "quad > back",
                      "fader 0 at 0 0 64 48",
                      "fader 1"};
  EXPECT_EQ(steps, want);
}

TEST_F(FramePathTest, ShadowsQuality1DrawsNoCasterAndLeavesTheClearedSmallMap) {
  usePreset(2);
  setOption("ShadowsQuality", 1);
  start();
  EXPECT_EQ(frame().shadowMapSize(), 32u);
  const Trace steps = render(true);
  for (const std::string& s : steps) EXPECT_NE(s, "draw caster > shadow");
  // A skipped pass would draw no caster either, so it is the clear that proves the pass ran.
  EXPECT_NE(std::find(steps.begin(), steps.end(), "clear > shadow 2, 0x00000000, 1, 0"), steps.end())
      << "the map is begun, so cleared";
  ASSERT_NE(frame().shadowMap().depthTexture, nullptr);
  EXPECT_EQ(gfx::MaterialSystem::get()->getShadowMap(), gfx::tex::getDeviceTexture(frame().shadowMap().depthTexture));
  // The casters were dropped, not kept for a later frame.
  setOption("ShadowsQuality", 0);
  // With the list empty and the quality back at 0, a caster drawn now could only come from the
  // frame before.
  source_.casters.clear();
  for (const std::string& s : render()) EXPECT_NE(s, "draw caster > shadow");
}

TEST_F(FramePathTest, ShadowMapEdgeFollowsShadowsQuality) {
  // Qualities 1 and 3 both come down to an edge of 32; 0 gives the largest map and 2 half its
  // edge.
  for (auto [quality, edge] : {std::pair{0, 2048u}, {1, 32u}, {2, 1024u}, {3, 32u}}) {
    setOption("ShadowsQuality", quality);
    start();
    EXPECT_EQ(frame().shadowMapSize(), edge) << quality;
    ASSERT_NE(frame().shadowMap().depthTarget, nullptr);
    EXPECT_EQ(frame().shadowMap().depthTarget->width, edge);
    FrameRender::destroy();
    game::RenderSettings::create();
  }
}

TEST_F(FramePathTest, WaterQuality1ClearsTheWaterTargetsWithoutDrawingOrBlurringThem) {
  usePreset(2);
  setOption("WaterQuality", 1);
  start();
  Trace water;
  for (const std::string& s : render(true))
    if (s.find("> reflection") != std::string::npos || s.find("> refraction") != std::string::npos)
      water.push_back(s);
  // The search also matches quads and masked draws such as "draw reflected > reflection mask 7",
  // so two clears alone mean that nothing else drew into these targets. The "blur amount" steps
  // name no target and slip past it.
  EXPECT_EQ(water, (Trace{"clear > reflection 3, 0x00000000, 1, 0", "clear > refraction 3, 0xff000000, 1, 0"}));
}

TEST_F(FramePathTest, LodBiasAndAnisotropyComeFromTheQualityOptionsElseThePreset) {
  struct Case {
    std::int32_t textures, anisotropy;
    bool preset;
    float bias;
    std::int32_t maxAnisotropy;
  };
  // Texture quality 1 gives a bias of 1 and 2 gives 0.5, while 0 and 3 leave it to the preset's
  // 0.75. Anisotropy quality 1 gives 4 and 2 gives 2, while 0 and 3 take the preset's. With no
  // preset, quality 0 means a bias of 0 and an anisotropy of 4.
  const Case cases[] = {
      {2, 1, true, 0.5f, 4}, {1, 2, true, 1.0f, 2}, {0, 0, true, 0.75f, 8},
      {3, 3, true, 0.75f, 8}, {0, 0, false, 0.0f, 4}, {1, 0, false, 1.0f, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.textures) + ", " + std::to_string(c.anisotropy) + (c.preset ? "" : " no preset"));
    if (c.preset) {
      ASSERT_NO_FATAL_FAILURE(usePreset(2));
      presets_.back().lodBias = 0.75f;
      // The fraction shows that the value is cut, not rounded: 8.9 is expected as 8.
      presets_.back().anisotropyValue = 8.9f;
    }
    setOption("TexturesQuality", c.textures);
    setOption("AnisotropyQuality", c.anisotropy);
    start();
    render();
    // What the render-state cache sends with every sampler it sets again.
    float bias = 0;
    // The device holds the bias as the bits of a float, 0.5 being 0x3F000000, so they are copied
    // into one rather than converted; the anisotropy below is a plain integer.
    const std::uint32_t bits = fake().samplerState(0, gpu::SAMP_MIPMAPLODBIAS);
    std::memcpy(&bias, &bits, sizeof bias);
    EXPECT_FLOAT_EQ(bias, c.bias);
    EXPECT_EQ(fake().samplerState(0, gpu::SAMP_MAXANISOTROPY), static_cast<std::uint32_t>(c.maxAnisotropy));
    FrameRender::destroy();
    game::RenderSettings::create();
    presets_.clear();
  }
}

TEST_F(FramePathTest, FailedTargetsFallBackToTheBackBufferAndThePresentDrawsNothing) {
  usePreset(2);
  // Every colour and depth surface the frame asks for is refused.
  fake().script("createTexture", gpu::ERR_OUTOFVIDEOMEMORY, 1000);
  fake().script("createDepthStencilSurface", gpu::ERR_OUTOFVIDEOMEMORY, 1000);
  // The refusals are scripted before this because creation already asks for the targets. It still
  // has to succeed without them, as start asserts.
  start();
  gfx::system::RenderDevice& rd = *gfx::system::RenderDevice::get();
  EXPECT_EQ(frame().viewTarget(), nullptr);
  EXPECT_EQ(frame().sceneTarget(), nullptr);
  EXPECT_EQ(frame().waterReflection(), nullptr);
  EXPECT_EQ(frame().getColourTarget(), rd.getBackBuffer());
  EXPECT_EQ(frame().getDepthTarget(), rd.getDepthBuffer());
  const Trace steps = render();
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "quad > back"), 0) << "no present, no blur";
  EXPECT_NE(std::find(steps.begin(), steps.end(), "draw prop > back"), steps.end())
      << "without a scene target the scene goes to the back buffer";
  EXPECT_EQ(steps.back(), "fader 1");
}

TEST_F(FramePathTest, ANewDisplaySizeResetsTheDeviceAndRebuildsTheTargets) {
  start();
  ASSERT_NE(frame().viewTarget(), nullptr);
  EXPECT_EQ(frame().viewTarget()->width, 64u);
  struct Case {
    std::uint32_t width, height;
    std::int32_t immediate;
    const char* reset;
    std::uint32_t viewWidth, viewHeight;
  };
  // At 16:9 a width of 320 gives a height of 180, expected as 176, and a height of 64 gives a
  // width of 113, expected as 112: both go down to a multiple of 8. An immediate of 1 makes the
  // reset's third argument 2147483648, or 0x80000000, and 0 makes it 1.
  for (const Case& c : {Case{320, 240, 1, "reset(320, 240, 2147483648, 1)", 320, 176},
                        Case{256, 64, 0, "reset(256, 64, 1, 1)", 112, 64}}) {
    SCOPED_TRACE(c.reset);
    fake().clearCalls();
    frame().applyDisplayMode(c.width, c.height, c.immediate, 7);
    EXPECT_NE(std::find(fake().calls().begin(), fake().calls().end(), c.reset), fake().calls().end());
    ASSERT_NE(frame().viewTarget(), nullptr);
    EXPECT_EQ(frame().viewTarget()->width, c.viewWidth);
    EXPECT_EQ(frame().viewTarget()->height, c.viewHeight);
    EXPECT_EQ(frame().quarterTarget()->width, c.viewWidth >> 2);
    EXPECT_EQ(frame().eighthTarget(3)->height, c.viewHeight >> 3);
    // The view is centred: x is 0 in the first case and (256 - 112) / 2 = 72 in the second.
    EXPECT_EQ(frame().rectangles().view.x, (c.width - c.viewWidth) >> 1);
  }
}

TEST_F(FramePathTest, TheViewAspectAndTheGuiViewportFollowTheSplitAndTheRenderScale) {
  start();
  // 64 x 32.
  EXPECT_FLOAT_EQ(frame().getViewAspect(), 2.0f);
  // No frame is drawn between these changes: the aspect is worked out from the source at each
  // call, 32 / 32 here and 64 / 16 when stacked.
  source_.split = true;
  EXPECT_FLOAT_EQ(frame().getViewAspect(), 1.0f) << "side by side";
  source_.horizontal = true;
  EXPECT_FLOAT_EQ(frame().getViewAspect(), 4.0f) << "stacked";
  gfx::system::RenderDevice& rd = *gfx::system::RenderDevice::get();
  // Odd sizes show the rounding: half of 41 x 21 is cut to 20 x 10, and the margins of 21 and 11
  // halve to 10 and 5, so the result starts at 20, 9. The stacked split, still on, plays no part.
  rd.setViewport({10, 4, 41, 21, 0, 1});
  source_.scale = 0.5f;
  const gpu::Viewport v = frame().getGuiViewport();
  EXPECT_EQ(v.width, 20u);
  EXPECT_EQ(v.height, 10u);
  EXPECT_EQ(v.x, 10u + (41 - 20) / 2);
  EXPECT_EQ(v.y, 4u + (21 - 10) / 2);
  // Scaling would give 40.98, cut to 40, so a width of 41 shows that the scale was not applied.
  source_.scale = 0.9995f;
  EXPECT_EQ(frame().getGuiViewport().width, 41u) << "at 0.999 and above the viewport stays";
}

}  // namespace
}  // namespace orn
