#pragma once

#include "core/mem/pools/wrapping_pool.h"

namespace sound {

// The sound pool: forwards to a host pool and, when the host has nothing,
// frees the sound code's cached memory and tries once more.
class ProxyPool : public mem::pools::WrappingPool {
 public:
  static constexpr const char* kClassName = "sound::ProxyPool";
  static constexpr const char* kPoolName = "sound-ProxyPool";

  explicit ProxyPool(const mem::PoolRef& host);
  const char* getClassName() const override { return kClassName; }

 protected:
  ~ProxyPool() override = default;
  void* doAllocate(std::size_t size, std::size_t align, mem::CodeAddress addr, std::uint32_t kind) override;
  void* doReallocate(void* block, std::size_t size, std::size_t align, mem::CodeAddress addr,
                     std::uint32_t kind) override;
  void doFree(void* block, mem::CodeAddress addr, std::uint32_t kind) override;
};

// What the pool runs after the purge, before its retry: the engine sets it to
// its release of idle instances while it exists. Null: nothing more.
using IdleReleaseHook = void (*)();
void setIdleReleaseHook(IdleReleaseHook hook);

}  // namespace sound
