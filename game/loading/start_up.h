#pragma once

#include "app/gprj/application_base.h"

namespace game {

// The loading allocator map and the common data loader, whose loading holds
// the level loader back; at shutdown every common file is unloaded first.
gprj::SubsystemEntry commonDataEntry();
// The loading screen, whose own scene's loading holds the level loader back.
// It shows from its start until a script hides it, so the game adds it only
// where the scripts can.
gprj::SubsystemEntry loadingScreenEntry();

}  // namespace game
