/*
 * Marks every outgoing packet with a tag derived from a channel name, and lets in only packets
 * that carry the same tag, which is removed before delivery. Others are dropped and the link stays
 * open.
 */
#include "net/core/drivers/signature.h"

#include "net/core/detail/new_driver.h"

namespace net::core::drivers {

void SignatureLink::onPacket(const LinkRef&, const void* data, unsigned size) {
  // matches() gets the size as well, because the subtraction below needs at least kSize bytes.
  if (getState() != LINK_OPEN || !owner().tag().matches(data, size)) return;
  deliver(static_cast<const std::uint8_t*>(data) + ChannelTag::kSize, size - ChannelTag::kSize);
}

cstl::RefPtr<Signature> Signature::create(Driver* inner, std::uint32_t linkCount, const char* channelName,
                                          const mem::PoolRef& pool) {
  if (!inner) return {};
  return detail::newDriver<Signature>(pool, inner, linkCount, channelName, pool);
}

Signature::Signature(Driver* inner, std::uint32_t linkCount, const char* channelName, const mem::PoolRef& pool)
    : WrappingBaseWithLinks(inner, linkCount, inner->capabilities(), innerSourceMode(inner), pool),
      tag_(ChannelTag::fromName(channelName)) {}

void Signature::send(LinkList* targets, const Fragment* packet) {
  // Points at the driver's own tag_, computed once in the constructor, so nothing is built per
  // packet.
  Fragment tagged{nullptr, packet, tag_.bytes, ChannelTag::kSize};
  forward(targets, &tagged);
}

}  // namespace net::core::drivers
