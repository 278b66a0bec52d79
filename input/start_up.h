#pragma once

#include "app/gprj/application_base.h"

namespace inp {

// The input system and its device list, made over the main window.
gprj::SubsystemEntry inputDriverEntry();
// The devices started, then the key sequences; the controller capabilities
// and the vibration system are among the game's subsystems.
gprj::SubsystemEntry inputEntry();

}  // namespace inp
