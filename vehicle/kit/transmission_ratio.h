#pragma once

#include <optional>

#include "platform/physics/vehicle_instance.h"

namespace game {

// The primary transmission ratio that has the engine reach maxRPM at the
// speed (km/h) in a gear of ratio 1, with the effective wheel radius the sum
// of each wheel's radius times its torque ratio. None when the speed or the
// radius is not positive.
std::optional<float> primaryTransmissionRatio(const platform::physics::VehicleInstance& kit, float topSpeedKmh);

}  // namespace game
