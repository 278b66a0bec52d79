/*
 * Works out where a car is for recording and following a path. The chassis transform supplies the
 * rotation, and the position is then overwritten with the midpoint of two axle means taken from
 * the wheels. Either output may be null and is skipped.
 */
#include "vehicle/car_path/vehicle_frame.h"

#include "game/physics/conversions.h"
#include "vehicle/vehicle.h"

namespace car_path {

namespace pp = platform::physics;

namespace {

constexpr float kAxleBlend = 0.5f;
constexpr math::Matrix44 kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// The mean position of the axle's wheels; false when it has none.
bool axlePosition(const pp::VehicleInstance& kit, int axle, pp::Vector4* out) {
  pp::Vector4 sum{0, 0, 0, 0};
  int n = 0;
  for (int i = 0; i < kit.wheelCount(); ++i) {
    // Wheels are matched by their axle number, so their order in the array does not matter.
    if (kit.data.wheels[static_cast<std::size_t>(i)].axle != axle) continue;
    pp::Vector4 at = kit.wheelTransform(i).translation;
    sum = {sum.x + at.x, sum.y + at.y, sum.z + at.z, 0};
    ++n;
  }
  // Leaves the output untouched and avoids dividing by zero.
  if (n == 0) return false;
  float s = 1.0f / static_cast<float>(n);
  *out = {sum.x * s, sum.y * s, sum.z * s, 0};
  return true;
}

}  // namespace

void computeVehicleFrame(game::Vehicle* vehicle, math::Matrix44* frame, math::Matrix44* transform) {
  if (!vehicle || !vehicle->chassis()) {
    if (frame) *frame = kIdentity;
    if (transform) *transform = kIdentity;
    return;
  }
  const pp::Transform chassis = vehicle->chassis()->transform();
  const math::Matrix44 placed = game::physics::toMatrix44(chassis);
  if (transform) *transform = placed;
  if (!frame) return;
  *frame = placed;
  const pp::VehicleInstance& kit = vehicle->kit();
  pp::Vector4 first = chassis.translation, second;
  // A car of one axle stands on it alone; one without wheels on its chassis.
  if (!axlePosition(kit, 0, &first)) first = chassis.translation;
  // With the second point equal to the first, the blend below returns that same point.
  if (!axlePosition(kit, 1, &second)) second = first;
  frame->m[3][0] = first.x + (second.x - first.x) * kAxleBlend;
  frame->m[3][1] = first.y + (second.y - first.y) * kAxleBlend;
  frame->m[3][2] = first.z + (second.z - first.z) * kAxleBlend;
}

}  // namespace car_path
