#pragma once

#include <cstdint>

#include "core/net/core/sockets.h"
#include "net/core/link.h"

namespace net::core::drivers {

// A packet's ranges as the pieces of one gathered send, without a copy.
struct GatheredFragments {
  static constexpr std::uint32_t kMaxPieces = 64;

  // False, and the send refused with an error, past 64 non-empty ranges.
  bool gather(const Fragment* packet, const char* driverName);

  sockets::Buffer buffers[kMaxPieces];
  std::uint32_t count = 0;
};

}  // namespace net::core::drivers
