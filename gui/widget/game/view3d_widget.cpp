/*
 * Shows level meshes as a small 3D scene inside a widget, with a shadow map of its own. Meshes are
 * found by name and never deleted here, and changes to bounds, materials and matrices are made on
 * the found mesh itself, not on a copy. updateTransform writes the camera and the root nodes'
 * matrices; draw then uses them, first for the shadow pass, next for the opaque and blended items
 * in a viewport cut to the widget's rectangle. The shadow list, shadow map and queues live from
 * constructor to destructor, both of which take the render lock.
 */
#include "gui/widget/game/view3d_widget.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <span>

#include "app/game/orn/render_lock.h"
#include "game/environment/scene_instance.h"
#include "game/level/mesh_import.h"
#include "game/render/render_settings.h"
#include "game/render/scene_constants.h"
#include "gfx/device/render_device.h"
#include "gfx/material/material.h"
#include "gfx/material/material_system.h"
#include "gfx/queue/render_bucket_list.h"
#include "gfx/scene/render_item.h"
#include "gfx/scene/scene_node.h"
#include "gfx/shadow/shadow_map.h"
#include "gui/widget/widget_proto.h"
#include "math/types/aabb.h"
#include "vehicle/car_color.h"

namespace widget::gui {

namespace {

namespace gpu = platform::gpu;

constexpr char kMeshProperty[] = "meshName";
constexpr char kEnvironmentProperty[] = "envMeshName";
constexpr char kPitchProperty[] = "baseTheta";
constexpr char kDistanceProperty[] = "distance";
constexpr char kAlphaParameter[] = "Alpha";
constexpr float kDegrees = 0.017453292f;
constexpr float kByteToUnit = 0.003921569f;
// The factors are 1/1280 and 1/720: the prototype's geometry counts in a design space of 1280 by
// 720.
constexpr float kPerDesignWidth = 0.00078125f, kPerDesignHeight = 0.0013888889f;
// Far enough that the camera never culls the shown model.
constexpr float kUnculled = 1000.0f;
// The two item lists a view shows.
constexpr std::uint32_t kShownLayers = 2;
constexpr std::uint32_t kOpaqueSlot = 0, kBlendedSlot = 1, kLayer = 0;

const math::Matrix44 kIdentity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
// Clip space to the shadow map's texture space; the GPU layer lays targets
// out top row first, as the map's texture coordinates expect.
const math::Matrix44 kClipToTexture{{{0.5f, 0, 0, 0}, {0, -0.5f, 0, 0}, {0, 0, 1, 0}, {0.5f, 0.5f, 0, 1}}};

// A loaded mesh description is drawn in place: it has a scene instance's layout.
gfx::SceneInstance* shown(game::LevelMesh* mesh) { return reinterpret_cast<gfx::SceneInstance*>(mesh); }

void updateWorld(game::LevelMesh* mesh) {
  if (mesh && mesh->root) mesh->root->updateWorldMatrix();
}

// Every item of the shown lists, with its blended flag.
template <typename Visit>
void forEachShownItem(game::LevelMesh* mesh, Visit visit) {
  // A null mesh visits nothing, so callers need no test of their own.
  if (!mesh) return;
  for (std::uint32_t l = 0; l < kShownLayers; ++l) {
    const auto& layer = shown(mesh)->layers[l];
    for (std::uint32_t i = 0; layer.nodes && i < layer.count; ++i)
      if (gfx::RenderItem* item = layer.nodes[i].item)
        visit(*item, (layer.nodes[i].flags & gfx::SceneInstance::ItemEntry::kBucketFlag) != 0);
  }
}

// Number properties are whole numbers.
float numberProperty(WidgetProto* proto, const char* name, float fallback) {
  // The whole number is only converted, so a property can give a distance of 11 or 12 but not the
  // default 11.5.
  auto* p = proto ? proto->getProperty<PropertyNumber>(name) : nullptr;
  return p ? static_cast<float>(p->value) : fallback;
}

const char* stringProperty(WidgetProto* proto, const char* name) {
  auto* p = proto ? proto->getProperty<PropertyString>(name) : nullptr;
  return p ? p->value() : nullptr;
}

game::LevelMesh* findMesh(const char* name) {
  // A missing name or mesh importer gives null, the same result as having no mesh to show.
  return name && game::MeshImport::exists() ? game::MeshImport::get()->findMesh(name) : nullptr;
}

bool ancestorsShown(const Widget* widget) {
  // Starts at the parent; the widget's own visibility is left to the caller.
  for (const Widget* p = widget->getParent(); p; p = p->getParent())
    if (!p->isVisible()) return false;
  return true;
}

}  // namespace

View3DWidget::View3DWidget(WidgetProto* prototype) : Widget(prototype, nullptr) {
  {
    std::lock_guard lock(orn::renderLock());
    // A failed allocation leaves the list null, which is why each later use tests it first.
    shadowList_ = new (std::nothrow) gfx::RenderBucketList(1, kShadowListCapacity);
    if (gfx::system::RenderDevice::exists()) shadowMap_.create(kShadowMapSize, kShadowMapSize, 0);
    buckets_.setLayerCapacity(kLayer, kLayerCapacity);
    buckets_.createQueues(kOpaqueSlot, 1, kQueueItems);
    buckets_.createQueues(kBlendedSlot, 1, kQueueItems);
  }
  if (const char* name = stringProperty(prototype, kMeshProperty)) setMeshByName(name);
  environmentMesh_ = findMesh(stringProperty(prototype, kEnvironmentProperty));
  updateWorld(environmentMesh_);
  // The base pitch is only stored: updateTransform reads pitch_, which stays 0 until a subclass
  // sets it.
  basePitch_ = numberProperty(prototype, kPitchProperty, kBasePitch);
  distance_ = numberProperty(prototype, kDistanceProperty, kDistance);
  // setMeshByName may have placed the view already, but with the default distance and before the
  // environment mesh was known, so it is placed again.
  updateTransform();
}

View3DWidget::~View3DWidget() {
  std::lock_guard lock(orn::renderLock());
  shadowMap_.destroy();
  if (shadowList_) shadowList_->clear();
  delete shadowList_;
  shadowList_ = nullptr;
  buckets_.destroy();
}

void View3DWidget::setMeshByName(const char* name) {
  mesh_ = findMesh(name);
  if (!mesh_) return;
  updateWorld(mesh_);
  const auto& first = shown(mesh_)->layers[0];
  for (std::uint32_t i = 0; first.nodes && i < first.count; ++i) {
    gfx::RenderItem* item = first.nodes[i].item;
    if (!item || !item->bounds) continue;
    math::AABB& box = *item->bounds;
    // The box only grows: a minimum of -2 becomes -1000 while -1500 stays, so setting the same
    // mesh again changes nothing more.
    box.min.x = std::min(box.min.x, -kUnculled);
    box.min.y = std::min(box.min.y, -kUnculled);
    box.min.z = std::min(box.min.z, -kUnculled);
    box.max.x = std::max(box.max.x, kUnculled);
    box.max.y = std::max(box.max.y, kUnculled);
    box.max.z = std::max(box.max.z, kUnculled);
  }
  updateTransform();
}

void View3DWidget::setMeshLayerColorRGB(std::int32_t layer, float hue, float saturation, float lightness,
                                        bool flag) {
  game::applyCarColor(mesh_, layer, hue, saturation, lightness, flag);
}

void View3DWidget::setAlpha(float alpha) {
  forEachShownItem(mesh_, [alpha](gfx::RenderItem& item, bool) {
    gfx::Material* material = item.material;
    if (!material) return;
    // The blend word stays on the material and is set for every alpha, so an alpha of 1 does not
    // switch blending off again.
    material->setPassState(0, gfx::Material::kBlendWord, kAlphaBlend);
    const std::int32_t at = material->getParamIndex(kAlphaParameter);
    // A material without the parameter still gets the blend state, but its opacity is not touched.
    if (at >= 0) material->setFloatArray(at, &alpha, 1);
  });
}

void View3DWidget::setColorARGB(std::int32_t a, std::int32_t r, std::int32_t g, std::int32_t b) {
  // The meshes take only the alpha, scaled from 0..255 to 0..1, so 128 gives about 0.5; the full
  // colour goes to the base widget.
  setAlpha(static_cast<float>(a) * kByteToUnit);
  Widget::setColorARGB(a, r, g, b);
}

void View3DWidget::onShow() {
  Widget::onShow();
  // Transforms are skipped while the view is hidden, so the matrices may be out of date when it
  // appears.
  updateTransform();
}

void View3DWidget::OnTimer(float dt) {
  // One radian per second, about 6.3 seconds for a full turn. The yaw advances even when
  // updateTransform skips its work.
  yaw_ += dt;
  updateTransform();
}

void View3DWidget::updateTransform() {
  if (!mesh_ || !isVisible() || !ancestorsShown(this)) return;
  // The eye circles the origin in the YZ plane, and a negative pitch raises it: a pitch of -0.4 at
  // distance 11.5 puts it at about y 4.5 and z 10.6.
  const math::Vector4 eye = {0, -distance_ * std::sin(pitch_), distance_ * std::cos(pitch_), 0};
  camera_.setFov(fieldOfView_ * kDegrees);
  camera_.setPosition(eye);
  camera_.lookAt({0, lookAtHeight_, 0, 0}, {0, 1, 0, 0});
  math::Matrix44 rotation, offset, placed;
  math::Matrix44::setRotationY(rotation, yaw_);
  math::Matrix44::setTranslation(offset, {offset_.x, offset_.y, offset_.z, 1.0f});
  math::Matrix44::multiply(placed, offset, rotation);
  if (mesh_->root) {
    mesh_->root->setLocalMatrix(placed);
    mesh_->root->updateWorldMatrix();
  }
  if (environmentMesh_ && environmentMesh_->root) {
    // The environment gets the rotation without the offset, so it turns with the mesh but keeps
    // its height when setOffsetY moves the mesh.
    environmentMesh_->root->setLocalMatrix(rotation);
    environmentMesh_->root->updateWorldMatrix();
  }
}

// Collects the casters, fits a light projection around the view camera's slice, draws the casters
// into the shadow map and leaves the matrix for sampling it in shadowTextureMatrix_. It interrupts
// the current scene, so it has to restore the bound targets before returning.
void View3DWidget::renderShadowMap() {
  auto addCasters = [this](game::LevelMesh* mesh) {
    if (!mesh || !shadowList_) return;
    // Casters come from a separate list of the mesh, not from the two lists of shown items.
    const auto& casters = shown(mesh)->extra;
    for (std::uint32_t i = 0; casters.items && i < casters.count; ++i)
      if (casters.items[i]) shadowList_->add(casters.items[i], 0, false);
  };
  addCasters(mesh_);
  addCasters(environmentMesh_);
  float extrusion = 0, depthBias = 0, scaleBias = 0, perspective = 0, nearPlane = 0, farPlane = 0, sideback = 0;
  math::Vector4 light = {0, 0, -1, 0};
  if (game::RenderSettings* settings = game::RenderSettings::exists() ? game::RenderSettings::get() : nullptr) {
    settings->getShadowParams(&extrusion, &depthBias, &scaleBias, &perspective, &nearPlane, &farPlane, &sideback);
    settings->getLightDirection(light);
  }
  // A copy, because the shadow planes set on it must not change the camera that draw uses for the
  // meshes.
  gfx::Camera slice = camera_;
  slice.setNearPlane(nearPlane + 1.0f);
  slice.setFarPlane(farPlane);

  gfx::system::RenderDevice& rd = *gfx::system::RenderDevice::get();
  // Read before the scene ends, because beginScene below needs both targets to resume where the
  // caller was drawing.
  gfx::rhw::RenderTarget* colour = rd.getBoundTarget(0);
  gfx::rhw::RenderTarget* depth = rd.getBoundDepthTarget();
  rd.endScene(0);
  gfx::ShadowPointList points;
  gfx::ShadowMap::setFrustumSlice(points, slice, -1.0f);
  gfx::ShadowProjection projection;
  gfx::ShadowMap::computeLightViewProjection(projection, light, points, slice, sideback);
  projection.viewProjection = gfx::ShadowMap::fitDepthRange(projection.viewProjection, light, points, extrusion);
  projection.depthBias = depthBias;
  projection.slopeBias = scaleBias;

  gfx::Camera lightCamera;
  // The light's view and projection are already one matrix, so it is passed whole as the
  // projection and the view stays identity.
  lightCamera.setViewFromMatrix(kIdentity);
  lightCamera.setProjectionMatrix(&projection.viewProjection);
  if (shadowMap_.depthTarget && shadowList_) {
    // The casters draw with their own materials, which must not sample the
    // map they are drawn into.
    if (gfx::MaterialSystem::exists()) gfx::MaterialSystem::get()->setShadowMap(nullptr);
    gfx::ShadowMap::beginRender(shadowMap_, projection);
    shadowList_->drawAndClear(lightCamera);
    gfx::ShadowMap::endRender(shadowMap_);
  } else if (shadowList_) {
    // Without a map the casters must still be dropped, or they would pile up in the list with each
    // draw.
    shadowList_->clear();
  }
  // The light's projection comes first, then the step to texture space: x from -1..1 becomes 0..1,
  // and y of 1, the top, becomes 0.
  math::Matrix44::multiply(shadowTextureMatrix_, projection.viewProjection, kClipToTexture);
  rd.beginScene(colour, depth);
}

void View3DWidget::addToBuckets(game::LevelMesh* mesh) {
  gfx::RenderItemList* opaque = buckets_.getOpaqueList(kLayer);
  gfx::RenderItemList* blended = buckets_.getBlendedList(kLayer);
  forEachShownItem(mesh, [&](gfx::RenderItem& item, bool isBlended) {
    // Items without a material are left out; the flag decides between the two lists, which draw
    // submits separately.
    if (item.material) (isBlended ? blended : opaque)->add(&item);
  });
}

void View3DWidget::draw() {
  if ((!mesh_ && !environmentMesh_) || !gfx::system::RenderDevice::exists()) return;
  gfx::system::RenderDevice& rd = *gfx::system::RenderDevice::get();
  // Taken before the shadow pass and put back at the end, even when the rectangle is empty, so
  // later drawing keeps its viewport.
  const gpu::Viewport saved = rd.getViewport();
  renderShadowMap();
  buckets_.setMipLodBias(0, kMipLodBias);
  buckets_.setMaxAnisotropy(0, false, kMaxAnisotropy);
  Widget::draw();
  if (gfx::MaterialSystem::exists()) {
    // Set only after renderShadowMap, which computes this matrix and takes the map away from the
    // materials while it draws.
    gfx::MaterialSystem::get()->setShadowMatrix(shadowTextureMatrix_);
    gfx::MaterialSystem::get()->setShadowMap(shadowMap_.depthTexture);
  }

  // The geometry is read in the design space whatever the parents' places.
  const gpu::Viewport current = rd.getViewport();
  const Geometry g = getProto() ? getProto()->geometry : Geometry{};
  const float W = static_cast<float>(current.width), H = static_cast<float>(current.height);
  gpu::Viewport view = current;
  // Scales design units to the current viewport and truncates to whole pixels: a width of 320 in a
  // viewport 1920 wide gives 480.
  view.width = static_cast<std::uint32_t>(W * static_cast<float>(g.width) * kPerDesignWidth);
  view.height = static_cast<std::uint32_t>(H * static_cast<float>(g.height) * kPerDesignHeight);
  view.x = static_cast<std::uint32_t>(static_cast<float>(current.x) + W * static_cast<float>(g.x) * kPerDesignWidth);
  view.y = static_cast<std::uint32_t>(static_cast<float>(current.y) + H * static_cast<float>(g.y) * kPerDesignHeight);
  // An empty rectangle shows nothing and has no aspect.
  if (view.width > 0 && view.height > 0) {
    camera_.setAspect(static_cast<float>(view.width) / static_cast<float>(view.height));
    rd.setViewport(view);
    // Only depth and stencil are cleared: the colour already drawn remains as the background,
    // while older depth cannot hide the meshes.
    rd.clear(gpu::CLEAR_ZBUFFER | gpu::CLEAR_STENCIL, 0, 1.0f, 0);
    buckets_.resetQueue(kOpaqueSlot, 0);
    buckets_.resetQueue(kBlendedSlot, 0);
    addToBuckets(mesh_);
    addToBuckets(environmentMesh_);
    if (const math::Vector4* block = game::sceneConstantBlock()) {
      std::span<const math::Vector4, gfx::RenderBuckets::kGlobalRegisters> registers(
          block, gfx::RenderBuckets::kGlobalRegisters);
      buckets_.setGlobalConstants(kOpaqueSlot, 0, registers);
      buckets_.setGlobalConstants(kBlendedSlot, 0, registers);
    }
    // Opaque items go first, so that the blended ones mix with what lies behind them.
    buckets_.beginPass(kOpaqueSlot, 0, gfx::RenderBuckets::kOpaquePass, camera_);
    buckets_.addList(kOpaqueSlot, 0, buckets_.getOpaqueList(kLayer), nullptr);
    buckets_.endPass(kOpaqueSlot, 0);
    buckets_.beginPass(kBlendedSlot, 0, gfx::RenderBuckets::kOpaquePass, camera_);
    buckets_.addList(kBlendedSlot, 0, buckets_.getBlendedList(kLayer), nullptr);
    buckets_.endPass(kBlendedSlot, 0);
    // Each draw fills the lists anew; without this the next one would submit the same items again.
    buckets_.clearLists();
  }
  rd.setViewport(saved);
}

}  // namespace widget::gui
