#pragma once

#include <cstddef>
#include <cstdint>

// A data file, little-endian, offsets in bytes:
//   0  u32 byte-order marker 0x11223344 (reversed bytes: the header length and
//      the slot values are stored the other way round)
//   4  u32 N, the header length; the header follows at 8
//   header: a table of u32 section offsets (from the header start) that ends at
//      the lowest of them. A packed pointer is a u32: 0 null, else section in
//      bits 24..31 and the offset inside it in bits 0..23.
//   section 0: file table {u32 version 0x1200000B, u32 unused, u32 block count
//      B, packed pointer to B block records}
//   block record, 28 bytes: {u32 file offset (rounded up to 4 when read), u32
//      size, u32 kind, u32 tag, u32 alignment, packed name, packed list}
//   reference list, 20 bytes: {u32 slot count S, packed pointer to S u32 slot
//      offsets, u32 root offset, u32 name count, packed pointer to packed names}
//   a slot is a pointer-sized field of the block holding an index of the list's names.
namespace datamng {

inline constexpr std::uint32_t kDataFileMarker = 0x11223344;
inline constexpr std::uint32_t kDataFileVersion = 0x1200000B;
inline constexpr std::uint32_t kPreambleSize = 8;
inline constexpr std::uint32_t kFileTableSize = 16;
inline constexpr std::uint32_t kBlockRecordSize = 28;
inline constexpr std::uint32_t kReferenceListSize = 20;
inline constexpr std::uint32_t kMaxSections = 256;
inline constexpr std::uint32_t kMaxBlockAlignment = 4096;
inline constexpr std::uint32_t kSlotSize = sizeof(void*);

struct BlockRecord {
  std::uint32_t fileOffset;
  std::uint32_t size;
  std::uint32_t kind;
  std::uint32_t tag;
  std::uint32_t alignment;
  std::uint32_t name;
  std::uint32_t list;
};

struct ReferenceList {
  std::uint32_t slotCount;
  std::uint32_t slots;
  std::uint32_t rootOffset;
  std::uint32_t nameCount;
  std::uint32_t names;
};

// Reads a header in place. check() tries every field against the header and
// the file before anything is used; the accessors then trust what it passed.
class DataFileHeader {
 public:
  // header: the N bytes read from offset 8 of a file of fileSize bytes. False
  // when a field is refused, reported with the file and the field.
  bool check(const std::byte* header, std::uint32_t length, std::uint64_t fileSize, const char* fileName);

  std::uint32_t blockCount() const { return blockCount_; }
  BlockRecord block(std::uint32_t i) const;
  // An empty list for a block without one.
  ReferenceList list(std::uint32_t i) const;
  const char* blockName(std::uint32_t i) const;
  std::uint32_t slotOffset(std::uint32_t i, std::uint32_t slot) const;
  const char* referenceName(std::uint32_t i, std::uint32_t index) const;
  // Where the block's data starts in the file.
  std::uint64_t dataOffset(std::uint32_t i) const;
  // The block's size rounded up to its alignment.
  std::uint32_t roundedSize(std::uint32_t i) const;

 private:
  std::uint32_t u32(std::uint64_t at) const;
  // The header offset of a packed pointer with `need` bytes behind it; false when it lies outside.
  bool resolve(std::uint32_t packed, std::uint64_t need, std::uint64_t* at) const;
  std::uint64_t at(std::uint32_t packed) const;
  bool checkString(std::uint32_t packed) const;
  bool checkBlock(std::uint32_t i, std::uint64_t fileSize);
  bool checkList(std::uint32_t i, const BlockRecord& r);
  [[gnu::format(printf, 2, 3)]] bool refuse(const char* format, ...) const;

  const std::byte* header_ = nullptr;
  std::uint32_t length_ = 0;
  std::uint32_t sectionCount_ = 0;
  std::uint32_t blockCount_ = 0;
  std::uint64_t records_ = 0;
  const char* file_ = "";
};

}  // namespace datamng
