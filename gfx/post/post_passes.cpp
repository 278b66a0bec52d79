/*
 * Draws full-screen passes that blur, shrink or compose a texture into a render target. A pass
 * checks its inputs, gets a material by shader name, sets its parameters and states, and draws one
 * quad, opening and closing the scene as its flags say. Each kind comes in two forms: one makes
 * and destroys the material within the call, the other keeps it in an object of the caller's for
 * the next call. A pass returns false, having drawn nothing itself, if the target, the device or
 * the program is lacking.
 */
#include "gfx/post/post_passes.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "core/log/log_sink.h"
#include "core/mem/allocation.h"
#include "gfx/device/render_device.h"
#include "gfx/immediate/screen_quad.h"
#include "gfx/material/material.h"
#include "gfx/post/blur_taps.h"
#include "gfx/rhw/render_target.h"
#include "gfx/shader/shader.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/state/render_state_words.h"
#include "gfx/tex/texture.h"

namespace gfx::system {

namespace {

// Linear, no mip filter, clamped: the blur's taps must not wrap round the edge.
constexpr SamplerState kBlurSampler = state_words::kSamplerLinearClamp;
// Linear, no mip filter, wrapped.
constexpr SamplerState kCopySampler = state_words::kSamplerLinear;

// Once per name: a missing program would otherwise fill the log every frame.
void reportMissing(const char* name) {
  static std::set<std::string> reported;
  if (reported.insert(name).second)
    vel::logSinkf(vel::MSG_ERROR, "gfx", "The post program \"%s\" cannot be had; its pass draws nothing", name);
}

Material* postMaterialOrReport(const char* name) {
  Material* m = makePostMaterial(name);
  if (!m) reportMissing(name);
  return m;
}

void setFloat4(Material& m, const char* name, float a, float b, float c, float d) {
  const float values[4] = {a, b, c, d};
  m.setFloatArray(m.getParamIndex(name), values, 4);
}

void bindSource(Material& m, const tex::Texture* source, SamplerState sampler) {
  std::int32_t index = m.getParamIndex("baseTexture");
  m.setTexture(index, source);
  m.setSamplerState(index, sampler);
}

// With begin and end a caller can put several quads into one scene. If begin is false the
// destination is not bound here, so the quad goes to whatever scene is already open.
void drawQuad(const Material& m, rhw::RenderTarget* destination, bool begin, bool end) {
  RenderDevice* device = RenderDevice::get();
  if (begin) device->beginScene(destination, nullptr);
  drawScreenQuad(&m, 0xFFFFFFFF, 0, 0, 1, 1, 0, 0, 1, 1);
  if (end) device->endScene(0);
}

}  // namespace

// The caller owns the result and gives it back through destroyPostMaterial(). Null if there is no
// shader or it makes no material.
Material* makePostMaterial(Shader* shader) {
  Material* m = shader ? shader->createMaterial() : nullptr;
  if (!m) return nullptr;
  // Without culling the quad draws whatever its winding. The words after it are starting values: a
  // blur replaces the blend, a compose the blend, depth and alpha test.
  m->setPassState(0, Material::kCullWord, CULL_NONE);
  m->setPassState(0, Material::kDepthWord, 0);
  m->setPassState(0, Material::kBlendWord, RenderState::kDefaultBlend);
  m->setPassState(0, Material::kAlphaTestWord, 0);
  return m;
}

Material* makePostMaterial(const char* shaderName) {
  ShaderManager* manager = ShaderManager::get();
  return makePostMaterial(manager ? manager->findShader(shaderName) : nullptr);
}

void destroyPostMaterial(Material* material) {
  // The scope has to be open before the delete, because releaseTo() hands on what was captured in
  // between.
  mem::DeleteCaptureScope scope;
  delete material;
  scope.releaseTo(mem::ownCodeAddress(), mem::systemDefaultPool());
}

namespace {

// blurTaps() yields 2 to 6 taps, so the names run from Blur_2 to Blur_6.
void blurName(std::uint32_t taps, char (&name)[16]) { std::snprintf(name, sizeof name, "Blur_%u", taps); }

void drawBlur(Material& m, const BlurTaps& taps, rhw::RenderTarget* destination, const tex::Texture* source,
              BlurDirection direction, BlendState blend, bool begin, bool end) {
  m.setPassState(0, Material::kBlendWord, blend);
  bindSource(m, source, kBlurSampler);
  const float* w = taps.weights;
  const float* o = taps.offsets;
  setFloat4(m, "factor0", w[0], w[1], w[2], w[3]);
  setFloat4(m, "coord0", o[0], o[1], o[2], o[3]);
  setFloat4(m, "coord1", o[4], o[5], 0, 0);
  // One over the destination's size, so the tap offsets count in destination pixels; a downsample
  // uses the source's size instead.
  setFloat4(m, "delta", 1.0f / destination->width, 1.0f / destination->height, 0, 0);
  setFloat4(m, "dir", direction.x, direction.y, 0, 0);
  // With five taps the sixth weight is zero. Programs with fewer taps are not given this
  // parameter.
  if (taps.count >= 5) setFloat4(m, "factor1", w[4], w[5], 0, 0);
  drawQuad(m, destination, begin, end);
}

}  // namespace

// When this returns false no scene has been begun or ended, so a caller that already has one open
// must still close it, even if it passed end.
bool blurPass(rhw::RenderTarget* destination, const tex::Texture* source, float radius, BlurDirection direction,
              BlendState blend, bool begin, bool end) {
  if (!destination || !RenderDevice::exists()) return false;
  const BlurTaps taps = blurTaps(radius);
  char name[16];
  blurName(taps.count, name);
  Material* m = postMaterialOrReport(name);
  if (!m) return false;
  drawBlur(*m, taps, destination, source, direction, blend, begin, end);
  destroyPostMaterial(m);
  return true;
}

KeptPostMaterial::~KeptPostMaterial() { release(); }

// Clears the name along with the material, so the object is as good as new and may be released
// again.
void KeptPostMaterial::release() {
  if (material_) destroyPostMaterial(material_);
  material_ = nullptr;
  name_[0] = 0;
}

// Holds one material at a time. Another name destroys the current one first, so pointers returned
// earlier die with it, and alternating two names on one object rebuilds at each call. After a
// failure nothing is kept, and the next call tries again.
Material* KeptPostMaterial::get(const char* shaderName) {
  if (material_ && std::strcmp(name_, shaderName) == 0) return material_;
  release();
  material_ = postMaterialOrReport(shaderName);
  if (material_) std::snprintf(name_, sizeof name_, "%s", shaderName);
  return material_;
}

// The material is rebuilt when the number of taps changes, not with each radius: from 3 up to just
// under 5 the radius gives three taps and the same program.
Material* BlurMaterial::forTaps(std::uint32_t taps) {
  char name[16];
  blurName(taps, name);
  return kept_.get(name);
}

bool blurPass(BlurMaterial& kept, rhw::RenderTarget* destination, const tex::Texture* source, float radius,
              BlurDirection direction, BlendState blend, bool begin, bool end) {
  if (!destination || !RenderDevice::exists()) return false;
  const BlurTaps taps = blurTaps(radius);
  Material* m = kept.forTaps(taps.count);
  if (!m) return false;
  drawBlur(*m, taps, destination, source, direction, blend, begin, end);
  return true;
}

// Blurs across into the intermediate, then down from its texture into the destination. The first
// pass always closes its scene, since the second reads what it drew; the caller's end flag governs
// the second alone. The blend applies to both passes, so with a blend that reads the target, the
// intermediate's earlier contents count too. If the second pass fails, the intermediate has
// already been overwritten.
bool separableBlur(rhw::RenderTarget* destination, rhw::RenderTarget* intermediate, BlendState blend,
                   const tex::Texture* source, float radius, bool end) {
  if (!intermediate) return false;
  if (!blurPass(intermediate, source, radius, kHorizontal, blend, true, true)) return false;
  return blurPass(destination, intermediate->getTextureObject(), radius, kVertical, blend, true, end);
}

bool separableBlur(rhw::RenderTarget* destination, rhw::RenderTarget* intermediate, const tex::Texture* source,
                   float radius, bool end) {
  return separableBlur(destination, intermediate, RenderState::kDefaultBlend, source, radius, end);
}

// One kept material serves both passes: the same radius gives the same number of taps, and
// direction and target size are set anew for each draw.
bool separableBlur(BlurMaterial& kept, rhw::RenderTarget* destination, rhw::RenderTarget* intermediate,
                   BlendState blend, const tex::Texture* source, float radius, bool end) {
  if (!intermediate) return false;
  if (!blurPass(kept, intermediate, source, radius, kHorizontal, blend, true, true)) return false;
  return blurPass(kept, destination, intermediate->getTextureObject(), radius, kVertical, blend, true, end);
}

bool blurOpaque(rhw::RenderTarget* destination, const tex::Texture* source, float radius, BlurDirection direction,
                bool begin, bool end) {
  return blurPass(destination, source, radius, direction, RenderState::kDefaultBlend, begin, end);
}

bool blurHorizontal(rhw::RenderTarget* destination, const tex::Texture* source, float radius, bool begin, bool end) {
  return blurOpaque(destination, source, radius, kHorizontal, begin, end);
}

bool blurVertical(rhw::RenderTarget* destination, const tex::Texture* source, float radius, bool begin, bool end) {
  return blurOpaque(destination, source, radius, kVertical, begin, end);
}

bool blurHorizontal(rhw::RenderTarget* destination, const tex::Texture* source, float radius, BlendState blend,
                    bool begin, bool end) {
  return blurPass(destination, source, radius, kHorizontal, blend, begin, end);
}

bool blurVertical(rhw::RenderTarget* destination, const tex::Texture* source, float radius, BlendState blend,
                  bool begin, bool end) {
  return blurPass(destination, source, radius, kVertical, blend, begin, end);
}

// Finds the program whose ratio takes source size W x H exactly to w x h: 1920 x 1080 into 960 x
// 270 gives DownSample_2x4. Equal sizes, 4 x 8, 8 x 4 and sizes that do not divide evenly have no
// entry and give null.
const char* downSampleShaderName(std::uint32_t w, std::uint32_t h, std::uint32_t W, std::uint32_t H) {
  struct Ratio {
    std::uint32_t x, y;
    const char* name;
  };
  static constexpr Ratio kRatios[] = {
      {1, 2, "DownSample_1x2"}, {1, 4, "DownSample_1x4"}, {1, 8, "DownSample_1x8"}, {2, 1, "DownSample_2x1"},
      {2, 2, "DownSample_2x2"}, {2, 4, "DownSample_2x4"}, {2, 8, "DownSample_2x8"}, {4, 1, "DownSample_4x1"},
      {4, 2, "DownSample_4x2"}, {4, 4, "DownSample_4x4"}, {8, 1, "DownSample_8x1"}, {8, 2, "DownSample_8x2"},
      {8, 8, "DownSample_8x8"},
  };
  // Multiplied in 64 bits, so a large size cannot wrap round and match by accident.
  for (const Ratio& r : kRatios)
    if (W == std::uint64_t{r.x} * w && H == std::uint64_t{r.y} * h) return r.name;
  return nullptr;
}

namespace {

// The program that fits the sizes; null, reported once, when none does.
const char* downSampleNameOrReport(const rhw::RenderTarget* destination, const tex::Texture* source) {
  const char* name = downSampleShaderName(destination->width, destination->height, source->width, source->height);
  if (!name) {
    // The text serves as the name to report, so each pairing of sizes is logged once. Four
    // ten-digit numbers and the words take 57 characters, which fits.
    char sizes[64];
    std::snprintf(sizes, sizeof sizes, "DownSample %ux%u to %ux%u", source->width, source->height,
                  destination->width, destination->height);
    reportMissing(sizes);
  }
  return name;
}

void drawDownSample(Material& m, rhw::RenderTarget* destination, const tex::Texture* source) {
  bindSource(m, source, kCopySampler);
  // Not every program has this parameter, so it is set only where present.
  if (m.hasParam("delta")) setFloat4(m, "delta", 1.0f / source->width, 1.0f / source->height, 0, 0);
  drawQuad(m, destination, true, true);
}

void drawCompose(Material& m, const tex::Texture* source, rhw::RenderTarget* destination, BlendState blend,
                 DepthState depth, AlphaTestState alphaTest, bool begin, bool end) {
  // All three states are set at each draw, because a kept material still holds those of the call
  // before.
  m.setPassState(0, Material::kBlendWord, blend);
  m.setPassState(0, Material::kDepthWord, depth);
  m.setPassState(0, Material::kAlphaTestWord, alphaTest);
  bindSource(m, source, kCopySampler);
  drawQuad(m, destination, begin, end);
}

}  // namespace

bool downSample(rhw::RenderTarget* destination, const tex::Texture* source) {
  // The source is checked as well as the destination, since choosing the program reads its size.
  if (!destination || !source || !RenderDevice::exists()) return false;
  const char* name = downSampleNameOrReport(destination, source);
  Material* m = name ? postMaterialOrReport(name) : nullptr;
  if (!m) return false;
  drawDownSample(*m, destination, source);
  destroyPostMaterial(m);
  return true;
}

bool downSample(KeptPostMaterial& kept, rhw::RenderTarget* destination, const tex::Texture* source) {
  if (!destination || !source || !RenderDevice::exists()) return false;
  const char* name = downSampleNameOrReport(destination, source);
  // A change of ratio changes the name and so replaces the kept material.
  Material* m = name ? kept.get(name) : nullptr;
  if (!m) return false;
  drawDownSample(*m, destination, source);
  return true;
}

// Takes the source first and the destination second, the reverse of the blur and downsample calls.
bool compose(const tex::Texture* source, rhw::RenderTarget* destination, BlendState blend, DepthState depth,
             AlphaTestState alphaTest, bool begin, bool end) {
  if (!destination || !RenderDevice::exists()) return false;
  Material* m = postMaterialOrReport("Compose");
  if (!m) return false;
  drawCompose(*m, source, destination, blend, depth, alphaTest, begin, end);
  destroyPostMaterial(m);
  return true;
}

bool compose(KeptPostMaterial& kept, const tex::Texture* source, rhw::RenderTarget* destination, BlendState blend,
             DepthState depth, AlphaTestState alphaTest, bool begin, bool end) {
  if (!destination || !RenderDevice::exists()) return false;
  // The name never varies, so an object used for composing alone makes its material once and then
  // reuses it.
  Material* m = kept.get("Compose");
  if (!m) return false;
  drawCompose(*m, source, destination, blend, depth, alphaTest, begin, end);
  return true;
}

}  // namespace gfx::system
