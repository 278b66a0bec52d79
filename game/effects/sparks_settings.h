#pragma once

#include <cstdint>

namespace game::sparks {

// A "SparksManagerExporter" section's record.
struct SparksSettings {
  static constexpr const char* kRttiName = "game::sparks::SparksSettings";
  template <typename F>
  static void fields(F& f) {
    f(&SparksSettings::SparkVelocity, &SparksSettings::MinScale, &SparksSettings::MaxScale,
      &SparksSettings::ScaleVelocity, &SparksSettings::TimeLeft, &SparksSettings::Spread,
      &SparksSettings::PositionSpread, &SparksSettings::MinCollisionSpeed, &SparksSettings::MaxCollisionSpeed,
      &SparksSettings::ReflectAngle, &SparksSettings::MaxSparksOnCollision);
  }

  float SparkVelocity;       // along the spark's own -x, in its own units per second
  float MinScale;            // thickness, and the length at the slowest contact
  float MaxScale;            // the length at the fastest contact
  float ScaleVelocity;       // the length's factor every update
  float TimeLeft;            // life used per second, of 1
  float Spread;              // degrees about the surface normal
  float PositionSpread;      // radius about the contact point
  float MinCollisionSpeed;   // the slowest sliding speed that makes sparks
  float MaxCollisionSpeed;   // the sliding speed of the most and longest sparks
  float ReflectAngle;        // degrees: the largest tilt away from the surface
  std::uint32_t MaxSparksOnCollision;
};
static_assert(sizeof(SparksSettings) == 44);

}  // namespace game::sparks
