/*
 * Shifts make the byte order independent of the host: 0x11223344 becomes 11 22 33 44 everywhere.
 */
#include "net/core/drivers/channel_tag.h"

#include <cstring>

#include "core/crc/crc32.h"

namespace net::core::drivers {

ChannelTag ChannelTag::fromName(const char* name) { return fromValue(crc::crc32(name, std::strlen(name))); }

ChannelTag ChannelTag::fromValue(std::uint32_t value) {
  return {{static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
           static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)}};
}

bool ChannelTag::matches(const void* packet, unsigned size) const {
  // The size is tested first, so a packet under 4 bytes is not read past its end.
  return size >= kSize && std::memcmp(packet, bytes, kSize) == 0;
}

}  // namespace net::core::drivers
