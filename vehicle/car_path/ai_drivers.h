#pragma once

#include "app/gprj/application_base.h"

namespace car_path {

// The computer drivers from start-up to shutdown: controller kind 1 of the
// controller factory, the respawn-profile importer and the profile writer.
gprj::SubsystemEntry aiDriversEntry();

}  // namespace car_path
