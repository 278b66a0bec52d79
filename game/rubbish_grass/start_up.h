#pragma once

#include "app/gprj/application_base.h"

namespace game {

// The grass and rubbish importers' share of start-up and shutdown, made once
// the import-handler registry and the timer collection exist.
gprj::SubsystemEntry rubbishAndGrassEntry();

}  // namespace game
