/*
 * Keeps the list of links processors and offers each new link to a copy of it, so callbacks run
 * without the lock held.
 */
#include "net/core/detail/generic_incoming_links_source.h"

namespace net::core::detail {

bool GenericIncomingLinksSource::addLinksProcessor(IncomingLinksProcessor* processor) {
  std::lock_guard guard(lock_);
  if (!processors_.add(processor, "links source")) return false;
  if (processors_.count == 1) onProcessorsPresenceChanged(true);
  return true;
}

void GenericIncomingLinksSource::removeLinksProcessor(IncomingLinksProcessor* processor) {
  std::lock_guard guard(lock_);
  if (!processors_.contains(processor)) return;
  // Called before the removal, so the last processor is still listed during the hook.
  if (processors_.count == 1) onProcessorsPresenceChanged(false);
  processors_.remove(processor);
}

LinkRef GenericIncomingLinksSource::emitLink(Link* link) {
  ProcessorArray<IncomingLinksProcessor> copy;
  {
    std::lock_guard guard(lock_);
    copy = processors_;
  }
  if (copy.count == 0) return {};
  LinkRef offered(link);
  for (std::uint32_t i = 0; i < copy.count; ++i) copy.items[i]->onIncomingLink(this, offered);
  // The local reference counts as one, so more than 1 means a processor kept the link.
  if (offered->refCount() > 1) return offered;
  return {};
}

}  // namespace net::core::detail
