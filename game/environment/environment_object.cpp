/*
 * Runs a prop that joins a render instance to a physics system. Construction takes or copies both,
 * binds bodies to scene nodes, makes animated bodies keyframed, then enters the physics world and
 * the importer's environment. Each frame, update plays the clip and drives keyframed bodies toward
 * their nodes, postPhysics copies dynamic bodies back onto theirs, and render fades the items and
 * fills the lists. bodyNodes_ links the two sides and is indexed like the system's bodies. render
 * sets isCulled_ for the next update, and postPhysics stores the step time that paces the fades in
 * render.
 */
#include "game/environment/environment_object.h"

#include <strings.h>

#include <cmath>
#include <new>
#include <vector>

#include "anim/clip/clip.h"
#include "anim/ext/sequences.h"
#include "anim/network/network.h"
#include "anim/node/animation_node.h"
#include "core/mem/allocation.h"
#include "game/constraints/constraint_math.h"
#include "game/environment/environment.h"
#include "game/environment/environment_importer.h"
#include "game/environment/environment_records.h"
#include "game/environment/node_fade_registry.h"
#include "game/environment/scene_instance.h"
#include "game/physics/body_properties.h"
#include "game/physics/collision_layers.h"
#include "game/physics/conversions.h"
#include "game/physics/physics_world.h"
#include "game/physics/shape_functions.h"
#include "game/ports/volumes.h"
#include "game/ports/water.h"
#include "game/vmrk/volume.h"
#include "gfx/vfx/effects_holder_manager.h"
#include "game/level/game_mode.h"
#include "game/ports/game_mode.h"
#include "game/ports/static_shadows.h"
#include "game/render/render_settings.h"
#include "gfx/material/material.h"
#include "gfx/queue/render_item_list.h"
#include "gfx/shader/shader.h"
#include "math/types/scalars.h"
#include "platform/physics/group_filter.h"
#include "platform/physics/system.h"

namespace game {

namespace pp = platform::physics;

namespace {

using Entry = gfx::SceneInstance::ItemEntry;

// The position of a name is the slot of Entry::parameters that its lookup fills, so the order must
// agree with Entry's own index constants.
constexpr const char* kParameterNames[Entry::kParameterCount] = {"alphaModificator", "lightModificator", "uvShift",
                                                                  "dirtFactor"};
// Below this fade factor render adds nothing and update stops playing the animation.
constexpr float kCulledBelow = 0.01f;
constexpr float kNearAlpha = 0.5f;
constexpr float kShadeMin = 0.4f, kShadeMax = 1.0f;
// Stands in for both radius and maximum when there is no preset. With 100 for each, a prop 50 away
// gets 100 * (1 - 0.25) = 75, clamped to 1, so it fades only just before distance 100.
constexpr float kDefaultFadeValue = 100.0f;
// Run-time state of an item entry: state[0] non-zero once a fade ended it.
constexpr std::uint32_t kEndedState = 0;

// The description of a shared kind is drawn in place: it has the instance's layout.
gfx::SceneInstance* sharedInstance(LevelMesh* mesh) { return reinterpret_cast<gfx::SceneInstance*>(mesh); }

// Works on a copy and strips scale from the axes, because a body's transform can hold only a
// rotation and a translation.
math::Matrix44 orthonormal(const math::Matrix44& m) {
  math::Matrix44 out = m;
  cmath::orthonormalize(out);
  return out;
}

// The aligned new and the aligned delete must name the same alignment, so a block from
// allocateBlock may be released only through freeBlock. A failed allocation gives null, which
// callers have to test.
constexpr std::align_val_t kBlockAlignment{16};

// Blocks of the system default pool, where every global new goes.
void* allocateBlock(std::size_t bytes) { return ::operator new(bytes, kBlockAlignment, std::nothrow); }

void freeBlock(void* block) {
  if (block) ::operator delete(block, kBlockAlignment);
}

// Keys made on first use, after every static initialiser has run.
std::uint32_t breakOffDataKey() {
  static const std::uint32_t key = physics::propertyKey("break_off_data");
  return key;
}
std::uint32_t whollyBreakableKey() {
  static const std::uint32_t key = physics::propertyKey("wholly_breakable");
  return key;
}
constexpr char kWaterVolume[] = "vol_resp";
constexpr char kSplashSound[] = "play_splash_in_water";
constexpr char kSplashEffect[] = "Water_Splash";
constexpr char kWaterRingKind[] = "waterRing";
constexpr float kSplashEffectRise = 2.0f;
// The breakable layer keeps a body's system group and its bits 0 and 2.
constexpr std::uint32_t kSystemGroupBits = 0xFFFF0000u;
constexpr std::uint32_t kBreakableLayerBits = 0x5u;

std::uint64_t pointerValue(const void* p) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)); }

// The answer depends on the motion type at the time of the call, so it must be asked after
// bindBodies has made the animated bodies keyframed.
std::uint8_t layerFor(const pp::RigidBody& body) {
  if (body.isKeyframed()) return physics::kLayerKeyframedProps;
  if (body.isFixed()) return physics::kLayerFixedProps;
  return physics::kLayerDynamicProps;
}

void setState(gfx::Material* material, std::uint32_t blend) {
  material->setPassState(0, gfx::Material::kDepthWord, EnvironmentObject::kDepthState);
  material->setPassState(0, gfx::Material::kBlendWord, blend);
}

// The pair of render settings for a fade class: radius, then maximum.
void fadeSettings(std::uint32_t fadeClass, float* radius, float* maximum) {
  *radius = kDefaultFadeValue;
  *maximum = kDefaultFadeValue;
  // Without settings or a preset the defaults written above stay in place.
  RenderSettings* settings = RenderSettings::get();
  const RenderSettingsEIData* preset = settings ? settings->currentPreset() : nullptr;
  if (!preset) return;
  const float pairs[EnvironmentGameData::kFadeClasses][2] = {
      {preset->environmentMaximalDistanceGroup1, preset->environmentFadeVelocityGroup1},
      {preset->environmentMaximalDistanceGroup2, preset->environmentFadeVelocityGroup2},
      {preset->environmentMaximalDistanceGroup3, preset->environmentFadeVelocityGroup3},
      {preset->environmentMaximalDistanceGroup4, preset->environmentFadeVelocityGroup4}};
  // A class outside the table uses the first pair instead of reading past the end.
  std::uint32_t c = fadeClass < EnvironmentGameData::kFadeClasses ? fadeClass : 0;
  *radius = pairs[c][0];
  *maximum = pairs[c][1];
}

}  // namespace

// ownedEntry_ doubles as the ownership flag: when it is set, the instance and the cloned system
// belong to this object; when it is null, both belong to the entry and must outlive the object.
EnvironmentObject::EnvironmentObject(const EnvironmentEntry* entry, bool shared, bool registerAnimation)
    : entry_(entry), ownedEntry_(shared ? nullptr : entry), gameData_(entry->gameData) {
  instance_ = shared ? sharedInstance(entry->mesh)
                     : gfx::SceneInstance::create(entry->mesh, mem::getSystemDefaultPool(), nullptr);
  if (pp::System* system = entry->physics.system()) {
    if (shared) {
      physics_ = system;
    } else {
      // ownedPhysics_ keeps the clone alive while physics_ is a plain pointer used in both modes.
      // The cleanup that follows must run before bindBodies, since makeBreakable gives up on a
      // body that already carries a part property.
      ownedPhysics_ = system->clone();
      physics_ = ownedPhysics_.get();
      // The clone's break-off bookkeeping would point at the template's parts.
      if (physics_) dropBreakBookkeeping();
    }
  }
  if (physics_ && !physics_->rigidBodies().empty()) {
    bodyCount_ = static_cast<std::uint32_t>(physics_->rigidBodies().size());
    bodyNodes_ = static_cast<gfx::SceneNode**>(allocateBlock(sizeof(gfx::SceneNode*) * bodyCount_));
    // If the table can't be allocated the count drops to 0, so the loops over bodies do nothing
    // instead of touching a null table.
    if (!bodyNodes_) bodyCount_ = 0;
    for (std::uint32_t i = 0; i < bodyCount_; ++i) bodyNodes_[i] = nullptr;
  }
  // Motion types, poses and filter words are settled here, before the system enters the world
  // below.
  bindBodies();
  if (instance_ && instance_->clips && registerAnimation) createAnimation();
  if (physics_) {
    if (PhysicsWorld* world = PhysicsWorld::get()) {
      world->addPhysicsSystem(physics_);
      world->addFixedBodiesToNetWorld(physics_);
    }
    const auto& bodies = physics_->rigidBodies();
    // A single loose body makes the prop dynamic and gives it collision sounds.
    if (bodies.size() == 1 && !bodies[0]->isFixed() && !bodies[0]->isKeyframed()) {
      isDynamic_ = 1;
      bodies[0]->addCollisionListener(&soundListener_);
    }
    // Otherwise only the first body decides, and bindBodies may just have made it keyframed. A
    // system of several bodies that starts with a free one stays non-dynamic, so it neither fades
    // with distance nor checks for water.
    if (!bodies.empty() && bodies[0]->isKeyframed()) isDynamic_ = 1;
  }
  lookUpItemParameters();
  if (EnvironmentImporter* importer = EnvironmentImporter::get()) importer->environment().add(this);
  isLevelMesh_ = instance_ && strncasecmp(instance_->name, kLevelMeshName, sizeof instance_->name) == 0;
}

namespace {
EnvironmentObject::DestroyHook gDestroyHook = nullptr;
}

void EnvironmentObject::setDestroyHook(DestroyHook hook) { gDestroyHook = hook; }

EnvironmentObject::~EnvironmentObject() {
  // The hook runs while the base members are still whole, but the derived part is already
  // destroyed, so virtual calls made from it reach the base versions.
  if (gDestroyHook) gDestroyHook(this);
  setNetwork(nullptr);
  delete fired_;
  freeBlock(poseMemory_);
  freeBlock(queueMemory_);
  if (EnvironmentImporter* importer = EnvironmentImporter::get()) importer->environment().remove(this);
  if (physics_) {
    // The listener is a member of this object, while shared bodies can outlive it, so it has to
    // come off the bodies here. The part pointers kept as body properties are dropped for the same
    // reason.
    for (const auto& b : physics_->rigidBodies()) b->removeCollisionListener(&soundListener_);
    dropBreakBookkeeping();
  }
  // An invisible prop's system was already taken out of the world by setVisible.
  if (isVisible_ && physics_)
    if (PhysicsWorld* world = PhysicsWorld::get()) world->removePhysicsSystem(physics_);
  if (ownedEntry_) {
    ownedPhysics_.reset();
    gfx::SceneInstance::destroy(instance_, mem::getSystemDefaultPool(), nullptr);
  }
  freeBlock(bodyNodes_);
  emitter_.release();
}

// Has no range check: i must be below bodyCount_, which is non-zero only when physics_ is set.
pp::RigidBody* EnvironmentObject::body(std::uint32_t i) const { return physics_->rigidBodies()[i].get(); }

gfx::SceneNode* EnvironmentObject::bodyNode(std::uint32_t i) const {
  return i < bodyCount_ ? bodyNodes_[i] : nullptr;
}

// With a mapping, entry i counts as driven only if table[i] is not negative: for {0, -1, 2} the
// nodes of entries 0 and 2 are animated and that of entry 1 is not. Both loops also stop at the
// end of the sequence. The caller must make sure instance_ is set.
bool EnvironmentObject::isAnimated(const gfx::SceneNode* node) const {
  const anim::ext::SceneNodeSequence* sequence = instance_->nodes;
  const anim::ClipSet* clips = instance_->clips;
  if (!node || !sequence || !clips) return false;
  if (const anim::NodeMapping* mapping = instance_->nodeMapping) {
    for (std::uint32_t i = 0; i < mapping->boneCount && i < sequence->count; ++i)
      if (mapping->table[i] >= 0 && sequence->entries[i].node == node) return true;
    return false;
  }
  // Without a mapping the clips' bones drive the sequence's first entries.
  std::uint32_t bones = clips->boneNames ? clips->boneNames->count : 0;
  for (std::uint32_t i = 0; i < bones && i < sequence->count; ++i)
    if (sequence->entries[i].node == node) return true;
  return false;
}

void EnvironmentObject::bindBodies() {
  if (!instance_) return;
  for (std::uint32_t i = 0; i < bodyCount_; ++i) {
    pp::RigidBody* b = body(i);
    // The slot stays null when the instance has no index, and the code that uses a slot tests it
    // for null.
    bodyNodes_[i] = instance_->index ? instance_->index->findAllByCopy(b->name()).get() : nullptr;
    b->setOwner(this);
  }
  // Simulation and animation would otherwise both move such a body. Fixed bodies stay fixed even
  // when their node is animated.
  for (std::uint32_t i = 0; i < bodyCount_; ++i)
    if (!body(i)->isFixed() && isAnimated(bodyNodes_[i])) body(i)->setMotionType(pp::kMotionKeyframed);
  // teleportBodies reads world matrices, so they have to be current first.
  if (instance_->root) instance_->root->updateWorldMatrix();
  teleportBodies();
  // A kind without a positive break impulse never gets its parts bound here.
  if (gameData_ && gameData_->breakImpulse > 0)
    for (std::uint32_t i = 0; i < bodyCount_; ++i) makeBreakable(body(i), bodyNodes_[i]);
  // Comes last because the layer follows the motion type set above. Bodies made breakable already
  // have a non-zero word and so keep the breakable layer.
  for (std::uint32_t i = 0; i < bodyCount_; ++i) {
    pp::RigidBody* b = body(i);
    if (b->filterWord() == 0) b->setFilterWord(pp::GroupFilter::calcFilterInfo(layerFor(*b)));
  }
}

void EnvironmentObject::teleportBodies() {
  // Places the body outright, whatever its motion type, whereas followAnimatedNodes moves it by
  // velocity. The nodes' world matrices must be up to date.
  for (std::uint32_t i = 0; i < bodyCount_; ++i)
    if (bodyNodes_[i]) body(i)->setTransform(physics::toHkTransform(orthonormal(bodyNodes_[i]->world)));
}

void EnvironmentObject::createAnimation() {
  const anim::ClipSet* clips = instance_->clips;
  std::uint32_t bones = instance_->nodes ? instance_->nodes->count : 0;
  poseMemory_ = allocateBlock(anim::Pose::byteSize(bones, 0));
  queueMemory_ = allocateBlock(kQueueBytes);
  fired_ = new (std::nothrow) anim::FiredEvents(kFiredEventCapacity);
  // Any failed allocation leaves network_ null, which turns animate into a no-op. The blocks that
  // did succeed are released by the destructor.
  if (!poseMemory_ || !queueMemory_ || !fired_) return;
  queueSize_ = static_cast<std::int32_t>(kQueueBytes);
  pose_.setCounts(bones, 0);
  pose_.setBuffer(poseMemory_);
  const anim::Clip* clip = anim::ClipSet::find(clips, "");
  // When the lookup finds nothing, the first clip of the set is looped. An empty set leaves the
  // prop without a network.
  if (!clip && clips->count > 0) clip = clips->entries[0].clip;
  if (!clip) return;
  auto* node = new (std::nothrow) anim::AnimationNode(clip, instance_->nodeMapping, nullptr, 0, anim::AnimationNode::kLoop,
                                                      false, nullptr, 0, 1.0f, false, nullptr);
  setNetwork(new (std::nothrow) anim::Network(node, nullptr));
}

// Takes ownership. The argument must not be the network already held, since that one is deleted
// first.
void EnvironmentObject::setNetwork(anim::Network* network) {
  delete network_;
  network_ = network;
}

void EnvironmentObject::lookUpItemParameters() {
  if (!instance_) return;
  for (auto& layer : instance_->layers) {
    for (std::uint32_t i = 0; i < layer.count; ++i) {
      Entry& e = layer.nodes[i];
      gfx::Material* material = e.item ? e.item->material : nullptr;
      const gfx::Shader* shader = material ? material->getShader() : nullptr;
      // A parameter the shader lacks, or an item without material or shader, is stored as -1, and
      // renderItems tests for >= 0 before each use.
      for (std::uint32_t p = 0; p < Entry::kParameterCount; ++p)
        e.parameters[p] = shader ? shader->findParam(kParameterNames[p]) : -1;
      // The material can't be null here, because a non-negative index comes only from its shader.
      if (e.parameters[Entry::kUvShift] >= 0) material->setPassState(0, gfx::Material::kBlendWord, kScrollingBlendState);
    }
  }
}

void EnvironmentObject::placeFacing(const math::Vector4& position, const math::Vector4& direction) {
  // Only the horizontal part of the direction counts and its length doesn't matter: (0, 0, 1)
  // gives 0, (1, 0, 0) gives a quarter turn, and a zero direction also gives 0.
  float angle = std::atan2(direction.x, direction.z);
  math::Matrix44 m;
  math::Matrix44::setRotationY(m, angle);
  m.m[3][0] = position.x;
  m.m[3][1] = position.y;
  m.m[3][2] = position.z;
  m.m[3][3] = 1.0f;
  setTransform(m);
}

void EnvironmentObject::setTransform(const math::Matrix44& matrix) {
  if (instance_ && instance_->root) {
    instance_->root->setLocalMatrix(matrix);
    if (ownedEntry_ && instance_->index && entry_->mesh->index) {
      gfx::SceneNode* unnamed = instance_->index->findFirst("");
      const gfx::SceneNode* last = nullptr;
      for (gfx::NodeNameIterator it = entry_->mesh->index->findAll(""); !it.end; it.next()) last = it.get();
      if (unnamed && last) unnamed->setLocalMatrix(last->world);
    }
    instance_->root->updateWorldMatrix();
  }
  // Poses the animated nodes under the new root before the bodies are moved to them. Each call
  // therefore also advances the clip by 0.016 s and may deliver its events.
  animate(kTransformAnimationStep);
  teleportBodies();
}

void EnvironmentObject::setTransformFromMarker(const r3dMATR& marker) {
  // The fourth column is set to 0, 0, 0, 1 here and the marker's own is not read.
  math::Matrix44 m = {{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) m.m[r][c] = marker.m[r][c];
  setTransform(m);
}

void EnvironmentObject::makeBreakable(pp::RigidBody* body, gfx::SceneNode* node) {
  if (!body || !gameData_) return;
  if (ownedEntry_) physics::rebuildListShape(*body);
  // Fetched after the rebuild, so that the children counted below are those of the current shape.
  pp::Shape* list = physics::getListShape(*body);
  if (!list) return;
  std::uint32_t children = static_cast<std::uint32_t>(list->childCount());
  // A part count of 0 in the data accepts any list. With a count of 4, a list of 3 children is
  // left unbreakable.
  if (gameData_->partCount != 0 && gameData_->partCount != children) return;
  if (node) {
    // Re-attaching appends: walk a copy of the children.
    std::vector<gfx::SceneNode*> nodes;
    for (gfx::SceneNode* c = node->firstChild; c; c = c->next) nodes.push_back(c);
    // Nodes and list children are paired by position and the shorter side ends the loop: 5 nodes
    // against 3 children give 3 parts.
    for (std::uint32_t i = 0; i < nodes.size() && i < children; ++i) {
      std::uint64_t unused = 0;
      // Child indexes serve as property keys, so a value under key i means the body is prepared.
      // With a shared system that may be the work of another object of the same entry.
      if (body->findProperty(i, &unused)) return;
      gfx::SceneNode* c = nodes[i];
      auto part = std::make_unique<BreakablePart>();
      part->node = c;
      part->homeParent = c->parent;
      // Without a mass for this part in the data, the whole body's mass is used.
      part->mass = i < gameData_->partCount && gameData_->partMasses ? gameData_->partMasses[i] : body->mass();
      part->local = c->local;
      // The property holds the part's raw address. parts_ owns the part through a unique_ptr, so
      // the address stays valid when the vector grows, but the property must go when the part
      // does.
      physics::setBodyProperty(*body, i, pointerValue(part.get()));
      c->attachTo(node, true);
      // Puts back the local matrix saved before attaching, so the part keeps its place under the
      // node.
      c->setLocalMatrix(part->local);
      parts_.push_back(std::move(part));
    }
  }
  // 1 means the body breaks as a whole, 0 that only the listed part keys break. collectNearCamera
  // looks only at whether the property exists, not at its value.
  if (!physics::setBodyProperty(*body, whollyBreakableKey(), gameData_->partKeyCount == 0 ? 1 : 0)) return;
  if (PhysicsWorld* world = PhysicsWorld::get()) {
    if (gameData_->partKeyCount == 0) {
      world->setBodyBreakable(body, gameData_->breakImpulse);
    } else {
      for (std::uint32_t k = 0; k < gameData_->partKeyCount && gameData_->partKeys; ++k)
        world->setPartBreakable(body, static_cast<int>(gameData_->partKeys[k]), gameData_->breakImpulse);
    }
  }
  // Replaces the layer but keeps the system group: 0x00030012 becomes 0x00030005.
  body->setFilterWord((body->filterWord() & kSystemGroupBits) | kBreakableLayerBits);
}

void EnvironmentObject::dropBreakBookkeeping() {
  BreakOffPartsSystem* system = BreakOffPartsSystem::get();
  for (auto& part : parts_) {
    // The break-off system has to drop its pointer before parts_.clear() frees the part.
    if (system) system->forget(part.get());
    if (!part->node) continue;
    if (part->homeParent)
      part->node->attachTo(part->homeParent, true);
    else
      part->node->detach();
  }
  parts_.clear();
  // Removes what makeBreakable stored: the two named keys and one key per list child, so 0, 1 and
  // 2 for a list of three. physics_ must be set.
  for (const auto& b : physics_->rigidBodies()) {
    b->removeProperty(breakOffDataKey());
    b->removeProperty(whollyBreakableKey());
    if (const pp::Shape* list = physics::getListShape(*b))
      for (int key = 0; key < list->childCount(); ++key) b->removeProperty(static_cast<std::uint32_t>(key));
  }
}

void EnvironmentObject::checkWater() {
  if (!isDynamic_ || splashed_ || bodyCount_ == 0) return;
  // The lookup is repeated on each call until the volume is found, then the pointer is kept.
  if (!waterVolume_) {
    ports::Volumes* volumes = ports::volumes();
    waterVolume_ = volumes ? volumes->volumeShapeByName(kWaterVolume) : nullptr;
    if (!waterVolume_) return;
  }
  pp::Vector4 p = body(0)->position();
  r3dV point = {p.x, p.y, p.z};
  if (!vmrk::isPointInVolume(&point, waterVolume_)) return;
  // A list body whose children are all disabled has nothing left to hit the water, so it makes no
  // splash.
  if (const pp::Shape* list = physics::getListShape(*body(0))) {
    int enabled = 0;
    for (int key = 0; key < list->childCount(); ++key) enabled += list->isChildEnabled(key) ? 1 : 0;
    if (enabled == 0) return;
  }
  splash({p.x, p.y, p.z, 0});
}

void EnvironmentObject::splash(const math::Vector4& point) {
  if (splashed_) return;
  // Set before anything is played, so the splash counts as done even if the effects manager or the
  // ring kind is absent.
  splashed_ = 1;
  const float at[4] = {point.x, point.y, point.z, 0};
  const float still[4] = {0, 0, 0, 0};
  emitter_.setPosition(at, still);
  emitter_.postEvent(kSplashSound);
  if (vfx::EffectsHolderManager* effects = vfx::EffectsHolderManager::get()) {
    math::Vector4 raised = {point.x, point.y + kSplashEffectRise, point.z, 0};
    effects->createEffectByName(nullptr, &raised, kSplashEffect, false);
  }
  EnvironmentImporter* importer = EnvironmentImporter::get();
  const EnvironmentEntry* ring = importer ? importer->findByName(kWaterRingKind) : nullptr;
  if (ring)
    if (ports::Water* water = ports::water()) water->addRing(*ring, point);
}

void EnvironmentObject::postPhysics(float dt) {
  lastStepTime_ = dt;
  for (std::uint32_t i = 0; i < bodyCount_; ++i) {
    pp::RigidBody* b = body(i);
    gfx::SceneNode* node = bodyNodes_[i];
    // Keyframed bodies are skipped because their nodes lead and the bodies follow.
    if (!node || b->isFixed() || b->isKeyframed()) continue;
    math::Matrix44 m = physics::toMatrix44(physics::getInterpolatedTransform(*b));
    m.m[3][3] = 1.0f;
    if (node->parent) {
      math::Matrix44 parent = node->parent->world, inverse;
      // Resets the fourth column to 0, 0, 0, 1 so that the inverse is taken of a proper affine
      // matrix.
      parent.m[0][3] = parent.m[1][3] = parent.m[2][3] = 0.0f;
      parent.m[3][3] = 1.0f;
      math::Matrix44::inverse(inverse, parent);
      // Turns the body's world matrix into one local to the parent: with the parent at x = 10 and
      // the body at x = 12, the node gets x = 2.
      math::Matrix44::multiply(m, m, inverse);
    }
    cmath::orthonormalize(m);
    node->setLocalMatrix(m);
    // Done for each body at once, so that a later body whose node hangs under this one reads a
    // current parent matrix.
    node->updateWorldMatrix();
  }
  checkWater();
}

void EnvironmentObject::update(float dt) {
  if (!isVisible_ || ports::currentGameMode() == GameMode::kSplitScreen) return;
  // A prop culled by the last render keeps its pose, yet its keyframed bodies are still driven to
  // their nodes.
  if (!isCulled_) animate(dt);
  followAnimatedNodes(dt);
}

void EnvironmentObject::followAnimatedNodes(float dt) {
  // Guards the division below, and written this way it also turns away NaN.
  if (!(dt > 0.0f)) return;
  for (std::uint32_t i = 0; i < bodyCount_; ++i) {
    pp::RigidBody* b = body(i);
    // The inverse step turns the remaining offset into a velocity: 0.1 units to go with dt 0.02
    // gives 0.1 * 50 = 5 units per second.
    if (b->isKeyframed() && bodyNodes_[i])
      b->applyHardKeyFrame(physics::toHkTransform(orthonormal(bodyNodes_[i]->world)), 1.0f / dt);
  }
}

void EnvironmentObject::resetAnimation() {
  if (network_) network_->reset();
}

void EnvironmentObject::physicsSubStep(float) {}
void EnvironmentObject::prePhysicsSubStep(float) {}
void EnvironmentObject::refresh() {}
bool EnvironmentObject::isNpc() const { return false; }
void EnvironmentObject::onAnimationEvents(const anim::FiredEvents&) {}

void EnvironmentObject::animate(float dt) {
  // The pose gets its buffer only after all three allocations in createAnimation succeeded, so a
  // valid pose also means that fired_ and queueMemory_ are set.
  if (!network_ || !network_->root() || !pose_.valid()) return;
  network_->advance(dt);
  fired_->clear();
  network_->evaluate(pose_, *fired_, queueMemory_, static_cast<std::size_t>(queueSize_));
  if (instance_->nodes) anim::ext::applyPose(*instance_->nodes, pose_);
  if (instance_->root) instance_->root->updateWorldMatrix();
  // Handlers run after the world matrices are updated, so they see the nodes in the new pose. The
  // list is emptied afterwards so that no event is delivered twice.
  onAnimationEvents(*fired_);
  fired_->clear();
}

void EnvironmentObject::setVisible(bool visible) {
  // Keeps the system from being added or removed twice. The flag starts at 1 to match the
  // constructor, which adds the system itself.
  if (visible == (isVisible_ != 0)) return;
  if (physics_) {
    if (PhysicsWorld* world = PhysicsWorld::get()) {
      if (visible)
        world->addPhysicsSystem(physics_);
      else
        world->removePhysicsSystem(physics_);
    }
  }
  isVisible_ = visible ? 1 : 0;
}

bool EnvironmentObject::getPosition(math::Vector4& out) const {
  if (bodyCount_ == 0) return false;
  pp::Vector4 p = body(0)->position();
  out = {p.x, p.y, p.z, p.w};
  return true;
}

anim::Clip* EnvironmentObject::findClip(const char* name) const {
  return instance_ && instance_->clips ? anim::ClipSet::find(instance_->clips, name) : nullptr;
}

void EnvironmentObject::stopKeyframedBodies() {
  for (std::uint32_t i = 0; i < bodyCount_; ++i) {
    pp::RigidBody* b = body(i);
    if (!b->isKeyframed()) continue;
    // Clears the velocity that followAnimatedNodes left, which would otherwise carry the body on
    // past its node.
    b->activate();
    b->setLinearVelocity({0, 0, 0, 0});
    b->setAngularVelocity({0, 0, 0, 0});
  }
}

void EnvironmentObject::collectNearCamera(NodeFadeRegistry& registry) const {
  if (!isDynamic_) return;
  for (std::uint32_t i = 0; i < bodyCount_; ++i) {
    pp::RigidBody* b = body(i);
    std::uint64_t unused = 0;
    if (b->isFixed() || !bodyNodes_[i] || b->findProperty(whollyBreakableKey(), &unused)) continue;
    pp::Transform t = b->transform();
    const pp::Vector4& c = b->centreOfMass();
    // The centre of mass is local to the body, so it is turned by the axes and added to the
    // position: (0, 1, 0) on an unturned body at (5, 0, 0) gives (5, 1, 0).
    math::Vector4 centre = {t.translation.x + c.x * t.axis[0].x + c.y * t.axis[1].x + c.z * t.axis[2].x,
                            t.translation.y + c.x * t.axis[0].y + c.y * t.axis[1].y + c.z * t.axis[2].y,
                            t.translation.z + c.x * t.axis[0].z + c.y * t.axis[1].z + c.z * t.axis[2].z, 0};
    registry.offerNear(bodyNodes_[i], centre);
  }
}

float EnvironmentObject::fadeFactor(const math::Vector4& cameraPosition) const {
  math::Vector4 at;
  // A prop without bodies has no position to measure from and is never faded.
  if (!getPosition(at)) return 1.0f;
  float radius = 0, maximum = 0;
  fadeSettings(gameData_ ? gameData_->fadeClass : 0, &radius, &maximum);
  float dx = at.x - cameraPosition.x, dy = at.y - cameraPosition.y, dz = at.z - cameraPosition.z;
  // Falls with the squared distance, which saves a square root. With radius 100 and maximum 4,
  // distance 90 gives 4 * (1 - 0.81) = 0.76 and anything from 100 on gives 0. A radius of 0 also
  // gives 0, which culls the prop.
  float factor = radius != 0.0f ? maximum * (1.0f - (dx * dx + dy * dy + dz * dz) / (radius * radius)) : 0.0f;
  return factor < 0.0f ? 0.0f : (factor > 1.0f ? 1.0f : factor);
}

void EnvironmentObject::render(const EnvironmentBuckets& buckets, const gfx::Camera&,
                               const math::Vector4& cameraPosition, float dt) {
  if (!isVisible_ || !instance_) return;
  float fade = 1.0f;
  // Cleared on each drawn frame, so a prop that comes back into range animates again at the next
  // update.
  isCulled_ = 0;
  if (isDynamic_) {
    fade = fadeFactor(cameraPosition);
    isCulled_ = fade < kCulledBelow;
    if (isCulled_) return;
  }
  renderItems(buckets, dt, fade);
}

void EnvironmentObject::renderItems(const EnvironmentBuckets& buckets, float dt, float fade) {
  gfx::RenderItemList* const* group = buckets.groups[isLevelMesh_ ? 1 : 0];
  auto addTo = [](gfx::RenderItemList* list, gfx::RenderItem* item) {
    if (list && item) list->add(item);
  };
  // The material receives the frame's dt itself, not a running total, and nothing is written while
  // time stands still.
  auto shift = [dt](Entry& e) {
    if (dt > 0.0f && e.parameters[Entry::kUvShift] >= 0 && e.item && e.item->material)
      e.item->material->setFloatArray(e.parameters[Entry::kUvShift], &dt, 1);
  };
  const NodeFadeRegistry* registry = NodeFadeRegistry::get();

  auto& main = instance_->layers[0];
  for (std::uint32_t i = 0; i < main.count; ++i) {
    Entry& e = main.nodes[i];
    shift(e);
    gfx::RenderItem* item = e.item;
    // An item whose fade has ended is skipped here from then on, as nothing in this class clears
    // its state again.
    if (!item || !item->material || !item->entity || e.state[kEndedState] || !e.visible) continue;
    gfx::Material* material = item->material;
    if (isDynamic_) {
      if (e.parameters[Entry::kLightModificator] >= 0 && item->node) {
        const math::Matrix44& w = item->node->world;
        // The sample is scaled by 1/255 and clamped: 204 gives 0.8, while 51 gives 0.2 and is
        // raised to 0.4, so props in full shadow don't go black.
        float shade = static_cast<float>(ports::sampleStaticShadow(w.m[3][0], w.m[3][2])) * (1.0f / 255.0f);
        shade = shade < kShadeMin ? kShadeMin : (shade > kShadeMax ? kShadeMax : shade);
        material->setFloatArray(e.parameters[Entry::kLightModificator], &shade, 1);
      }
      std::int32_t alphaAt = e.parameters[Entry::kAlphaModificator];
      // The parameter's first word, where setFloatArray writes it.
      float alpha = 1.0f;
      // Last frame's alpha is read back from the material, which is what lets it move gradually.
      // Without the parameter it starts from 1 each time.
      if (alphaAt >= 0) material->getFloatArray(alphaAt, &alpha, 1);
      const NodeFadeRegistry::Fade* ending = registry ? registry->findFade(item->node) : nullptr;
      bool blended = false;
      // A registered fade outranks both the near-camera and the distance fade, and its ratio is
      // used directly without smoothing.
      if (ending) {
        if (ending->ratio == 0.0f) {
          e.state[kEndedState] = 1;
          continue;
        }
        alpha = ending->ratio;
        blended = true;
      } else if (registry && (registry->isNear(item->node) || registry->isNear(e.owner))) {
        // Items near the camera drift toward half transparency and stay blended the whole way,
        // even while alpha is still close to 1.
        alpha = math::approach(alpha, kNearAlpha, 1.0f, lastStepTime_);
        blended = true;
      } else {
        alpha = math::approach(alpha, fade, 1.0f, lastStepTime_);
        // Close to either end the item is drawn opaque: 0.995 is not blended, 0.9 is.
        blended = alpha > 0.01f && alpha < 0.99f;
      }
      if (alphaAt >= 0) material->setFloatArray(alphaAt, &alpha, 1);
      // The states are written on each pass because the same material switches between blended and
      // opaque as alpha changes.
      if (blended) {
        e.flags |= Entry::kBlendedFlag;
        setState(material, kBlendedBlendState);
      } else {
        e.flags &= ~Entry::kBlendedFlag;
        setState(material, e.parameters[Entry::kUvShift] >= 0 ? kScrollingBlendState : kOpaqueBlendState);
      }
    }
    // The masked bit is used directly as the list index, so it has to be 0 or 1.
    addTo(group[e.flags & Entry::kBucketFlag], item);
  }
  // Items of this layer scroll but get neither shade nor fade, even on a dynamic prop.
  auto& second = instance_->layers[1];
  for (std::uint32_t i = 0; i < second.count; ++i) {
    Entry& e = second.nodes[i];
    shift(e);
    if (e.visible) addTo(group[e.flags & Entry::kBucketFlag], e.item);
  }
  // These items don't scroll, and they go to the separate pair whether or not the prop is the
  // level mesh.
  auto& third = instance_->layers[2];
  for (std::uint32_t i = 0; i < third.count; ++i) {
    Entry& e = third.nodes[i];
    if (e.visible) addTo(buckets.separate[e.flags & Entry::kBucketFlag], e.item);
  }
}

}  // namespace game
