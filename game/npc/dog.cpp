/*
 * Runs a dog's behaviour as a state machine kept in step with an animation network. postPhysics
 * handles what depends on time, path and nearby cars; onAnimationEvents moves the dog on when a
 * clip reaches a marked point; onHit cuts in on a collision. They all go through changeState,
 * where a refused idle, bark or throw leaves state_ as it was, so postPhysics can ask again on a
 * later frame.
 */
#include "game/npc/dog.h"

#include <cmath>

#include "anim/clip/clip.h"
#include "anim/network/network.h"
#include "anim/network/state_machine_node.h"
#include "game/environment/scene_instance.h"
#include "game/npc/body_motion.h"
#include "game/npc/npc_animation.h"
#include "game/ports/vehicles.h"
#include "gfx/scene/scene_node.h"
#include "platform/physics/rigid_body.h"

namespace game::npc {

namespace {

// Both are times within dog_catch_car. The grab comes first because it enters kCarry, the state in
// which postPhysics carries the car until the clip has played out.
constexpr float kThrowGrabAt = 0.8f;
constexpr float kThrowReleaseAt = 1.45f;
// A hurt dog searches harder, since kRunAway needs a path by the time hitFinished fires and falls
// back to kIdle without one.
constexpr std::int32_t kHurtDestinationTries = 20;
constexpr float kWalkBlend = 0.4f;

}  // namespace

Dog::Dog(const DogEIData* record, const EnvironmentEntry* entry)
    : WalkingNPCInstance(entry, record, false, true), Hittable(getPhysicsSystem(), record->hitSpeed) {
  bindNode_ = findNode(record->throwBindNode);
  buildNetwork();
}

void Dog::buildNetwork() {
  const float mix = record_->animationMixTime;
  StateMachineBuilder b(*this, mix);
  const anim::Clip* catchCar = b.clip("dog_catch_car");
  const anim::Clip* hurt = b.clip("dog_hurt");
  anim::State* walk = b.addClip("walk", b.clip("dog_run"), true, nullptr);
  anim::State* idle = b.addClip("idle", b.clip("dog_idle_breathe"), true, nullptr);
  anim::State* bark = b.addClip("bark", b.clip("dog_barking"), true, nullptr);
  // The last event comes one mix time before the clip ends, leaving that long to blend into the
  // next state: with a mix of 0.2, a clip of 2.0 raises throwFinished at 1.8.
  anim::State* toss = b.addClip(
      "throw", catchCar, true,
      catchCar ? makeClipEventList(kThrowGrabAt, "throwGrab", kThrowReleaseAt, "throwRelease", "throwFinished",
                                   *catchCar, mix)
               : nullptr);
  anim::State* hit = b.addClip("hit", hurt, true, hurt ? makeClipEventList(*hurt, "hitFinished", mix) : nullptr);
  anim::State* runAway = b.addClip("runAway", b.clip("dog_run_scared"), true, nullptr);
  b.request(idle, walk);
  b.request(walk, idle);
  b.request(idle, bark);
  b.request(walk, bark);
  // The throw is requested from bark alone, so a dog that idles or walks has to bark first.
  b.request(bark, toss);
  b.request(bark, idle);
  b.request(toss, idle);
  b.request(idle, hit);
  b.request(walk, hit);
  b.request(bark, hit);
  b.request(hit, runAway);
  b.request(hit, idle);
  b.request(runAway, idle);
  setNetwork(b.finish());
}

bool Dog::changeState(State next) {
  anim::Network* net = network();
  switch (next) {
    case kIdle:
      if (!transitionTo(net, "idle")) return false;
      timer_ = record_->standTime;
      post(kIdleSound);
      break;
    case kWalk:
      transitionOrSet(net, "walk");
      break;
    case kBark:
      if (!transitionTo(net, "bark")) return false;
      post(kBarkSound);
      break;
    case kThrow:
      if (!transitionTo(net, "throw")) return false;
      break;
    // Carrying has no animation state of its own: the throw clip plays on, and its later events
    // end the carry.
    case kCarry:
      post(kGrowlSound);
      break;
    case kHit:
      // The old path is dropped here, so the flight uses one planned from where the dog was hit.
      snapToNavigation();
      setState(net, "hit");
      post(kHitSound);
      post(kHurtSound);
      break;
    case kRunAway:
      if (!hasPath_ || !transitionTo(net, "runAway")) return changeState(kIdle);
      timer_ = record_->fearTime;
      break;
  }
  // state_ still holds the state being left, so these stop its looping sounds. A refused change
  // has returned above and keeps them playing.
  if (state_ == kBark && next != kBark) post(kStopBarkSound);
  if (state_ == kIdle && next != kIdle) post(kStopIdleSound);
  state_ = next;
  return true;
}

void Dog::placeAt(const math::Vector4& point) {
  BaseWalkingNPCInstance::placeAt(point);
  changeState(kIdle);
  setState(network(), "idle");
}

bool Dog::canBeHit() {
  // This leaves kIdle and kWalk, so a second hit cannot restart the hurt clip or break into a
  // throw.
  return state_ != kBark && state_ != kThrow && state_ != kCarry && state_ != kHit && state_ != kRunAway;
}

void Dog::onHit(float) { changeState(kHit); }

void Dog::postPhysics(float dt) {
  if (isCulled()) return;
  tryChooseDestination(state_ == kHit ? kHurtDestinationTries : 1);
  const float at[4] = {position_.x, position_.y, position_.z, 0};
  const float still[4] = {0, 0, 0, 0};
  emitter().setPosition(at, still);
  switch (state_) {
    case kIdle:
      timer_ -= dt;
      // The timer may run far below zero: without a path the dog goes on standing until a search
      // succeeds.
      if (timer_ < 0 && hasPath_) changeState(kWalk);
      break;
    case kWalk:
      if (distance_ > path_.length) {
        snapToNavigation();
        changeState(kIdle);
      } else {
        distance_ += record_->walkSpeed * dt;
        walkStep(kWalkBlend);
      }
      break;
    case kRunAway:
      timer_ -= dt;
      // Whichever comes first ends the flight, the end of the path or the fear time set by
      // changeState.
      if (distance_ > path_.length || timer_ < 0) {
        snapToNavigation();
        changeState(kIdle);
      } else {
        distance_ += record_->runAwaySpeed * dt;
        walkStep(kWalkBlend);
      }
      break;
    default:
      break;
  }
  if (state_ == kIdle || state_ == kWalk || state_ == kBark) {
    float d = findNearestVehicle(position_, record_->maximumVehicleYDist);
    if (target_) {
      float v = vehicleSpeed(target_);
      if (d < record_->barkRadius && v < record_->barkSpeed) {
        if (state_ != kBark) changeState(kBark);
        // Bark and throw can both be requested in one frame when the car is already close and slow
        // enough. If the throw is refused, the dog stays in kBark and asks again next frame.
        if (d < record_->throwRadius && v < record_->throwSpeed) changeState(kThrow);
      } else if (state_ == kBark) {
        snapToNavigation();
        changeState(kIdle);
      }
    }
  }
  // state_ is read afresh, so a dog that began to bark just above already turns this frame. In
  // kCarry it no longer turns toward the car.
  if ((state_ == kBark || state_ == kThrow) && target_) {
    if (ports::Vehicles* vehicles = ports::vehicles()) {
      math::Vector4 at = vehicles->position(target_);
      turnToward({at.x - position_.x, 0, at.z - position_.z, 0}, record_->rotationSpeed, dt);
    }
  }
  if (state_ == kCarry) carryTarget();
}

void Dog::onAnimationEvents(const anim::FiredEvents& events) {
  if (raised(events, "hitFinished")) changeState(kRunAway);
  if (raised(events, "throwFinished")) changeState(kIdle);
  if (raised(events, "throwGrab")) {
    // The range is tested again because the car may have moved since the throw began; a miss ends
    // in kIdle.
    if (isTargetInRange(position_, record_->throwRadius)) {
      changeState(kCarry);
      grabTarget();
    } else {
      post(kStopSounds);
      changeState(kIdle);
    }
  }
  // The release changes no state here; throwFinished brings the dog back to idle.
  if (raised(events, "throwRelease")) {
    if (isTargetInRange(position_, record_->throwRadius)) {
      gfx::SceneInstance* scene = instance();
      if (scene && scene->root) throwTarget(scene->root->world, record_->throwAngleXZ, record_->throwAngleY,
                                            record_->throwImpulse);
    } else {
      post(kStopSounds);
    }
  }
}

}  // namespace game::npc
