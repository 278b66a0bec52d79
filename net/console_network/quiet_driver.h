#pragma once

#include "net/core/driver.h"

namespace con {

// Waits until `driver` is the driver's only holder: no link of it is held, so
// none of its threads is inside a delivery, and dropping it ends those threads.
// Links pin their driver while a delivery runs; the processors of a link are
// called on a copy of its list, so leaving the list alone does not wait for them.
// Gives up after the longest a connect may block.
void waitUntilOnlyHolder(const net::core::DriverRef& driver);

}  // namespace con
