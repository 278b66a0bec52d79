#pragma once

#include "math/types/vector4.h"
#include "platform/physics/object.h"
#include "vehicle/records/vehicle_records.h"

namespace game {

// The chase camera's follow model: two camera sets, one for standing still
// and one for speed, blended by the car's speed, the camera turning about
// the car's up axis from its forward direction towards where it goes.
class FollowingCamera {
 public:
  // One camera set in the car's frame (x side, y up, z forward), in m/s,
  // radians and metres.
  struct CameraSet {
    float speed = 0;
    math::Vector4 position = {0, 0, 0, 0};
    math::Vector4 lookAt = {0, 0, 0, 0};
    float fov = 0;
    float speedInfluenceOnDirection = 0;
    float angularRelaxation = 0;
  };
  // Where the camera stands and looks, in the world.
  struct View {
    math::Vector4 position;
    math::Vector4 lookAt;
    math::Vector4 up;
    float fov;
  };

  // Below this speed (m/s) the car has no direction of travel.
  static constexpr float kMinDirectionSpeed = 0.1f;

  // km/h to m/s, degrees to radians, the position and look-at scaled by the car's scale.
  static CameraSet convert(const VehicleDefaultCameraData::SpeedDependentParams& params, float scale);

  // The turn from the car's forward direction back to 0.
  void reset() { yaw_ = 0; }
  // The view from the chassis placement and velocity after dt seconds.
  View calculate(const platform::physics::Transform& chassis, const math::Vector4& velocity, float dt);
  // The speed (m/s) of the last calculation.
  float speed() const { return speed_; }
  // Radians about the car's up axis, positive towards its left (+x).
  float yaw() const { return yaw_; }

  // Set 0 slow, set 1 fast.
  CameraSet sets[2];

 private:
  float yaw_ = 0;
  float speed_ = 0;
};

}  // namespace game
