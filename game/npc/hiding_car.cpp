/*
 * Plays a car's route from a single clip and replays it once the local players are away. Each
 * update() advances the clip and then calls followAnimatedNodes(); onAnimationEvents() clears
 * playing_ when the finish event arrives, and from then on postPhysics() checks the players'
 * distances until it can call restart(). The start transform, captured once in the constructor,
 * serves both that check and resetAnimation().
 */
#include "game/npc/hiding_car.h"

#include <cmath>
#include <new>

#include "anim/clip/clip.h"
#include "anim/network/network.h"
#include "anim/node/animation_node.h"
#include "game/environment/scene_instance.h"
#include "game/npc/base_walking_npc_instance.h"
#include "game/npc/npc_animation.h"
#include "game/ports/vehicles.h"
#include "gfx/scene/scene_node.h"

namespace game::npc {

namespace {

constexpr math::Matrix44 kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

math::Vector4 translationOf(const math::Matrix44& m) { return {m.m[3][0], m.m[3][1], m.m[3][2], 0}; }

float distanceBetween(const math::Vector4& a, const math::Vector4& b) {
  float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

HidingCar::HidingCar(const HidingCarEIData* record, const EnvironmentEntry* entry)
    : EnvironmentObject(entry, false, true), record_(record), startTransform_(kIdentity) {
  const anim::Clip* clip = findClip(record->clipName);
  anim::EventList* events =
      clip ? BaseWalkingNPCInstance::makeClipEventList(*clip, kFinishedEvent, kFinishLead) : nullptr;
  auto* node = new (std::nothrow) anim::AnimationNode(clip, instance() ? instance()->nodeMapping : nullptr, nullptr, 0,
                                                      0, false, nullptr, 0, 1.0f, false, events);
  // The node takes the event list through its constructor, so if the node could not be allocated
  // the list still belongs to this code. The same goes for the node when the network cannot be
  // made.
  if (!node) delete events;
  setNetwork(node ? new (std::nothrow) anim::Network(node, nullptr) : nullptr);
  if (node && !network()) delete node;
  // Must run before the transform is read: it steps the clip by kStartStep, so that the start is
  // taken from the clip and not from the pose the scene was loaded with.
  restart();
  if (gfx::SceneNode* car = carNode()) startTransform_ = car->world;
  lastPosition_ = translationOf(startTransform_);
  emitter().postEvent(kPassBySound);
}

gfx::SceneNode* HidingCar::carNode() const {
  if (bodyCount() > 0 && bodyNode(0)) return bodyNode(0);
  gfx::SceneInstance* scene = instance();
  return scene ? scene->root : nullptr;
}

void HidingCar::restart() {
  if (anim::Network* net = network(); net && net->root()) net->reset();
  animate(kStartStep);
  teleportBodies();
  playing_ = true;
}

void HidingCar::update(float dt) {
  animate(dt);
  followAnimatedNodes(dt);
}

void HidingCar::resetAnimation() {
  if (gfx::SceneNode* car = carNode()) {
    car->setLocalMatrix(startTransform_);
    car->updateWorldMatrix();
  }
  restart();
}

void HidingCar::postPhysics(float dt) {
  gfx::SceneNode* car = carNode();
  const math::Vector4 p = car ? translationOf(car->world) : lastPosition_;
  const float at[4] = {p.x, p.y, p.z, 0};
  // Moving 0.5 units in a step of 0.025 s gives a velocity of 20 units per second; a dt of 0 gives
  // zero velocity instead of a division by zero.
  const float inverse = dt > 0 ? 1.0f / dt : 0.0f;
  const float velocity[4] = {(p.x - lastPosition_.x) * inverse, (p.y - lastPosition_.y) * inverse,
                             (p.z - lastPosition_.z) * inverse, 0};
  emitter().setPosition(at, velocity);
  lastPosition_ = p;
  if (playing_) return;
  const math::Vector4 start = translationOf(startTransform_);
  const float r = record_->respawnRadius;
  if (ports::Vehicles* vehicles = ports::vehicles()) {
    for (int i = 0; i < vehicles->vehicleCount(); ++i) {
      Vehicle* v = vehicles->vehicleAt(i);
      if (!v || !vehicles->isLocalPlayer(v)) continue;
      math::Vector4 at = vehicles->position(v);
      // One local player near either point blocks the replay: with a radius of 50, a car 80 from
      // the start but 30 from where this one stands returns here. The negated form makes a NaN
      // distance count as near.
      if (!(distanceBetween(at, start) > r) || !(distanceBetween(at, p) > r)) return;
    }
  }
  restart();
}

void HidingCar::onAnimationEvents(const anim::FiredEvents& events) {
  if (!raised(events, kFinishedEvent)) return;
  emitter().postEvent(kStopPassBySound);
  playing_ = false;
}

}  // namespace game::npc
