// The frame renderer's post effects: bloom, the radial speed blur, the
// depth-tinted final compose and the slow-motion colour correction, at a
// quarter and an eighth of the view. Each program's material is made on
// first use and kept; every value and state word it reads is set before
// each draw, so a frame makes none.
#include <cmath>

#include "game/render/frame_render.h"
#include "game/render/frame_source.h"
#include "game/render/render_settings.h"
#include "gfx/device/render_device.h"
#include "gfx/immediate/screen_quad.h"
#include "gfx/material/material.h"
#include "gfx/rhw/render_target.h"
#include "gfx/state/render_state_words.h"
#include "gfx/tex/texture.h"
#include "math/types/color.h"
#include "platform/gpu/codes.h"

namespace orn {

namespace {

using gfx::rhw::RenderTarget;

// Blur and slow-motion amounts below this count as zero.
constexpr float kEpsilon = 1e-6f;
namespace words = gfx::state_words;
// Cull, depth, blend and alpha-test words of the post materials.
struct PassWords {
  std::uint32_t cull, depth, blend, alphaTest;
};
constexpr PassWords kPostWords = {words::kNone, words::kNone, words::kBlendOff, words::kAlphaTestAlways};
// Alpha blending, because this quad is laid over the scene, which must show through.
constexpr PassWords kRadialComposeWords = {words::kNone, words::kNone, words::kBlendAlpha, words::kAlphaTestAlways};
// The readable depth formats a 2 x 2 probe is asked for, in order.
constexpr platform::gpu::Format kDepthProbeFormats[] = {platform::gpu::FMT_INTZ, platform::gpu::FMT_RAWZ,
                                                        platform::gpu::FMT_DF24};

// Null while the settings don't exist; postParameters then falls back to its own defaults, such as
// a glow scale of 1.5, the value RenderSettings gives without a preset.
game::RenderSettings* settings() { return game::RenderSettings::exists() ? game::RenderSettings::get() : nullptr; }

const gfx::tex::Texture* textureOf(const RenderTarget* target) { return target ? target->getTextureObject() : nullptr; }

void setWords(gfx::Material& m, const PassWords& words) {
  m.setPassState(0, gfx::Material::kCullWord, words.cull);
  m.setPassState(0, gfx::Material::kDepthWord, words.depth);
  m.setPassState(0, gfx::Material::kBlendWord, words.blend);
  m.setPassState(0, gfx::Material::kAlphaTestWord, words.alphaTest);
}

void setTexture(gfx::Material& m, const char* name, const gfx::tex::Texture* texture, std::uint32_t sampler) {
  const std::int32_t index = m.getParamIndex(name);
  m.setTexture(index, texture);
  m.setSamplerState(index, sampler);
}

void setVector(gfx::Material& m, const char* name, const math::Vector4& v) { m.setVector4ByName(name, v); }
// The value travels in x of a four-component parameter; the rest is zero.
void setScalar(gfx::Material& m, const char* name, float value) { setVector(m, name, {value, 0, 0, 0}); }

math::Vector4 scaled(const math::Vector4& v, float k) { return {v.x * k, v.y * k, v.z * k, v.w * k}; }

// One full-screen quad into the destination in a scene of its own; with a
// viewport, over that part of it only.
void drawInto(const gfx::Material& m, RenderTarget* destination, const platform::gpu::Viewport* viewport) {
  gfx::system::RenderDevice& rd = *gfx::system::RenderDevice::get();
  rd.beginScene(destination, nullptr);
  // Set after beginScene has taken the destination: in Direct3D 9, binding a render target resets
  // the viewport to the whole of it.
  if (viewport) rd.setViewport(*viewport);
  gfx::drawScreenQuad(&m, 0xFFFFFFFF, 0, 0, 1, 1, 0, 0, 1, 1);
  rd.endScene(0);
}

}  // namespace

void FrameRender::probeDepthTexture() {
  // Reset first, so that without a device or an accepted format it stays unknown, and
  // postParameters takes its branch for unreadable depth.
  depthProbe_ = platform::gpu::FMT_UNKNOWN;
  platform::gpu::Device* d = gfx::system::RenderDevice::currentDevice();
  if (!d) return;
  for (platform::gpu::Format format : kDepthProbeFormats) {
    platform::gpu::TextureHandle probe;
    if (d->createTexture(2, 2, 1, platform::gpu::USAGE_DEPTHSTENCIL, format, platform::gpu::POOL_DEFAULT, &probe) !=
        platform::gpu::OK)
      continue;
    // Creating the texture is the whole test, so it is released at once, and the first accepted
    // format ends the search.
    d->release(probe);
    depthProbe_ = format;
    return;
  }
}

// Works out the numbers for one view's effects without drawing. r is the amount of radial blur; s
// is the slow-motion weight, from 0 for the preset's look to 1 for the full slow-motion look.
PostParameters FrameRender::postParameters(const gfx::Camera& camera, float r, float s) const {
  const game::RenderSettings* rs = settings();
  const bool preset = rs && rs->currentPreset();
  PostParameters p;
  p.r = r;
  p.s = s;

  float dist = 0, strength = 0, size = 0, velocity = 0, maxValue = 0;
  if (preset) rs->getBlurParams(&dist, &strength, &size, &velocity, &maxValue);
  p.radial = preset && r > kEpsilon;
  if (p.radial) {
    const float product = velocity * r;
    // The blur grows with the square root of velocity * r up to maxValue; a negative product
    // counts as 0. With velocity 4, r 0.25 and maxValue 0.5, the root is 1 and x is 0.5; strength
    // 0.8 then gives k = 0.4, dist 2 gives d = 1, and size 12 gives 6 samples.
    const float x = std::fmin(product > 0 ? std::sqrt(product) : 0.0f, maxValue);
    p.k = strength * x;
    const float d = dist * x;
    // The cast cuts the fraction off: 5.9 becomes 5 samples.
    p.samples = static_cast<std::int32_t>(size * x);
    // The factors are sample distances in steps of 0.005 * d, running on from 1A through 1B and 2A
    // to 2B. Four are filled whatever the count; 5 samples add 0.03 * d, and 6 add the four of 2A
    // together.
    p.factor1A = scaled({0.01f, 0.015f, 0.02f, 0.025f}, d);
    if (p.samples >= 5) p.factor1B = {d * 0.03f, 0, 0, 0};
    if (p.samples >= 6) p.factor2A = scaled({0.035f, 0.04f, 0.045f, 0.05f}, d);
    if (p.samples == 10) p.factor2B = {d * 0.055f, 0, 0, 0};
  }

  const float t = rs ? rs->glowTreshold() : 0.0f;
  // Moves from the preset's threshold to 0.5 as slow motion sets in: t = 0.3 and s = 0.5 give 0.4.
  p.threshold = t + (0.5f - t) * s;
  p.scale = (rs ? rs->glowScale() : 1.5f) * (rs ? rs->currentHdr() : 1.0f);
  p.glowRadius = rs ? rs->glowRadius() : 0.0f;
  p.colorModificator = rs ? rs->colorModificator() : math::Vector4{0, 0, 0, 0};

  p.additionalModificator = rs ? rs->additionalModificator() : 1.0f;
  p.colorRangeMultiplicator = rs ? rs->colorRangeMultiplicator() : 1.0f;
  const float n = camera.nearPlane, f = camera.farPlane;
  const float range = rs ? rs->depthRange() : 100.0f, bloomRange = rs ? rs->depthBloomRange() : 1.0f;
  // RAWZ may be what the probe found, but it counts as unreadable here, as does a view with
  // antialiasing.
  const bool readable = antialiasing_ == 0 &&
                        (depthProbe_ == platform::gpu::FMT_INTZ || depthProbe_ == platform::gpu::FMT_DF24);
  if (readable) {
    // x is 1/f - 1/n and y is 1/n, so x * depth + y is one over the view distance for a
    // perspective depth of 0 to 1. With n = 1 and f = 100, depth 0 gives 1, distance 1, and depth
    // 1 gives 0.01, distance 100. Both planes must be non-zero.
    p.depthParams = {(n - f) / (n * f), 1.0f / n, range, bloomRange};
    p.depthUnpackConst = {1, 0, 0, 0};
  } else {
    // Here y comes from the bloom range instead of the camera, so that range must not be zero.
    p.depthParams = {(n - f) / (n * f), 2.1f / bloomRange, range, bloomRange};
    p.depthUnpackConst = {0, 0, 0, 0};
  }
  const math::Color near = rs ? rs->nearPlaneModificator() : math::Color{1, 1, 1, 1};
  p.planeColour = {near.r, near.g, near.b, near.a};

  // Zeros stand in when there are no settings or no preset, as getColorCorrection then writes
  // nothing. It refuses arrays of fewer than five values.
  float a[5] = {}, b[5] = {};
  if (rs) rs->getColorCorrection(a, 5, b, 5);
  math::Vector4 A = {0, 0, 0, 0}, B = {0, 0, 0, 0};
  source_->slowMotionColours(A, B);
  const float w = s;
  // A weighted mean of the slow-motion colours and the preset's: with A.x = 0.8, a[0] = 0.4 and w
  // = 0.25 the result is 0.2 + 0.3 = 0.5.
  p.a = {A.x * w + a[0] * (1 - w), A.y * w + a[1] * (1 - w), A.z * w + a[2] * (1 - w), A.w * w + a[3] * (1 - w)};
  p.b = {B.x * w + b[0] * (1 - w), B.y * w + b[1] * (1 - w), B.z * w + b[2] * (1 - w), B.w * w + b[3] * (1 - w)};
  p.saturateValue = w * (2.0f / 3.0f);
  return p;
}

void FrameRender::postProcess(const gfx::Camera& camera, RenderTarget* scene, const platform::gpu::Viewport& viewport,
                              std::uint32_t view) {
  // Kept in a member; p refers to it, so it must not be reassigned while this view is being drawn.
  lastPost_ = postParameters(camera, source_->radialBlur(view), source_->slowMotionWeight());
  const PostParameters& p = lastPost_;
  // The quarter image has to be made first, since the eighth is sampled from it.
  gfx::system::downSample(downSampleScene_, quarterTarget_, textureOf(scene));
  gfx::system::downSample(downSampleQuarter_, eighthTargets_[0], textureOf(quarterTarget_));

  // The blur reads the quarter image and writes the spare, which then stands for it.
  const RenderTarget* radial = quarterTarget_;
  // When the blur can't be drawn, radial stays on the plain quarter image and the passes below
  // still have a source.
  if (p.radial && radialBlurFast(p)) radial = radialTarget_;
  const float k = p.k;

  if (gfx::Material* m = bloom_.get("Bloom")) {
    setWords(*m, kPostWords);
    setTexture(*m, "baseTexture", textureOf(eighthTargets_[0]), words::kSamplerLinear);
    setScalar(*m, "threshold", p.threshold);
    setScalar(*m, "scale", p.scale);
    if (eighthTargets_[1]) drawInto(*m, eighthTargets_[1], nullptr);
  }
  gfx::system::separableBlur(bloomBlur_, eighthTargets_[2], eighthTargets_[3], kPostWords.blend,
                             textureOf(eighthTargets_[1]), p.glowRadius, true);

  RenderTarget* destination = getColourTarget();
  // Without slow motion, one pass combines scene, bloom and blur straight into the destination,
  // and the scene target is left as it was. Otherwise blur and bloom are drawn into the scene
  // itself, and the colour correction carries it to the destination.
  if (p.s < kEpsilon) {
    composeColorize(textureOf(eighthTargets_[2]), textureOf(scene), textureOf(radial), destination, viewDepth_, p, k,
                    viewport);
    return;
  }
  if (k > kEpsilon) {
    if (gfx::Material* m = radialCompose_.get("RadialBlurFast_Compose")) {
      setWords(*m, kRadialComposeWords);
      setTexture(*m, "baseTexture", textureOf(radial), words::kSamplerLinear);
      setScalar(*m, "sampleStrength", k);
      drawInto(*m, scene, nullptr);
    }
  }
  // Added after the radial quad, which would otherwise cover part of the bloom.
  gfx::system::compose(compose_, textureOf(eighthTargets_[2]), scene, words::kBlendAdd, words::kNone,
                       words::kAlphaTestAlways, true, true);
  // Last, because it reads the scene with blur and bloom already in it.
  colorCorrection(scene, destination, p, viewport);
}

bool FrameRender::radialBlurFast(const PostParameters& p) {
  gfx::Material* m = radialBlur_.get("RadialBlurFast_Blur");
  // Returning before the draw leaves the spare with old contents, so the caller must not use it on
  // false.
  if (!m || !radialTarget_ || !quarterTarget_) return false;
  setWords(*m, kPostWords);
  // Clamped, so that samples beyond the border repeat the edge pixels instead of wrapping to the
  // opposite side.
  setTexture(*m, "baseTexture", textureOf(quarterTarget_), words::kSamplerLinearClamp);
  // The sample count isn't sent; the shader learns of it through the factors postParameters has
  // filled in.
  setVector(*m, "factor1A", p.factor1A);
  setVector(*m, "factor1B", p.factor1B);
  setVector(*m, "factor2A", p.factor2A);
  setVector(*m, "factor2B", p.factor2B);
  drawInto(*m, radialTarget_, nullptr);
  return true;
}

void FrameRender::composeColorize(const gfx::tex::Texture* bloom, const gfx::tex::Texture* scene,
                                  const gfx::tex::Texture* radial, RenderTarget* destination, RenderTarget* depth,
                                  const PostParameters& p, float k, const platform::gpu::Viewport& viewport) {
  gfx::Material* m = colorize_.get("Compose_colorize");
  // Without the material nothing is drawn and the destination keeps what it held.
  if (!m) return;
  setWords(*m, kPostWords);
  setTexture(*m, "baseTexture", bloom, words::kSamplerLinear);
  setTexture(*m, "secondTexture", scene, words::kSamplerLinear);
  setTexture(*m, "thirdTexture", radial, words::kSamplerLinear);
  // A multisampled view depth is a surface without a texture: nothing is bound.
  setTexture(*m, "depthTexture", textureOf(depth), words::kSamplerPoint);
  setScalar(*m, "sampleStrength", k);
  setScalar(*m, "additionalModificator", p.additionalModificator);
  setScalar(*m, "colorRangeMultiplicator", p.colorRangeMultiplicator);
  setVector(*m, "depthParams", p.depthParams);
  setVector(*m, "depthUnpackConst", p.depthUnpackConst);
  setVector(*m, "colorModificatorFarPlane", p.planeColour);
  setVector(*m, "colorModificatorNearPlane", p.planeColour);
  // The viewport confines the quad to this view's part of the destination.
  drawInto(*m, destination, &viewport);
}

// Reads source while writing destination, so the two must be different targets. The slow-motion
// weight is already worked into a, b and saturateValue and isn't passed again.
void FrameRender::colorCorrection(RenderTarget* source, RenderTarget* destination, const PostParameters& p,
                                  const platform::gpu::Viewport& viewport) {
  gfx::Material* m = colorCorrection_.get("color_Correction");
  if (!m) return;
  setWords(*m, kPostWords);
  setTexture(*m, "baseTexture", textureOf(source), words::kSamplerLinear);
  setVector(*m, "a", p.a);
  setVector(*m, "b", p.b);
  setScalar(*m, "saturateValue", p.saturateValue);
  setVector(*m, "modificator", p.colorModificator);
  drawInto(*m, destination, &viewport);
}

}  // namespace orn
