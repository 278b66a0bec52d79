#pragma once

#include <cstdint>
#include <cstring>

// The layout of a game archive (.ga): a 36-byte header, a scrambled directory
// right after it, and the stored blocks counted from the data offset. Every
// number is little-endian; the directory is read by offset, never mapped.
namespace fs::async::gamearchive {

inline constexpr char kMagic[4] = {'j', 'k', 'G', 'A'};
inline constexpr std::uint16_t kVersion = 5;
inline constexpr std::uint32_t kHeaderSize = 36;
inline constexpr std::uint32_t kEntrySize = 24;
inline constexpr std::uint32_t kBlockRecordSize = 12;
inline constexpr std::uint32_t kFilterNodeSize = 16;
inline constexpr std::uint32_t kMaxBases = 256;
inline constexpr std::uint32_t kReferenceOffsetBits = 24;
// A closing block record with this start marks an entry that is no file.
inline constexpr std::uint32_t kNotAFile = 0xFFFFFFFFu;
inline constexpr std::uint32_t kKindShift = 28;
inline constexpr std::uint32_t kMaxStoredSize = (1u << kKindShift) - 1;
// The reader allocates its decode buffer up front: a block may decode to no
// more than this, whatever the header claims.
inline constexpr std::uint32_t kMaxDecodedBlock = 64u << 20;

// The directory's scrambling generator: state = state * multiplier + increment.
// Fixed for every archive; reader and writer share them from here.
inline constexpr std::uint32_t kScrambleMultiplier = 0x5851F42Du;
inline constexpr std::uint32_t kScrambleIncrement = 0x14057B7Fu;

enum DecoderKind : std::uint32_t {
  kDecodeCopy = 0,
  kDecodeRunLength = 1,
  kDecodeVarDictionary = 2,    // dictionary, variable-length numbers
  kDecodeFixedDictionary = 3,  // dictionary, one length byte and a 16-bit distance
  kDecoderKinds = 4
};

enum FilterKind : std::uint32_t {
  kFilterInvert = 0,
  kFilterSwapPairs = 1,
  kFilterReverse = 2,
  kFilterXorKey = 3,
  kFilterKinds = 4
};

struct ArchiveHeader {
  std::uint16_t version = kVersion;
  std::uint32_t largestDecodedBlock = 0;
  std::uint32_t blockUnit = 1;
  std::uint32_t directorySize = 0;
  std::uint32_t dataOffset = 0;
  std::uint32_t largestStoredBlock = 0;
};

// Why an archive was refused; kLoaded when it was not.
enum class LoadError {
  kLoaded,
  kNoArchive,
  kHeaderUnreadable,
  kBadMagic,
  kBadVersion,
  kBadHeader,
  kDirectoryUnreadable,
  kNoMemory,
  kBadReference,
  kSharedTable,
  kBadName,
  kBadCount,
  kBadBlockTable,
  kBadDecoderKind,
  kBlockTooLarge,
  kBlockOutsideArchive,
  kBadFilter,
  kUnsorted
};

const char* describe(LoadError error);

inline std::uint16_t readU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t readU32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
inline void writeU16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void writeU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Parses the 36 header bytes: kBadMagic, kBadVersion, kBadHeader (a block
// unit of 0) or kLoaded.
LoadError readHeader(const std::uint8_t* bytes, ArchiveHeader* out);
void writeHeader(const ArchiveHeader& header, std::uint8_t out[kHeaderSize]);

// XORs the generator's stream, seeded by the length, into the bytes: the same
// call scrambles and descrambles.
void descrambleDirectory(std::uint8_t* bytes, std::uint32_t length);

inline std::uint64_t roundUpToUnit(std::uint64_t n, std::uint32_t unit) { return (n + unit - 1) / unit * unit; }

inline std::uint32_t packBlockKind(std::uint32_t kind, std::uint32_t storedSize) {
  return kind << kKindShift | storedSize;
}

}  // namespace fs::async::gamearchive
