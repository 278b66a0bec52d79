#include "net/core/detail/generic_lightweight.h"

namespace net::core::detail {

GenericLightweight::GenericLightweight(const LinkRef& inner, std::uint32_t capabilities, const mem::PoolRef& pool)
    : Driver(capabilities, pool), GenericLink(this), inner_(inner) {}

void GenericLightweight::recycle() {
  // A thread inside the layer while its last reference went (the call the
  // removal waits for) may take and drop a reference of its own meanwhile:
  // that release must leave the inner link to the first.
  if (recycled_.exchange(true, std::memory_order_acq_rel)) return;
  inner_->removePacketsProcessor(this);
  inner_.reset();
}

void GenericLightweight::Wrapping::unwrapLink(LinkRef& out, const LinkRef& outer) {
  out.reset();
  if (outer.get() == static_cast<Link*>(&owner)) out = owner.inner_;
}

}  // namespace net::core::detail
