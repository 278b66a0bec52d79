// The frame renderer's post effects on the recording device: the values the
// programs get from the radial-blur amount, the slow-motion weight and the
// lighting preset, the passes each case draws, and no pass reading the
// target it draws into.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "game/render/tests/frame_recording_fixture.h"

namespace orn {
namespace {

using testing::setOption;
using testing::Trace;
using PostEffectsTest = testing::FrameRecordingTest;

// Expected values as a plain aggregate, so that a case table or a conditional expression can give
// four floats in braces.
struct V4 {
  float x, y, z, w;
};

// Each component is checked without stopping at the first failure, so one bad vector reports all
// its wrong members. The tolerance is absolute: 1e-5 still tells apart blur steps of 0.01 and
// 0.015.
void expectNear(const math::Vector4& got, V4 want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
  EXPECT_NEAR(got.w, want.w, 1e-5f) << what;
}

// The chain's quads after the scene: with radial blur, slow motion, both or neither.
Trace chain(bool radial, bool slowMotion) {
  Trace t = {"quad > quarter", "quad > eighth 0"};
  if (radial) t.push_back("quad > radial");
  // Each quad writes a different eighth target from the one before it, so it can read the previous
  // result without sampling its own target.
  for (const char* s : {"quad > eighth 1", "quad > eighth 3", "quad > eighth 2"}) t.push_back(s);
  // Slow motion draws into the scene target before the view. Radial blur adds one more quad there,
  // so with both effects on the chain has its full length of nine quads.
  if (slowMotion) {
    if (radial) t.push_back("quad > scene");
    t.push_back("quad > scene");
  }
  t.push_back("quad > view");
  return t;
}

// The steps from the first down-sample to the view's fader.
Trace chainOf(const Trace& steps) {
  // The end is exclusive, so the fader is left out. Without a quad into the quarter target the
  // result is empty, and without the fader it runs on to the last step; either way the comparison
  // with chain() fails.
  auto from = std::find(steps.begin(), steps.end(), "quad > quarter");
  auto to = std::find(from, steps.end(), "fader 0 at 0 0 64 32");
  return Trace(from, to);
}

// The sample count is x times blurSize: x is 2 for amount 1 and velocity 4, so a size of 2.5 gives
// 5 samples. The flags say which step vectors are filled: factor1B from 5 samples, factor2A from
// 6, and factor2B in the case of exactly 10, not of 11.
TEST_F(PostEffectsTest, TheRadialBlurSamplesAndStrengthFollowTheAmountAndThePreset) {
  struct Case {
    const char* name;
    float r, velocity, maxValue, size;
    float k;  // blurStrength 3 times x
    std::int32_t samples;
    bool factor1B, factor2A, factor2B;
  };
  // blurDist 0.5: D = x / 2.
  const Case cases[] = {
      {"4 samples", 1, 4, 10, 2.0f, 6, 4, false, false, false},
      {"5 samples", 1, 4, 10, 2.5f, 6, 5, true, false, false},
      {"6 samples", 1, 4, 10, 3.0f, 6, 6, true, true, false},
      {"8 samples", 1, 4, 10, 4.0f, 6, 8, true, true, false},
      {"10 samples", 1, 4, 10, 5.0f, 6, 10, true, true, true},
      {"11 samples set no factor2B", 1, 4, 10, 5.5f, 6, 11, true, true, false},
      {"x held at blurMaxValue", 4, 25, 2.5f, 2.0f, 7.5f, 5, true, false, false},
      {"a negative product gives x = 0", 1, -4, 10, 2.0f, 0, 0, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The preset has to be there before presets_.back() is filled in, and its values are set
    // before the renderer starts.
    ASSERT_NO_FATAL_FAILURE(usePreset(2));
    game::RenderSettingsEIData& p = presets_.back();
    p.blurDist = 0.5f;
    p.blurStrength = 3;
    p.blurSize = c.size;
    p.blurVelocity = c.velocity;
    p.blurMaxValue = c.maxValue;
    source_.radialBlurs[0] = c.r;
    start();
    EXPECT_EQ(chainOf(render()), chain(true, false));
    const PostParameters& post = frame().lastPostParameters();
    // Works x back from the expected strength: 6 / 3 = 2 gives d = 1, and the held case 7.5 / 3 =
    // 2.5 gives d = 1.25.
    const float x = c.k / 3, d = x / 2;
    // True even where x is 0 and there are no samples: the amount is not zero, so the radial quad
    // is still drawn.
    EXPECT_TRUE(post.radial);
    EXPECT_NEAR(post.k, c.k, 1e-5f);
    EXPECT_EQ(post.samples, c.samples);
    // The steps rise by 0.005 d, from 0.01 d to 0.055 d, through the four vectors in order: four,
    // one, four and one make the ten taps. Members without a tap must be 0.
    expectNear(post.factor1A, {d * 0.01f, d * 0.015f, d * 0.02f, d * 0.025f}, "factor1A");
    expectNear(post.factor1B, {c.factor1B ? d * 0.03f : 0, 0, 0, 0}, "factor1B");
    expectNear(post.factor2A,
               c.factor2A ? V4{d * 0.035f, d * 0.04f, d * 0.045f, d * 0.05f} : V4{0, 0, 0, 0}, "factor2A");
    expectNear(post.factor2B, {c.factor2B ? d * 0.055f : 0, 0, 0, 0}, "factor2B");
    // Drops this case's renderer, settings and presets, so the next case starts from fresh ones
    // and not from values left here.
    FrameRender::destroy();
    game::RenderSettings::create();
    presets_.clear();
  }
}

TEST_F(PostEffectsTest, NoAmountAndNoSlowMotionGoStraightToTheComposeWithStrength0) {
  // The preset could blur, so the missing radial quad and the strength of 0 come from the amount
  // alone.
  ASSERT_NO_FATAL_FAILURE(usePreset(2));
  presets_.back().blurStrength = 3;
  presets_.back().blurVelocity = 4;
  presets_.back().blurMaxValue = 10;
  start();
  EXPECT_EQ(chainOf(render()), chain(false, false));
  EXPECT_FALSE(frame().lastPostParameters().radial);
  EXPECT_EQ(frame().lastPostParameters().k, 0.0f);
}

TEST_F(PostEffectsTest, SlowMotionComposesIntoTheSceneAndCorrectsTheColours) {
  struct Case {
    float w;
    float r;
  };
  // Half weight shows the blend, full weight shows the preset's curves dropping out, and the last
  // case adds the extra quad into the scene.
  for (const Case& c : {Case{0.5f, 0}, Case{1.0f, 0}, Case{0.5f, 1}}) {
    SCOPED_TRACE(std::to_string(c.w) + (c.r > 0 ? " with radial blur" : ""));
    ASSERT_NO_FATAL_FAILURE(usePreset(2));
    game::RenderSettingsEIData& p = presets_.back();
    p.blurStrength = 3;
    p.blurVelocity = 4;
    p.blurMaxValue = 10;
    // The fifth entries are 9 so that one taken by mistake would stand out; the expected vectors
    // use the first four alone.
    const float a[5] = {0.1f, 0.2f, 0.3f, 0.4f, 9}, b[5] = {0.5f, 0.6f, 0.7f, 0.8f, 9};
    std::copy(a, a + 5, p.a);
    std::copy(b, b + 5, p.b);
    p.colorModificatorR = 0.25f;
    p.colorModificatorG = 0.5f;
    p.colorModificatorB = 0.75f;
    source_.slowMotion = c.w;
    source_.radialBlurs[0] = c.r;
    source_.slowMotionA = {1, 2, 3, 4};
    source_.slowMotionB = {-1, -2, -3, -4};
    start();
    EXPECT_EQ(chainOf(render()), chain(c.r > 0, true));
    const PostParameters& post = frame().lastPostParameters();
    const float w = c.w;
    // The source's curve is weighted by w and the preset's by 1 - w: at w = 0.5 the first member
    // is 0.5 + 0.05 = 0.55, at w = 1 it is 1.
    expectNear(post.a, {w + 0.1f * (1 - w), 2 * w + 0.2f * (1 - w), 3 * w + 0.3f * (1 - w), 4 * w + 0.4f * (1 - w)},
               "a");
    expectNear(post.b, {-w + 0.5f * (1 - w), -2 * w + 0.6f * (1 - w), -3 * w + 0.7f * (1 - w), -4 * w + 0.8f * (1 - w)},
               "b");
    // Grows with the weight to 2/3 at full slow motion; at 0.5 it is 1/3.
    EXPECT_NEAR(post.saturateValue, w * 2 / 3, 1e-6f);
    expectNear(post.colorModificator, {0.25f, 0.5f, 0.75f, 0}, "modificator");
    FrameRender::destroy();
    game::RenderSettings::create();
    presets_.clear();
  }
}

TEST_F(PostEffectsTest, TheBrightPassFollowsSlowMotionAndTheHdrLevel) {
  ASSERT_NO_FATAL_FAILURE(usePreset(2));
  presets_.back().glowTreshold = 0.2f;
  presets_.back().glowScale = 1.25f;
  presets_.back().glowRadius = 3;
  start();
  game::RenderSettings::get()->exposure = 2;
  // The threshold moves from the preset's 0.2 to 0.5 with the weight: halfway it is 0.2 + 0.3 *
  // 0.5 = 0.35. The scale stays at 1.25 * 2 = 2.5. One renderer serves all three frames, so the
  // values must be worked out anew in each.
  for (auto [s, threshold] : {std::pair{0.0f, 0.2f}, {0.5f, 0.35f}, {1.0f, 0.5f}}) {
    source_.slowMotion = s;
    render();
    EXPECT_NEAR(frame().lastPostParameters().threshold, threshold, 1e-6f) << s;
    EXPECT_NEAR(frame().lastPostParameters().scale, 2.5f, 1e-6f) << s;
    EXPECT_EQ(frame().lastPostParameters().glowRadius, 3.0f);
  }
}

TEST_F(PostEffectsTest, DepthUnpackingFollowsMultisamplingAndThePlaneColourIsTheNearModifierOver255) {
  struct Case {
    std::int32_t antialiasing;
    V4 depthParams, unpack;
  };
  // Near 0.5, far 100, "depthRange" 50, "depthBloomRange" 4.
  const float first = (0.5f - 100) / (0.5f * 100);
  // The first member equals 1/far - 1/near = 0.01 - 2 = -1.99 in each case. Multisampling changes
  // the second member and clears the unpack vector; antialiasing qualities 1 and 2 give the same
  // values.
  const Case cases[] = {
      {0, {first, 2, 50, 4}, {1, 0, 0, 0}},
      {1, {first, 2.1f / 4, 50, 4}, {0, 0, 0, 0}},
      {2, {first, 2.1f / 4, 50, 4}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.antialiasing);
    ASSERT_NO_FATAL_FAILURE(usePreset(2));
    presets_.back().depthRange = 50;
    presets_.back().depthBloomRange = 4;
    // Read as ARGB bytes: alpha 0x80 = 128, red 0xFF, green 0x40 = 64, blue 0x20 = 32. The far
    // colour has other bytes, so using it by mistake would fail the plane colour check.
    presets_.back().nearPlaneModificator = 0x80FF4020;
    presets_.back().farPlaneModificator = 0x01020304;
    setOption("AntialiasingQuality", c.antialiasing);
    source_.cameras[0].setNearPlane(0.5f);
    source_.cameras[0].setFarPlane(100);
    start();
    render();
    const PostParameters& post = frame().lastPostParameters();
    expectNear(post.depthParams, c.depthParams, "depthParams");
    expectNear(post.depthUnpackConst, c.unpack, "depthUnpackConst");
    expectNear(post.planeColour, {1, 64 / 255.0f, 32 / 255.0f, 128 / 255.0f}, "plane colour");
    EXPECT_EQ(frame().viewDepth()->getTextureObject() != nullptr, c.antialiasing == 0)
        << "a multisampled view depth has no texture to bind";
    FrameRender::destroy();
    game::RenderSettings::create();
    presets_.clear();
  }
}

TEST_F(PostEffectsTest, WithoutAPresetEveryValueHasItsDefault) {
  // An amount is given, yet no radial quad may follow, since the blur values come from the preset.
  source_.radialBlurs[0] = 2;
  source_.slowMotion = 0.5f;
  source_.slowMotionA = {1, 1, 1, 1};
  source_.slowMotionB = {2, 2, 2, 2};
  source_.cameras[0].setNearPlane(0.5f);
  source_.cameras[0].setFarPlane(100);
  start();
  // No preset draws no scene; the effects still run over the cleared image.
  EXPECT_EQ(chainOf(render()), chain(false, true));
  const PostParameters& p = frame().lastPostParameters();
  EXPECT_FALSE(p.radial) << "no preset, no blur values";
  EXPECT_EQ(p.k, 0.0f);
  // Halfway from 0 to 0.5, as slow motion is at half weight.
  EXPECT_NEAR(p.threshold, 0.25f, 1e-6f);
  EXPECT_NEAR(p.scale, 1.5f, 1e-6f);
  EXPECT_EQ(p.glowRadius, 0.0f);
  expectNear(p.colorModificator, {0, 0, 0, 0}, "modificator");
  EXPECT_EQ(p.additionalModificator, 1.0f);
  EXPECT_EQ(p.colorRangeMultiplicator, 1.0f);
  expectNear(p.depthParams, {(0.5f - 100) / 50, 2, 100, 1}, "depthParams");
  expectNear(p.depthUnpackConst, {1, 0, 0, 0}, "depthUnpackConst");
  expectNear(p.planeColour, {1, 1, 1, 1}, "plane colour");
  // Slow motion still applies: the source's curves are blended at half weight with zeros, so 1
  // becomes 0.5 and 2 becomes 1.
  expectNear(p.a, {0.5f, 0.5f, 0.5f, 0.5f}, "a");
  expectNear(p.b, {1, 1, 1, 1}, "b");
  EXPECT_NEAR(p.saturateValue, 1.0f / 3, 1e-6f);
}

TEST_F(PostEffectsTest, NoDrawSamplesATextureOfTheTargetItDrawsInto) {
  ASSERT_NO_FATAL_FAILURE(usePreset(2));
  presets_.back().blurStrength = 3;
  presets_.back().blurVelocity = 4;
  presets_.back().blurMaxValue = 10;
  presets_.back().blurSize = 5;
  // Both views get every optional pass, so the check below covers the longest chain twice.
  source_.radialBlurs[0] = source_.radialBlurs[1] = 1;
  source_.slowMotion = 0.5f;
  source_.split = true;
  setOption("ShadowsQuality", 0);
  start();
  // Calls made during the start are dropped, so the draw count below is that of one frame.
  fake().clearCalls();
  frame().render();
  // Each target's surface and the texture it is sampled by.
  std::map<std::uint32_t, std::uint32_t> textureOfSurface;
  auto add = [&](const gfx::rhw::RenderTarget* t) {
    // Targets that are null or have no texture are left out, as nothing can sample them.
    if (t && t->surfaces->texture) textureOfSurface[t->surfaces->surface.value] = t->surfaces->texture.value;
  };
  for (std::uint32_t i = 0; i < 4; ++i) add(frame().eighthTarget(i));
  for (const gfx::rhw::RenderTarget* t : {frame().viewTarget(), frame().sceneTarget(), frame().quarterTarget(),
                                          frame().radialTarget(), frame().waterReflection(), frame().waterRefraction(),
                                          frame().viewDepth(), frame().waterDepth(), frame().shadowMap().depthTarget})
    add(t);
  // The loop replays the recorded calls and keeps the device state as of each draw. A texture
  // stays bound to its sampler until replaced, so one left over from an earlier pass counts too.
  std::uint32_t colour = 0, depth = 0, draws = 0;
  std::map<std::uint32_t, std::uint32_t> bound;
  for (const std::string& call : fake().calls()) {
    std::uint32_t a = 0, b = 0;
    if (std::sscanf(call.c_str(), "setRenderTarget(%u, %u)", &a, &b) == 2 && a == 0) colour = b;
    if (std::sscanf(call.c_str(), "setDepthStencilSurface(%u)", &a) == 1) depth = a;
    if (std::sscanf(call.c_str(), "setTexture(%u, %u)", &a, &b) == 2) bound[a] = b;
    if (call.rfind("draw", 0) != 0) continue;
    ++draws;
    for (auto [sampler, texture] : bound) {
      if (!texture) continue;
      for (std::uint32_t surface : {colour, depth})
        if (textureOfSurface.count(surface) && textureOfSurface[surface] == texture)
          ADD_FAILURE() << "draw " << draws << " (" << call << ") samples " << texture << " on " << sampler
                        << " while drawing into surface " << surface;
    }
  }
  // Per view the reflection's two blurs and the effects' nine quads; then the present.
  EXPECT_EQ(draws, 2 * 11 + 1u);
}

}  // namespace
}  // namespace orn
