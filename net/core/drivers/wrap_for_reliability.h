#pragma once

#include <cstdint>

#include "net/core/drivers/reliable_boundary.h"

namespace net::core::drivers {

// Puts on `inner` what it lacks of CAP_INTACT and CAP_BOUNDARIES: a content
// layer inside, a boundary layer outside. The inner driver itself when it
// lacks nothing that is wanted; null when it is null or a layer cannot be made.
DriverRef wrapForReliability(Driver* inner, std::uint32_t wanted, std::uint32_t linkCount, const mem::PoolRef& pool,
                             std::uint32_t maxMessage = ReliableBoundary::kDefaultMaxMessage);

}  // namespace net::core::drivers
