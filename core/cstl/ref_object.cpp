/*
 * Ends an object's life on its last release; acq_rel ordering makes other holders' writes visible
 * before deletion.
 */
#include "core/cstl/ref_object.h"

#include "core/mem/allocation.h"

namespace cstl {

void RefObject::release() {
  if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) deleteThis();
}

void RefObject::deleteThis() {
  mem::DeleteCaptureScope scope;
  delete this;
  scope.releaseTo(MEM_CALLER_ADDRESS(), mem::systemDefaultPool());
}

}  // namespace cstl
