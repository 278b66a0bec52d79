/*
 * Adds the layers a driver needs for intact content and message boundaries, innermost first, and
 * returns the top of the stack.
 */
#include "net/core/drivers/wrap_for_reliability.h"

#include "net/core/drivers/reliable_content.h"

namespace net::core::drivers {

DriverRef wrapForReliability(Driver* inner, std::uint32_t wanted, std::uint32_t linkCount, const mem::PoolRef& pool,
                             std::uint32_t maxMessage) {
  DriverRef result(inner);
  if (!result) return {};
  if ((wanted & CAP_INTACT) && !(result->capabilities() & CAP_INTACT)) {
    result = ReliableContent::create(result.get(), linkCount, pool);
    if (!result) return {};
  }
  // Asks the current top, not the original driver, so a content layer that already keeps
  // boundaries gets nothing more.
  if ((wanted & CAP_BOUNDARIES) && !(result->capabilities() & CAP_BOUNDARIES))
    result = ReliableBoundary::create(result.get(), linkCount, pool, maxMessage);
  return result;
}

}  // namespace net::core::drivers
