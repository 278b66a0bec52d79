/*
 * Keeps stub factories by type id and hosted objects by instance key, each table under its own
 * mutex and with nodes from the given pool, and generates keys for hosted objects. Lookups return
 * copies, so a result stays usable once the lock is released.
 */
#include "net/remote_operations/end_point.h"

#include <utility>

#include "core/mem/allocation.h"

namespace remop {

EndPoint::EndPoint(const mem::PoolRef& pool)
    : pool_(pool),
      stubFactories_(detail::PoolAllocator<Table<std::uint32_t, StubFactoryEntry>::value_type>(pool)),
      instances_(detail::PoolAllocator<Table<std::int32_t, InterfaceRef>::value_type>(pool)) {}

EndPoint::~EndPoint() {
  // Declared before the second guard, so it is destroyed after it: the hosted objects are released
  // with neither lock held.
  Table<std::int32_t, InterfaceRef> instances(instances_.get_allocator());
  {
    std::lock_guard guard(instancesLock_);
    instances.swap(instances_);
  }
  std::lock_guard guard(stubFactoriesLock_);
  stubFactories_.clear();
}

void EndPoint::deleteThis() {
  // Copied because delete this destroys pool_, while releaseTo still needs the pool afterwards.
  mem::PoolRef pool = pool_;
  mem::DeleteCaptureScope scope;
  delete this;
  scope.releaseTo(MEM_CALLER_ADDRESS(), pool);
}

void EndPoint::registerStubFactory(std::uint32_t word, std::uint32_t typeId, StubFactory factory) {
  std::lock_guard guard(stubFactoriesLock_);
  stubFactories_.try_emplace(typeId, StubFactoryEntry{typeId, word, factory});
}

StubFactoryEntry EndPoint::findStubFactory(std::uint32_t typeId) {
  std::lock_guard guard(stubFactoriesLock_);
  auto it = stubFactories_.find(typeId);
  return it != stubFactories_.end() ? it->second : StubFactoryEntry{};
}

void EndPoint::setInstance(InterfaceInfo info, InterfaceBase* object) {
  InterfaceInfoRecord record{};
  info(record);
  InterfaceRef replaced(object);
  std::lock_guard guard(instancesLock_);
  // The earlier object is released after the lock, in `replaced`.
  std::swap(instances_[record.instanceKey], replaced);
}

InterfaceRef EndPoint::findInstance(std::int32_t instanceKey) {
  std::lock_guard guard(instancesLock_);
  auto it = instances_.find(instanceKey);
  return it != instances_.end() ? it->second : InterfaceRef();
}

std::int32_t EndPoint::allocateInstanceKey() {
  // Relaxed order suffices, since only the distinct ids matter. Id 0x123 gives key 0x12300: the
  // low byte stays 0 and the mask clears bit 31.
  const std::uint32_t id = nextInstanceId_.fetch_add(1, std::memory_order_relaxed);
  return static_cast<std::int32_t>((id << 8) & 0x7FFFFFFFu);
}

}  // namespace remop
