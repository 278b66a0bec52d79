#pragma once

#include "core/mem/pool.h"

namespace mem::pools {

// A pool that forwards its requests to another pool and keeps it alive.
class WrappingPool : public Pool {
 public:
  WrappingPool(const PoolRef& wrapped, const char* className, const char* name);

  WrappingPool* asWrappingPool() override { return this; }
  const PoolRef& getWrappedPool() const { return wrapped_; }

 protected:
  ~WrappingPool() override;

 private:
  PoolRef wrapped_;
};

}  // namespace mem::pools
