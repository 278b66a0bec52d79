/*
 * Drives a seated fisherman from idle into a throw, a stagger or a fall, and back. postPhysics
 * picks a car, starts the throw and carries the car, while onAnimationEvents makes the steps tied
 * to the clip: grab, release and finish. Both work on the target_ and bindNode_ of the throwing
 * base, so the search, grab, carry and release must follow in that order. Hits are accepted only
 * in idle. After a fall he is idle but invisible, and visibility then decides whether he looks for
 * cars to throw or waits to reappear.
 */
#include "game/npc/sitting_fisherman.h"

#include <cmath>

#include "anim/clip/clip.h"
#include "anim/network/state_machine_node.h"
#include "game/environment/scene_instance.h"
#include "game/npc/base_walking_npc_instance.h"
#include "game/npc/body_motion.h"
#include "game/npc/npc_animation.h"
#include "game/ports/vehicles.h"
#include "gfx/effects/node_name_index.h"
#include "gfx/scene/scene_node.h"
#include "platform/physics/rigid_body.h"

namespace game::npc {

namespace {

// The times are points in the clip, and grab must come before release. On the right the car is
// held from 0.6 to 1.35, on the left from 0.7 to 1.5.
struct Throw {
  const char* state;
  const char* clip;
  float grab, release;
};
constexpr Throw kRightThrow = {"throwR", "kick_right", 0.6f, 1.35f};
constexpr Throw kLeftThrow = {"throwL", "kick_left", 0.7f, 1.5f};

}  // namespace

// The record is kept by pointer and must outlive him. It is stored before the body runs because
// buildNetwork reads it from there.
SittingFisherman::SittingFisherman(const SittingFishermanEIData* record, const EnvironmentEntry* entry)
    : EnvironmentObject(entry, false, true), Hittable(getPhysicsSystem(), record->hitSpeed), record_(record) {
  throwRNode_ = nodeNamed(record->throwRBindNode);
  throwLNode_ = nodeNamed(record->throwLBindNode);
  buildNetwork();
}

// Gives null without a scene, an index or a name, and the result is kept as it is for the later
// grab.
gfx::SceneNode* SittingFisherman::nodeNamed(const char* name) const {
  gfx::SceneInstance* scene = instance();
  if (!scene || !scene->index || !name) return nullptr;
  return scene->index->findAllByCopy(name).get();
}

void SittingFisherman::buildNetwork() {
  const float mix = record_->animationMixTime;
  StateMachineBuilder b(*this, mix);
  // The event times depend on the clip, so without a clip the state is added with no events.
  auto throwing = [&](const Throw& t) {
    const anim::Clip* c = b.clip(t.clip);
    return b.addClip(t.state, c, true,
                     c ? BaseWalkingNPCInstance::makeClipEventList(t.grab, "throwGrab", t.release, "throwRelease",
                                                                   "throwFinished", *c, mix)
                       : nullptr);
  };
  auto ending = [&](const char* state, const char* clip, const char* event) {
    const anim::Clip* c = b.clip(clip);
    return b.addClip(state, c, true, c ? BaseWalkingNPCInstance::makeClipEventList(*c, event, mix) : nullptr);
  };
  anim::State* idle = b.addClip("idle", b.clip("stand"), true, nullptr);
  anim::State* throwR = throwing(kRightThrow);
  anim::State* throwL = throwing(kLeftThrow);
  anim::State* hit = ending("hit", "jump", "hitFinished");
  anim::State* fall = ending("fall", "fall", "fallFinished");
  // Idle is the hub, with no edge between two of the others, so a throw cannot blend straight into
  // a fall. Carrying has no state here: kCarryL and kCarryR go on playing the throw.
  for (anim::State* s : {hit, fall, throwR, throwL}) {
    b.request(idle, s);
    b.request(s, idle);
  }
  setNetwork(b.finish());
}

math::Vector4 SittingFisherman::referencePoint() const {
  math::Vector4 p = {0, 0, 0, 0};
  getPosition(p);
  return {p.x, p.y, p.z, 0};
}

void SittingFisherman::moveEmitter(const math::Vector4& at) {
  const float where[4] = {at.x, at.y, at.z, 0};
  const float still[4] = {0, 0, 0, 0};
  emitter().setPosition(where, still);
}

// The order matters: idle is set and the root moved before animate works out the pose, and only
// then are the bodies teleported, so they land on the new pose and not the old one.
void SittingFisherman::setTransform(const math::Matrix44& matrix) {
  transitionTo(network(), "idle");
  state_ = kIdle;
  setState(network(), "idle");
  if (gfx::SceneInstance* scene = instance(); scene && scene->root) {
    scene->root->setLocalMatrix(matrix);
    scene->root->updateWorldMatrix();
  }
  animate(kTransformAnimationStep);
  teleportBodies();
}

void SittingFisherman::onHit(float speed) {
  // Moved first, so that the two sounds come from where he sits.
  moveEmitter(referencePoint());
  post(kHitSound);
  post(kHurtSound);
  // Strictly greater: with a fallSpeed of 8, a hit at 8 staggers him and one at 8.1 makes him
  // fall.
  if (speed > record_->fallSpeed) {
    transitionTo(network(), "fall");
    state_ = kFall;
  } else {
    transitionTo(network(), "hit");
    state_ = kHit;
  }
}

void SittingFisherman::postPhysics(float) {
  if (isCulled()) return;
  if (state_ == kIdle) {
    const math::Vector4 p = referencePoint();
    // The search runs before target_ is tested, as the distance and the target belong together. It
    // also runs while he is hidden, since his return depends on it.
    float d = findNearestVehicle(p, record_->maximumVehicleYDist);
    ports::Vehicles* vehicles = ports::vehicles();
    if (target_ && vehicles) {
      if (isVisible()) {
        if (d < record_->throwRadius && vehicleSpeed(target_) < record_->throwSpeed) {
          gfx::SceneInstance* scene = instance();
          math::Vector4 f = scene && scene->root
                                ? flatDirection({scene->root->world.m[2][0], 0, scene->root->world.m[2][2], 0})
                                : math::Vector4{0, 0, 1, 0};
          math::Vector4 at = vehicles->position(target_);
          math::Vector4 t = flatDirection({at.x - p.x, 0, at.z - p.z, 0});
          // The sign of the flat cross product tells the side. Facing (x 0, z 1) with the car
          // towards (x 1, z 0) gives 1 * 1 - 0 * 0 = 1, so left; a car straight ahead gives 0 and
          // goes to the right.
          if (f.z * t.x - f.x * t.z > 0) {
            // The state follows only an accepted transition; otherwise he stays idle and tries
            // again next frame.
            if (transitionTo(network(), "throwL")) state_ = kThrowL;
          } else if (transitionTo(network(), "throwR")) {
            state_ = kThrowR;
          }
          if (state_ == kThrowL || state_ == kThrowR) {
            moveEmitter(p);
            post(kThrowSound);
          }
        }
      } else if (d > record_->respawnRadius) {
        setVisible(true);
      }
    }
  }
  // Stands outside the idle branch because the carry spans many frames, from the grab event on.
  if (state_ == kCarryR || state_ == kCarryL) carryTarget();
}

void SittingFisherman::onAnimationEvents(const anim::FiredEvents& events) {
  const math::Vector4 p = referencePoint();
  // The checks are separate, not else branches, so several events raised in one step are all
  // handled.
  if (raised(events, "hitFinished") || raised(events, "throwFinished")) {
    transitionTo(network(), "idle");
    state_ = kIdle;
  }
  // He is hidden only after the splash, and left idle so that postPhysics can bring him back.
  if (raised(events, "fallFinished")) {
    splash(p);
    transitionTo(network(), "idle");
    state_ = kIdle;
    setVisible(false);
  }
  if (raised(events, "throwGrab")) {
    // Checked again because the car may have driven off since the throw began.
    if (isTargetInRange(p, record_->throwRadius)) {
      if (state_ == kThrowL) {
        // The hand is chosen before grabTarget, so the grab uses the node of this throw.
        bindNode_ = throwLNode_;
        state_ = kCarryL;
      } else if (state_ == kThrowR) {
        bindNode_ = throwRNode_;
        state_ = kCarryR;
      }
      grabTarget();
    } else {
      // A missed grab cuts off the throw sound and ends the throw at once, without waiting for the
      // clip.
      post(kStopSounds);
      transitionTo(network(), "idle");
      state_ = kIdle;
    }
  }
  if (raised(events, "throwRelease")) {
    if (isTargetInRange(p, record_->throwRadius)) {
      // Takes the throw and the carry state alike, as the grab changes one into the other. The
      // side sets the sign: an angle of 40 goes out as 40 on the left and -40 on the right.
      bool left = state_ == kThrowL || state_ == kCarryL;
      gfx::SceneInstance* scene = instance();
      if (scene && scene->root)
        throwTarget(scene->root->world, left ? record_->throwAngleXZ : -record_->throwAngleXZ, record_->throwAngleY,
                    record_->throwImpulse);
    } else {
      post(kStopSounds);
    }
  }
}

}  // namespace game::npc
