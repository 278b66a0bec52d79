#pragma once

#include <cstdint>

#include "core/cstl/singleton.h"
#include "game/ports/frame_renderer.h"
#include "gfx/post/frame_render.h"
#include "gfx/post/post_passes.h"
#include "gfx/scene/camera.h"
#include "gfx/shadow/render_texture.h"
#include "math/types/vector4.h"
#include "platform/gpu/device.h"

namespace gfx {
class Material;
namespace tex {
class Texture;
}
class RenderBuckets;
class RenderBucketList;
namespace rhw {
class RenderTarget;
}
}  // namespace gfx

namespace orn {

class FrameSource;

// The light direction of the last 16 frames, so that a shadow direction
// change spreads over them.
struct LightDirectionAverager {
  static constexpr std::uint32_t kCapacity = 16;
  std::uint32_t head = 0;
  std::uint32_t capacity = kCapacity;
  std::uint32_t count = 0;
  math::Vector4 sum = {0, 0, 0, 0};
  math::Vector4 samples[kCapacity] = {};

  void add(const math::Vector4& sample);
  // The sum over the count; not for an empty averager.
  math::Vector4 average() const;
  void clear() { count = 0; }
};

// The 16:9 image area of a W x H back buffer, and the "Aspect" viewport
// (full width, three quarters of the height, centred).
struct ViewRectangles {
  platform::gpu::Viewport view;
  platform::gpu::Viewport aspect;
};
ViewRectangles computeViewRect(std::uint32_t width, std::uint32_t height);

// The halves of a split-screen viewport: side by side, or stacked when
// `horizontal`; the second takes the odd pixel.
void splitViewport(const platform::gpu::Viewport& whole, bool horizontal, platform::gpu::Viewport& first,
                   platform::gpu::Viewport& second);

// The shadow direction's correction: the direction to add to the averager
// after the fitted map measured `quality` against `smooth` and the averaged
// direction `a` was checked against the light `light`. False: add nothing
// (`empty` set: the averager is to be emptied).
bool correctedShadowDirection(const math::Vector4& a, const math::Vector4& light, float quality, float smooth,
                              float angle, math::Vector4& out, bool& empty);

// What the post effects of the last view were drawn with: the radial-blur
// amount r and slow-motion weight s, and what the programs read.
struct PostParameters {
  float r = 0, s = 0;
  // The radial blur runs (an amount above zero and a lighting preset).
  bool radial = false;
  float k = 0;  // its sample strength
  std::int32_t samples = 0;
  math::Vector4 factor1A = {0, 0, 0, 0}, factor1B = {0, 0, 0, 0}, factor2A = {0, 0, 0, 0}, factor2B = {0, 0, 0, 0};
  float threshold = 0, scale = 0, glowRadius = 0;
  math::Vector4 colorModificator = {0, 0, 0, 0};
  float additionalModificator = 1, colorRangeMultiplicator = 1;
  math::Vector4 depthParams = {0, 0, 0, 0}, depthUnpackConst = {0, 0, 0, 0};
  // Both plane colours of the final compose.
  math::Vector4 planeColour = {1, 1, 1, 1};
  math::Vector4 a = {0, 0, 0, 0}, b = {0, 0, 0, 0};
  float saturateValue = 0;
};

// The game's frame: one view, or two for a split screen, each through its
// shadow map, the water's reflection and refraction and the scene passes;
// then the GUI over the whole image, the copy to the back buffer and the
// screen fade. Drawn by the render system's frame step under the render
// lock, on the main thread.
class FrameRender : public cstl::Singleton<FrameRender>,
                    public gfx::system::IFrameRender,
                    public game::ports::FrameRenderer {
 public:
  static constexpr float kNearPlane = 0.2f;
  static constexpr float kFarPlane = 20000.0f;
  static constexpr std::uint32_t kWaterTargetSize = 512;
  static constexpr std::uint32_t kCasterCapacity = 2048;
  // Colour format 0 with a texture; the depth flag words without and with multisampling.
  static constexpr std::uint32_t kColourFlags = 21;
  static constexpr std::uint32_t kReadableDepthFlags = 31;
  static constexpr std::uint32_t kDepthFlags = 28;
  static constexpr std::uint32_t kDepthFormat = 15;
  static constexpr float kForcedBlurSize = 1.2f;
  // The loading screen's blur without a lighting preset.
  static constexpr float kLoadingBlurSize = 1.2f;

  // With the game's own source unless a test gives its own (not owned).
  explicit FrameRender(FrameSource* source = nullptr);
  ~FrameRender() override;
  FrameRender(const FrameRender&) = delete;
  FrameRender& operator=(const FrameRender&) = delete;

  void render() override;

  // The frame-renderer port.
  void clearViewSlots() override;
  void beginFrameTiming() override;
  float viewAspect() const override { return getViewAspect(); }
  float nearPlane() const override { return kNearPlane; }
  float farPlane() const override { return kFarPlane; }
  void applyDisplayMode(std::uint32_t width, std::uint32_t height, std::int32_t immediate,
                        std::int32_t ignored) override;
  void guiViewport(std::uint32_t& x, std::uint32_t& y, std::uint32_t& width, std::uint32_t& height) const override;

  float getViewAspect() const;
  platform::gpu::Viewport getGuiViewport() const;
  // The back buffer and its depth while the target is null.
  gfx::rhw::RenderTarget* getColourTarget() const;
  gfx::rhw::RenderTarget* getDepthTarget() const;

  void createTargets();
  void releaseTargets();

  // One full-screen quad of the source's "fullBlur" into the scene already begun.
  void fullBlur(gfx::rhw::RenderTarget* source, float size);

  std::uint32_t frameDelta() const { return frameDelta_; }
  const ViewRectangles& rectangles() const { return rectangles_; }
  gfx::RenderBuckets* buckets() const { return buckets_; }
  gfx::RenderTexture& shadowMap() { return shadowMap_; }
  std::uint32_t shadowMapSize() const { return shadowMapSize_; }
  const LightDirectionAverager& averager(std::uint32_t view) const { return averagers_[view & 1]; }
  gfx::rhw::RenderTarget* viewTarget() const { return viewTarget_; }
  gfx::rhw::RenderTarget* viewDepth() const { return viewDepth_; }
  gfx::rhw::RenderTarget* sceneTarget() const { return sceneTarget_; }
  gfx::rhw::RenderTarget* waterReflection() const { return waterReflection_; }
  gfx::rhw::RenderTarget* waterRefraction() const { return waterRefraction_; }
  gfx::rhw::RenderTarget* waterDepth() const { return waterDepth_; }
  gfx::rhw::RenderTarget* quarterTarget() const { return quarterTarget_; }
  gfx::rhw::RenderTarget* eighthTarget(std::uint32_t i) const { return eighthTargets_[i & 3]; }
  // The quarter-size target the radial blur draws into.
  gfx::rhw::RenderTarget* radialTarget() const { return radialTarget_; }
  const PostParameters& lastPostParameters() const { return lastPost_; }

 private:
  void renderView(std::uint32_t view, const platform::gpu::Viewport& viewport);
  void renderShadowMap(const gfx::Camera& camera, std::uint32_t view);
  void renderReflectionPass(const gfx::Camera& scene, std::uint32_t view);
  void renderRefractionPass(const gfx::Camera& scene, std::uint32_t view);
  void renderOpaquePass(const gfx::Camera& camera, std::uint32_t view);
  void renderBlendedPass(const gfx::Camera& camera, std::uint32_t view);
  // Straight into the view (no post effects) the scene keeps to the view's
  // viewport, so that split-screen views do not draw over each other.
  void renderScene(gfx::rhw::RenderTarget* colour, gfx::rhw::RenderTarget* depth, const gfx::Camera& camera,
                   std::uint32_t view, const platform::gpu::Viewport* viewport = nullptr);
  void renderForcedBlur();
  void renderGui();
  void renderGuiOnly();
  void renderLoadingScreen();
  void presentToBackBuffer();
  void applyGuiViewport();
  void setSceneConstants(std::uint32_t slot, std::uint32_t view);
  void probeDepthTexture();
  PostParameters postParameters(const gfx::Camera& camera, float r, float s) const;
  void postProcess(const gfx::Camera& camera, gfx::rhw::RenderTarget* scene, const platform::gpu::Viewport& viewport,
                   std::uint32_t view);
  bool radialBlurFast(const PostParameters& p);
  void composeColorize(const gfx::tex::Texture* bloom, const gfx::tex::Texture* scene,
                       const gfx::tex::Texture* radial, gfx::rhw::RenderTarget* destination,
                       gfx::rhw::RenderTarget* depth, const PostParameters& p, float k,
                       const platform::gpu::Viewport& viewport);
  void colorCorrection(gfx::rhw::RenderTarget* source, gfx::rhw::RenderTarget* destination, const PostParameters& p,
                       const platform::gpu::Viewport& viewport);

  FrameSource* source_;
  std::uint32_t frameDelta_ = 0;
  gfx::RenderBuckets* buckets_ = nullptr;
  gfx::RenderTexture shadowMap_;
  std::uint32_t shadowMapSize_ = 0;
  gfx::RenderBucketList* shadowCasters_ = nullptr;
  gfx::rhw::RenderTarget* waterReflection_ = nullptr;
  gfx::rhw::RenderTarget* waterRefraction_ = nullptr;
  gfx::rhw::RenderTarget* waterDepth_ = nullptr;
  gfx::rhw::RenderTarget* quarterTarget_ = nullptr;
  gfx::rhw::RenderTarget* eighthTargets_[4] = {};
  gfx::rhw::RenderTarget* sceneTarget_ = nullptr;
  gfx::rhw::RenderTarget* viewTarget_ = nullptr;
  gfx::rhw::RenderTarget* viewDepth_ = nullptr;
  gfx::rhw::RenderTarget* radialTarget_ = nullptr;
  // "AntialiasingQuality" as the targets were made, and the readable depth
  // format the device offers (unknown when none).
  std::int32_t antialiasing_ = 0;
  platform::gpu::Format depthProbe_ = platform::gpu::FMT_UNKNOWN;
  LightDirectionAverager averagers_[2];
  ViewRectangles rectangles_ = {};
  // The cameras of a view's passes, kept so that a frame makes none.
  gfx::Camera camera_;
  gfx::Camera reflectionCamera_;
  gfx::Camera refractionCamera_;
  gfx::Camera lightCamera_;
  // Kept so that the frame's blurs and post effects make no material.
  gfx::system::BlurMaterial reflectionBlurs_[2];
  gfx::system::KeptPostMaterial fullBlur_;
  gfx::system::KeptPostMaterial downSampleScene_, downSampleQuarter_, bloom_, radialBlur_, radialCompose_, compose_,
      colorize_, colorCorrection_;
  gfx::system::BlurMaterial bloomBlur_;
  PostParameters lastPost_;
};

// The frame renderer, which the game's subsystem creation makes after the
// importers it draws, installed as the frame-renderer port. Without one (its
// creation was reported) the frames draw nothing.
bool startFrameRenderPort();
void stopFrameRenderPort();

}  // namespace orn
