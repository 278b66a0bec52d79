#pragma once

#include "math/types/matrix44.h"

namespace game {
class Vehicle;
}

namespace car_path {

// The frame samples are recorded in and followers compare against: the
// chassis rotation, placed halfway between the first and the second axle
// (each axle at the mean of its wheels' positions). transform, when given,
// receives the chassis transform. Without a vehicle both are the identity.
void computeVehicleFrame(game::Vehicle* vehicle, math::Matrix44* frame, math::Matrix44* transform = nullptr);

}  // namespace car_path
