#pragma once

#include <cstdint>

// TIO: a file is a run of elements, every number little-endian.
//   u16 tag     bits 12-15 type, 0x800 opens a file (version, name), 0x400 raw, bits 0-9 id
//   u32 end     absolute stream position just after the whole element
//   u32 value   only for a chunk header whose tag has 0x400 or type 9
//   payload     by type: 1 byte, 2 u16, 3 u32, 4 zero-terminated string,
//               5 f32, 7 12 bytes, 8 a float record (16/20/24/40), 9 chunk, 11 12 bytes
// A single value whose tag has 0x400 or type 9 is written bare (payload
// only), and so is a record written with tag 0. Ends are absolute, so a
// reader skips any element by seeking to its end.
namespace fs::tio {

inline constexpr std::uint16_t kTypeByte = 0x1000;
inline constexpr std::uint16_t kTypeWord = 0x2000;
inline constexpr std::uint16_t kTypeDWord = 0x3000;
inline constexpr std::uint16_t kTypeString = 0x4000;
inline constexpr std::uint16_t kTypeFloat = 0x5000;
inline constexpr std::uint16_t kType7 = 0x7000;
inline constexpr std::uint16_t kTypeRecord = 0x8000;
inline constexpr std::uint16_t kTypeChunk = 0x9000;
inline constexpr std::uint16_t kTypeB = 0xB000;
inline constexpr std::uint16_t kFileHead = 0x800;
inline constexpr std::uint16_t kRaw = 0x400;

inline constexpr std::uint32_t kHeaderSize = 6;
inline constexpr std::uint32_t kValuedHeaderSize = 10;

// Tags that carry a value in a chunk header, and are bare as single values.
constexpr bool hasValue(std::uint16_t tag) { return (tag & kRaw) || (tag >> 12) == (kTypeChunk >> 12); }

}  // namespace fs::tio

namespace fs {

struct TIO_HEADER {
  std::uint16_t tag;
  std::uint32_t end;
  std::uint32_t value;  // 0 unless the tag carries one
};

// Held by the caller while a chunk is open; after EndChunk position is its end.
struct TIO_CHUNK {
  std::uint16_t tag;
  std::uint32_t position;
  std::uint32_t value;
};

// The float records of type 8, as they lie in the file.
struct TIO_RECORD16 {
  float values[4];
};
struct TIO_RECORD20 {
  std::uint8_t head[12];
  float tail[2];
};
struct TIO_RECORD24 {
  std::uint8_t first[12];
  std::uint8_t second[12];
};
struct TIO_RECORD40 {
  float head[2];
  float points[4][2];
  int pointCount;  // not in the file: a read sets it to 4
};

}  // namespace fs
