/*
 * Turns the break-off points reported for a list-shaped body into rigid bodies of their own and
 * steers their scene nodes until their flight time is up. breakOffSubPart cuts the children and
 * creates the pieces, entityAddedCallback rehangs each node and gives the piece a slot, and update
 * moves the node and finally removes the body. The BreakablePart record links these steps: the
 * source body carries it as a property under the child's key, the piece under "break_off_data".
 */
#include "game/environment/breakable_parts.h"

#include <algorithm>

#include "game/environment/environment_importer.h"
#include "game/environment/node_fade_registry.h"
#include "game/physics/body_properties.h"
#include "game/physics/collision_layers.h"
#include "game/physics/conversions.h"
#include "game/physics/physics_world.h"
#include "game/physics/shape_functions.h"
#include "gfx/scene/scene_node.h"
#include "platform/physics/group_filter.h"

namespace game {

namespace pp = platform::physics;

namespace {

// Keys made on first use, after every static initialiser has run.
std::uint32_t breakOffDataKey() {
  static const std::uint32_t key = physics::propertyKey("break_off_data");
  return key;
}
std::uint32_t whollyBreakableKey() {
  static const std::uint32_t key = physics::propertyKey("wholly_breakable");
  return key;
}
constexpr float kFallbackMass = 1.0f;

// The property holds the record's address as an integer, so zero reads as null. A record has to
// outlive the bodies that carry it.
BreakablePart* partOf(const pp::RigidBody& body, std::uint32_t key) {
  return reinterpret_cast<BreakablePart*>(static_cast<std::uintptr_t>(physics::getBodyProperty(body, key)));
}

// With a result of 1, lastKey is the key of the only child left; with 0 it is not written.
int enabledChildren(const pp::Shape& list, int* lastKey) {
  int count = 0;
  for (int key = 0; key < list.childCount(); ++key)
    if (list.isChildEnabled(key)) {
      ++count;
      *lastKey = key;
    }
  return count;
}

gfx::SceneNode* sceneRoot() {
  EnvironmentImporter* importer = EnvironmentImporter::get();
  return importer ? importer->environment().sceneRoot() : nullptr;
}

}  // namespace

BreakOffPartsSystem::BreakOffPartsSystem() = default;

BreakOffPartsSystem::~BreakOffPartsSystem() { clear(); }

int BreakOffPartsSystem::breakOffSubPart(const pp::BreakOffEvent& event, pp::BreakOffKeys& keys,
                                         pp::BreakOffBodies& bodies) {
  pp::RigidBody& body = *event.body;
  pp::Shape* list = physics::getListShape(body);
  if (!list) return kFailure;
  for (int i = 0; i < event.count; ++i) {
    const pp::BreakOffPoint& point = event.points[i];
    // The negated comparison also skips a NaN impulse.
    if ((point.flags & pp::BreakOffPoint::kOnDisabledPart) || !(point.impulse > 0)) continue;
    // Several points can name the same child, which must give only one piece.
    if (std::find(keys.begin(), keys.end(), point.key) != keys.end()) continue;
    breakOff(body, *list, point.key, &point, keys, bodies);
  }
  if (keys.empty()) return kFailure;
  int last = -1;
  // A lone remaining child is cut as well. With four children and points on keys 0, 1 and 2, the
  // count is 1 and last is 3, so child 3 follows without a point: no collider and no impulse.
  if (enabledChildren(*list, &last) == 1) breakOff(body, *list, last, nullptr, keys, bodies);
  physics::recomputeBoxMassProperties(body);
  // A body with this property at 1 reports success only once no child is left enabled; keys and
  // bodies are filled either way.
  if (physics::getBodyProperty(body, whollyBreakableKey()) == 1 && enabledChildren(*list, &last) > 0) return kFailure;
  return kSuccess;
}

void BreakOffPartsSystem::breakOff(pp::RigidBody& body, pp::Shape& list, int key, const pp::BreakOffPoint* point,
                                   pp::BreakOffKeys& keys, pp::BreakOffBodies& bodies) {
  // A part without its record (data that did not match) stays on the body.
  BreakablePart* part = key >= 0 ? partOf(body, static_cast<std::uint32_t>(key)) : nullptr;
  // A negative key has already given a null part, so the list is not asked about it.
  if (!part || !list.isChildEnabled(key)) return;
  pp::RigidBodyInfo info;
  info.shape = list.child(key);
  info.transform = body.transform();
  info.motionType = pp::kMotionBoxInertia;
  // A fixed prop's data may carry no mass: its pieces weigh a kilogram.
  info.mass = part->mass > 0 ? part->mass : (body.mass() > 0 ? body.mass() : kFallbackMass);
  info.linearVelocity = body.linearVelocity();
  info.angularVelocity = body.angularVelocity();
  info.filterWord = pp::GroupFilter::calcFilterInfo(physics::kLayerBrokenPieces);
  cstl::RefPtr<pp::RigidBody> piece = pp::RigidBody::create(info);
  if (!piece) return;
  // Disabled only now that the piece exists: if creation fails, the part stays on the body and its
  // key goes unreported.
  list.setChildEnabled(key, false);
  keys.push_back(key);
  part->newBody = piece.get();
  part->sourceBody = &body;
  part->collider = point && point->other ? point->other->asRigidBody() : nullptr;
  // Has to be set before the piece joins the world, because entityAddedCallback finds the record
  // through it.
  physics::setBodyProperty(*piece, breakOffDataKey(), static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(part)));
  physics::recomputeBoxMassProperties(*piece);
  piece->addEntityListener(this);
  ++pending_;
  // Other pieces just inherit the body's velocities; those of a keyframed or fixed body are also
  // pushed against the contact normal. A normal of (0, 0, 1) with impulse 50 gives (0, 0, -50).
  if (point && (body.isKeyframed() || body.isFixed())) {
    piece->activate();
    const pp::Vector4& n = point->normal;
    piece->applyPointImpulse({-n.x * point->impulse, -n.y * point->impulse, -n.z * point->impulse, 0},
                             point->position);
  }
  bodies.push_back(std::move(piece));
}

// The product is written as the node's local matrix, so it is a world pose only under a parent
// with no transform of its own; entityAddedCallback rehangs the node before the first call.
void BreakOffPartsSystem::follow(const BreakablePart& part) const {
  if (!part.node || !part.newBody) return;
  math::Matrix44 body = physics::toMatrix44(physics::getInterpolatedTransform(*part.newBody));
  math::Matrix44 m;
  math::Matrix44::multiplyAffine(m, part.local, body);
  part.node->setLocalMatrix(m);
  part.node->updateWorldMatrix();
}

void BreakOffPartsSystem::entityAddedCallback(pp::RigidBody& body) {
  BreakablePart* part = partOf(body, breakOffDataKey());
  if (!part) return;
  if (part->node) {
    if (gfx::SceneNode* root = sceneRoot())
      part->node->attachTo(root, true);
    else
      part->node->detach();
    follow(*part);
    if (NodeFadeRegistry* fades = NodeFadeRegistry::get()) fades->addFade(part->node, kFlightSeconds);
  }
  if (listener_) listener_->onPartBrokenOff(*part);
  // Slots of pieces that have landed are taken first; only 256 in flight
  // leave a piece untracked.
  Piece* slot = nullptr;
  for (std::uint32_t i = 0; i < count_ && !slot; ++i)
    if (pieces_[i].remaining == 0.0f) slot = &pieces_[i];
  if (!slot && count_ < kMaxPieces) slot = &pieces_[count_++];
  if (slot) *slot = {part, kFlightSeconds};
  --pending_;
}

void BreakOffPartsSystem::entityRemovedCallback(pp::RigidBody&) {}

void BreakOffPartsSystem::entityShapeSetCallback(pp::RigidBody& body) {
  entityRemovedCallback(body);
  entityAddedCallback(body);
}

void BreakOffPartsSystem::entityDeletedCallback(pp::RigidBody& body) { body.removeEntityListener(this); }

void BreakOffPartsSystem::update(float dt) {
  for (std::uint32_t i = 0; i < count_; ++i) {
    Piece& p = pieces_[i];
    if (p.remaining == 0.0f || !p.part) continue;
    follow(*p.part);
    p.remaining -= dt;
    if (p.remaining > 0.0f) continue;
    // Exactly zero marks the slot as reusable, and the other methods compare against it. An
    // overshoot such as 0.010 - 0.016 = -0.006 must not stay in the slot.
    p.remaining = 0.0f;
    if (pp::RigidBody* body = p.part->newBody) {
      body->activate();
      if (PhysicsWorld* world = PhysicsWorld::get()) world->removeEntity(body);
    }
  }
}

// A nonzero time means the piece is still in the world, so a body that update has already removed
// is not removed again. The emptied slot still counts in count_ and is reused by a later piece.
void BreakOffPartsSystem::forget(const BreakablePart* part) {
  for (std::uint32_t i = 0; i < count_; ++i) {
    Piece& p = pieces_[i];
    if (p.part != part) continue;
    if (p.remaining != 0.0f && part->newBody)
      if (PhysicsWorld* world = PhysicsWorld::get()) world->removeEntity(part->newBody);
    p = {nullptr, 0.0f};
  }
}

// Only nodes are put back here; the bodies of pieces still in flight are not taken out of the
// world.
void BreakOffPartsSystem::clear() {
  for (std::uint32_t i = 0; i < count_; ++i) {
    BreakablePart* part = pieces_[i].part;
    if (!part || !part->node) continue;
    if (part->homeParent)
      part->node->attachTo(part->homeParent, true);
    else
      part->node->detach();
  }
  count_ = 0;
  pending_ = 0;
  listener_ = nullptr;
}

}  // namespace game
