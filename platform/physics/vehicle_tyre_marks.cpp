/*
 * Keeps a strip of mark points for each wheel in a fixed-size ring, fed from the car's wheel
 * states. For a wheel in contact, an update builds the two edges of its print and a strength from
 * its skid energy, and stores them once they lie far enough from the newest point. A wheel that
 * has lost contact closes its strip with a zero-strength copy of that point. The rings must be
 * sized by init before an update has anywhere to write.
 */
#include "platform/physics/vehicle_tyre_marks.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/vehicle_instance.h"

namespace platform::physics {

namespace {

// Points lie at least this far apart, or a wheel's width when wider.
constexpr float kMinSpacing = 0.1f;

float distance2(const Vector4& a, const Vector4& b) {
  float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return x * x + y * y + z * z;
}

}  // namespace

void VehicleTyreMarks::init(int wheelCount, int pointsPerWheel) {
  // At least one slot, because the ring arithmetic divides by this number.
  pointsPerWheel_ = std::max(pointsPerWheel, 1);
  rings_.assign(static_cast<std::size_t>(std::max(wheelCount, 0)), Ring());
  for (Ring& ring : rings_) ring.points.resize(static_cast<std::size_t>(pointsPerWheel_));
}

void VehicleTyreMarks::clear() {
  // The slots keep their storage; only the bookkeeping is reset, so the next contact starts a new
  // strip at once.
  for (Ring& ring : rings_) ring.next = ring.count = 0, ring.onGround = false;
}

int VehicleTyreMarks::pointCount(int wheel) const { return rings_[static_cast<std::size_t>(wheel)].count; }

const TyremarkPoint& VehicleTyreMarks::point(int wheel, int i) const {
  const Ring& ring = rings_[static_cast<std::size_t>(wheel)];
  // Once the ring is full, the slot to be overwritten next is the oldest. With 4 slots and 6
  // points written, next is 2, so the points are read from slots 2, 3, 0, 1.
  int oldest = ring.count < pointsPerWheel_ ? 0 : ring.next;
  return ring.points[static_cast<std::size_t>((oldest + i) % pointsPerWheel_)];
}

float VehicleTyreMarks::strengthOf(float energyDensity) const {
  // An empty or reversed range cannot be divided by, so the strength becomes a plain switch at the
  // minimum.
  if (!(maxTyremarkEnergy > minTyremarkEnergy)) return energyDensity > minTyremarkEnergy ? 255.0f : 0.0f;
  return 255.0f * std::clamp((energyDensity - minTyremarkEnergy) / (maxTyremarkEnergy - minTyremarkEnergy), 0.0f, 1.0f);
}

void VehicleTyreMarks::add(Ring& ring, const TyremarkPoint& point) {
  ring.points[static_cast<std::size_t>(ring.next)] = point;
  ring.next = (ring.next + 1) % pointsPerWheel_;
  ring.count = std::min(ring.count + 1, pointsPerWheel_);
}

void VehicleTyreMarks::update(const VehicleInstance& vehicle) {
  int wheels = std::min(wheelCount(), vehicle.wheelCount());
  Transform chassis = vehicle.chassis()->transform();
  const Vector4& r = vehicle.data.chassisRight;
  Vector4 side = {chassis.axis[0].x * r.x + chassis.axis[1].x * r.y + chassis.axis[2].x * r.z,
                  chassis.axis[0].y * r.x + chassis.axis[1].y * r.y + chassis.axis[2].y * r.z,
                  chassis.axis[0].z * r.x + chassis.axis[1].z * r.y + chassis.axis[2].z * r.z, 0};
  for (int i = 0; i < wheels; ++i) {
    Ring& ring = rings_[static_cast<std::size_t>(i)];
    const VehicleWheelState& w = vehicle.wheel(i);
    if (!w.contactBody) {
      if (ring.onGround && ring.count > 0) {
        // Copied, so that the strip's real last point keeps its strength.
        TyremarkPoint last = point(i, ring.count - 1);
        last.strength = 0;
        add(ring, last);
      }
      ring.onGround = false;
      continue;
    }
    float half = 0.5f * vehicle.data.wheels[static_cast<std::size_t>(i)].width;
    const Vector4& c = w.contactPoint;
    TyremarkPoint next = {{c.x - side.x * half, c.y - side.y * half, c.z - side.z * half, 0},
                          {c.x + side.x * half, c.y + side.y * half, c.z + side.z * half, 0},
                          strengthOf(w.skidEnergyDensity)};
    float spacing = std::max(kMinSpacing, 2 * half);
    // A wheel that just touched down gets a point whatever the distance. Otherwise the squared
    // distance is compared: a 0.25 wide wheel needs 0.0625.
    bool far = !ring.onGround || ring.count == 0 ||
               distance2(point(i, ring.count - 1).left, next.left) >= spacing * spacing;
    if (far) add(ring, next);
    ring.onGround = true;
  }
}

}  // namespace platform::physics
