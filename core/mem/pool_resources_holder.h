#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/mem/pool.h"

namespace mem::detail {

// Counted owner of what a pool lives on. A pool and its wrappers share one
// holder, so the block goes back to its host only when the last of them is gone.
// The holder lives inside the memory it releases and is never deleted itself.
class PoolResourcesHolder {
 public:
  PoolResourcesHolder() = default;
  PoolResourcesHolder(const PoolResourcesHolder&) = delete;
  PoolResourcesHolder& operator=(const PoolResourcesHolder&) = delete;

  void addRef() { count_.fetch_add(1, std::memory_order_relaxed); }
  void release();
  std::int32_t refCount() const { return count_.load(std::memory_order_relaxed); }

 protected:
  virtual ~PoolResourcesHolder() = default;
  virtual void releaseResources() = 0;

 private:
  std::atomic<std::int32_t> count_{0};
};

// The pool's lock lives in the caller's buffer: only its destructor runs.
class PRH_CriticalSectionPtr : public PoolResourcesHolder {
 public:
  explicit PRH_CriticalSectionPtr(std::recursive_mutex* lock) : lock_(lock) {}

 protected:
  void releaseResources() override;

 private:
  std::recursive_mutex* lock_;
};

// The pool lives in one block taken from a host pool.
class PRH_SingleAllocationFromHostPool : public PoolResourcesHolder {
 public:
  PRH_SingleAllocationFromHostPool(void* block, const PoolRef& host, std::uint32_t kind)
      : block_(block), host_(host), kind_(kind) {}

 protected:
  void releaseResources() override;

 private:
  void* block_;
  PoolRef host_;
  std::uint32_t kind_;
};

class PRH_SingleAllocationFromHostPool_CriticalSectionPtr : public PRH_SingleAllocationFromHostPool {
 public:
  PRH_SingleAllocationFromHostPool_CriticalSectionPtr(std::recursive_mutex* lock, void* block,
                                                      const PoolRef& host, std::uint32_t kind)
      : PRH_SingleAllocationFromHostPool(block, host, kind), lock_(lock) {}

 protected:
  void releaseResources() override;

 private:
  std::recursive_mutex* lock_;
};

}  // namespace mem::detail
