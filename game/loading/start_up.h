#pragma once

#include "app/gprj/application_base.h"

namespace game {

// The loading allocator map and the common data loader, whose loading holds
// the level loader back; at shutdown every common file is unloaded first.
gprj::SubsystemEntry commonDataEntry();

}  // namespace game
