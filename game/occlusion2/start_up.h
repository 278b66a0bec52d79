#pragma once

#include "app/gprj/application_base.h"

namespace game {

// The occlusion port over the occlusion importers, which the game's
// subsystem creation makes.
gprj::SubsystemEntry occlusionEntry();

}  // namespace game
