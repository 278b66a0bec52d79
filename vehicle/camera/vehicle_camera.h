#pragma once

#include "math/types/vector4.h"
#include "vehicle/records/vehicle_records.h"
#include "vehicle/vehicles_pool.h"

namespace gfx {
struct Camera;
}
namespace inp {
class Device;
}

namespace game {

class Vehicle;

// What a car's camera produces each frame: the camera and the point it looks
// at relative to the anchor, the up vector, the anchor in the world, and the
// lens.
struct VehicleCameraPose {
  math::Vector4 offset = {0, 0, -1, 0};
  math::Vector4 lookAt = {0, 0, 0, 0};
  math::Vector4 up = {0, 1, 0, 0};
  math::Vector4 anchor = {0, 0, 0, 0};
  // Radians.
  float fov = 1.0471976f;
  float focalScale = 1.0f;
  float cropCenter[2] = {0, 0};
  // The length of the offset.
  float distance = 0.0f;
  float aspect = 1.3333334f;
  float nearPlane = 2.0f;
  float farPlane = 20000.0f;
};

// The camera a car is seen through; owned by its vehicle.
class VehicleCamera : public VehiclesPoolObject {
 public:
  explicit VehicleCamera(Vehicle* vehicle) : vehicle(vehicle) {}
  virtual ~VehicleCamera() = default;
  VehicleCamera(const VehicleCamera&) = delete;
  VehicleCamera& operator=(const VehicleCamera&) = delete;

  // Tuning re-read, state and shakes cleared, the car's orientation taken as rest.
  virtual void reset() = 0;
  virtual void update(float dt) = 0;
  // Blends from the given pose into the follow camera.
  virtual void startTransition(const VehicleCameraPose& source, float fov, const float crop[2], float blendTime) = 0;
  // Stops following and watches the car.
  virtual void detach(bool waitUntilLanded, bool keepOffset, float stopTime) = 0;
  virtual void startCamera() = 0;
  virtual void winnerCamera() = 0;
  virtual void startShake(int slot, float strength) = 0;
  virtual void stopShake(int slot) = 0;
  // The last pose into the render camera.
  virtual void apply(gfx::Camera& camera) = 0;
  // False while a transition runs.
  virtual bool isSettled() const = 0;
  // A named tuning value as a typed value text; true when the name was the camera's.
  virtual bool setParameter(int group, const char* name, int index, const char* value) = 0;
  // The look events from the device with the layout.
  virtual void setInput(inp::Device* device, int layout) = 0;

 protected:
  Vehicle* vehicle;
};

// Builds the follow camera of a car from its data; null when it cannot.
using VehicleCameraMaker = VehicleCamera* (*)(const VehicleDefaultCameraData& data, Vehicle* vehicle);

// The maker of camera data of type 0; null takes it away.
void setVehicleCameraMaker(VehicleCameraMaker maker);

// The default camera for camera data of type 0, null for any other type or
// without a maker.
VehicleCamera* createVehicleCamera(Vehicle* vehicle, const VehicleDefaultCameraData* data);

}  // namespace game
