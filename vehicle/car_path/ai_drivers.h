#pragma once

#include "app/gprj/application_base.h"

namespace car_path {

// The computer drivers from start-up to shutdown: controller kind 1 of the
// controller factory. The respawn-profile importer and the profile writer
// are among the game's subsystems.
gprj::SubsystemEntry aiDriversEntry();

}  // namespace car_path
