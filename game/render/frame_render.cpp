/*
 * Draws a frame from what a FrameSource supplies. The render method chooses between the loading
 * screen, a screen of GUI alone and the full path, in which one or two views are drawn into an
 * offscreen view target, the GUI goes over them and the result is copied to the back buffer.
 * Within a view the source fills the buckets first, then the shadow map, water textures, scene and
 * post passes consume them in that order. Buckets, targets and cameras are shared by these passes
 * and by both views, so the order of the steps matters. A change of display mode rebuilds the
 * targets and buckets.
 */
#include "game/render/frame_render.h"

#include <cmath>
#include <new>

#include "app/vels/options.h"
#include "core/timer/clock.h"
#include "game/ports/frame_renderer.h"
#include "game/render/frame_source.h"
#include "game/render/render_settings.h"
#include "game/render/scene_constants.h"
#include "gfx/device/device_lost_handler.h"
#include "gfx/device/render_device.h"
#include "gfx/font/font_library.h"
#include "gfx/immediate/poly_renderer.h"
#include "gfx/immediate/screen_quad.h"
#include "gfx/material/material.h"
#include "gfx/material/material_system.h"
#include "gfx/post/post_passes.h"
#include "gfx/queue/render_bucket_list.h"
#include "gfx/queue/render_buckets.h"
#include "gfx/rhw/render_target.h"
#include "gfx/shadow/shadow_map.h"
#include "gfx/state/render_state.h"
#include "gfx/tex/texture.h"
#include "math/types/matrix44.h"

namespace orn {

namespace {

namespace gpu = platform::gpu;
using gfx::rhw::RenderTarget;

constexpr const char* kOptionGroup = "RHW";
constexpr std::uint32_t kClearColourDepth = gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER;
constexpr std::uint32_t kOpaque = gfx::RenderBuckets::kOpaquePass;
constexpr std::uint32_t kBlended = gfx::RenderBuckets::kBlendedPass;
// The post passes' blend word: blending off.
constexpr std::uint32_t kPostBlend = 0x20010;
constexpr std::uint32_t kFullBlurSampler = 0x241201;
constexpr std::uint32_t kMaskColour = 7, kMaskAlpha = 8, kMaskAll = 15;

// Clip space to the shadow map's texture space, top row first.
const math::Matrix44 kShadowTexture{{{0.5f, 0, 0, 0}, {0, -0.5f, 0, 0}, {0, 0, 1, 0}, {0.5f, 0.5f, 0, 1}}};
const math::Matrix44 kIdentity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// The previous reading of beginFrameTiming.
std::uint64_t gPreviousFrameClock = 0;

// Read every frame, so each is looked up by name only when the options change.
vels::OptionRef gAntialiasingQuality{kOptionGroup, "AntialiasingQuality"};
vels::OptionRef gShadowsQuality{kOptionGroup, "ShadowsQuality"};
vels::OptionRef gTexturesQuality{kOptionGroup, "TexturesQuality"};
vels::OptionRef gAnisotropyQuality{kOptionGroup, "AnisotropyQuality"};
vels::OptionRef gWaterQuality{kOptionGroup, "WaterQuality"};
vels::OptionRef gAspect{kOptionGroup, "Aspect"};
vels::OptionRef gPostprocessQuality{kOptionGroup, "PostprocessQuality"};

// An option that cannot be read counts as 0. For shadows, water and post-processing that is the
// full setting: a 2048 map, water passes drawn, post passes run.
std::int32_t option(vels::OptionRef& ref) {
  std::int32_t value = 0;
  return vels::readIntOption(ref.get(), &value) ? value : 0;
}

// May be null, either without a settings object or without a current preset, so callers bring
// their own fallback values.
const game::RenderSettingsEIData* preset() {
  return game::RenderSettings::exists() ? game::RenderSettings::get()->currentPreset() : nullptr;
}

gfx::system::RenderDevice* device() { return gfx::system::RenderDevice::get(); }

RenderTarget* makeTarget(std::uint32_t width, std::uint32_t height, std::uint32_t format, std::uint32_t multisample,
                         std::uint32_t flags) {
  return gfx::rhw::createRenderTarget(width, height, format, multisample, flags);
}

// Takes the pointer by reference and nulls it, so a second release does nothing and
// getColourTarget falls back to the back buffer instead of using a dead target.
void releaseTarget(RenderTarget*& target) {
  if (!target) return;
  target->destroy();
  delete target;
  target = nullptr;
}

const gfx::tex::Texture* textureOf(const RenderTarget* target) { return target ? target->getTextureObject() : nullptr; }

void setFontScreen(const gpu::Viewport& viewport) {
  if (font3::FontLibrary::exists()) font3::FontLibrary::get()->setScreenMode(viewport);
}

math::Vector4 cross(const math::Vector4& a, const math::Vector4& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0};
}

float length3(const math::Vector4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

}  // namespace

// A ring of samples with a running sum, so the average costs the same however many samples are
// held. The masks wrap the index correctly only while kCapacity is a power of two. With a ring of
// 8, head 3 and count 8, the slot is 11 & 7 = 3: a full ring overwrites its oldest sample.
void LightDirectionAverager::add(const math::Vector4& sample) {
  const std::uint32_t slot = (count + head) & (kCapacity - 1);
  if (count == capacity) {
    // The oldest sample is subtracted here, before the write below replaces it in the same slot.
    sum = {sum.x - samples[head].x + sample.x, sum.y - samples[head].y + sample.y, sum.z - samples[head].z + sample.z,
           sum.w - samples[head].w + sample.w};
    head = (head + 1) & (kCapacity - 1);
  } else {
    // The first sample replaces the sum instead of adding to it, so nothing left from earlier
    // samples gets in.
    sum = count == 0 ? sample : math::Vector4{sum.x + sample.x, sum.y + sample.y, sum.z + sample.z, sum.w + sample.w};
    ++count;
  }
  samples[slot] = sample;
}

// Needs at least one sample, since it divides by the count; renderShadowMap fills an empty
// averager first. The result is not normalised: unit directions that differ average to a vector
// shorter than 1.
math::Vector4 LightDirectionAverager::average() const {
  const float k = 1.0f / static_cast<float>(count);
  return {sum.x * k, sum.y * k, sum.z * k, sum.w * k};
}

// Fits a 16:9 view into the screen and centres it. The height follows from the width, rounded down
// to a multiple of 8: 1280 x 1024 gives 1280 x 720 at y 152. If that is too tall, the screen
// height is kept and the width derived: 2560 x 1080 first gives 1440 rows, so the view becomes
// 1920 x 1080 at x 320.
ViewRectangles computeViewRect(std::uint32_t W, std::uint32_t H) {
  ViewRectangles r{};
  std::uint32_t h = ((9 * W) >> 4) & ~7u, w = W;
  if (h > H) {
    h = H;
    w = ((32 * H / 9) / 2) & ~7u;
  }
  r.view = {(W - w) >> 1, (H - h) >> 1, w, h, 0.0f, 1.0f};
  // The full width and three quarters of the height, which is 16:9 on a 4:3 screen: 1024 x 768
  // gives 576 rows starting at 96. presentToBackBuffer uses it when the aspect option is 1.
  const std::uint32_t a = ((3 * H) >> 2) & ~7u;
  r.aspect = {0, (H - a) >> 1, W, a, 0.0f, 1.0f};
  return r;
}

// A horizontal split puts the halves one above the other, the other kind side by side. The second
// half takes what the shift drops, so an odd size leaves no gap: 721 rows become 360 and 361.
void splitViewport(const gpu::Viewport& whole, bool horizontal, gpu::Viewport& first, gpu::Viewport& second) {
  first = second = whole;
  if (horizontal) {
    first.height = whole.height >> 1;
    second.y = whole.y + (whole.height >> 1);
    second.height = whole.height - (whole.height >> 1);
  } else {
    first.width = whole.width >> 1;
    second.x = whole.x + (whole.width >> 1);
    second.width = whole.width - (whole.width >> 1);
  }
}

// Proposes a sample for the direction averager when the shadow resolution is poor. True means out
// holds a new direction; false with empty set tells the caller to discard the averaged samples;
// plain false means leave them as they are.
bool correctedShadowDirection(const math::Vector4& a, const math::Vector4& light, float quality, float smooth,
                              float angle, math::Vector4& out, bool& empty) {
  empty = false;
  // For unit vectors 0.707 is the cosine of about 45 degrees: past that the average has strayed
  // too far from the real light to be kept.
  if (a.x * light.x + a.y * light.y + a.z * light.z < 0.707f) {
    empty = true;
    return false;
  }
  if (!(quality < smooth)) return false;
  const math::Vector4 v = {0, 0, -1, 0};
  math::Vector4 f = cross(a, v);
  const float n = length3(f);
  // The averaged direction lies along the z axis here, so the two vectors span no plane to tilt
  // in.
  if (n == 0.0f) return false;
  f = {f.x / n, f.y / n, f.z / n, 0};
  const math::Vector4 p = cross(v, f);
  const float s = std::sin(angle), c = std::cos(angle);
  // The p vector is perpendicular to v, in the plane of a and v and on a's side. The result is
  // therefore v turned towards a by the angle: at 60 degrees, an a leaning towards +x gives about
  // (0.866, 0, -0.5).
  out = {s * p.x + c * v.x, s * p.y + c * v.y, s * p.z + c * v.z, 0};
  return true;
}

// A null source selects the game's own, so source_ is used without checks from here on.
FrameRender::FrameRender(FrameSource* source) : source_(source ? source : &gameFrameSource()) {
  for (LightDirectionAverager& a : averagers_) {
    a.capacity = LightDirectionAverager::kCapacity;
    a.count = 0;
  }
  game::createSceneConstantBlock();
  if (!game::RenderSettings::exists()) game::RenderSettings::create();
  createTargets();
}

FrameRender::~FrameRender() {
  releaseTargets();
  game::RenderSettings::destroy();
  game::destroySceneConstantBlock();
  // Uninstalls the port only if it still points here, so a renderer installed since then stays in
  // place.
  if (game::ports::frameRenderer() == this) game::ports::installFrameRenderer(nullptr);
}

// The offscreen view target when there is one, otherwise the back buffer, and null without a
// device. Drawing code asks here instead of using viewTarget_, which lets a frame go on when the
// target could not be made.
RenderTarget* FrameRender::getColourTarget() const {
  if (viewTarget_) return viewTarget_;
  return gfx::system::RenderDevice::exists() ? device()->getBackBuffer() : nullptr;
}

RenderTarget* FrameRender::getDepthTarget() const {
  if (viewDepth_) return viewDepth_;
  return gfx::system::RenderDevice::exists() ? device()->getDepthBuffer() : nullptr;
}

// The aspect of one player's view. Stacked halves lose half their height, so 16:9 doubles to about
// 3.56; side by side it halves to about 0.89. An empty rectangle counts as square before the split
// is applied.
float FrameRender::getViewAspect() const {
  const float h = static_cast<float>(rectangles_.view.height);
  float aspect = h > 0 ? static_cast<float>(rectangles_.view.width) / h : 1.0f;
  if (source_->splitScreen()) aspect = source_->horizontalSplit() ? aspect * 2.0f : aspect * 0.5f;
  return aspect;
}

void FrameRender::beginFrameTiming() {
  const std::uint64_t now = timer::getTimeUs();
  // The microsecond difference is cut to 32 bits, which hold about 71 minutes; a longer gap
  // between frames wraps.
  frameDelta_ = static_cast<std::uint32_t>(now - gPreviousFrameClock);
  gPreviousFrameClock = now;
}

// Run between the two views of a split frame. The loops cover the four queue slots and two views
// that createTargets sets up, so the bounds must follow any change there.
void FrameRender::clearViewSlots() {
  if (!buckets_) return;
  for (std::uint32_t slot = 0; slot < 4; ++slot)
    for (std::uint32_t sub = 0; sub < 2; ++sub) buckets_->onEndLayer(slot, sub);
}

// Builds what depends on the display size and the options. Without a device the size stays zero
// and no targets are made, yet the buckets and caster list still are. It overwrites the pointers
// without freeing them, so releaseTargets must run first when anything exists.
void FrameRender::createTargets() {
  gfx::system::RenderDevice* rd = gfx::system::RenderDevice::exists() ? device() : nullptr;
  std::uint32_t W = 0, H = 0;
  if (rd) {
    gfx::system::DisplaySettings settings{};
    settings.kind = gfx::system::kFullSettings;
    rd->getDisplaySettings(&settings);
    W = settings.width;
    H = settings.height;
  }
  rectangles_ = computeViewRect(W, H);
  const std::uint32_t w = rectangles_.view.width, h = rectangles_.view.height;
  const std::int32_t aa = option(gAntialiasingQuality);
  // Only the option values 1 and 2 are passed on as multisampling; anything else turns it off. The
  // view's colour, depth and scene targets share the value because they are bound together.
  const std::uint32_t m = aa == 1 || aa == 2 ? static_cast<std::uint32_t>(aa) : 0;
  antialiasing_ = aa;
  if (rd && w && h) {
    viewTarget_ = makeTarget(w, h, 0, m, kColourFlags);
    viewDepth_ = makeTarget(w, h, kDepthFormat, m, m > 0 ? kDepthFlags : kReadableDepthFlags);
    sceneTarget_ = makeTarget(w, h, 0, m, kColourFlags);
    quarterTarget_ = makeTarget(w >> 2, h >> 2, 0, 0, kColourFlags);
    for (RenderTarget*& t : eighthTargets_) t = makeTarget(w >> 3, h >> 3, 0, 0, kColourFlags);
    radialTarget_ = makeTarget(w >> 2, h >> 2, 0, 0, kColourFlags);
    probeDepthTexture();
  }
  buckets_ = gfx::RenderBuckets::create();
  if (buckets_) {
    // One capacity per layer, in layer order. The passes read layers 0 to 2 as the scene, 3 and 4
    // as water surfaces, 5 for the reflection and 6 for the refraction; the reflection also draws
    // the opaque part of layer 2.
    constexpr std::uint32_t kCapacities[gfx::RenderBuckets::kLayerCount] = {6120, 6120, 256, 256, 1024, 4096, 4096};
    for (std::uint32_t layer = 0; layer < gfx::RenderBuckets::kLayerCount; ++layer)
      buckets_->setLayerCapacity(layer, kCapacities[layer]);
    // Queue slot 0 serves the opaque pass, 1 the blended pass, 2 the reflection and 3 the
    // refraction. The pass methods use these numbers directly.
    buckets_->createQueues(0, 2, 5000);
    buckets_->createQueues(1, 2, 8192);
    buckets_->createQueues(2, 2, 4096);
    buckets_->createQueues(3, 2, 4096);
  }
  const std::int32_t shadows = option(gShadowsQuality);
  // Option 1 means no shadows, yet a 32-texel map is still made so that renderView has a depth
  // texture to give the materials.
  shadowMapSize_ = shadows == 0 ? 2048 : shadows == 2 ? 1024 : 32;
  if (rd)
    shadowMap_.create(shadowMapSize_, shadowMapSize_, gfx::RenderTexture::kDepth24 | gfx::RenderTexture::kReadable);
  shadowCasters_ = new (std::nothrow) gfx::RenderBucketList(1, kCasterCapacity);
  if (rd) {
    waterReflection_ = makeTarget(kWaterTargetSize, kWaterTargetSize, 0, 0, kColourFlags);
    waterRefraction_ = makeTarget(kWaterTargetSize, kWaterTargetSize, 0, 0, kColourFlags);
    waterDepth_ = makeTarget(kWaterTargetSize, kWaterTargetSize, kDepthFormat, 0, kDepthFlags);
  }
}

void FrameRender::releaseTargets() {
  releaseTarget(viewTarget_);
  releaseTarget(viewDepth_);
  releaseTarget(sceneTarget_);
  releaseTarget(quarterTarget_);
  for (RenderTarget*& t : eighthTargets_) releaseTarget(t);
  releaseTarget(radialTarget_);
  releaseTarget(waterReflection_);
  releaseTarget(waterRefraction_);
  releaseTarget(waterDepth_);
  shadowMap_.destroy();
  delete shadowCasters_;
  shadowCasters_ = nullptr;
  if (buckets_) gfx::RenderBuckets::destroy(buckets_);
  buckets_ = nullptr;
}

// The order is fixed: targets of the old size go first, then the device is reset, then
// createTargets reads the new size back from the device. The current settings are fetched before
// the change so that fields not set here keep their values. A zero height keeps the old aspect
// ratio.
void FrameRender::applyDisplayMode(std::uint32_t width, std::uint32_t height, std::int32_t immediate, std::int32_t) {
  releaseTargets();
  if (gfx::system::RenderDevice::exists()) {
    gfx::system::DisplaySettings settings{};
    settings.kind = gfx::system::kFullSettings;
    device()->getDisplaySettings(&settings);
    settings.width = width;
    settings.height = height;
    settings.aspectRatio = height ? static_cast<float>(width) / static_cast<float>(height) : settings.aspectRatio;
    settings.vsync = immediate ? 0 : 3;
    device()->reset(settings);
  }
  createTargets();
}

// Shrinks the device's current viewport about its centre, so the result depends on the target and
// viewport set before the call. At scale 0.75, 1280 x 720 becomes 960 x 540 at (160, 90). Scales
// from 0.999 up leave it unchanged.
gpu::Viewport FrameRender::getGuiViewport() const {
  gpu::Viewport v = gfx::system::RenderDevice::exists() ? device()->getViewport() : gpu::Viewport{0, 0, 0, 0, 0, 1};
  const float s = source_->renderScale();
  if (s < 0.999f) {
    const auto w = static_cast<std::uint32_t>(static_cast<float>(v.width) * s);
    const auto h = static_cast<std::uint32_t>(static_cast<float>(v.height) * s);
    v.x += (v.width - w) >> 1;
    v.y += (v.height - h) >> 1;
    v.width = w;
    v.height = h;
  }
  return v;
}

void FrameRender::guiViewport(std::uint32_t& x, std::uint32_t& y, std::uint32_t& width, std::uint32_t& height) const {
  const gpu::Viewport v = getGuiViewport();
  x = v.x;
  y = v.y;
  width = v.width;
  height = v.height;
}

void FrameRender::applyGuiViewport() {
  const gpu::Viewport v = getGuiViewport();
  device()->setViewport(v);
  setFontScreen(v);
}

// The pass methods call this last, once their lists are in the queue; the reflection pass puts its
// render state back only afterwards. Without a constant block the registers are left alone, but
// the camera is still begun.
void FrameRender::setSceneConstants(std::uint32_t slot, std::uint32_t view) {
  if (const math::Vector4* block = game::sceneConstantBlock())
    buckets_->setGlobalConstants(slot, view,
                                 std::span<const math::Vector4, gfx::RenderBuckets::kGlobalRegisters>(
                                     block, gfx::RenderBuckets::kGlobalRegisters));
  buckets_->onBeginCamera(slot, view);
}

void FrameRender::render() {
  if (!gfx::system::RenderDevice::exists() || !buckets_) return;
  gfx::system::RenderDevice& rd = *device();
  source_->clearGuiInput();
  setFontScreen({0, 0, rectangles_.view.width, rectangles_.view.height, 0.0f, 1.0f});
  if (source_->loadingScreenVisible()) {
    renderLoadingScreen();
    return;
  }
  const game::RenderSettingsEIData* p = preset();
  // Preset type 1 has no 3D view at all. Type 2 is the one renderScene fills with a world; with
  // other types, or no preset, the views are still run but their scene is only cleared.
  if (p && p->settingType == 1) {
    renderGuiOnly();
    return;
  }
  RenderTarget* target = getColourTarget();
  const gpu::Viewport whole = {0, 0, target ? target->width : 0, target ? target->height : 0, 0.0f, 1.0f};
  if (source_->splitScreen()) {
    gpu::Viewport first, second;
    splitViewport(whole, source_->horizontalSplit(), first, second);
    renderView(0, first);
    // Both views go through the same buckets, so the first view's slots are ended before the
    // second view fills them.
    clearViewSlots();
    renderView(1, second);
  } else {
    renderView(0, whole);
  }
  // Comes after the views and before the GUI, which therefore stays sharp.
  if (source_->forcedScreenBlur() && !gfx::win32::DeviceLostHandler::isDeviceLost()) renderForcedBlur();
  rd.beginScene(getColourTarget(), nullptr);
  applyGuiViewport();
  renderGui();
  rd.endScene(0);
  presentToBackBuffer();
  // Fader 1 covers the finished frame and is drawn once, after the copy; fader 0 is drawn inside
  // each view.
  source_->renderFader(1);
}

void FrameRender::renderView(std::uint32_t view, const gpu::Viewport& viewport) {
  gfx::system::RenderDevice& rd = *device();
  RenderTarget* colour = getColourTarget();
  RenderTarget* depth = getDepthTarget();
  camera_ = gfx::Camera();
  source_->viewCamera(view, camera_);
  const game::RenderSettingsEIData* p = preset();

  const std::int32_t textures = option(gTexturesQuality);
  // Options 1 and 2 override the preset; otherwise its bias is used, or 0 without one. A larger
  // bias selects smaller mip levels, so option 1 gives blurrier textures than option 2.
  const float lodBias = textures == 2 ? 0.5f : textures == 1 ? 1.0f : (p ? p->lodBias : 0.0f);
  buckets_->setMipLodBias(view, lodBias);
  const std::int32_t anisotropyQuality = option(gAnisotropyQuality);
  const std::int32_t anisotropy = anisotropyQuality == 1   ? 4
                                  : anisotropyQuality == 2 ? 2
                                                           : (p ? static_cast<std::int32_t>(p->anisotropyValue) : 4);
  buckets_->setMaxAnisotropy(view, p && p->forceAnysotropy > 0, anisotropy);

  // Must come before the passes: the shadow, water and scene steps below all draw from the lists
  // collected here, which are cleared at the end of the view.
  source_->fillBuckets(camera_, view, *buckets_, *shadowCasters_);

  if (option(gShadowsQuality) == 1) {
    // The casters were collected all the same, so they are dropped here; otherwise they would
    // still be in the list for the next view.
    shadowCasters_->clear();
    if (shadowMap_.depthTarget) {
      shadowMap_.begin();
      shadowMap_.end();
    }
    if (gfx::MaterialSystem::exists()) gfx::MaterialSystem::get()->setShadowMap(shadowMap_.depthTexture);
  } else {
    renderShadowMap(camera_, view);
  }

  const bool water = option(gWaterQuality) == 0;
  // The water targets are cleared even when water is off, so the surfaces never sample an old
  // picture.
  if (waterReflection_) {
    rd.beginScene(waterReflection_, waterDepth_);
    rd.clear(kClearColourDepth, 0, 1.0f, 0);
    if (water) renderReflectionPass(camera_, view);
    rd.endScene(0);
    if (water && waterRefraction_) {
      // The refraction target serves as scratch space: the vertical blur goes into it and the
      // horizontal blur comes back into the reflection. The refraction pass must therefore follow,
      // since it clears that target and draws its own picture.
      gfx::system::blurPass(reflectionBlurs_[0], waterRefraction_, textureOf(waterReflection_),
                            source_->reflectionBlur(0), gfx::system::kVertical, kPostBlend, true, true);
      gfx::system::blurPass(reflectionBlurs_[1], waterReflection_, textureOf(waterRefraction_),
                            source_->reflectionBlur(1), gfx::system::kHorizontal, kPostBlend, true, true);
    }
  }
  if (waterRefraction_) {
    rd.beginScene(waterRefraction_, waterDepth_);
    rd.clear(kClearColourDepth, 0xFF000000, 1.0f, 0);
    if (water) renderRefractionPass(camera_, view);
    rd.endScene(0);
  }

  // Without a scene target the scene goes straight into the view.
  if (option(gPostprocessQuality) == 0 && sceneTarget_) {
    // The scene fills the whole scene target, without the viewport; postProcess is given the
    // viewport to place the picture. The direct path below has to set it while drawing.
    renderScene(sceneTarget_, depth, camera_, view);
    postProcess(camera_, sceneTarget_, viewport, view);
  } else {
    renderScene(colour, depth, camera_, view, &viewport);
  }

  rd.beginScene(colour, depth);
  rd.setViewport(viewport);
  source_->renderFader(0);
  source_->renderOverlay(camera_, view);
  applyGuiViewport();
  rd.endScene(0);
  buckets_->clearLists();
}

// Draws the casters from the averaged light direction and hands the map and its matrix to the
// materials. It then measures the result and may feed a corrected direction back. That sample
// takes effect at the next call, as this map is already drawn.
void FrameRender::renderShadowMap(const gfx::Camera& camera, std::uint32_t view) {
  float extrusion = 0, depthBias = 0, scaleBias = 0, perspective = 0, nearPlane = 0, farPlane = 0, sideback = 0;
  game::RenderSettings* settings = game::RenderSettings::exists() ? game::RenderSettings::get() : nullptr;
  if (settings)
    settings->getShadowParams(&extrusion, &depthBias, &scaleBias, &perspective, &nearPlane, &farPlane, &sideback);
  if (!source_->standby() && source_->wideShadows()) {
    nearPlane *= 2.0f;
    farPlane *= 2.0f;
    sideback = 15.0f;
  }
  math::Vector4 light = {0, 0, -1, 0};
  if (settings) settings->getLightDirection(light);
  LightDirectionAverager& averager = averagers_[view & 1];
  // An empty averager is filled with the current light, so the average starts at the light itself
  // and a later sample shifts it by only one part in kCapacity. The same happens on the call after
  // the averager was cleared. Each view has its own averager, so split views do not disturb each
  // other.
  if (averager.count == 0)
    for (std::uint32_t i = 0; i < LightDirectionAverager::kCapacity; ++i) averager.add(light);
  const math::Vector4 a = averager.average();

  gfx::ShadowPointList points;
  gfx::ShadowMap::setFrustumSlice(points, camera, nearPlane + 1.0f, farPlane);
  gfx::ShadowProjection projection;
  gfx::ShadowMap::computeLightViewProjection(projection, a, points, camera, sideback);
  projection.depthBias = depthBias;
  projection.slopeBias = scaleBias;
  lightCamera_ = gfx::Camera();
  lightCamera_.setProjectionMatrix(&projection.viewProjection);
  if (shadowMap_.depthTarget) {
    gfx::ShadowMap::beginRender(shadowMap_, projection);
    shadowCasters_->drawAndClear(lightCamera_);
    gfx::ShadowMap::endRender(shadowMap_);
  } else {
    shadowCasters_->clear();
  }
  math::Matrix44 shadowMatrix;
  // Carries a world point through the light's clip space to texture coordinates: clip (-1, 1)
  // lands on (0, 0) and clip (1, -1) on (1, 1).
  math::Matrix44::multiply(shadowMatrix, projection.viewProjection, kShadowTexture);
  if (gfx::MaterialSystem::exists()) {
    gfx::MaterialSystem::get()->setShadowMatrix(shadowMatrix);
    gfx::MaterialSystem::get()->setShadowMap(shadowMap_.depthTexture);
  }

  const float quality = gfx::ShadowMap::texelRatio(projection.viewProjection, a, camera, nearPlane + 1.0f, 1.0f);
  const float smooth = settings ? settings->badShadowsSmooth() : 1.0f;
  // Without settings the tilt is 60 degrees, given in radians.
  const float angle = settings ? settings->badShadowsAngle() : 1.0471975f;
  math::Vector4 corrected;
  bool empty = false;
  if (correctedShadowDirection(a, light, quality, smooth, angle, corrected, empty))
    averager.add(corrected);
  else if (empty)
    averager.clear();
}

// Queues the mirrored scene in two stages. Colour is written first, then layer 5 is drawn again
// with the mask material and alpha alone enabled, so the mask does not touch the picture. The
// queue is reset once, and the passes then add to it.
void FrameRender::renderReflectionPass(const gfx::Camera& scene, std::uint32_t view) {
  source_->reflectionCamera(reflectionCamera_, scene);
  gfx::RenderState* state = gfx::RenderState::get();
  // The mirror turns the winding round; culling follows it.
  const bool flip = state && state->cullFlip();
  if (state) {
    state->setCullFlip(true);
    state->setColorWriteMask(kMaskColour);
  }
  buckets_->resetQueue(2, view);
  buckets_->beginPass(2, view, kOpaque, reflectionCamera_);
  buckets_->addList(2, view, buckets_->getOpaqueList(5), nullptr);
  buckets_->addList(2, view, buckets_->getOpaqueList(2), nullptr);
  buckets_->endPass(2, view);
  buckets_->beginPass(2, view, kBlended, reflectionCamera_);
  buckets_->addList(2, view, buckets_->getBlendedList(5), nullptr);
  buckets_->endPass(2, view);
  if (state) state->setColorWriteMask(kMaskAlpha);
  buckets_->beginPass(2, view, kOpaque, reflectionCamera_);
  buckets_->addList(2, view, buckets_->getOpaqueList(5), source_->waterMaterial(FrameSource::kReflectionMask));
  buckets_->endPass(2, view);
  setSceneConstants(2, view);
  // The cull flip returns to the value found on entry, while the write mask is set to all channels
  // whatever it was before.
  if (state) {
    state->setColorWriteMask(kMaskAll);
    state->setCullFlip(flip);
  }
}

void FrameRender::renderRefractionPass(const gfx::Camera& scene, std::uint32_t view) {
  source_->refractionCamera(refractionCamera_, scene);
  buckets_->resetQueue(3, view);
  buckets_->beginPass(3, view, kOpaque, refractionCamera_);
  buckets_->addList(3, view, buckets_->getOpaqueList(6), nullptr);
  buckets_->endPass(3, view);
  buckets_->beginPass(3, view, kBlended, refractionCamera_);
  buckets_->addList(3, view, buckets_->getBlendedList(6), nullptr);
  buckets_->endPass(3, view);
  // Layer 6 is drawn twice more with the water materials in place of its own, after its normal
  // opaque and blended passes.
  for (FrameSource::WaterMaterial which : {FrameSource::kRefractionFirst, FrameSource::kRefractionSecond}) {
    buckets_->beginPass(3, view, kOpaque, refractionCamera_);
    buckets_->addList(3, view, buckets_->getOpaqueList(6), source_->waterMaterial(which));
    buckets_->endPass(3, view);
  }
  setSceneConstants(3, view);
}

void FrameRender::renderOpaquePass(const gfx::Camera& camera, std::uint32_t view) {
  buckets_->resetQueue(0, view);
  // The blended queue is reset here and not in renderBlendedPass, which therefore has to run after
  // this method.
  buckets_->resetQueue(1, view);
  buckets_->beginPass(0, view, kOpaque, camera);
  for (std::uint32_t layer : {0u, 1u, 2u}) buckets_->addList(0, view, buckets_->getOpaqueList(layer), nullptr);
  buckets_->endPass(0, view);
  // Computed again because the water passes that also set these cameras are skipped when water is
  // off, while the surfaces are still drawn.
  source_->refractionCamera(refractionCamera_, camera);
  source_->reflectionCamera(reflectionCamera_, camera);
  source_->drawWaterSurfaces(*buckets_, view, buckets_->getOpaqueList(3), buckets_->getOpaqueList(4), camera,
                             reflectionCamera_, refractionCamera_, textureOf(waterReflection_),
                             textureOf(waterRefraction_));
  setSceneConstants(0, view);
}

void FrameRender::renderBlendedPass(const gfx::Camera& camera, std::uint32_t view) {
  // Layer 1 goes in before layer 0, each in its own pass. Blending depends on draw order, so
  // swapping them would change which covers the other.
  for (std::uint32_t layer : {1u, 0u}) {
    buckets_->beginPass(1, view, kBlended, camera);
    buckets_->addList(1, view, buckets_->getBlendedList(layer), nullptr);
    buckets_->endPass(1, view);
  }
  setSceneConstants(1, view);
}

// Clears and draws one view of the world into the given targets; a null viewport leaves the one
// beginScene set up.
void FrameRender::renderScene(RenderTarget* colour, RenderTarget* depth, const gfx::Camera& camera,
                              std::uint32_t view, const gpu::Viewport* viewport) {
  gfx::system::RenderDevice& rd = *device();
  rd.beginScene(colour, depth);
  if (viewport) rd.setViewport(*viewport);
  rd.clear(kClearColourDepth | gpu::CLEAR_STENCIL, 0, 1.0f, 0);
  const game::RenderSettingsEIData* p = preset();
  if (p && p->settingType == 2) {
    source_->uploadSceneConstants();
    renderOpaquePass(camera, view);
    // The constants are uploaded again before the grass, rubbish and suns, so these steps do not
    // rely on what the previous step left in the registers.
    source_->uploadSceneConstants();
    source_->renderGrass(1, camera, view);
    source_->uploadSceneConstants();
    source_->renderGrass(2, camera, view);
    source_->uploadSceneConstants();
    source_->renderRubbish(camera, view);
    renderBlendedPass(camera, view);
    source_->uploadSceneConstants();
    source_->renderSuns(camera, view);
    source_->renderEffects(camera);
  }
  rd.endScene(0);
}

// Draws into whatever scene is open, so the source must not be the bound target. A null source or
// missing material draws nothing and leaves the target as it was.
void FrameRender::fullBlur(RenderTarget* source, float size) {
  gfx::Material* m = source ? fullBlur_.get("fullBlur") : nullptr;
  if (!m) return;
  const std::int32_t base = m->getParamIndex("baseTexture");
  m->setTexture(base, source->getTextureObject());
  m->setSamplerState(base, kFullBlurSampler);
  // The size of one texel in texture coordinates: a 1280 x 720 source gives about 0.00078 and
  // 0.00139.
  const float delta[4] = {1.0f / static_cast<float>(source->width), 1.0f / static_cast<float>(source->height), 0, 0};
  m->setFloatArray(m->getParamIndex("delta"), delta, 4);
  m->setVector4ByName("size", {size, 0, 0, 0});
  gfx::drawScreenQuad(m, 0xFFFFFFFF, 0, 0, 1, 1, 0, 0, 1, 1);
}

void FrameRender::renderForcedBlur() {
  if (!sceneTarget_) return;
  gfx::system::RenderDevice& rd = *device();
  RenderTarget* view = getColourTarget();
  rd.beginScene(view, nullptr);
  // Brings the target's texture up to date, which fullBlur then samples; hence a scene of its own
  // before the drawing one.
  sceneTarget_->resolve(sceneTarget_->getTextureObject(), 0);
  rd.endScene(0);
  rd.beginScene(view, nullptr);
  fullBlur(sceneTarget_, kForcedBlurSize);
  rd.endScene(0);
}

// Later calls draw over earlier ones, so the trophies end up on top. The minimap needs both the
// HUD shown and no standby.
void FrameRender::renderGui() {
  source_->renderFlashViewers();
  source_->renderTextureStubs();
  const bool hud = source_->hudShown();
  if (!source_->standby() && hud) source_->renderMinimap();
  source_->renderSceneHandlers();
  if (hud) source_->renderTrophiesHud();
}

void FrameRender::presentToBackBuffer() {
  // Without a view target the frame was already drawn straight into the back buffer, and there is
  // nothing to copy.
  if (!viewTarget_ || !gfx::PolyRenderer::exists()) return;
  gfx::Material* m = gfx::PolyRenderer::get()->getDefaultMaterial();
  if (!m) return;
  m->setMatrixArray(m->getParamIndex("Transform"), &kIdentity, 1);
  m->setTexture(m->getParamIndex("PolyTexture"), viewTarget_->getTextureObject());
  m->setPassState(0, gfx::Material::kCullWord, 0);
  m->setPassState(0, gfx::Material::kDepthWord, 259);
  m->setPassState(0, gfx::Material::kBlendWord, kPostBlend);
  m->setPassState(0, gfx::Material::kAlphaTestWord, 0);
  gfx::system::RenderDevice& rd = *device();
  rd.beginScene(rd.getBackBuffer(), nullptr);
  // Cleared before the narrower viewport is set, so the strips above and below the picture come
  // out black. With other aspect values the quad covers the whole back buffer.
  rd.clear(gpu::CLEAR_TARGET, 0, 1.0f, 0);
  if (option(gAspect) == 1) rd.setViewport(rectangles_.aspect);
  gfx::drawScreenQuad(m, 0xFFFFFFFF, 0, 0, 1, 1, 0, 0, 1, 1);
  rd.endScene(0);
}

// Draws the screen into the scene target, then blurs that into the view target. The trophies are
// added after the blur and stay sharp. Both faders run here because no view is rendered to draw
// fader 0.
void FrameRender::renderLoadingScreen() {
  gfx::system::RenderDevice& rd = *device();
  const game::RenderSettingsEIData* p = preset();
  rd.beginScene(sceneTarget_ ? sceneTarget_ : getColourTarget(), getDepthTarget());
  rd.clear(kClearColourDepth, 0xFF000000, 1.0f, 0);
  applyGuiViewport();
  source_->renderLoadingScreen();
  rd.endScene(0);
  rd.beginScene(getColourTarget(), getDepthTarget());
  rd.clear(kClearColourDepth, 0xFF000000, 1.0f, 0);
  fullBlur(sceneTarget_, p ? p->blurSize : kLoadingBlurSize);
  if (source_->hudShown()) source_->renderTrophiesHud();
  rd.endScene(0);
  presentToBackBuffer();
  source_->renderFader(0);
  source_->renderFader(1);
}

void FrameRender::renderGuiOnly() {
  gfx::system::RenderDevice& rd = *device();
  rd.beginScene(getColourTarget(), getDepthTarget());
  rd.clear(kClearColourDepth, 0, 1.0f, 0);
  applyGuiViewport();
  source_->renderSceneHandlers();
  if (source_->hudShown()) source_->renderTrophiesHud();
  rd.endScene(0);
  presentToBackBuffer();
  source_->renderFader(1);
}

// Reports success even when no renderer exists; the port is then simply left as it was.
bool startFrameRenderPort() {
  if (FrameRender* renderer = FrameRender::get()) game::ports::installFrameRenderer(renderer);
  return true;
}

void stopFrameRenderPort() {
  // The exists test comes first so that get is not called without a renderer, and a port taken
  // over by another renderer is left alone.
  if (FrameRender::exists() && game::ports::frameRenderer() == FrameRender::get())
    game::ports::installFrameRenderer(nullptr);
}

}  // namespace orn
