#include "vehicle/car_path/ai_drivers.h"

#include "datacompile/type/compiled_type.h"
#include "game/ports/vehicles.h"
#include "vehicle/car_path/ai_vehicle_controller.h"
#include "vehicle/vehicle.h"

namespace car_path {

namespace {

game::VehicleController* makeDriver(const game::TypifiedData& data, game::Vehicle* vehicle) {
  return new AIVehicleController(static_cast<const AIVehicleControllerData&>(data), vehicle);
}

// The record, and every profile of it a list that can be walked by its count.
bool holdsDriverData(const datacompile::ImageRelocator& image, const game::TypifiedData* data) {
  const AIVehicleControllerData* d = image.objectAt<AIVehicleControllerData>(data);
  if (!d) return false;
  for (const PathProfile& profile : d->profiles)
    if (entriesProblem(profile.entries)) return false;
  return true;
}

const game::VehicleControllerKind kDriverKind = {&makeDriver, &holdsDriverData};

}  // namespace

bool startAiDrivers() {
  game::setVehicleControllerKind(game::ports::kAiController, &kDriverKind);
  return true;
}

void stopAiDrivers() { game::setVehicleControllerKind(game::ports::kAiController, nullptr); }

bool giveComputerDriver(game::Vehicle* vehicle, const game::Vehicle* model) {
  if (!vehicle || !model) return false;
  const auto* driver = dynamic_cast<const AIVehicleController*>(model->getController());
  if (!driver) return false;
  // The model's data lives in the level's image, not in its controller.
  vehicle->setController(new AIVehicleController(driver->data(), vehicle));
  return true;
}

}  // namespace car_path
