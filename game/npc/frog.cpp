/*
 * Moves a frog in leaps between points found by ray casts. While it sits, postPhysics looks for a
 * landing point with chooseJumpTarget, which tests a candidate arc with marchArc and stores the
 * target fields; jump copies them, so the leap in progress has its own start, end and length. In
 * the air the position is interpolated along that line, and land snaps the frog to the ground and
 * discards the used target. applyTransform then writes position_, facing_ and up_ to the scene
 * node.
 */
#include "game/npc/frog.h"

#include <algorithm>
#include <cmath>

#include "anim/clip/clip.h"
#include "anim/network/state_machine_node.h"
#include "game/environment/scene_instance.h"
#include "game/npc/npc_animation.h"
#include "game/physics/physics_world.h"
#include "game/ports/vehicles.h"
#include "gfx/scene/scene_node.h"
#include "math/random/random.h"
#include "math/scalar/scalar.h"

namespace game::npc {

namespace {

constexpr float kInverseRandMax = 1.0f / 32767.0f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kRadiansToDegrees = 57.295776f;
constexpr float kDegreesToRadians = 0.017453292f;
// Weights for one frame in the air: 95 percent of the old up vector plus 5 percent of the
// vertical, so the frog gradually rights itself after leaving a slope.
constexpr float kUpKeep = 0.95f;
constexpr float kUpFollow = 0.05f;
constexpr int kSplineLast = kCurvePoints - 1;

math::Vector4 cross(const math::Vector4& a, const math::Vector4& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0};
}

float length(const math::Vector4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

math::Vector4 normalized(const math::Vector4& v) {
  math::Vector4 out;
  math::normalize3(out, v);
  return out;
}

math::Vector4 translationOf(const math::Matrix44& m) { return {m.m[3][0], m.m[3][1], m.m[3][2], 0}; }

}  // namespace

Frog::Frog(const FrogEIData* record, const EnvironmentEntry* entry)
    : EnvironmentObject(entry, false, true), record_(record) {
  StateMachineBuilder b(*this, record->animationMixTime);
  anim::State* jump = b.addClip("jump", b.clip(kJumpClip), false, nullptr);
  anim::State* idle = b.addClip("idle", b.clip("frog_breath"), true, nullptr);
  b.request(idle, jump);
  b.request(jump, idle);
  setNetwork(b.finish());
}

void Frog::placeFacing(const math::Vector4& point, const math::Vector4&) {
  // The wandering radius is measured around this point, so placing the frog again also moves its
  // territory.
  home_ = {point.x, point.y, point.z, 0};
  position_ = home_;
  hasTarget_ = false;
  applyTransform();
  changeState(kIdle);
  setState(network(), "idle");
}

void Frog::setTransform(const math::Matrix44& matrix) { placeFacing(translationOf(matrix), facing_); }

void Frog::snapToGround() {
  PhysicsWorld* world = PhysicsWorld::get();
  if (!world) return;
  PhysicsRayHit upHit{}, downHit{};
  const math::Vector4 above = {position_.x, position_.y + kSnapReach, position_.z, 0};
  const math::Vector4 below = {position_.x, position_.y - kSnapReach, position_.z, 0};
  bool up = world->castRay(position_, above, upHit, 0);
  bool down = world->castRay(position_, below, downHit, 0);
  const PhysicsRayHit* hit = nullptr;
  // Both rays have the same reach, so the distances compare directly and the nearer surface wins:
  // ground 0.3 above beats a floor 2 below. On a tie the lower ray is used, and with no hit the
  // frog stays as it is.
  if (up && (!down || downHit.distance > upHit.distance))
    hit = &upHit;
  else if (down)
    hit = &downHit;
  if (!hit) return;
  position_ = {hit->point.x, hit->point.y, hit->point.z, 0};
  up_ = {hit->normal.x, hit->normal.y, hit->normal.z, 0};
  // A ray cast upward can meet a surface from beneath; turning the normal over keeps the frog
  // upright.
  if (up_.y < 0) up_ = {-up_.x, -up_.y, -up_.z, 0};
  // The lift keeps the start of the next rays off the surface just found.
  position_.y += kSnapLift;
}

void Frog::land() {
  transitionOrSet(network(), "idle");
  timer_ = record_->standTime;
  snapToGround();
  // This has to follow the snap, because chooseJumpTarget measures its arcs and limits from
  // jumpStart_. The old target was found from the previous seat and is dropped.
  jumpStart_ = position_;
  hasTarget_ = false;
  state_ = kIdle;
}

bool Frog::changeState(State next) {
  if (next == kJump) return jump();
  land();
  return true;
}

bool Frog::jump() {
  if (!hasTarget_) return false;
  const anim::Clip* clip = findClip(kJumpClip);
  if (!clip || !(clip->duration > 0)) return false;
  jumpStart_ = position_;
  jumpLength_ = targetLength_;
  plannedDistance_ = targetPlanned_;
  jumpEnd_ = target_;
  progress_ = 0;
  // The leap lasts as long as its clip: 6 metres with a clip of 1.5 seconds gives 4 metres a
  // second.
  speed_ = jumpLength_ / clip->duration;
  // The jump fields are already written at this point, but a refusal leaves state_ at kIdle, where
  // they are not read for movement, and the next attempt fills them again.
  if (!transitionTo(network(), "jump")) return false;
  emitter().postEvent(kJumpSound);
  state_ = kJump;
  return true;
}

bool Frog::chooseJumpTarget(float angle) {
  PhysicsWorld* world = PhysicsWorld::get();
  const float lo = record_->minDistance, hi = record_->maxDistance;
  // The draw is spread evenly from lo to hi, both included: with 2 and 6, a middle draw gives
  // about 4.
  const float d = lo + static_cast<float>(math::rand15()) * kInverseRandMax * (hi - lo);
  if (!world || !(d >= kShortest)) return false;
  const math::Vector4 dir = {std::cos(angle), 0, std::sin(angle), 0};
  PhysicsRayHit hit{};
  float o = 0;
  if (!marchArc(*world, jumpStart_, dir, d, record_->jumpHeightKoef, &hit, &o)) return false;
  // A hit this early means something stands in the way. For d = 6 the limit is 4, so a hit on the
  // first ray (o = 3) is rejected and one on the second (o = 6) passes.
  if (o < 2.0f / 3.0f * d) return false;
  const math::Vector4 n = normalized(hit.normal);
  // Angle between the surface and level ground; a normal with y 0.5 gives 60 degrees. The clamp
  // keeps rounding from pushing acos outside its domain.
  float tilt = std::acos(std::clamp(n.y, -1.0f, 1.0f)) * kRadiansToDegrees;
  if (tilt > record_->maxJumpTargetNormalAngle) return false;
  if (std::fabs(hit.point.y - jumpStart_.y) > record_->maxHeightDiff) return false;
  float hx = hit.point.x - home_.x, hz = hit.point.z - home_.z;
  if (std::sqrt(hx * hx + hz * hz) > record_->wanderingRadius) return false;
  const math::Vector4 leap = {hit.point.x - jumpStart_.x, hit.point.y - jumpStart_.y, hit.point.z - jumpStart_.z, 0};
  float w = length(leap);
  // The straight line to the hit, height included, may stray from the drawn range by half: limits
  // of 2 and 6 accept 1 to 9. The lower bound also keeps jumpLength_ above zero for the division
  // in postPhysics.
  if (w < kShortest || w < lo * 0.5f || w > hi * 1.5f) return false;
  // Nothing is stored before every test has passed, so a failed search leaves an earlier target
  // usable.
  target_ = {hit.point.x, hit.point.y, hit.point.z, 0};
  targetAngle_ = angle;
  targetPlanned_ = d;
  targetLength_ = w;
  return true;
}

bool Frog::marchArc(const PhysicsWorld& world, const math::Vector4& start, const math::Vector4& dir, float d, float k,
                    PhysicsRayHit* hit, float* o) {
  if (!(d >= kShortest)) return false;
  auto arc = [&](float at) {
    // A parabola that is 0 at the start and at d, and goes on falling beyond, which finds ground
    // lower than the start. With d = 6 and k = 0.5 the heights at 3, 6, 9 and 12 are 3, 0, -9 and
    // -24.
    float h = k * d - (4.0f * k / d) * (at - d * 0.5f) * (at - d * 0.5f);
    return math::Vector4{start.x + dir.x * at, start.y + h, start.z + dir.z * at, 0};
  };
  math::Vector4 from = start;
  for (int i = 1;; ++i) {
    float at = kArcStep * static_cast<float>(i);
    // For d below 1.5 even the first sample lies past 2d, so no ray is cast.
    if (at > 2.0f * d) return false;
    math::Vector4 to = arc(at);
    if (world.castRay(from, to, *hit, 0)) {
      *o = at;
      return true;
    }
    from = to;
  }
}

float Frog::sampleJumpSpline(float t) const {
  const float* s = record_->jumpSpline;
  if (!(t > 0)) return s[0];
  if (t >= 1) return s[kSplineLast];
  // Linear interpolation between neighbouring points: if kSplineLast were 10, t = 0.25 would give
  // i = 2 and a value halfway from s[2] to s[3]. The min keeps s[i + 1] inside the table should
  // the product round up.
  int i = std::min(static_cast<int>(std::floor(t * kSplineLast)), kSplineLast - 1);
  return s[i] + (t - static_cast<float>(i) / kSplineLast) * kSplineLast * (s[i + 1] - s[i]);
}

void Frog::applyTransform() {
  gfx::SceneInstance* scene = instance();
  if (!scene || !scene->root) return;
  // The two cross products leave z as the facing without its part along up_, so the body lies
  // along the slope although facing_ itself stays horizontal.
  math::Vector4 x = normalized(cross(facing_, up_));
  math::Vector4 z = normalized(cross(up_, x));
  const float e = record_->extrusion;
  math::Matrix44 m = {{{x.x, x.y, x.z, 0},
                       {up_.x, up_.y, up_.z, 0},
                       {z.x, z.y, z.z, 0},
                       {position_.x + up_.x * e, position_.y + up_.y * e, position_.z + up_.z * e, 1}}};
  scene->root->setLocalMatrix(m);
  scene->root->updateWorldMatrix();
}

void Frog::postPhysics(float dt) {
  if (isCulled()) return;
  // One random direction is tried per frame until a target is found.
  if (!hasTarget_) hasTarget_ = chooseJumpTarget(static_cast<float>(math::rand15()) * kInverseRandMax * kTwoPi);
  gfx::SceneInstance* scene = instance();
  const math::Vector4 at = scene && scene->root ? translationOf(scene->root->world) : position_;
  const float where[4] = {at.x, at.y, at.z, 0};
  const float still[4] = {0, 0, 0, 0};
  emitter().setPosition(where, still);
  if (state_ == kIdle) {
    // A refused jump falls into this branch too, so the frog goes on waiting and watching for
    // cars.
    if (!(timer_ < 0 && hasTarget_ && changeState(kJump))) {
      timer_ -= dt;
      ports::Vehicles* vehicles = ports::vehicles();
      float best = -1;
      math::Vector4 nearest{};
      for (int i = 0; vehicles && i < vehicles->vehicleCount(); ++i) {
        Vehicle* v = vehicles->vehicleAt(i);
        if (!v) continue;
        math::Vector4 p = vehicles->position(v);
        float dist = length({p.x - at.x, p.y - at.y, p.z - at.z, 0});
        if (best < 0 || dist < best) {
          best = dist;
          nearest = p;
        }
      }
      // best stays -1 when there is no car.
      if (best > 0) {
        if (best < record_->scanRadius &&
            chooseJumpTarget(std::atan2(position_.z - nearest.z, position_.x - nearest.x)))
          hasTarget_ = true;
        // Panic skips the waiting time but still needs a target; without one the frog stays put.
        if (best < record_->panicRadius) changeState(kJump);
      }
    }
  } else if (state_ == kJump) {
    up_ = normalized({kUpKeep * up_.x, kUpKeep * up_.y + kUpFollow, kUpKeep * up_.z, 0});
    // The cap makes t exactly 1 at the end, which triggers the landing below.
    progress_ = std::min(progress_ + speed_ * dt, jumpLength_);
    float t = progress_ / jumpLength_;
    float f = sampleJumpSpline(t) * jumpLength_ / plannedDistance_;
    position_ = {jumpStart_.x + (jumpEnd_.x - jumpStart_.x) * f, jumpStart_.y + (jumpEnd_.y - jumpStart_.y) * f,
                 jumpStart_.z + (jumpEnd_.z - jumpStart_.z) * f, 0};
    if (t >= 1) changeState(kIdle);
  }
  if (hasTarget_) {
    // Angles run from +x toward +z, as in chooseJumpTarget. The frog turns both while sitting and
    // in the air, until landing clears hasTarget_.
    float current = std::atan2(facing_.z, facing_.x) * kRadiansToDegrees;
    float a = math::approachAngleDeg(current, targetAngle_ * kRadiansToDegrees, record_->rotationSpeed * dt) *
              kDegreesToRadians;
    facing_ = {std::cos(a), 0, std::sin(a), 0};
  }
  applyTransform();
}

}  // namespace game::npc
