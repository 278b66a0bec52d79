/*
 * Tells whether a car or controller pointer from a script still belongs to a car the importer
 * lists, and runs the position calls whose vectors or marker may be null.
 */
#include "bindings/vehicles/vehicle_adapters.h"

#include "vehicle/vehicle_importer.h"

namespace bindings::vehicles {

bool liveVehicle(game::Vehicle* vehicle) {
  game::VehicleImporter* importer = game::VehicleImporter::get();
  return importer && importer->entryIndexOf(vehicle) >= 0;
}

bool liveController(game::VehicleController* controller) {
  game::VehicleImporter* importer = game::VehicleImporter::get();
  if (!importer) return false;
  // The pointer is only compared, not followed, since its controller may already be deleted.
  for (std::uint32_t i = 0; i < importer->count(); ++i)
    if (importer->entry(i).vehicle->getController() == controller) return true;
  return false;
}

void writePosition(const game::Vehicle& vehicle, math::Vector4* position, math::Vector4* forward) {
  math::Vector4 at, ahead;
  vehicle.getPositionLua(&at, &ahead);
  if (position) *position = at;
  if (forward) *forward = ahead;
}

void placeAt(game::Vehicle& vehicle, const vmrk::MARKER_DESCR* marker) {
  if (marker) vehicle.place(game::markerPlacement(*marker));
}

}  // namespace bindings::vehicles
