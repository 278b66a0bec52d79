#pragma once

#include "app/gprj/application_base.h"

namespace game {

// The occlusion importers' share of start-up and shutdown, made once the
// import-handler registry exists; the entry installs the occlusion port.
gprj::SubsystemEntry occlusionEntry();

}  // namespace game
