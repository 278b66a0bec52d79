#include "core/mem/pools/wrapping_pool.h"

#include "core/qo/events.h"

namespace mem::pools {

WrappingPool::WrappingPool(const PoolRef& wrapped, const char* className, const char* name)
    : Pool(name), wrapped_(wrapped) {
  qo::events::wrappingPoolCreated(id(), wrapped_ ? wrapped_->id() : 0, className, this->name());
}

// The wrapped pool goes after the end record; the base destructor may then
// free the block this wrapper lives in.
WrappingPool::~WrappingPool() { qo::events::poolDestroyed(id()); }

}  // namespace mem::pools
