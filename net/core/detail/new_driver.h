#pragma once

#include <utility>

#include "core/mem/allocation.h"

namespace net::core::detail {

// Places a driver in `pool`. Null when the pool gives no memory or the
// constructor recorded a failure in ok(); such a driver is deleted at once.
template <typename T, typename... A>
T* newDriver(const mem::PoolRef& pool, A&&... args) {
  T* driver = new (MEM_NEW_IN(pool)) T(std::forward<A>(args)...);
  if (driver && !driver->ok()) {
    driver->deleteThis();
    return nullptr;
  }
  return driver;
}

}  // namespace net::core::detail
