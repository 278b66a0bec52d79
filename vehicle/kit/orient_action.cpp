/*
 * Steers a body's orientation with a spring and a damper. The remaining turn is the quaternion
 * target × conjugate(rotation), from which applyAction takes an angle and an axis and applies two
 * angular impulses. The step length is not used, so strength and damping act per step.
 */
#include "vehicle/kit/orient_action.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/system.h"

namespace game {

namespace pp = platform::physics;

namespace {

// a × conjugate(b).
pp::Vector4 timesConjugate(const pp::Vector4& a, const pp::Vector4& b) {
  float bx = -b.x, by = -b.y, bz = -b.z, bw = b.w;
  return {a.w * bx + a.x * bw + a.y * bz - a.z * by, a.w * by - a.x * bz + a.y * bw + a.z * bx,
          a.w * bz + a.x * by - a.y * bx + a.z * bw, a.w * bw - a.x * bx - a.y * by - a.z * bz};
}

float turnAngle(const pp::Vector4& r) {
  // q and -q are the same rotation, so the absolute w gives the shorter turn: w = ±0.7071 is a
  // quarter turn. Rounding can push w past 1, where acos would return NaN.
  float w = std::fabs(r.w);
  return w >= 1.0f ? 0.0f : 2.0f * std::acos(w);
}

}  // namespace

OrientAction::OrientAction(pp::RigidBody* body, float strength, float damping)
    : strength(strength), damping(damping), body_(body) {}

cstl::RefPtr<OrientAction> OrientAction::create(pp::RigidBody* body, float strength, float damping) {
  if (!body) return {};
  return pp::create<OrientAction>(body, strength, damping);
}

float OrientAction::angleToTarget() const { return turnAngle(timesConjugate(target, body_->rotation())); }

void OrientAction::applyAction(pp::World&, float) {
  pp::Vector4 r = timesConjugate(target, body_->rotation());
  float angle = turnAngle(r);
  // The damper is skipped here as well as the spring.
  if (angle < kIdleAngle) return;
  float length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
  // Normalises the axis and flips it for a negative w, to match the shorter turn that turnAngle
  // measured.
  float scale = length > 0 ? (r.w < 0 ? -1.0f : 1.0f) / length : 0.0f;
  float spring = strength * body_->mass() * angle * scale;
  body_->applyAngularImpulse({r.x * spring, r.y * spring, r.z * spring, 0});
  pp::Vector4 spin = body_->angularVelocity();
  float damper = -damping * body_->mass();
  body_->applyAngularImpulse({spin.x * damper, spin.y * damper, spin.z * damper, 0});
}

cstl::RefPtr<pp::Action> OrientAction::cloneFor(const pp::System& from, const pp::System& to) const {
  const auto& bodies = from.rigidBodies();
  auto at = std::find_if(bodies.begin(), bodies.end(), [&](const auto& b) { return b.get() == body_.get(); });
  // Counterparts are matched by their position in the two body lists.
  auto index = static_cast<std::size_t>(at - bodies.begin());
  if (at == bodies.end() || index >= to.rigidBodies().size()) return {};
  return create(to.rigidBodies()[index].get(), strength, damping);
}

}  // namespace game
