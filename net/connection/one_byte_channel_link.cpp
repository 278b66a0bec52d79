/*
 * Shares one link among several users by a leading channel byte. send chains the byte ahead of the
 * packet; onPacket drops other channels' packets and delivers the rest without it.
 */
#include "net/connection/one_byte_channel_link.h"

namespace net::conx {

void OneByteChannelLink::create(core::LinkRef& out, const core::LinkRef& inner, std::uint8_t channel,
                                const mem::PoolRef& pool) {
  out.reset();
  if (inner) out = make<OneByteChannelLink>(pool, inner, channel, pool);
}

OneByteChannelLink::OneByteChannelLink(const core::LinkRef& inner, std::uint8_t channel, const mem::PoolRef& pool)
    : GenericLightweight(inner, inner->driver()->capabilities(), pool), channel(channel) {}

void OneByteChannelLink::send(core::LinkList* targets, const core::Fragment* packet) {
  core::Fragment number{nullptr, packet, &channel, 1};
  forward(targets, &number);
}

void OneByteChannelLink::onPacket(const core::LinkRef&, const void* data, unsigned size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // The size is tested before the first byte is read; a packet of the channel byte alone is
  // delivered with size 0.
  if (getState() != core::LINK_OPEN || size < 1 || bytes[0] != channel) return;
  deliver(bytes + 1, size - 1);
}

}  // namespace net::conx
