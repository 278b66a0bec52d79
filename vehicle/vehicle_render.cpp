// How a car is drawn in a view: the light under it, its opacity near the
// camera, the dirt and light its body materials are handed, and the glass
// overlay of a ghost (blinking) or of a car that just caught the virus.
#include <algorithm>
#include <cmath>

#include "app/vels/options.h"
#include "game/environment/environment_object.h"
#include "game/physics/body_properties.h"
#include "game/physics/conversions.h"
#include "game/physics/physics_world.h"
#include "gfx/material/material.h"
#include "gfx/queue/render_item_list.h"
#include "gfx/scene/camera.h"
#include "gfx/shader/shader.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/vfx/effects_holder_manager.h"
#include "math/types/scalars.h"
#include "vehicle/poly_text_renderer.h"
#include "vehicle/vehicle.h"
#include "vehicle/vehicle_effects.h"

namespace game {

namespace {

constexpr char kDirtFactor[] = "dirtFactor";
constexpr char kLightModificator[] = "lightModificator";
constexpr char kAlphaModificator[] = "alphaModificator";
constexpr char kShadowLayer[] = "velValueEditor_objectHasValue_SurfaceLayerShadow";
// The order matters: buildDrawItems() takes index 1 for skinned entities and index 0 for the rest.
constexpr const char* kOverlayShaders[2] = {"glassCarShader", "glassCarSkinnedShader"};
// The overlays' depth and blend words and their cull and alpha-test values.
constexpr std::uint32_t kOverlayDepth = 0x900;
constexpr std::uint32_t kOverlayBlend = 0x440221;
constexpr std::uint32_t kOverlayCull = 0;
constexpr std::uint32_t kOverlayAlphaTest = 3;
constexpr float kLightRay = 100.0f;
constexpr float kShadowBodyLight = 0.55f;
constexpr float kMinLight = 0.55f, kMaxLight = 1.0f;
// Closer than 2 m the car is half seen through.
constexpr float kNearSquared = 4.0f;
constexpr float kNearAlpha = 0.5f;
constexpr float kAlphaRate = 1.0f;
// Changes of dirt or light no larger than this aren't passed on to the materials.
constexpr float kHandOverStep = 0.0001f;
constexpr std::uint32_t kPropGroup = 0;
// The name stands this far over the chassis box, white, at this scale.
constexpr float kNameRise = 0.2f;
constexpr float kNameScale = 1.5f;
constexpr std::uint32_t kNameColour = 0xFFFFFFFFu;

// Read every frame a name is drawn: looked up by name only when the options change.
vels::OptionRef gScreenAlignedNames{nullptr, "PlayerNameScreenAligned"};

LevelMesh* levelMeshOf(const VehicleMesh* mesh) { return mesh ? mesh->mesh.mesh : nullptr; }

// Takes the slot by reference and leaves it null, so releasing twice destroys nothing twice.
void destroyHeld(vfx::EffectsHolder*& holder) {
  if (holder) vfx::destroyEffectsHolder(holder);
  holder = nullptr;
}

// Gives the caller its own item, so the body and overlay made from one node can carry different
// materials.
gfx::RenderItem itemOf(const gfx::RenderItemData& data) {
  gfx::RenderItem item(data.node, data.entity, data.material);
  item.bounds = data.bounds;
  item.stateKey = data.stateKey;
  item.filterFlags = data.filterFlags;
  return item;
}

}  // namespace

// Returns the shadow byte at a world position, blended from the four nearest cells. A missing or
// empty grid, or a point off it, gives 255, which updateLight() turns into full light.
float bilinearStaticShadow(const ports::StaticShadowGrid& grid, float x, float z) {
  float spanX = grid.maxX - grid.minX, spanZ = grid.maxZ - grid.minZ;
  // The spans are tested as not greater than zero so that NaN is turned away along with zero and
  // negative sizes.
  if (!grid.cells || grid.width == 0 || grid.height == 0 || !(spanX > 0.0f) || !(spanZ > 0.0f)) return 255.0f;
  float fc = (x - grid.minX) / spanX * static_cast<float>(grid.width);
  float fr = (z - grid.minZ) / spanZ * static_cast<float>(grid.height);
  // The lower bound is -1, not 0, so a point less than one cell before the grid still reads the
  // edge cells. The tests are written so that NaN also falls out here.
  if (!(fc > -1.0f && fc < static_cast<float>(grid.width)) || !(fr > -1.0f && fr < static_cast<float>(grid.height)))
    return 255.0f;
  // Clamping repeats the edge cells outwards, which lets the blend ask for a neighbour beyond the
  // border.
  auto cell = [&grid](int c, int r) {
    c = std::clamp(c, 0, static_cast<int>(grid.width) - 1);
    r = std::clamp(r, 0, static_cast<int>(grid.height) - 1);
    return static_cast<float>(grid.cells[static_cast<std::size_t>(r) * grid.width + static_cast<std::size_t>(c)]);
  };
  // Cell values belong to cell centres, hence the half. With 4 columns over 0 to 40, x = 18 gives
  // fc = 1.8 and u = 1.3, so the result is 0.7 of column 1 and 0.3 of column 2.
  float u = fc - 0.5f, v = fr - 0.5f;
  // floor rather than a plain cast, because u can be negative: -0.2 must give column -1 with
  // weight 0.8, where a cast would give column 0 with a negative weight.
  float c0 = std::floor(u), r0 = std::floor(v);
  float tu = u - c0, tv = v - r0;
  int c = static_cast<int>(c0), r = static_cast<int>(r0);
  float top = cell(c, r) + (cell(c + 1, r) - cell(c, r)) * tu;
  float bottom = cell(c, r + 1) + (cell(c + 1, r + 1) - cell(c, r + 1)) * tu;
  return top + (bottom - top) * tv;
}

// Makes the two overlay materials, or neither if one of the shaders can't be found. The car owns
// them until releaseSurfaceEffects().
void Vehicle::prepareSurfaceEffects() {
  gfx::ShaderManager* shaders = gfx::ShaderManager::exists() ? gfx::ShaderManager::get() : nullptr;
  gfx::Shader* shader[2] = {};
  for (int k = 0; k < 2; ++k) shader[k] = shaders ? shaders->findShader(kOverlayShaders[k]) : nullptr;
  if (shader[0] && shader[1])
    for (int k = 0; k < 2; ++k) {
      gfx::Material* m = shader[k]->createMaterial();
      overlayMaterials_[k] = m;
      // A failed creation leaves this slot null, and buildDrawItems() then goes without overlays
      // altogether, since it wants both.
      if (!m) continue;
      m->setPassState(0, gfx::Material::kDepthWord, kOverlayDepth);
      m->setPassState(0, gfx::Material::kBlendWord, kOverlayBlend);
      m->setPassState(0, gfx::Material::kCullWord, kOverlayCull);
      m->setPassState(0, gfx::Material::kAlphaTestWord, kOverlayAlphaTest);
    }
}

// Built at the mesh's first draw, from the materials its items hold then.
void Vehicle::buildDrawItems(int lod) {
  VehicleEffects& fx = *effects_;
  // Set before the mesh is looked up, so a level without one is tried once and not again at every
  // draw.
  fx.itemsBuilt[lod] = true;
  LevelMesh* mesh = meshes_ ? levelMeshOf(meshes_->lod[lod]) : nullptr;
  if (!mesh) return;
  bool overlays = overlayMaterials_[0] && overlayMaterials_[1];
  for (std::uint32_t layer = 0; layer < 3; ++layer) {
    LevelMeshLayer& list = mesh->layers[layer];
    for (std::uint32_t i = 0; list.nodes && i < list.count; ++i) {
      RenderNode& node = list.nodes[i];
      if (!node.item || !node.item->material || !node.item->entity) continue;
      gfx::Material* material = node.item->material;
      // A negative index means the material has no such parameter; render() checks for that before
      // each write.
      node.parameters[RenderNode::kDirtFactor] = material->getParamIndex(kDirtFactor);
      node.parameters[RenderNode::kLightModificator] = material->getParamIndex(kLightModificator);
      node.parameters[RenderNode::kAlphaModificator] = material->getParamIndex(kAlphaModificator);
      VehicleEffects::DrawItem item{&node, layer, itemOf(*node.item), itemOf(*node.item)};
      // A node with an owner is drawn through that owner instead of the node its item names.
      if (node.owner) item.body.node = item.overlay.node = node.owner;
      bool skinned = node.item->entity->getKind() == gfx::RenderEntity::kSkinnedKind;
      // Null here makes drawOverlay in render() skip the item.
      item.overlay.material = overlays ? overlayMaterials_[skinned ? 1 : 0] : nullptr;
      // The car starts opaque.
      if (node.parameters[RenderNode::kAlphaModificator] >= 0) {
        float one = 1.0f;
        material->setFloatArray(node.parameters[RenderNode::kAlphaModificator], &one, 1);
      }
      fx.items[lod].push_back(item);
    }
  }
}

void Vehicle::releaseSurfaceEffects() {
  VehicleEffects& fx = *effects_;
  // Holders that a sweep of the manager has already freed must be forgotten first, or the loops
  // below would destroy them a second time.
  fx.forgetSweptHolders();
  for (auto& row : fx.dust)
    for (vfx::EffectsHolder*& h : row) destroyHeld(h);
  for (auto& row : fx.skid)
    for (vfx::EffectsHolder*& h : row) destroyHeld(h);
  for (vfx::EffectsHolder*& h : fx.virus) destroyHeld(h);
  destroyHeld(fx.damage);
  destroyHeld(fx.airTrail);
  releaseWheelTraces();
  for (gfx::Material*& m : overlayMaterials_) {
    if (m) gfx::Material::destroy(m, nullptr);
    m = nullptr;
  }
}

// Finds the light under the car in two steps: a ray straight down looks for a body marked as
// shadow, and failing that the static shadow grid is read.
void Vehicle::updateLight() {
  VehicleEffects& fx = *effects_;
  math::Vector4 at = physics::toVector4(chassis()->position());
  // Negative means not decided yet; both sources give values above zero.
  float light = -1.0f;
  if (PhysicsWorld* physics = PhysicsWorld::get()) {
    math::Vector4 to = at;
    to.y -= kLightRay;
    PhysicsRayHit hit;
    std::uint64_t unused;
    const platform::physics::RigidBody* body = nullptr;
    if (physics->castRay(at, to, hit, chassis()->filterWord()) && hit.collidable) body = hit.collidable->asRigidBody();
    if (body && physics::findBodyProperty(*body, kShadowLayer, &unused)) light = kShadowBodyLight;
  }
  if (light < 0) {
    const ports::StaticShadows* shadows = ports::staticShadows();
    const ports::StaticShadowGrid* grid = shadows ? shadows->grid() : nullptr;
    float byte = grid ? bilinearStaticShadow(*grid, at.x, at.z) : 255.0f;
    // Byte 204 gives 0.8, while byte 51 would give 0.2 and is raised to 0.55, as dark as a shadow
    // body.
    light = std::clamp(byte / 255.0f, kMinLight, kMaxLight);
  }
  fx.lightLevel = light;
  // The history is a ring, and its mean smooths the step when the car crosses a shadow's edge.
  // Materials get the mean; lightLevel() returns the newest value.
  fx.lightHistory[fx.lightNext] = light;
  fx.lightNext = (fx.lightNext + 1) % VehicleEffects::kLightFrames;
  float sum = 0;
  for (float l : fx.lightHistory) sum += l;
  fx.averagedLight = sum / static_cast<float>(VehicleEffects::kLightFrames);
}

float Vehicle::lightLevel() const { return effects_->lightLevel; }

void Vehicle::render(bool visible, const gfx::Camera& camera, const EnvironmentBuckets& buckets) {
  VehicleEffects& fx = *effects_;
  // Set first, so that each early return below leaves the car recorded as not drawn.
  fx.drawn = VehicleEffects::kNotDrawn;
  // The traces lie in the world, seen or not where the car is.
  renderWheelTraces(buckets);
  bool fading = fadingIn();
  if (!active_ && !fading) return;
  // Comes before the visibility test because the exhaust and boost effects read lightLevel() for
  // cars out of view too.
  updateLight();
  int lod = currentLod();
  if (!visible || lod < 0) return;
  // Built here so that a level of detail costs nothing until it is first shown.
  if (!fx.itemsBuilt[lod]) buildDrawItems(lod);

  math::Vector4 at = physics::toVector4(chassis()->position());
  float dx = at.x - camera.position.x, dy = at.y - camera.position.y, dz = at.z - camera.position.z;
  if (fading)
    fx.targetAlpha = (fadeTime_ - hideDelay_) / fadeTime_;
  else
    fx.targetAlpha = dx * dx + dy * dy + dz * dz < kNearSquared ? kNearAlpha : 1.0f;
  reposeWheels();

  // In each row, index 0 is the opaque list and index 1 the blended one. Layers 0 and 1 go to this
  // group, layer 2 to the separate lists.
  gfx::RenderItemList* const* group = buckets.groups[kPropGroup];
  std::vector<VehicleEffects::DrawItem>& items = fx.items[lod];
  auto add = [](gfx::RenderItemList* list, gfx::RenderItem* item) {
    if (list) list->add(item);
  };
  auto drawOverlay = [&]() {
    for (VehicleEffects::DrawItem& item : items)
      if (item.overlay.material && item.node->visible)
        add(item.layer < 2 ? group[1] : buckets.separate[1], &item.overlay);
  };

  // The infected look wins over the ghost and the normal body. Its timer runs down only here, so
  // time spent out of view doesn't use it up.
  if (bombLookTimer_ > 0) {
    drawOverlay();
    bombLookTimer_ = std::max(0.0f, bombLookTimer_ - dt_);
    fx.drawn = VehicleEffects::kInfected;
    return;
  }
  if (ghost_) {
    // A period of nothing would divide by zero: such a ghost shows steadily.
    float period = ghostShowDelay_;
    // Even periods show the ghost, odd ones hide it: with a period of 0.5 s, 0.7 s falls in period
    // 1 and is hidden, 1.2 s in period 2 and is shown.
    bool shown = !(period > 0) || static_cast<long long>(std::floor(ghostElapsed_ / period)) % 2 == 0;
    if (shown) {
      drawOverlay();
      fx.drawn = VehicleEffects::kGhost;
    }
    return;
  }

  // Compared with the value last handed over, not last frame's, so a slow drift still gets through
  // once it adds up. The record is kept per level of detail because a level that isn't drawn
  // misses the update.
  bool newDirt = std::fabs(fx.dirt - fx.handedDirt[lod]) > kHandOverStep;
  bool newLight = std::fabs(fx.averagedLight - fx.handedLight[lod]) > kHandOverStep;
  if (newDirt) fx.handedDirt[lod] = fx.dirt;
  if (newLight) fx.handedLight[lod] = fx.averagedLight;
  for (VehicleEffects::DrawItem& item : items) {
    RenderNode& node = *item.node;
    gfx::Material* material = item.body.material;
    const std::int32_t* p = node.parameters;
    if (newDirt && p[RenderNode::kDirtFactor] >= 0) material->setFloatArray(p[RenderNode::kDirtFactor], &fx.dirt, 1);
    if (newLight && p[RenderNode::kLightModificator] >= 0)
      material->setFloatArray(p[RenderNode::kLightModificator], &fx.averagedLight, 1);
    bool blended = false;
    if (std::int32_t alphaAt = p[RenderNode::kAlphaModificator]; alphaAt >= 0) {
      float alpha = 1.0f;
      material->getFloatArray(alphaAt, &alpha, 1);
      // Moves a step towards the target instead of jumping, so the car doesn't flicker when the
      // camera crosses the 2 m limit.
      alpha = math::approach(alpha, fx.targetAlpha, kAlphaRate, dt_);
      material->setFloatArray(alphaAt, &alpha, 1);
      // Anything short of fully opaque needs both the blended state and the blended list, so this
      // one flag picks the two together.
      blended = alpha < 1.0f;
      material->setPassState(0, gfx::Material::kDepthWord, EnvironmentObject::kDepthState);
      material->setPassState(0, gfx::Material::kBlendWord,
                             blended ? EnvironmentObject::kBlendedBlendState : EnvironmentObject::kOpaqueBlendState);
    }
    // Skipped only after the material was updated: the new dirt and light are handed over once,
    // and a hidden node would otherwise come back with old values.
    if (!node.visible) continue;
    gfx::RenderItemList* const* lists = item.layer < 2 ? group : buckets.separate;
    add(lists[blended ? 1 : 0], &item.body);
  }
  fx.drawn = VehicleEffects::kBody;
}

void Vehicle::renderPlayerName(const gfx::Camera& camera) {
  if ((!active_ && !fadingIn()) || isLocalPlayer() || !nickname_[0]) return;
  const platform::physics::RigidBody* body = chassis();
  if (!body->shape()) return;
  platform::physics::Vector4 lo, hi;
  body->shape()->getAabb(body->transform(), lo, hi);
  // Centre plus half the height is the top of the box: from 0.5 to 1.9 that is 1.2 + 0.7, and the
  // rise puts the name at 2.1.
  math::Vector4 anchor = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f + (hi.y - lo.y) * 0.5f + kNameRise,
                          (lo.z + hi.z) * 0.5f, 0};
  std::int32_t aligned = 1;
  // A failed read falls back to screen-aligned, whatever it may have left in the variable.
  if (!vels::readIntOption(gScreenAlignedNames.get(), &aligned)) aligned = 1;
  PolyTextRenderer text(camera);
  text.drawText(nameFont(holdsBomb_), anchor, nickname_, kNameScale, kNameColour, aligned != 0);
}

}  // namespace game
