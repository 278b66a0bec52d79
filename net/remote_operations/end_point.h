#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

#include "core/cstl/ref_object.h"
#include "core/mem/pool.h"
#include "net/remote_operations/interface.h"
#include "net/remote_operations/pool_allocator.h"

namespace remop {

// What the sessions of one side share: the pool, the registry of stub
// factories that turns a reference from the wire into a stub, and the
// well-known hosted objects a peer may call by key.
class EndPoint : public cstl::RefObject, public detail::InterfaceRegistrator {
 public:
  explicit EndPoint(const mem::PoolRef& pool);
  ~EndPoint() override;

  void deleteThis() override;

  // The first registration of a type id wins.
  void registerStubFactory(std::uint32_t word, std::uint32_t typeId, StubFactory factory) override;
  // All zeros when the type id is not registered.
  StubFactoryEntry findStubFactory(std::uint32_t typeId);

  // Replaces (and releases) the object kept under the info's key; null keeps
  // a null entry. The object is hosted here.
  void setInstance(InterfaceInfo info, InterfaceBase* object);
  InterfaceRef findInstance(std::int32_t instanceKey);

  // Keys of objects this side hosts: 0x100, 0x200 ... never with bit 31 set,
  // so peers release them; the ids repeat after 0x7FFFFF keys.
  std::int32_t allocateInstanceKey();

  const mem::PoolRef& pool() const { return pool_; }
  // What stub factories are given.
  mem::PoolRef* poolRef() { return &pool_; }

 private:
  template <typename K, typename V>
  using Table = std::map<K, V, std::less<>, detail::PoolAllocator<std::pair<const K, V>>>;

  mem::PoolRef pool_;
  std::atomic<std::uint32_t> nextInstanceId_{1};
  Table<std::uint32_t, StubFactoryEntry> stubFactories_;
  std::mutex stubFactoriesLock_;
  Table<std::int32_t, InterfaceRef> instances_;
  std::mutex instancesLock_;
};

using EndPointRef = cstl::RefPtr<EndPoint>;

}  // namespace remop
