#include "net/core/detail/generic_lightweight.h"

namespace net::core::detail {

GenericLightweight::GenericLightweight(const LinkRef& inner, std::uint32_t capabilities, const mem::PoolRef& pool)
    : Driver(capabilities, pool), GenericLink(this), inner_(inner) {}

void GenericLightweight::recycle() {
  inner_->removePacketsProcessor(this);
  inner_.reset();
}

void GenericLightweight::Wrapping::unwrapLink(LinkRef& out, const LinkRef& outer) {
  out.reset();
  if (outer.get() == static_cast<Link*>(&owner)) out = owner.inner_;
}

}  // namespace net::core::detail
