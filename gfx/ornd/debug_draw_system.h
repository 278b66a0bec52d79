#pragma once

#include "app/gprj/application_base.h"

namespace ornd {

// The statistics display, once the fonts and the HUD renderer exist; the
// debug-draw manager is one of the game's subsystems.
gprj::SubsystemEntry debugDrawEntry();

}  // namespace ornd
