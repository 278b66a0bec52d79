#include "net/core/detail/generic_link.h"

namespace net::core::detail {

GenericLink::~GenericLink() { processors_.count = 0; }

bool GenericLink::addPacketsProcessor(IncomingPacketsProcessor* processor) {
  std::lock_guard guard(lock_);
  return processors_.add(processor, "link");
}

void GenericLink::removePacketsProcessor(IncomingPacketsProcessor* processor) {
  std::lock_guard guard(lock_);
  processors_.remove(processor);
}

void GenericLink::clearProcessors() {
  std::lock_guard guard(lock_);
  processors_.count = 0;
}

void GenericLink::deliver(const void* data, unsigned size) {
  std::lock_guard guard(lock_);
  ProcessorArray<IncomingPacketsProcessor> copy = processors_;
  if (copy.count == 0) return;
  LinkRef self(this);
  for (std::uint32_t i = 0; i < copy.count; ++i) copy.items[i]->onPacket(self, data, size);
}

void GenericLink::notifyStateChanged() {
  ProcessorArray<IncomingPacketsProcessor> copy;
  {
    std::lock_guard guard(lock_);
    copy = processors_;
  }
  if (copy.count == 0) return;
  LinkRef self(this);
  for (std::uint32_t i = 0; i < copy.count; ++i) copy.items[i]->onLinkStateChanged(self);
}

void ContainedGenericLink::close() {
  if (changeState(LINK_OPEN, LINK_CLOSED)) notifyStateChanged();
}

void ContainedGenericLink::recycle() {
  clearProcessors();
  setState(LINK_FREE);
}

}  // namespace net::core::detail
