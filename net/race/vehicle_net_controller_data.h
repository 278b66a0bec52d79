#pragma once

#include "datacompile/type/describe.h"
#include "vehicle/records/vehicle_records.h"

namespace rk7net {

// The tuning of a network race's controllers (controller type 2): the input
// controller's response curve and steering speeds, which the remote cars'
// controller keeps and lets be set.
struct VehicleNetControllerData : game::TypifiedData {
  static constexpr const char* kRttiName = "rk7net::VehicleNetControllerData";
  template <typename F>
  static void fields(F& f) {
    using D = VehicleNetControllerData;
    f(datacompile::base<game::TypifiedData>, &D::slopeChangePointX, &D::initialSlope, &D::forwYSpeed, &D::forwXSpeed,
      &D::backYSpeed, &D::backXSpeed);
  }
  float slopeChangePointX;
  float initialSlope;
  float forwYSpeed;
  float forwXSpeed;
  float backYSpeed;
  float backXSpeed;
};

}  // namespace rk7net
