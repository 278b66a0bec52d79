#pragma once

#include <cstdint>

#include "math/types/vector4.h"

namespace gfx {
struct Camera;
class Material;
class RenderBuckets;
class RenderBucketList;
class RenderItemList;
namespace tex {
class Texture;
}
}  // namespace gfx

namespace orn {

// Everything of the game that the frame renderer reads or asks to draw,
// behind one object: the game's own (gameFrameSource) joins the level, the
// loading screen, the water, grass, rubbish, suns, effects and the GUI; a
// test stands in its own to see the frame's order.
class FrameSource {
 public:
  virtual ~FrameSource() = default;

  // The level's state as the frame reads it.
  virtual bool loadingScreenVisible() const = 0;
  virtual bool splitScreen() const = 0;
  virtual bool horizontalSplit() const = 0;
  virtual bool standby() const = 0;
  virtual bool hudShown() const = 0;
  virtual bool wideShadows() const = 0;
  virtual bool forcedScreenBlur() const = 0;
  virtual float renderScale() const = 0;
  // The view's radial-blur amount and the level's slow-motion weight (0: none).
  virtual float radialBlur(std::uint32_t view) const = 0;
  virtual float slowMotionWeight() const = 0;
  // The slow-motion record's two colour-correction vectors; false without a record.
  virtual bool slowMotionColours(math::Vector4& a, math::Vector4& b) const = 0;

  // The camera of the view: the screen vehicle's, else the level camera with
  // the frame renderer's aspect and planes.
  virtual void viewCamera(std::uint32_t view, gfx::Camera& out) = 0;
  // The level's lists of the view into the buckets' layers, its casters into the list.
  virtual void fillBuckets(const gfx::Camera& camera, std::uint32_t view, gfx::RenderBuckets& buckets,
                           gfx::RenderBucketList& casters) = 0;
  // The scene constant block to registers 0 to 8 of both stages.
  virtual void uploadSceneConstants() = 0;

  // The scene's own drawers, inside the scene pass.
  virtual void renderGrass(std::uint32_t pass, const gfx::Camera& camera, std::uint32_t view) = 0;
  virtual void renderRubbish(const gfx::Camera& camera, std::uint32_t view) = 0;
  virtual void renderSuns(const gfx::Camera& camera, std::uint32_t view) = 0;
  virtual void renderEffects(const gfx::Camera& camera) = 0;

  // The water: its blur amounts (1.0 without water), cameras, the
  // substitutes of its reflection mask and refraction passes (null without
  // water) and its surfaces.
  enum WaterMaterial : std::uint32_t { kReflectionMask, kRefractionFirst, kRefractionSecond };
  virtual float reflectionBlur(std::uint32_t pass) const = 0;
  virtual void reflectionCamera(gfx::Camera& out, const gfx::Camera& scene) = 0;
  virtual void refractionCamera(gfx::Camera& out, const gfx::Camera& scene) = 0;
  virtual gfx::Material* waterMaterial(WaterMaterial which) = 0;
  virtual void drawWaterSurfaces(gfx::RenderBuckets& buckets, std::uint32_t view, const gfx::RenderItemList* water,
                                 const gfx::RenderItemList* shore, const gfx::Camera& scene,
                                 const gfx::Camera& reflection, const gfx::Camera& refraction,
                                 const gfx::tex::Texture* reflectionTexture,
                                 const gfx::tex::Texture* refractionTexture) = 0;

  // Over the views and the GUI.
  virtual void renderFader(std::int32_t layer) = 0;
  virtual void renderOverlay(const gfx::Camera& camera, std::uint32_t view) = 0;
  virtual void renderLoadingScreen() = 0;
  virtual void renderFlashViewers() = 0;
  virtual void renderTextureStubs() = 0;
  virtual void renderMinimap() = 0;
  // The render-scene handlers with argument 0.
  virtual void renderSceneHandlers() = 0;
  virtual void renderTrophiesHud() = 0;
  // The movie pick list and the widget input queue emptied.
  virtual void clearGuiInput() = 0;
};

// The game's source over the level and the systems it names; one for the program.
FrameSource& gameFrameSource();

}  // namespace orn
