/*
 * Keeps one registered maker and calls it for a vehicle and data of type 0, otherwise returning
 * null.
 */
#include "vehicle/camera/vehicle_camera.h"

namespace game {

namespace {
VehicleCameraMaker gMaker = nullptr;
}

void setVehicleCameraMaker(VehicleCameraMaker maker) { gMaker = maker; }

VehicleCamera* createVehicleCamera(Vehicle* vehicle, const VehicleDefaultCameraData* data) {
  if (!vehicle || !data || data->type != 0 || !gMaker) return nullptr;
  return gMaker(*data, vehicle);
}

}  // namespace game
