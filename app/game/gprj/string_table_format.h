#pragma once

#include <cstdint>

// "common.tbl", a language's texts, all fields little-endian. A sequence of
// chunks {tag u32, size u32 (header included, at least 8)}, tag = kTagBase +
// kind; in UTF-16 mode each chunk's end is rounded up to a multiple of 4.
//   kind 0, size 16: key start u32, key step u32 (the unscrambling state)
//   kind 5, size 12: version u32; a major number (high 16 bits) below 3 is
//                    8-bit mode, and 1 also means no sub identifiers
//   kind 9:  the name: scrambled 8-bit characters (at most 1024) or UTF-16
//            units, up to a zero; an empty UTF-16 name takes the file's name
//   kind 1:  8-bit mode (skipped otherwise): count u32, then per entry
//            {key u32, sub u32 (absent for major 1), length u16, that many
//            scrambled bytes ending with the zero}
//   kind 10: UTF-16 mode (skipped otherwise): count u32, entry size u32 (12),
//            entries {key u32, sub u32, text offset from the file start u32}
//            sorted by key then sub; the texts are scrambled units anywhere
//            in the file, each with its zero, no two overlapping
// Unscrambling XORs each byte (unit) with the low 8 (16) bits of the state,
// then adds the step; the state runs on through the name and then the texts
// in file (UTF-16: table) order. Keys are the CRC-32 of the key text.
namespace gprj::tbl {

inline constexpr std::uint32_t kTagBase = 0x56454C43;  // "CLEV"
inline constexpr std::uint32_t kKindKey = 0;
inline constexpr std::uint32_t kKindEntries8 = 1;
inline constexpr std::uint32_t kKindVersion = 5;
inline constexpr std::uint32_t kKindName = 9;
inline constexpr std::uint32_t kKindEntries16 = 10;

inline constexpr std::uint32_t kHeaderSize = 8;
inline constexpr std::uint32_t kKeyChunkSize = 16;
inline constexpr std::uint32_t kVersionChunkSize = 12;
inline constexpr std::uint32_t kEntrySize16 = 12;
inline constexpr std::uint32_t kMaxName8 = 1024;

inline constexpr std::uint32_t kVersionUtf16 = 0x00030002;
inline constexpr std::uint32_t kVersion8 = 0x00020000;
inline constexpr std::uint32_t kVersion8NoSub = 0x00010000;

inline bool isUtf16(std::uint32_t version) { return (version >> 16) >= 3; }
inline bool hasSubIds(std::uint32_t version) { return (version >> 16) != 1; }

}  // namespace gprj::tbl
