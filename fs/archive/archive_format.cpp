/*
 * Converts the archive header between its 36 stored bytes and a struct, scrambles or descrambles
 * the directory, and turns load errors into text. Reading and writing use the same offsets, so a
 * change to one side must be made in the other.
 */
#include "fs/archive/archive_format.h"

namespace fs::async::gamearchive {

// The switch has no default, so a compiler can warn about an error without a text; values outside
// the enum reach the final return.
const char* describe(LoadError error) {
  switch (error) {
    case LoadError::kLoaded: return "loaded";
    case LoadError::kNoArchive: return "archive file not found";
    case LoadError::kHeaderUnreadable: return "header cannot be read";
    case LoadError::kBadMagic: return "not a game archive";
    case LoadError::kBadVersion: return "unsupported version";
    case LoadError::kBadHeader: return "block unit of 0";
    case LoadError::kDirectoryUnreadable: return "directory cannot be read";
    case LoadError::kNoMemory: return "out of memory";
    case LoadError::kBadReference: return "reference outside the directory";
    case LoadError::kSharedTable: return "entry array, filter node or block table referenced twice";
    case LoadError::kBadName: return "empty or unterminated name";
    case LoadError::kBadCount: return "count outside the directory";
    case LoadError::kBadBlockTable: return "block starts do not cover the file";
    case LoadError::kBadDecoderKind: return "unknown decoder kind";
    case LoadError::kBlockTooLarge: return "block larger than the header allows";
    case LoadError::kBlockOutsideArchive: return "stored block beyond the end of the archive";
    case LoadError::kBadFilter: return "unknown filter kind or empty key";
    case LoadError::kUnsorted: return "names out of order";
  }
  return "unknown error";
}

// The caller must supply all 36 bytes. Magic and version are checked before the other fields are
// read, so after an early error out is not filled completely.
LoadError readHeader(const std::uint8_t* b, ArchiveHeader* out) {
  if (std::memcmp(b, kMagic, sizeof kMagic) != 0) return LoadError::kBadMagic;
  out->version = readU16(b + 0x04);
  if (out->version != kVersion) return LoadError::kBadVersion;
  out->largestDecodedBlock = readU32(b + 0x10);
  out->blockUnit = readU32(b + 0x14);
  out->directorySize = readU32(b + 0x18);
  out->dataOffset = readU32(b + 0x1C);
  out->largestStoredBlock = readU32(b + 0x20);
  // Every stored read is rounded up to the unit: 0 has no multiples.
  if (out->blockUnit == 0) return LoadError::kBadHeader;
  return LoadError::kLoaded;
}

void writeHeader(const ArchiveHeader& h, std::uint8_t out[kHeaderSize]) {
  // Bytes 0x06 to 0x0F belong to no field; clearing the buffer first gives them a fixed value.
  std::memset(out, 0, kHeaderSize);
  std::memcpy(out, kMagic, sizeof kMagic);
  writeU16(out + 0x04, h.version);
  writeU32(out + 0x10, h.largestDecodedBlock);
  writeU32(out + 0x14, h.blockUnit);
  writeU32(out + 0x18, h.directorySize);
  writeU32(out + 0x1C, h.dataOffset);
  writeU32(out + 0x20, h.largestStoredBlock);
}

void descrambleDirectory(std::uint8_t* bytes, std::uint32_t length) {
  std::uint32_t state = length * kScrambleMultiplier + kScrambleIncrement;
  for (std::uint32_t i = 0; i < length; ++i) {
    // Only the low byte of the key is used, the sum of the three lower bytes of the state:
    // 0x00010203 gives 1 + 2 + 3 = 6. The arithmetic wraps at 32 bits, and both directions rely on
    // that.
    std::uint32_t key = (state >> 16) + (state >> 8) + state;
    bytes[i] ^= static_cast<std::uint8_t>(key);
    state = state * kScrambleMultiplier + kScrambleIncrement;
  }
}

}  // namespace fs::async::gamearchive
