/*
 * Runs a person as a small state machine beside an animation network. postPhysics starts walks,
 * kicks and throws and moves a carried car, while events fired by the clips decide when a kick
 * lands, when a car is grabbed or released and when the person is idle again. state_ and the
 * network have to change together, because postPhysics acts on the one and the events come from
 * the other.
 */
#include "game/npc/walking_npc.h"

#include <cmath>

#include "anim/clip/clip.h"
#include "anim/network/state_machine_node.h"
#include "game/environment/scene_instance.h"
#include "game/npc/body_motion.h"
#include "game/npc/npc_animation.h"
#include "game/ports/vehicles.h"
#include "gfx/scene/scene_node.h"
#include "platform/physics/rigid_body.h"

namespace game::npc {

namespace {

constexpr float kWalkStepAt = 0.5f;
constexpr float kKickPerformedAt = 0.7f;
constexpr float kThrowGrabAt = 0.8f;
constexpr float kThrowReleaseAt = 2.0f;
constexpr float kWalkBlend = 0.2f;

}  // namespace

WalkingNPC::WalkingNPC(const PeopleEIData* record, const EnvironmentEntry* entry)
    : WalkingNPCInstance(entry, record, false, true),
      Hittable(getPhysicsSystem(), record->hitSpeed),
      voice_(speaksWithMansVoice(*record) ? &kManVoice : &kWomanVoice) {
  bindNode_ = findNode(record->throwBindNode);
  buildNetwork();
}

void WalkingNPC::buildNetwork() {
  const float mix = record_->animationMixTime;
  StateMachineBuilder b(*this, mix);
  const anim::Clip* walkClip = b.clip("walk");
  const anim::Clip* kickClip = b.clip("kick");
  const anim::Clip* throwClip = b.clip("throw");
  const anim::Clip* jumpClip = b.clip("jump");
  anim::State* walk =
      b.addClip("walk", walkClip, true, walkClip ? makeClipEventList(kWalkStepAt, "walkStep", "walkStep", *walkClip, mix) : nullptr);
  anim::State* idle = b.addClip("idle", b.clip("stand"), true, nullptr);
  anim::State* kick = b.addClip(
      "kick", kickClip, true,
      kickClip ? makeClipEventList(kKickPerformedAt, "kickPerformed", "kickFinished", *kickClip, mix) : nullptr);
  anim::State* toss = b.addClip("throw", throwClip, true,
                                throwClip ? makeClipEventList(kThrowGrabAt, "throwGrab", kThrowReleaseAt,
                                                              "throwRelease", "throwFinished", *throwClip, mix)
                                          : nullptr);
  anim::State* jump =
      b.addClip("jump", jumpClip, true, jumpClip ? makeClipEventList(*jumpClip, "jumpFinished", mix) : nullptr);
  b.request(idle, walk);
  b.request(walk, idle);
  for (anim::State* from : {idle, walk}) {
    b.request(from, jump);
    b.request(from, kick);
    b.request(from, toss);
  }
  // Jump, kick and throw lead only to idle, so one cannot run straight into another by a requested
  // transition.
  for (anim::State* from : {jump, kick, toss}) b.request(from, idle);
  setNetwork(b.finish());
}

void WalkingNPC::backToIdle() {
  transitionOrSet(network(), "idle");
  state_ = kIdle;
  timer_ = record_->standTime;
}

void WalkingNPC::placeAt(const math::Vector4& point) {
  BaseWalkingNPCInstance::placeAt(point);
  transitionOrSet(network(), "idle");
  timer_ = record_->standTime;
  state_ = kIdle;
  setState(network(), "idle");
}

void WalkingNPC::onHit(float) {
  post(kHitSound);
  post(voice_->hurt);
  // The state is set outright, not requested. Until jumpFinished, canBeHit refuses further hits
  // because state_ is kJump.
  setState(network(), "jump");
  state_ = kJump;
}

void WalkingNPC::postPhysics(float dt) {
  if (isCulled()) return;
  tryChooseDestination(1);
  const float at[4] = {position_.x, position_.y, position_.z, 0};
  const float still[4] = {0, 0, 0, 0};
  emitter().setPosition(at, still);
  if (state_ == kIdle) {
    timer_ -= dt;
    // The timer keeps falling while there is no path, so an overdue person sets off in the first
    // frame that has one.
    if (timer_ < 0 && hasPath_) {
      transitionOrSet(network(), "walk");
      state_ = kWalk;
    }
  } else if (state_ == kWalk) {
    // Tested before the advance, so the end is noticed one frame late. With length 4, distance
    // 3.98 and a step of 0.03, this frame walks to 4.01 and the next one snaps and goes idle.
    if (distance_ > path_.length) {
      snapToNavigation();
      backToIdle();
    } else {
      distance_ += record_->walkSpeed * dt;
      walkStep(kWalkBlend);
    }
  }
  ports::Vehicles* vehicles = ports::vehicles();
  if (state_ == kIdle || state_ == kWalk) {
    float d = findNearestVehicle(position_, record_->maximumVehicleYDist);
    if (target_) {
      float v = vehicleSpeed(target_);
      // A throw goes before a kick. With throw limits of radius 2 and speed 3 and kick limits of 3
      // and 5, a car at distance 1.5 is thrown at speed 2 but kicked at speed 4. state_ changes
      // only if the network accepts the transition.
      if (d < record_->throwRadius && v < record_->throwSpeed) {
        if (transitionTo(network(), "throw")) {
          post(voice_->throwVehicle);
          state_ = kThrow;
        }
      } else if (d < record_->kickRadius && v < record_->kickSpeed && transitionTo(network(), "kick")) {
        post(voice_->kickVehicle);
        state_ = kKick;
      }
    }
  }
  // The person turns to the car only until the grab; in kCarry the car follows the person's node,
  // so there is nothing left to aim at.
  if ((state_ == kKick || state_ == kThrow) && target_ && vehicles) {
    math::Vector4 p = vehicles->position(target_);
    turnToward({p.x - position_.x, 0, p.z - position_.z, 0}, record_->rotationSpeed, dt);
  }
  if (state_ == kCarry) carryTarget();
}

void WalkingNPC::onAnimationEvents(const anim::FiredEvents& events) {
  if (raised(events, "jumpFinished") || raised(events, "kickFinished") || raised(events, "throwFinished"))
    backToIdle();
  if (raised(events, "kickPerformed")) {
    // The range is tested again, as the car may have moved since the kick began. After a miss the
    // clip still runs on to kickFinished.
    if (isTargetInRange(position_, record_->kickRadius))
      kickTarget(direction_, 0, record_->kickAngle, record_->kickImpulse);
    else
      post(kStopSounds);
  }
  if (raised(events, "throwGrab")) {
    if (isTargetInRange(position_, record_->throwRadius)) {
      grabTarget();
      state_ = kCarry;
    } else {
      post(kStopSounds);
      // With nothing to carry, the throw is broken off here without waiting for throwFinished.
      backToIdle();
    }
  }
  if (raised(events, "throwRelease")) {
    if (isTargetInRange(position_, record_->throwRadius)) {
      gfx::SceneInstance* scene = instance();
      // The direction comes from the scene root, not from the bind node that carries the car.
      // state_ stays kCarry until throwFinished, but carryTarget leaves the car alone once
      // throwTarget has cleared the held flag.
      if (scene && scene->root) throwTarget(scene->root->world, 0, record_->throwAngle, record_->throwImpulse);
    } else {
      post(kStopSounds);
    }
  }
  if (raised(events, "walkStep")) playFootstep();
}

}  // namespace game::npc
