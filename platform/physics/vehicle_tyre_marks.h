#pragma once

#include <cstdint>

#include "platform/physics/vehicle_components.h"

namespace platform::physics {

class VehicleInstance;

// One point of a tyre mark strip: the two edges of the wheel's print on the
// ground and how dark it is (0 to 255).
struct TyremarkPoint {
  Vector4 left;
  Vector4 right;
  float strength;
};

// The marks the wheels leave: per wheel a ring of the last points. A point's
// strength grows from 0 at minTyremarkEnergy to 255 at maxTyremarkEnergy of
// the wheel's skid energy density; a wheel off the ground ends its strip with
// a point of strength 0.
class VehicleTyreMarks {
 public:
  static constexpr int kDefaultPointsPerWheel = 128;

  float minTyremarkEnergy = 0.0f;
  float maxTyremarkEnergy = 0.0f;

  void init(int wheelCount, int pointsPerWheel);
  int pointsPerWheel() const { return pointsPerWheel_; }
  int wheelCount() const { return static_cast<int>(rings_.size()); }
  // Points written so far for the wheel (at most pointsPerWheel), and the
  // i-th of them, the oldest first.
  int pointCount(int wheel) const;
  const TyremarkPoint& point(int wheel, int i) const;
  float strengthOf(float energyDensity) const;

  // A point per wheel once it moved a point's spacing from the last one.
  void update(const VehicleInstance& vehicle);
  void clear();

 private:
  struct Ring {
    KitList<TyremarkPoint> points;
    int next = 0;
    int count = 0;
    bool onGround = false;
  };
  void add(Ring& ring, const TyremarkPoint& point);

  KitList<Ring> rings_;
  int pointsPerWheel_ = 0;
};

}  // namespace platform::physics
