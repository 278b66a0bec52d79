#pragma once

#include <cstdint>

#include "datacompile/type/describe.h"
#include "game/gs/path_profile.h"
#include "vehicle/records/vehicle_records.h"

namespace car_path {

// A computer driver's tuning (controller type 1): how it works the pedal and
// the steering, up to three profiles to follow, and how it paces itself
// against the local player. Leads are in metres, negative behind.
struct AIVehicleControllerData : game::TypifiedData {
  static constexpr const char* kRttiName = "car_path::AIVehicleControllerData";
  static constexpr int kProfiles = 3;
  static constexpr std::int32_t kCatchUpOn = 1;
  template <typename F>
  static void fields(F& f) {
    using D = AIVehicleControllerData;
    f(datacompile::base<game::TypifiedData>, &D::throttleRate, &D::throttleRelease, &D::reserved0, &D::steerRelax,
      &D::profiles, &D::catchUpMode, &D::aheadStart, &D::aheadFull, &D::aheadDivisor, &D::behindStart,
      &D::behindFull, &D::behindFactor, &D::reserved1, &D::speedFactor, &D::endFraction, &D::endFactor,
      &D::startFraction, &D::startFactor);
  }

  // Per second, scaled by the demand, towards full throttle.
  float throttleRate;
  // Relative rate back to no throttle without a demand.
  float throttleRelease;
  float reserved0;
  // Relative rate back to straight without a steering demand.
  float steerRelax;
  // Slots 0 to 2; one without entries is absent.
  PathProfile profiles[kProfiles];
  std::int32_t catchUpMode;
  float aheadStart;
  float aheadFull;
  float aheadDivisor;
  float behindStart;
  float behindFull;
  float behindFactor;
  float reserved1;
  float speedFactor;
  float endFraction;
  float endFactor;
  float startFraction;
  float startFactor;
};

}  // namespace car_path
