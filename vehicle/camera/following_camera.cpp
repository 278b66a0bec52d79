/*
 * Places a chase camera from the chassis transform, its velocity and the frame time. Speed sets
 * the blend between sets[0] and sets[1], which calculate expects in the units convert produces.
 * The yaw eases towards the direction of travel and carries over between calls, so each calculate
 * call advances it by dt until reset clears it.
 */
#include "vehicle/camera/following_camera.h"

#include <algorithm>
#include <cmath>

#include "vehicle/vehicle_vectors.h"

namespace game {

namespace {

constexpr float kKmhToMs = 0.2777778f;
constexpr float kDegToRad = 0.017453292f;

math::Vector4 vec(const platform::physics::Vector4& v) { return {v.x, v.y, v.z, 0}; }

float lerp(float a, float b, float t) { return a + (b - a) * t; }

math::Vector4 lerp(const math::Vector4& a, const math::Vector4& b, float t) {
  return {lerp(a.x, b.x, t), lerp(a.y, b.y, t), lerp(a.z, b.z, t), 0};
}

// The car-frame point turned by yaw about the car's up axis, then placed in the world.
math::Vector4 place(const platform::physics::Transform& chassis, const math::Vector4& p, float yaw) {
  // Positive yaw swings a point behind the car towards -x: at a quarter turn (0, 2.5, -6) becomes
  // (-6, 2.5, 0).
  float c = std::cos(yaw), s = std::sin(yaw);
  float x = p.x * c + p.z * s;
  float z = -p.x * s + p.z * c;
  math::Vector4 world = vec(chassis.translation);
  world = add3(world, scaled(vec(chassis.axis[0]), x));
  world = add3(world, scaled(vec(chassis.axis[1]), p.y));
  return add3(world, scaled(vec(chassis.axis[2]), z));
}

}  // namespace

FollowingCamera::CameraSet FollowingCamera::convert(const VehicleDefaultCameraData::SpeedDependentParams& params,
                                                    float scale) {
  CameraSet set;
  set.speed = params.speed * kKmhToMs;
  set.position = {params.position[0] * scale, params.position[1] * scale, params.position[2] * scale, 0};
  set.lookAt = {params.lookAt[0] * scale, params.lookAt[1] * scale, params.lookAt[2] * scale, 0};
  set.fov = params.fov * kDegToRad;
  set.speedInfluenceOnDirection = params.speedInfluenceOnDirection;
  set.angularRelaxation = params.angularRelaxation;
  return set;
}

FollowingCamera::View FollowingCamera::calculate(const platform::physics::Transform& chassis,
                                                 const math::Vector4& velocity, float dt) {
  speed_ = length3(velocity);
  const CameraSet& slow = sets[0];
  const CameraSet& fast = sets[1];
  float t = 0;
  // Equal or reversed set speeds would divide by zero or flip the blend, so it becomes a step at
  // the fast set's speed.
  if (fast.speed > slow.speed)
    t = std::clamp((speed_ - slow.speed) / (fast.speed - slow.speed), 0.0f, 1.0f);
  else
    t = speed_ >= fast.speed ? 1.0f : 0.0f;

  // The direction of travel in the car's frame; a car backing up keeps the
  // camera behind it rather than swinging it round to the bonnet.
  float side = dot3(velocity, vec(chassis.axis[0]));
  float ahead = dot3(velocity, vec(chassis.axis[2]));
  float travel = 0;
  // In reverse both arguments are negated, measuring the turn from the tail: side 1, ahead -1
  // gives -45 degrees, not 135.
  if (std::sqrt(side * side + ahead * ahead) >= kMinDirectionSpeed)
    travel = ahead >= 0 ? std::atan2(side, ahead) : std::atan2(-side, -ahead);
  float target = lerp(slow.speedInfluenceOnDirection, fast.speedInfluenceOnDirection, t) * travel;
  // The clamp keeps a long frame from overshooting the target; a relaxation of 3 at 1/60 s closes
  // 5% of the gap.
  float relax = std::clamp(lerp(slow.angularRelaxation, fast.angularRelaxation, t) * dt, 0.0f, 1.0f);
  yaw_ += (target - yaw_) * relax;

  View view;
  view.position = place(chassis, lerp(slow.position, fast.position, t), yaw_);
  view.lookAt = place(chassis, lerp(slow.lookAt, fast.lookAt, t), yaw_);
  // World up, so the horizon stays level when the car rolls, although both points lean with the
  // chassis.
  view.up = {0, 1, 0, 0};
  view.fov = lerp(slow.fov, fast.fov, t);
  return view;
}

}  // namespace game
