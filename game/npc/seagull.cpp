/*
 * Runs the gull as four states played from ranges of one clip. It idles and walks about its home
 * until a car comes near, then passes through flyUp into fly, and is put back home when the local
 * players' cars are far enough away. The constructor builds the network, placing it sets home and
 * the idle state, and postPhysics makes the decisions each frame; only the step from flyUp to fly
 * waits for an animation event. state_ and the network's own state are separate, so every change
 * has to set both.
 */
#include "game/npc/seagull.h"

#include <cmath>
#include <new>

#include "anim/event/event.h"

#include "anim/network/state_machine_node.h"
#include "game/environment/scene_instance.h"
#include "game/npc/npc_animation.h"
#include "game/ports/vehicles.h"
#include "gfx/scene/scene_node.h"

namespace game::npc {

namespace {

constexpr std::int32_t kDestinationTries = 5;
constexpr float kWalkBlend = 0.2f;
constexpr float kFlyUpMix = 0.05f;
// Must lie inside the flyUp range, 4.1 to 5.6: the event at this time is the only way into fly,
// and a time that is not played would leave the gull in flyUp.
constexpr float kFlyUpFinishedAt = 5.55f;

// Start and end are times in the shared clip, not lengths.
struct Range {
  const char* state;
  float start, end;
  bool loop;
};
constexpr Range kWalkRange = {"walk", 3.36f, 4.066f, true};
constexpr Range kIdleRange = {"idle", 0.0f, 3.3f, true};
// The one range that does not loop, as it leads on to another state.
constexpr Range kFlyUpRange = {"flyUp", 4.1f, 5.6f, false};
constexpr Range kFlyRange = {"fly", 5.6f, 6.2f, true};

// Height counts as much as the ground distance; w is ignored.
float distanceBetween(const math::Vector4& a, const math::Vector4& b) {
  float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The smaller of two distances where -1 stands for none.
float nearer(float best, float d) { return best < 0 || d < best ? d : best; }

// Makes a list of one event whose segment starts and ends at the same time. On failure it gives
// null, which is also what the states without events pass.
anim::EventList* pointEvent(float at, const char* name) {
  auto* list = new (std::nothrow) anim::EventList(1);
  if (!list) return nullptr;
  anim::TimeSeg seg{at, at};
  // A constructor cannot return a failure, so the count shows whether the list really has its one
  // slot.
  if (list->count() != 1 || !list->setEvent(0, name, &seg, 1)) {
    delete list;
    return nullptr;
  }
  return list;
}

}  // namespace

Seagull::Seagull(const SeagullEIData* record, const EnvironmentEntry* entry)
    : WalkingNPCInstance(entry, record, false, true) {
  StateMachineBuilder b(*this, record->animationMixTime);
  const anim::Clip* run = b.clip(kClip);
  auto add = [&](const Range& r, anim::EventList* events) {
    return b.addClipRange(r.state, run, r.start, r.end, r.loop, events);
  };
  anim::State* walk = add(kWalkRange, nullptr);
  anim::State* idle = add(kIdleRange, nullptr);
  anim::State* flyUp = add(kFlyUpRange, pointEvent(kFlyUpFinishedAt, "flyUpFinished"));
  anim::State* fly = add(kFlyRange, nullptr);
  // No edge leads from flyUp or fly back to idle; that way goes through placeAt.
  b.request(idle, walk);
  b.request(idle, flyUp);
  b.request(walk, idle);
  b.request(walk, flyUp);
  // Has its own mix time, 0.05, which is just what remains of the range when the event fires: 5.6
  // - 5.55.
  b.request(flyUp, fly, kFlyUpMix);
  setNetwork(b.finish());
}

// The escape direction is kept apart from the current heading, and placeAt leaves it alone, so the
// gull flees the same way again after each return.
void Seagull::placeFacing(const math::Vector4& point, const math::Vector4& facing) {
  math::normalize3(flyDirection_, {facing.x, 0, facing.z, 0});
  placeAt(point);
}

void Seagull::setTransform(const math::Matrix44& matrix) {
  placeFacing({matrix.m[3][0], matrix.m[3][1], matrix.m[3][2], 0}, {matrix.m[2][0], matrix.m[2][1], matrix.m[2][2], 0});
}

bool Seagull::acceptsDestination(const math::Vector4& point) {
  return distanceBetween(point, home_) <= record_->wanderingRadius;
}

void Seagull::placeAt(const math::Vector4& point) {
  home_ = point;
  BaseWalkingNPCInstance::placeAt(point);
  transitionTo(network(), "idle");
  timer_ = record_->standTime;
  state_ = kIdle;
  // Names the state outright, because a gull coming back from fly has no edge to idle for the
  // request above to follow.
  setState(network(), "idle");
}

void Seagull::postPhysics(float dt) {
  tryChooseDestination(kDestinationTries);
  gfx::SceneInstance* scene = instance();
  // Taken before this frame's movement, so the sound position and all car distances below refer to
  // where the gull was at the start. Without a scene root position_ stands in.
  const math::Vector4 bird =
      scene && scene->root ? math::Vector4{scene->root->world.m[3][0], scene->root->world.m[3][1],
                                           scene->root->world.m[3][2], 0}
                           : position_;
  const float at[4] = {bird.x, bird.y, bird.z, 0};
  const float still[4] = {0, 0, 0, 0};
  emitter().setPosition(at, still);
  switch (state_) {
    case kIdle:
      timer_ -= dt;
      // The timer may go on below zero: a gull without a path keeps waiting and sets off in the
      // first frame that has one.
      if (timer_ < 0 && hasPath_) {
        transitionTo(network(), "walk");
        state_ = kWalk;
      }
      break;
    case kWalk:
      // Tested before the step, so the last step may overshoot the path's end; the next frame then
      // snaps the gull back and starts the pause.
      if (distance_ > path_.length) {
        snapToNavigation();
        transitionTo(network(), "idle");
        state_ = kIdle;
        timer_ = record_->standTime;
      } else {
        distance_ += record_->walkSpeed * dt;
        walkStep(kWalkBlend);
      }
      break;
    case kFly: {
      // Moves along the current heading, not flyDirection_, so the course bends as the gull turns.
      // With a heading of length one, a flySpeed of 10 and a dt of 0.02 it covers 0.2.
      const float step = record_->flySpeed * dt;
      position_ = {position_.x + direction_.x * step, position_.y + direction_.y * step,
                   position_.z + direction_.z * step, position_.w};
      break;
    }
    default:
      break;
  }
  // -1 means no such car. Cars at 12 and 7 take the value from -1 to 12 to 7.
  float nearestAny = -1, nearestLocal = -1, nearestLocalHome = -1;
  if (ports::Vehicles* vehicles = ports::vehicles()) {
    for (int i = 0; i < vehicles->vehicleCount(); ++i) {
      Vehicle* v = vehicles->vehicleAt(i);
      if (!v) continue;
      math::Vector4 p = vehicles->position(v);
      nearestAny = nearer(nearestAny, distanceBetween(p, bird));
      if (!vehicles->isLocalPlayer(v)) continue;
      nearestLocal = nearer(nearestLocal, distanceBetween(p, bird));
      nearestLocalHome = nearer(nearestLocalHome, distanceBetween(p, home_));
    }
  }
  const float respawn = record_->respawnRadius;
  // Without any car there is nothing to flee from.
  if ((state_ == kIdle || state_ == kWalk) && nearestAny >= 0 && nearestAny < record_->panicRadius &&
      nearestLocal < respawn) {
    emitter().postEvent(kScreamSound);
    emitter().postEvent(kFlySound);
    setState(network(), "flyUp");
    state_ = kFlyUp;
  }
  // Both ends of the jump home must be clear. With a respawnRadius of 50, a local car 80 from the
  // gull but 30 from its home keeps it flying. Without a local car the distances stay at -1 and
  // the gull flies on.
  if (state_ == kFly && nearestLocal > respawn && nearestLocalHome > respawn) placeAt(home_);
  // Comes after the return test, so a gull just put back home is idle and is not turned.
  if (state_ == kFlyUp || state_ == kFly) turnToward(flyDirection_, record_->rotationSpeed, dt);
}

// Until this event the gull only turns where it is; forward flight starts with kFly.
void Seagull::onAnimationEvents(const anim::FiredEvents& events) {
  if (!raised(events, "flyUpFinished")) return;
  transitionTo(network(), "fly");
  state_ = kFly;
}

}  // namespace game::npc
