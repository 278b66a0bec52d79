#pragma once

#include "app/gprj/application_base.h"

namespace ornd {

// The game's debug drawing, once the fonts and the HUD renderer exist: the
// debug-draw manager with its 1 MiB pool and the statistics display.
gprj::SubsystemEntry debugDrawEntry();

}  // namespace ornd
