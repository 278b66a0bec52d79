#include "net/core/detail/generic_link.h"

namespace net::core::detail {

GenericLink::~GenericLink() { processors_.count = 0; }

bool GenericLink::addPacketsProcessor(IncomingPacketsProcessor* processor) {
  std::lock_guard guard(lock_);
  return processors_.add(processor, "link");
}

void GenericLink::removePacketsProcessor(IncomingPacketsProcessor* processor) {
  std::unique_lock guard(lock_);
  processors_.remove(processor);
  // Also when it was no longer listed: it may have removed itself from inside
  // a call that has not ended yet.
  if (!calledFromAnotherThread(processor)) return;
  ++waiters_;
  callEnded_.wait(guard, [&] { return !calledFromAnotherThread(processor); });
  --waiters_;
}

void GenericLink::clearProcessors() {
  std::lock_guard guard(lock_);
  processors_.count = 0;
}

bool GenericLink::beginCall(Call& call) {
  std::lock_guard guard(lock_);
  if (!processors_.contains(call.processor)) return false;
  call.next = calls_;
  calls_ = &call;
  return true;
}

void GenericLink::endCall(Call& call) {
  std::lock_guard guard(lock_);
  Call** at = &calls_;
  while (*at != &call) at = &(*at)->next;
  *at = call.next;
  if (waiters_) callEnded_.notify_all();
}

bool GenericLink::calledFromAnotherThread(IncomingPacketsProcessor* processor) const {
  const std::thread::id me = std::this_thread::get_id();
  for (const Call* call = calls_; call; call = call->next)
    if (call->processor == processor && call->thread != me) return true;
  return false;
}

bool GenericLink::hasProcessors() {
  std::lock_guard guard(lock_);
  return processors_.count > 0;
}

template <typename F>
void GenericLink::callEach(F&& run) {
  ProcessorArray<IncomingPacketsProcessor> copy;
  {
    std::lock_guard guard(lock_);
    copy = processors_;
  }
  for (std::uint32_t i = 0; i < copy.count; ++i) {
    Call call{copy.items[i], std::this_thread::get_id(), nullptr};
    if (!beginCall(call)) continue;
    run(call.processor);
    endCall(call);
  }
}

// The reference taken for the calls may be the link's last, and its release
// may destroy the link: it goes after everything else. It is taken only while
// another holds the link: a link whose last reference went on another thread
// since the processors were looked at is being recycled there, and taking it
// back to 1 would recycle it a second time here.
void GenericLink::deliver(const void* data, unsigned size) {
  if (!hasProcessors()) return;
  LinkRef self = LinkRef::ifHeld(this);
  if (!self) return;
  std::lock_guard serial(deliveryLock_);
  callEach([&](IncomingPacketsProcessor* processor) { processor->onPacket(self, data, size); });
}

void GenericLink::notifyStateChanged() {
  if (!hasProcessors()) return;
  LinkRef self = LinkRef::ifHeld(this);
  if (!self) return;
  callEach([&](IncomingPacketsProcessor* processor) { processor->onLinkStateChanged(self); });
}

void ContainedGenericLink::close() {
  if (changeState(LINK_OPEN, LINK_CLOSED)) notifyStateChanged();
}

void ContainedGenericLink::recycle() {
  clearProcessors();
  setState(LINK_FREE);
}

}  // namespace net::core::detail
