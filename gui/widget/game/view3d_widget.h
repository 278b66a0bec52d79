#pragma once

#include <cstdint>

#include "game/level/mesh_layout.h"
#include "gfx/queue/render_buckets.h"
#include "gfx/scene/camera.h"
#include "gfx/shadow/render_texture.h"
#include "gui/widget/widget.h"
#include "math/types/matrix44.h"
#include "math/types/vector4.h"

namespace gfx {
class RenderBucketList;
}

namespace widget::gui {

// A mesh of the loaded level shown inside a widget: placed in front of the
// view's own camera, turned slowly, lit with its own shadow map and drawn
// into a viewport cut to the widget's rectangle. An environment mesh (a
// floor, say) may be shown under it and receive its shadow.
class View3DWidget : public Widget {
 public:
  static constexpr float kFieldOfView = 15.0f;  // degrees
  static constexpr float kDistance = 11.5f;
  static constexpr float kLookAtHeight = 0.8f;
  static constexpr float kBasePitch = -0.4f;
  static constexpr std::uint32_t kShadowMapSize = 2048;
  static constexpr std::uint32_t kShadowListCapacity = 512;
  static constexpr std::uint32_t kLayerCapacity = 4096;
  static constexpr std::uint32_t kQueueItems = 1000;
  // The blend word setAlpha gives the shown materials: alpha blending.
  static constexpr std::uint32_t kAlphaBlend = 0xC40621;
  static constexpr float kMipLodBias = -2.0f;
  static constexpr std::int32_t kMaxAnisotropy = 8;

  // Makes its render resources under the render lock.
  explicit View3DWidget(WidgetProto* prototype);
  ~View3DWidget() override;

  void OnTimer(float dt) override;
  void onShow() override;
  void setColorARGB(std::int32_t a, std::int32_t r, std::int32_t g, std::int32_t b) override;
  void draw() override;

  // A name the level has no mesh of leaves the view without one.
  void setMeshByName(const char* name);
  // Layer 0 the main colour, 1 to 3 the decals with the flag as their
  // intensity; hue, saturation and lightness in 0..1.
  void setMeshLayerColorRGB(std::int32_t layer, float hue, float saturation, float lightness, bool flag);
  void setOffsetY(float y) { offset_.y = y; }
  void setAlpha(float alpha);

  float yaw() const { return yaw_; }
  float pitch() const { return pitch_; }
  float distance() const { return distance_; }
  float basePitch() const { return basePitch_; }
  game::LevelMesh* mesh() const { return mesh_; }
  game::LevelMesh* environmentMesh() const { return environmentMesh_; }
  const gfx::Camera& camera() const { return camera_; }
  const math::Matrix44& shadowTextureMatrix() const { return shadowTextureMatrix_; }
  const gfx::RenderTexture& shadowMap() const { return shadowMap_; }

 protected:
  // Places the camera and the meshes for the current yaw and pitch; only
  // with a mesh, while the view and all its parents are shown.
  void updateTransform();

  float yaw_ = 0.0f;
  float pitch_ = 0.0f;

 private:
  void renderShadowMap();
  void addToBuckets(game::LevelMesh* mesh);

  float fieldOfView_ = kFieldOfView;
  float distance_ = kDistance;
  float lookAtHeight_ = kLookAtHeight;
  float basePitch_ = kBasePitch;
  game::LevelMesh* mesh_ = nullptr;
  game::LevelMesh* environmentMesh_ = nullptr;
  gfx::Camera camera_;
  math::Vector4 offset_ = {0, 0, 0, 0};
  math::Matrix44 shadowTextureMatrix_{};
  gfx::RenderBucketList* shadowList_ = nullptr;
  gfx::RenderTexture shadowMap_;
  gfx::RenderBuckets buckets_;
};

}  // namespace widget::gui
