#pragma once

#include "app/gprj/application_base.h"

namespace game {

// The minimap importer and the screen fader, made at the end of the start-up
// (a level's "Minimap" section needs the importer), gone first at shutdown.
gprj::SubsystemEntry overlaysEntry();

}  // namespace game
