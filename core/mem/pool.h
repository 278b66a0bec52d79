#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/mem/block_kind.h"
#include "core/mem/code_address.h"

namespace mem {

namespace pools {
class BufferPool;
class WrappingPool;
}
namespace detail {
class PoolResourcesHolder;
}
class PoolRef;

// Pool interface sizes are 32-bit: any request of 4 GiB or more fails.
inline constexpr std::size_t kMaxRequest = 0xFFFFFFFFu;
inline constexpr std::size_t kPoolNameCapacity = 48;

// Abstract, reference-counted memory pool with a process-unique id and a name.
class Pool {
 public:
  explicit Pool(const char* name);
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  virtual const char* getClassName() const = 0;
  virtual pools::WrappingPool* asWrappingPool() { return nullptr; }

  // Non-virtual entry points: size 0 gives null without asking the pool.
  // Inline, since every allocation of the game passes here.
  void* allocate(std::size_t size, std::size_t align, CodeAddress addr, std::uint32_t kind) {
    if (size - 1 >= kMaxRequest) return nullptr;
    return doAllocate(size, align, addr, kind);
  }
  void* reallocate(void* block, std::size_t size, std::size_t align, CodeAddress addr, std::uint32_t kind);
  void free(void* block, CodeAddress addr, std::uint32_t kind) {
    if (block) doFree(block, addr, kind);
  }

  void addRef() { count_.fetch_add(1, std::memory_order_relaxed); }
  void release();

  std::int32_t refCount() const { return count_.load(std::memory_order_relaxed); }
  std::uint32_t id() const { return id_; }
  const char* name() const { return name_; }
  detail::PoolResourcesHolder* resourcesHolder() const { return holder_; }
  void setResourcesHolder(detail::PoolResourcesHolder* holder);

  // Whether a debug pool wraps somewhere along the chain from `pool` inwards.
  static bool isDebugPoolInChain(const PoolRef& pool);
  // The innermost pool of the chain when it is a buffer pool, else null.
  static pools::BufferPool* findBaseBufferPool(Pool* pool);

  // Deleting destructor: bit 0 of flags also returns the object's memory through
  // the global delete operator. The last release calls it with flags 0.
  virtual void destroy(std::uint32_t flags);

 protected:
  virtual ~Pool();

  virtual void* doAllocate(std::size_t size, std::size_t align, CodeAddress addr, std::uint32_t kind) = 0;
  virtual void* doReallocate(void* block, std::size_t size, std::size_t align, CodeAddress addr, std::uint32_t kind) = 0;
  virtual void doFree(void* block, CodeAddress addr, std::uint32_t kind) = 0;

 private:
  std::atomic<std::int32_t> count_{0};
  std::uint32_t id_;
  detail::PoolResourcesHolder* holder_ = nullptr;
  char name_[kPoolNameCapacity];
};

// Counted reference to a pool.
class PoolRef {
 public:
  PoolRef() = default;
  explicit PoolRef(Pool* pool) : pool_(pool) {
    if (pool_) pool_->addRef();
  }
  PoolRef(const PoolRef& other) : PoolRef(other.pool_) {}
  PoolRef(PoolRef&& other) noexcept : pool_(other.pool_) { other.pool_ = nullptr; }
  ~PoolRef() {
    if (pool_) pool_->release();
  }
  PoolRef& operator=(const PoolRef& other) {
    reset(other.pool_);
    return *this;
  }
  PoolRef& operator=(PoolRef&& other) noexcept {
    if (this != &other) {
      Pool* old = pool_;
      pool_ = other.pool_;
      other.pool_ = nullptr;
      if (old) old->release();
    }
    return *this;
  }

  void reset(Pool* pool = nullptr) {
    if (pool == pool_) return;
    if (pool) pool->addRef();
    Pool* old = pool_;
    pool_ = pool;
    if (old) old->release();
  }

  Pool* get() const { return pool_; }
  Pool* operator->() const { return pool_; }
  explicit operator bool() const { return pool_ != nullptr; }
  bool isUnique() const { return pool_ && pool_->refCount() == 1; }
  bool operator==(const PoolRef& other) const { return pool_ == other.pool_; }

  static const PoolRef& null();

 private:
  Pool* pool_ = nullptr;
};

}  // namespace mem
