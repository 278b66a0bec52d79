/*
 * Validates a data file's header in the buffer it was read into and then serves its fields from
 * there without copying. check walks the section table, the file table, the block records and
 * their reference lists, using resolve to test each packed pointer before following it. The
 * accessors repeat the same address arithmetic through at, with no tests, so they may be called
 * only after check has returned true and with indexes below the counts. The buffer and the file
 * name are kept as pointers and must outlive their use here.
 */
#include "datamng/data_file_header.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "datamng/report.h"

namespace datamng {

namespace {

constexpr std::uint32_t kSectionShift = 24;
constexpr std::uint32_t kOffsetMask = 0x00FFFFFF;

bool isPowerOfTwo(std::uint32_t v) { return v && !(v & (v - 1)); }

// Works in 64 bits, so 32-bit inputs near the top do not wrap; n must not be zero.
std::uint64_t roundUp(std::uint64_t v, std::uint64_t n) { return (v + n - 1) / n * n; }

}  // namespace

// Returns false in every case, so that a check can report and fail in one statement.
bool DataFileHeader::refuse(const char* format, ...) const {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  reportError("data file \"%s\" refused: %s", file_, text);
  return false;
}

// Copies the bytes because the position need not be aligned. There is no range test: callers must
// have established that four bytes lie there.
std::uint32_t DataFileHeader::u32(std::uint64_t at) const {
  std::uint32_t v;
  std::memcpy(&v, header_ + at, sizeof v);
  return v;
}

// 0x02000010 means section 2, offset 0x10: if section 2 starts at 0x100, the target is 0x110.
// Comparing need with what remains after the target avoids a sum that could wrap. On false, *at is
// not written.
bool DataFileHeader::resolve(std::uint32_t packed, std::uint64_t need, std::uint64_t* at) const {
  std::uint32_t section = packed >> kSectionShift;
  if (packed == 0 || section >= sectionCount_) return false;
  std::uint64_t target = std::uint64_t{u32(4ull * section)} + (packed & kOffsetMask);
  if (target > length_ || need > length_ - target) return false;
  *at = target;
  return true;
}

// The same sum as in resolve, untested. A null pointer would yield the start of section 0, so
// callers must rule it out first.
std::uint64_t DataFileHeader::at(std::uint32_t packed) const {
  return std::uint64_t{u32(4ull * (packed >> kSectionShift))} + (packed & kOffsetMask);
}

// Asking for one byte makes sure the search has something to look at; the terminator must then
// come before the header ends.
bool DataFileHeader::checkString(std::uint32_t packed) const {
  std::uint64_t where;
  return resolve(packed, 1, &where) && std::memchr(header_ + where, 0, length_ - where) != nullptr;
}

bool DataFileHeader::check(const std::byte* header, std::uint32_t length, std::uint64_t fileSize,
                           const char* fileName) {
  header_ = header;
  length_ = length;
  file_ = fileName ? fileName : "";
  sectionCount_ = blockCount_ = 0;
  // The table ends where the lowest section begins.
  std::uint64_t lowest = length_;
  // The table's length is not stored, so it is found while reading: with offsets 8 and 40, the
  // first sets lowest to 8, the second entry still fits, and a third would need 12 bytes, so there
  // are two sections.
  while (sectionCount_ < kMaxSections && 4ull * (sectionCount_ + 1) <= lowest) {
    std::uint32_t offset = u32(4ull * sectionCount_);
    if (offset >= length_) return refuse("section %u lies outside the header", sectionCount_);
    if (offset < 4ull * (sectionCount_ + 1)) return refuse("section %u starts inside the section table", sectionCount_);
    if (offset < lowest) lowest = offset;
    ++sectionCount_;
  }
  if (sectionCount_ == 0) return refuse("the header has no section table");
  std::uint64_t table = u32(0);
  // The loop has shown that section 0 starts below length_, so this subtraction cannot wrap.
  if (kFileTableSize > length_ - table) return refuse("the file table lies outside the header");
  if (u32(table) != kDataFileVersion) return refuse("version 0x%08x", u32(table));
  std::uint32_t count = u32(table + 8);
  if (count > 0 && !resolve(u32(table + 12), std::uint64_t{count} * kBlockRecordSize, &records_))
    return refuse("the %u block records lie outside the header", count);
  blockCount_ = count;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!checkBlock(i, fileSize)) {
      // A refused header reports no blocks, even if earlier records passed.
      blockCount_ = 0;
      return false;
    }
  }
  return true;
}

bool DataFileHeader::checkBlock(std::uint32_t i, std::uint64_t fileSize) {
  BlockRecord r = block(i);
  if (!checkString(r.name)) return refuse("block %u: its name does not end inside the header", i);
  if (!isPowerOfTwo(r.alignment) || r.alignment > kMaxBlockAlignment)
    return refuse("block %u: alignment %u", i, r.alignment);
  // Must come after the alignment test, since roundUp divides by the alignment. The rounded size
  // has to fit 32 bits because the loader stores it in that width.
  if (r.size == 0 || roundUp(r.size, r.alignment) > 0xFFFFFFFFu) return refuse("block %u: size %u", i, r.size);
  // Uses the same rounding as dataOffset: offset 5 becomes 8, so 100 bytes need a file of at least
  // 108. The padding is not counted, as it is never read from the file.
  if (roundUp(r.fileOffset, 4) + r.size > fileSize)
    return refuse("block %u: %u bytes at %u pass the end of the file", i, r.size, r.fileOffset);
  return checkList(i, r);
}

bool DataFileHeader::checkList(std::uint32_t i, const BlockRecord& r) {
  if (r.list == 0) return true;
  std::uint64_t where;
  if (!resolve(r.list, kReferenceListSize, &where)) return refuse("block %u: its reference list lies outside the header", i);
  // list reads through at, so it may be called only now that resolve has accepted the pointer.
  ReferenceList l = list(i);
  std::uint64_t slots = 0, names = 0;
  if (l.slotCount > 0 && !resolve(l.slots, 4ull * l.slotCount, &slots))
    return refuse("block %u: its %u slot offsets lie outside the header", i, l.slotCount);
  if (l.nameCount > 0 && !resolve(l.names, 4ull * l.nameCount, &names))
    return refuse("block %u: its %u reference names lie outside the header", i, l.nameCount);
  // The root must lie inside the block's stored bytes, so an offset equal to the size is refused
  // too.
  if (l.rootOffset >= r.size) return refuse("block %u: root offset %u", i, l.rootOffset);
  for (std::uint32_t s = 0; s < l.slotCount; ++s) {
    std::uint32_t offset = u32(slots + 4ull * s);
    // The loader makes a handle there: inside the block, and aligned like one.
    if (offset % kSlotSize != 0 || std::uint64_t{offset} + kSlotSize > r.size)
      return refuse("block %u: slot %u at offset %u", i, s, offset);
  }
  for (std::uint32_t n = 0; n < l.nameCount; ++n) {
    if (!checkString(u32(names + 4ull * n))) return refuse("block %u: reference name %u", i, n);
  }
  return true;
}

BlockRecord DataFileHeader::block(std::uint32_t i) const {
  std::uint64_t r = records_ + std::uint64_t{i} * kBlockRecordSize;
  return {u32(r), u32(r + 4), u32(r + 8), u32(r + 12), u32(r + 16), u32(r + 20), u32(r + 24)};
}

ReferenceList DataFileHeader::list(std::uint32_t i) const {
  std::uint32_t packed = block(i).list;
  if (packed == 0) return {0, 0, 0, 0, 0};
  std::uint64_t l = at(packed);
  return {u32(l), u32(l + 4), u32(l + 8), u32(l + 12), u32(l + 16)};
}

const char* DataFileHeader::blockName(std::uint32_t i) const {
  return reinterpret_cast<const char*>(header_ + at(block(i).name));
}

// Valid only for a slot below the list's slotCount; a block without a list has no slot to ask for.
std::uint32_t DataFileHeader::slotOffset(std::uint32_t i, std::uint32_t slot) const {
  return u32(at(list(i).slots) + 4ull * slot);
}

// Two steps: the list's name array yields a packed pointer, and that leads to the string. index
// must be below nameCount, which bindSlots tests first.
const char* DataFileHeader::referenceName(std::uint32_t i, std::uint32_t index) const {
  std::uint32_t packed = u32(at(list(i).names) + 4ull * index);
  return reinterpret_cast<const char*>(header_ + at(packed));
}

std::uint64_t DataFileHeader::dataOffset(std::uint32_t i) const { return roundUp(block(i).fileOffset, 4); }

std::uint32_t DataFileHeader::roundedSize(std::uint32_t i) const {
  BlockRecord r = block(i);
  return static_cast<std::uint32_t>(roundUp(r.size, r.alignment));
}

}  // namespace datamng
