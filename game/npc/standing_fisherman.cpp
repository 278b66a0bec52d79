/*
 * Runs a person who strolls, fishes and kicks cars. The constructor builds a network of clip
 * states; each frame postPhysics moves the walk on, counts the timers down and looks for a car to
 * kick, and clip events return through onAnimationEvents, which lands the kick and ends kicks and
 * jumps. state_ and the network's own state are separate and are switched side by side. Strolling
 * and the way to a fishing point share path_ and distance_, so a new fishing point replaces the
 * stroll.
 */
#include "game/npc/standing_fisherman.h"

#include <algorithm>
#include <cmath>

#include "anim/clip/clip.h"
#include "anim/network/state_machine_node.h"
#include "game/environment/scene_instance.h"
#include "game/npc/body_motion.h"
#include "game/npc/loop_aux_node.h"
#include "game/npc/npc_animation.h"
#include "game/ports/vehicles.h"
#include "game/vmrk/marker_import.h"
#include "math/random/random.h"
#include "nav/nav_mesh.h"
#include "nav/navigation_data.h"
#include "nav/visgrh/visibility_graph.h"
#include "platform/physics/rigid_body.h"

namespace game::npc {

namespace {

constexpr float kWalkStepAt = 0.5f;
constexpr float kKickPerformedAt = 1.2f;
constexpr float kWalkBlend = 0.2f;
// Multiplied by the radius, not a distance in itself: a radius of 0.3 gives a search of 1.5 around
// the marker.
constexpr float kPlaceSearch = 5.0f;
constexpr float kMaxTurn = 3.1415927f;
constexpr float kArcStep = 0.2f;
constexpr std::int32_t kTurnRadii = 4;
constexpr float kDegreesToRadians = 0.017453292f;

r3dV toR3d(const math::Vector4& v) { return {v.x, v.y, v.z}; }

}  // namespace

// The bases come first, so record_ is set when buildNetwork reads its mix time.
StandingFisherman::StandingFisherman(const StandingFishermanEIData* record, const EnvironmentEntry* entry)
    : WalkingNPCInstance(entry, record, false, true), Hittable(getPhysicsSystem(), record->hitSpeed) {
  buildNetwork();
}

// The request() pairs are switches the code may ask for; the onEvent() pairs follow by themselves
// when a clip reports its end. The fishing cycle runs 1, 2, 3, 1 on such events while state_ stays
// kFishing, and from outside it is entered at fishing3. A kick or a jump leads to idle or back to
// fishing3, the two ways onAnimationEvents leaves it.
void StandingFisherman::buildNetwork() {
  const float mix = record_->animationMixTime;
  StateMachineBuilder b(*this, mix);
  auto endOnly = [&](const char* clipName, const char* event) {
    const anim::Clip* c = b.clip(clipName);
    return c ? makeClipEventList(*c, event, mix) : nullptr;
  };
  auto atAndEnd = [&](const char* clipName, float t, const char* first, const char* last) {
    const anim::Clip* c = b.clip(clipName);
    return c ? makeClipEventList(t, first, last, *c, mix) : nullptr;
  };
  // The same event name twice gives two footsteps a loop, one at kWalkStepAt and one at the clip's
  // end.
  anim::State* walk = b.addClip("walk", b.clip("walk"), true, atAndEnd("walk", kWalkStepAt, "walkStep", "walkStep"));
  anim::State* idle = b.addClip("idle", b.clip("stand_c"), true, nullptr);
  anim::State* kickR = b.addClip("kickR", b.clip("kick_right"), true,
                                 atAndEnd("kick_right", kKickPerformedAt, "kickPerformed", "kickFinished"));
  anim::State* kickL = b.addClip("kickL", b.clip("kick_left"), true,
                                 atAndEnd("kick_left", kKickPerformedAt, "kickPerformed", "kickFinished"));
  anim::State* jump = b.addClip("jump", b.clip("jump"), true, endOnly("jump", "jumpFinished"));
  gfx::SceneInstance* scene = instance();
  anim::State* fishing1 = b.addNode(
      "fishing1", new (std::nothrow) LoopAuxNode(b.clip("fishing_breathe"), scene ? scene->nodeMapping : nullptr,
                                                 "fishing1Finished", kBreathLoops));
  anim::State* fishing2 = b.addClip("fishing2", b.clip("stand"), true, endOnly("stand", "fishing2Finished"));
  anim::State* fishing3 = b.addClip("fishing3", b.clip("stand_b"), true, endOnly("stand_b", "fishing3Finished"));
  for (anim::State* from : {idle, walk, fishing1, fishing2, fishing3}) {
    b.request(from, kickL);
    b.request(from, kickR);
    b.request(from, jump);
  }
  b.request(idle, walk);
  b.request(walk, idle);
  b.request(idle, fishing3);
  b.request(walk, fishing3);
  for (anim::State* from : {fishing1, fishing2, fishing3}) {
    b.request(from, idle);
    b.request(from, walk);
  }
  for (anim::State* from : {jump, kickR, kickL}) {
    b.request(from, idle);
    b.request(from, fishing3);
  }
  b.onEvent(fishing1, fishing2, "fishing1Finished");
  b.onEvent(fishing2, fishing3, "fishing2Finished");
  b.onEvent(fishing3, fishing1, "fishing3Finished");
  setNetwork(b.finish());
}

void StandingFisherman::placeAt(const math::Vector4& point) {
  BaseWalkingNPCInstance::placeAt(point);
  transitionOrSet(network(), "idle");
  idleTimer_ = record_->standTime;
  state_ = kIdle;
  setState(network(), "idle");
  // This timer runs down while he walks, not while he stands, so walkTime counts strolling alone.
  phaseTimer_ = record_->walkTime;
}

// On the way to a fishing point he can be neither hit nor, in postPhysics, provoked to a kick.
bool StandingFisherman::canBeHit() { return state_ == kIdle || state_ == kWalk || state_ == kFishing; }

void StandingFisherman::onHit(float) {
  // Kept before state_ changes: onAnimationEvents reads it to tell whether he goes back to fishing
  // after the jump.
  previousState_ = state_;
  setState(network(), "jump");
  post(kHurtSound);
  post(kHitSound);
  state_ = kJump;
}

// Each attempt draws a name, places its marker on the navigation surface and asks for a path; the
// first to pass all three wins. The draws are independent, so one name may come up twice and
// another not at all. fishingDirection_ and hasPath_ are set on success alone.
bool StandingFisherman::chooseFishingPoint() {
  if (!placed_) return false;
  distance_ = 0;
  nav::NavigationData* data = nav::NavMesh::getNavigationData();
  if (!data || !data->navigationGraph || !data->visibilityGraph) return false;
  nav::navgrh::NavigationGraph& graph = *data->navigationGraph;
  const float r = radius();
  const nav::visgrh::RadiusClass cls = data->visibilityGraph->selectRadiusClass(r);
  // Drawing from no names would divide by zero; the record allows at most 8.
  const std::int32_t names = std::min(record_->fishingPointMarkerNameCount, kNameListCapacity);
  if (names <= 0) return false;
  const vmrk::MARKER_DESCR* marker = nullptr;
  for (int attempt = 0; attempt < kFishingAttempts && !marker; ++attempt) {
    const char* name = record_->fishingPointMarkerNames[math::rand15() % names];
    const vmrk::MARKER_DESCR* m = vmrk::IMPORT_MARKER::GetMarkerByName(name);
    if (!m) continue;
    const math::Vector4 at = {m->matrix.m[3][0], m->matrix.m[3][1], m->matrix.m[3][2], 0};
    r3dV placedAt{};
    std::int32_t placedPolygon = -1;
    if (!graph.placePoint(toR3d(at), r, kPlaceSearch * r, &placedAt, &placedPolygon)) continue;
    std::int32_t from = -1, to = -1;
    if (!graph.findClosestPolygon(toR3d(position_), &from) || !graph.findClosestPolygon(placedAt, &to)) continue;
    if (!data->findPathBetween(toR3d(position_), from, placedAt, to, cls, false, &path_)) continue;
    marker = m;
  }
  if (!marker) return false;
  const math::Vector4 d = flatDirection({marker->matrix.m[2][0], marker->matrix.m[2][1], marker->matrix.m[2][2], 0});
  const float c = cls.radius;
  // Widest first: a class radius of 0.3 gives 0.6, 0.3, 0.075 and 0.03.
  const float radii[kTurnRadii] = {2.0f * c, c, 0.25f * c, 0.1f * c};
  graph.smoothPath(path_, c, toR3d(direction_), toR3d(d), kMaxTurn, kArcStep, radii, kTurnRadii, &path_);
  graph.snapPathToPolygons(&path_);
  fishingDirection_ = d;
  hasPath_ = true;
  return true;
}

void StandingFisherman::goIdle() {
  transitionOrSet(network(), "idle");
  state_ = kIdle;
  idleTimer_ = record_->standTime;
}

void StandingFisherman::postPhysics(float dt) {
  if (isCulled()) return;
  tryChooseDestination(1);
  const float at[4] = {position_.x, position_.y, position_.z, 0};
  const float still[4] = {0, 0, 0, 0};
  emitter().setPosition(at, still);
  switch (state_) {
    case kIdle:
      idleTimer_ -= dt;
      if (idleTimer_ < 0 && hasPath_) {
        transitionOrSet(network(), "walk");
        state_ = kWalk;
      }
      break;
    case kWalk:
      if (distance_ > path_.length) {
        snapToNavigation();
        goIdle();
      } else {
        distance_ += record_->walkSpeed * dt;
        walkStep(kWalkBlend);
      }
      phaseTimer_ -= dt;
      break;
    // phaseTimer_ already holds fishingTime here and is not counted down, so a long way does not
    // shorten the fishing.
    case kToFishing:
      distance_ += record_->walkSpeed * dt;
      walkStep(kWalkBlend);
      if (distance_ > path_.length) {
        transitionTo(network(), "fishing3");
        state_ = kFishing;
      }
      break;
    case kFishing:
      phaseTimer_ -= dt;
      break;
    default:
      break;
  }
  // When the strolling time is over he looks for a fishing point; if none is found, or the fishing
  // is over, a new walkTime starts from idle.
  if (phaseTimer_ < 0) {
    if ((state_ == kIdle || state_ == kWalk) && chooseFishingPoint()) {
      state_ = kToFishing;
      phaseTimer_ = record_->fishingTime;
    } else if (state_ == kIdle || state_ == kWalk || state_ == kFishing) {
      snapToNavigation();
      goIdle();
      phaseTimer_ = record_->walkTime;
    }
  }
  ports::Vehicles* vehicles = ports::vehicles();
  if (state_ == kIdle || state_ == kWalk || state_ == kFishing) {
    float d = findNearestVehicle(position_, record_->maximumVehicleYDist);
    // Without a car the distance is -1, which would pass the radius test, so target_ is checked
    // first.
    if (target_ && vehicles && d < record_->kickRadius && vehicleSpeed(target_) < record_->kickSpeed) {
      math::Vector4 h = flatDirection(direction_);
      math::Vector4 p = vehicles->position(target_);
      math::Vector4 t = flatDirection({p.x - position_.x, 0, p.z - position_.z, 0});
      previousState_ = state_;
      // The sign of a cross product about the vertical: facing (0, 0, 1) with the car toward (1,
      // 0, 0) gives 1, a left kick.
      bool left = h.z * t.x - h.x * t.z > 0;
      if (transitionTo(network(), left ? "kickL" : "kickR")) {
        post(kKickSound);
        state_ = left ? kKickL : kKickR;
      }
    }
  }
  if (state_ == kFishing) {
    turnToward(fishingDirection_, record_->rotationSpeed, dt);
  } else if ((state_ == kKickL || state_ == kKickR) && target_ && vehicles) {
    math::Vector4 p = vehicles->position(target_);
    math::Vector4 t = flatDirection({p.x - position_.x, 0, p.z - position_.z, 0});
    // He faces beside the car so that the kick, turned back by the same angle, goes straight at
    // it. With the car at 90 degrees and kickAngleXZ 30, a left kick turns him to 120, and the
    // offset of -30 handed to kickTarget leads back to 90.
    float turn = record_->kickAngleXZ * kDegreesToRadians;
    float a = std::atan2(t.z, t.x) + (state_ == kKickL ? turn : -turn);
    turnToward({std::cos(a), 0, std::sin(a), 0}, record_->rotationSpeed, dt);
  }
}

void StandingFisherman::onAnimationEvents(const anim::FiredEvents& events) {
  if (raised(events, "jumpFinished") || raised(events, "kickFinished")) {
    if (previousState_ == kFishing) {
      transitionTo(network(), "fishing3");
      state_ = kFishing;
    } else {
      goIdle();
    }
  }
  if (raised(events, "kickPerformed")) {
    // Tested again, since the car may have moved off between the start of the kick and this event.
    if (isTargetInRange(position_, record_->kickRadius)) {
      float offset = state_ == kKickR ? record_->kickAngleXZ : -record_->kickAngleXZ;
      kickTarget(direction_, offset, record_->kickAngleY, record_->kickImpulse);
    } else {
      post(kStopSounds);
    }
  }
  if (raised(events, "walkStep")) playFootstep();
}

}  // namespace game::npc
