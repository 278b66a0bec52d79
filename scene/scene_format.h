#pragma once

#include <cstdint>

// A scene is a set of files; the primary one holds every table. Little-endian.
//   0  u32 0x30050010, u32 payload size N, u32 format word 0x10040011,
//   12 sub-chunks {u32 tag, u32 size, payload} up to 8 + N.
// File table chunk: u32 count, then 28-byte entries {u32 name, u8 index,
// u8 state (high nibble: hold count), u8 flags, u8 reserved, u32 data, u32
// size, u16 section count, u16 reserved, u32 section list (u16 each), u32
// hold list (u8 file indices ending in 0, or 0)}. Section table chunk: u32
// count, then 16-byte entries {u32 record, u32 version, u32 dependency list
// (u16 each), u32 type name ("" is the root)}. A record: {u32 data offset in
// its file, u8 file, u8 state, u16 dependency count, u32 size << 3 | load
// flags, u32 object}. Every offset counts from the primary file's first byte
// except the data offset. A section reference is the offset of its section
// table entry.
namespace sbf2 {

// Refused scene files and handlers are reported on this channel at error level.
inline constexpr char kLogChannel[] = "sbf";

inline constexpr std::uint32_t kHeaderTag = 0x30050010;
inline constexpr std::uint32_t kFormatWord = 0x10040011;
inline constexpr std::uint32_t kFileIdTag = 0x30010017;
inline constexpr std::uint32_t kText1Tag = 0x50030011;
inline constexpr std::uint32_t kText2Tag = 0x50020018;
inline constexpr std::uint32_t kPlatformTag = 0x50030012;
inline constexpr std::uint32_t kDroppedTextTag = 0x50030013;
inline constexpr std::uint32_t kInlineTextTag = 0x50030014;
inline constexpr std::uint32_t kFileTableTag = 0xA0010015;
inline constexpr std::uint32_t kSectionTableTag = 0xA0010016;

inline constexpr const char kPlatformName[] = "PC";
inline constexpr std::uint32_t kHeaderTextCapacity = 64;      // 62 characters, a terminator and one spare
inline constexpr std::uint32_t kPlatformTextCapacity = 259;   // 258 characters and a terminator
inline constexpr std::uint32_t kFileEntrySize = 28;
inline constexpr std::uint32_t kSectionEntrySize = 16;
inline constexpr std::uint32_t kRecordSize = 16;
inline constexpr std::uint32_t kMaxFiles = 255;
inline constexpr std::uint8_t kNoFile = 255;
inline constexpr std::uint32_t kMaxSections = 0x7FFF;
inline constexpr std::uint16_t kNoSection = 0x7FFF;
inline constexpr std::uint16_t kDependencyIndexMask = 0x7FFF;
inline constexpr std::uint16_t kWaitOnlyBit = 0x8000;  // waits for the section without requesting it
inline constexpr std::uint32_t kLoadFlagsMask = 7;
inline constexpr std::uint32_t kLoadWithFile = 3;
inline constexpr std::uint32_t kSizeShift = 3;
inline constexpr std::uint32_t kMaxTypeName = 127;
inline constexpr std::uint32_t kMaxPrimaryName = 255;
inline constexpr std::uint32_t kMaxJoinedPath = 260;
// Files are loaded at this alignment, so sections laid out at it stay aligned in memory.
inline constexpr std::uint32_t kSectionAlignment = 16;

constexpr std::uint16_t dependencyIndex(std::uint16_t entry) { return entry & kDependencyIndexMask; }
constexpr bool isWaitOnly(std::uint16_t entry) { return (entry & kWaitOnlyBit) != 0; }

}  // namespace sbf2
