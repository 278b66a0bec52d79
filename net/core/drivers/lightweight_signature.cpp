/*
 * Both factories lead to one constructor, the named one by way of the name's CRC-32, so a name and
 * its number open the same channel. Sends go down through forward; packets come up through
 * onPacket and deliver.
 */
#include "net/core/drivers/lightweight_signature.h"

#include <cstring>

#include "core/crc/crc32.h"

namespace net::core::drivers {

LinkRef LightweightSignature::create(const LinkRef& inner, const char* channelName, const mem::PoolRef& pool) {
  return create(inner, crc::crc32(channelName, std::strlen(channelName)), pool);
}

LinkRef LightweightSignature::create(const LinkRef& inner, std::uint32_t tag, const mem::PoolRef& pool) {
  if (!inner) return {};
  return make<LightweightSignature>(pool, inner, tag, pool);
}

LightweightSignature::LightweightSignature(const LinkRef& inner, std::uint32_t tag, const mem::PoolRef& pool)
    : GenericLightweight(inner, inner->driver()->capabilities(), pool), tag_(ChannelTag::fromValue(tag)) {}

void LightweightSignature::send(LinkList* targets, const Fragment* packet) {
  // Chained before the caller's fragments, so the payload is not copied.
  Fragment tagged{nullptr, packet, tag_.bytes, ChannelTag::kSize};
  forward(targets, &tagged);
}

void LightweightSignature::onPacket(const LinkRef&, const void* data, unsigned size) {
  // A match implies at least 4 bytes, so the subtraction below cannot wrap; a bare tag delivers
  // size 0.
  if (getState() != LINK_OPEN || !tag_.matches(data, size)) return;
  deliver(static_cast<const std::uint8_t*>(data) + ChannelTag::kSize, size - ChannelTag::kSize);
}

}  // namespace net::core::drivers
