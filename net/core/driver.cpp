#include "net/core/driver.h"

#include "core/mem/allocation.h"

namespace net::core {

void Driver::deleteThis() {
  // The pool must outlive the return of the storage the driver itself holds.
  mem::PoolRef pool = pool_;
  mem::DeleteCaptureScope scope;
  delete this;
  scope.releaseTo(MEM_CALLER_ADDRESS(), pool);
}

}  // namespace net::core
