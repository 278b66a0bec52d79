#pragma once

#include "app/gprj/application_base.h"

namespace game {

// The car's action kind in the physics data and the game's wheel-collide
// classes, registered before any physics data is read, gone at shutdown.
gprj::SubsystemEntry vehicleKitEntry();

}  // namespace game
