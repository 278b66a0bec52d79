#pragma once

namespace game {

// The car's action kind in the physics data and the game's wheel-collide
// classes, registered before any physics data is read, gone at shutdown.
// Starting twice finds both registered; stopping what is not there is harmless.
bool startVehicleKit();
void stopVehicleKit();

}  // namespace game
