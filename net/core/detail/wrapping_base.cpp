/*
 * Passes link creation and address queries to the inner driver and converts links at the boundary:
 * created ones are wrapped on the way out, given ones unwrapped first. An ability is offered only
 * if the inner driver has it, so the adapters use the inner interface without a null check.
 */
#include "net/core/detail/wrapping_base.h"

#include "net/core/processors.h"

namespace net::core::detail {

WrappingBase::WrappingBase(Driver* inner, std::uint32_t capabilities, const mem::PoolRef& pool)
    : Driver(capabilities, pool), inner_(inner) {}

// Static, so it can run before the base is constructed, while the arguments for the constructors
// are worked out.
std::int32_t WrappingBase::innerSourceMode(Driver* inner) {
  ext::LinksEmittingDriver* emitting = inner->asLinksEmittingDriver();
  return emitting ? emitting->getIncomingLinksSource()->mode() : 0;
}

ext::BroadcastDriver* WrappingBase::asBroadcastDriver() {
  return inner_->asBroadcastDriver() ? &broadcast_ : nullptr;
}

ext::StringAddressableDriver* WrappingBase::asStringAddressableDriver() {
  return inner_->asStringAddressableDriver() ? &byName_ : nullptr;
}

ext::IPv4Driver* WrappingBase::asIPv4Driver() { return inner_->asIPv4Driver() ? &ipv4_ : nullptr; }

ext::LinksEmittingDriver* WrappingBase::asLinksEmittingDriver() {
  return inner_->asLinksEmittingDriver() ? &emitting_ : nullptr;
}

void WrappingBase::Broadcast::createBroadcastLink(LinkRef& out) {
  LinkRef inner;
  owner.inner()->asBroadcastDriver()->createBroadcastLink(inner);
  // If creation left `inner` null, the table form's wrapLink leaves `out` null too.
  owner.wrapLink(out, inner);
}

void WrappingBase::IPv4::createLink(LinkRef& out, std::uint32_t address, std::uint16_t port) {
  LinkRef inner;
  owner.inner()->asIPv4Driver()->createLink(inner, address, port);
  owner.wrapLink(out, inner);
}

std::uint32_t WrappingBase::IPv4::getLocalAddress(const LinkRef& link) {
  LinkRef inner;
  owner.unwrapLink(inner, link);
  // In the table form a link of another driver unwraps to null and ends here.
  if (!inner) return kNoAddress;
  return owner.inner()->asIPv4Driver()->getLocalAddress(inner);
}

void WrappingBase::ByName::createLinkByName(LinkRef& out, const char* address) {
  LinkRef inner;
  owner.inner()->asStringAddressableDriver()->createLinkByName(inner, address);
  owner.wrapLink(out, inner);
}

}  // namespace net::core::detail
