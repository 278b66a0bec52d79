#pragma once

#include <cstdint>

// A compiled-data image: a u32 header word (bits 0 to 4 the base-2 logarithm
// of the image's alignment, bits 8 to 31 the number of blocks), the block
// table one pointer width from the start, then the blocks back to back from
// the first multiple of the alignment after the table. A table entry is a
// pointer-sized type slot (the rttiDef, and the record's address once
// relocated; 0 for a block of raw data) and a u32 byte size, padded to the
// pointer width. Offsets are from the image start; stored pointers are
// self-relative offsets in pointer-sized fields.
namespace datacompile {

inline constexpr std::uint32_t kImageAlignmentMask = 0x1F;
inline constexpr unsigned kImageCountShift = 8;
// Blocks one image may have here: no more than the type table has types.
inline constexpr std::uint32_t kImageBlockLimit = 1024;
// Bits 5 to 7 are 0 in a stored image; the relocator marks its work there so an
// image is relocated once and released once.
inline constexpr std::uint32_t kImageRelocatedBit = 1u << 5;
inline constexpr std::uint32_t kImageReleasedBit = 1u << 6;
inline constexpr std::uint32_t kImageStateBits = 0xE0;

constexpr std::uint32_t makeImageHeader(std::uint32_t alignmentLog2, std::uint32_t blockCount) {
  return (alignmentLog2 & kImageAlignmentMask) | (blockCount << kImageCountShift);
}

constexpr std::uint64_t imageTableOffset(std::uint32_t pointerWidth) { return pointerWidth < 4 ? 4 : pointerWidth; }

constexpr std::uint64_t imageEntrySize(std::uint32_t pointerWidth) {
  std::uint64_t w = imageTableOffset(pointerWidth);
  return (w + 4 + w - 1) / w * w;
}

// For an image that starts at a multiple of its alignment.
constexpr std::uint64_t imageDataOffset(std::uint32_t pointerWidth, std::uint32_t blockCount, std::uint64_t alignment) {
  std::uint64_t end = imageTableOffset(pointerWidth) + imageEntrySize(pointerWidth) * blockCount;
  return alignment > 1 ? (end + alignment - 1) / alignment * alignment : end;
}

// A stored pointer: 0 is null, otherwise an offset from the field itself whose
// top two bits are made equal before it is added (the rule of the 32-bit
// images, widened to the field).
constexpr std::int64_t decodeStoredOffset(std::uint64_t stored) {
  return static_cast<std::int64_t>(stored | ((stored & 0xC000000000000000ull) << 1));
}

// Blob form: the image from the first byte, a u32 root offset in the last four.
// Stream form: a u32 root offset (from the section's data start) at the
// stream position rounded up to 4, the image at the next multiple of
// kStreamImageAlignment after it.
inline constexpr std::uint64_t kStreamImageAlignment = 16;

}  // namespace datacompile
