#pragma once

#include <cstdint>

namespace net::core::drivers {

// The 4 bytes every packet of a channel starts with: the CRC-32 of the
// channel's name, most significant byte first. Both ends derive it alike.
struct ChannelTag {
  static constexpr unsigned kSize = 4;

  static ChannelTag fromName(const char* name);
  static ChannelTag fromValue(std::uint32_t value);
  // Whether a packet carries this tag.
  bool matches(const void* packet, unsigned size) const;

  std::uint8_t bytes[kSize];
};

}  // namespace net::core::drivers
