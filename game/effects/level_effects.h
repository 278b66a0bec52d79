#pragma once

#include "app/gprj/application_base.h"

namespace game::effects {

// The level's calls to the sparks and the trails, installed from start-up to
// shutdown; each goes to its importer while it exists.
gprj::SubsystemEntry levelEffectsEntry();

}  // namespace game::effects
