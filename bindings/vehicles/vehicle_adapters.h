#pragma once

#include "game/vmrk/marker_import.h"
#include "math/types/vector4.h"
#include "vehicle/controller/vehicle_controller.h"
#include "vehicle/vehicle.h"

// What the vehicle bindings do by hand: the liveness checks of car and
// controller handles, and the operations a script may hand null.
namespace bindings::vehicles {

// A car handle is followed only while the importer lists its car (a level
// unload deletes them all).
bool liveVehicle(game::Vehicle* vehicle);
// A controller handle only while a listed car is driven by it: a car deletes
// the controller it replaces.
bool liveController(game::VehicleController* controller);

// The chassis position and forward direction as (x, y, z, 0), into the
// vectors given; a null one is passed over.
void writePosition(const game::Vehicle& vehicle, math::Vector4* position, math::Vector4* forward);
// At the marker's transform; nothing for null.
void placeAt(game::Vehicle& vehicle, const vmrk::MARKER_DESCR* marker);

}  // namespace bindings::vehicles
