/*
 * Builds the controller of a vehicle from its data block through a table of kinds that other code
 * registers. Data is first checked against the kind's own test, then the matching maker is called
 * and its result handed to the vehicle. Kinds must be registered before creation, or no controller
 * results.
 */
#include "vehicle/controller/vehicle_controller.h"

#include "core/cstl/strings.h"

#include "game/ports/network.h"
#include "game/ports/vehicles.h"
#include "vehicle/vehicle.h"

namespace game {

namespace {

constexpr int kKinds = 4;
const VehicleControllerKind* gKinds[kKinds] = {};

VehicleController* make(int kind, const TypifiedData& data, Vehicle* vehicle) {
  return gKinds[kind] && gKinds[kind]->make ? gKinds[kind]->make(data, vehicle) : nullptr;
}

bool fits(int kind, const datacompile::ImageRelocator& image, const TypifiedData* data) {
  // An unregistered kind accepts any data, but a registered one without a check accepts none.
  return !gKinds[kind] || (gKinds[kind]->holdsData && gKinds[kind]->holdsData(image, data));
}

}  // namespace

void setVehicleControllerKind(int kind, const VehicleControllerKind* entry) {
  if (kind >= 0 && kind < kKinds) gKinds[kind] = entry;
}

bool vehicleControllerDataFits(const datacompile::ImageRelocator& image, const TypifiedData* data) {
  if (!data) return false;
  switch (data->type) {
    case ports::kInputController:
    case ports::kAiController:
      return fits(data->type, image, data);
    case ports::kNetPlayerController:
      // Both kinds must accept the data, because the player's name decides between them only at
      // creation.
      return fits(ports::kNetPlayerController, image, data) && fits(ports::kNetGhostController, image, data);
    default:
      return true;
  }
}

VehicleController* createVehicleController(Vehicle* vehicle, const TypifiedData* data) {
  if (!vehicle || !data) return nullptr;
  VehicleController* controller = nullptr;
  switch (data->type) {
    case ports::kInputController:
    case ports::kAiController:
      controller = make(data->type, *data, vehicle);
      break;
    case ports::kNetPlayerController: {
      ports::Network* network = ports::network();
      const char* local = network ? network->localPlayerName() : "";
      bool isLocal = cstl::compareNoCase(vehicle->name(), local ? local : "") == 0;
      controller = make(isLocal ? ports::kNetPlayerController : ports::kNetGhostController, *data, vehicle);
      // The counter advances even when no controller was made.
      if (network) network->advancePlayerCounter();
      break;
    }
    default:
      return nullptr;
  }
  // On failure the vehicle's present controller is left alone.
  if (controller) vehicle->setController(controller);
  return controller;
}

}  // namespace game
