#pragma once

#include <cstdint>

namespace mem {

// What a block is, as the pool that hands it out sees it.
enum BlockKind : std::uint32_t {
  kKindObject = 1,          // new, mem::allocate
  kKindArray = 2,           // new[], mem::allocateArray
  kKindData16 = 3,          // compiled-data block aligned to 16
  kKindDataAligned = 4,     // compiled-data block with its own alignment
  kKindRaw = 5,             // taken directly through a pool
  kKindBufferHost = 6,      // a buffer-pool factory's block from its host
  kKindFixedSizeHost = 7,   // a fixed-size-pool factory's block from its host
  kKindWrapperHeader = 8,   // a wrapping factory's header block
  kKindReportedFlag = 0x80  // set by a monitor pool on what it forwards
};

inline constexpr std::uint32_t kKindMask = 0x7F;

}  // namespace mem
