/*
 * Validates the bytes of a primary scene file and keeps offsets into them, so names, lists and
 * records are read straight from the buffer. read() resets the object, checks the header, walks
 * its chunks to find the file and section tables, then checks the entries of both. Entry checks
 * wait until the walk is over because the tables refer to each other and their chunks may come in
 * either order. A refusal is logged and ends the read with false, but members set so far stay set,
 * so use the tables only after true.
 */
#include "scene/scene_tables.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/cstl/strings.h"
#include "core/log/log_sink.h"

namespace sbf2 {

namespace {

constexpr std::uint32_t kChunkHeaderSize = 8;

}  // namespace

// Returns false in every case, so a check can log its reason and leave in one statement. Reasons
// longer than 255 characters are cut.
bool SceneTables::refuse(const char* format, ...) const {
  char why[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(why, sizeof why, format, args);
  va_end(args);
  vel::logSinkf(vel::MSG_ERROR, kLogChannel, "scene file \"%s\": %s", name_, why);
  return false;
}

// Searches max + 1 bytes to include the terminator: with max 127 and 900 bytes left, it looks at
// 128. Passing size_ as max leaves the end of the file as the only limit.
bool SceneTables::stringInside(std::uint32_t offset, std::uint32_t max) const {
  if (offset >= size_) return false;
  std::uint32_t room = size_ - offset;
  if (max < room) room = max + 1;
  return std::memchr(data_ + offset, 0, room) != nullptr;
}

bool SceneTables::read(const void* data, std::uint32_t size, const char* name) {
  *this = SceneTables();
  // Only the pointers to the bytes and the name are kept, so both must outlive their use through
  // this object.
  data_ = static_cast<const std::uint8_t*>(data);
  size_ = data ? size : 0;
  name_ = name ? name : "";
  if (!inside(0, kChunkHeaderSize + 4)) return refuse("%u bytes are too few for a header", size_);
  if (u32(0) != kHeaderTag) return refuse("header tag 0x%08x", u32(0));
  // The 64-bit sum cannot wrap, and once end is known to be at most size_, the cast for readChunks
  // loses nothing.
  std::uint64_t end = kChunkHeaderSize + static_cast<std::uint64_t>(u32(4));
  if (end > size_ || end < kChunkHeaderSize + 4) return refuse("a header of %u bytes in a file of %u", u32(4), size_);
  formatWord_ = u32(8);
  if (formatWord_ != kFormatWord) return refuse("format word 0x%08x", formatWord_);
  if (!readChunks(static_cast<std::uint32_t>(end))) return false;
  if (fileTable_ == 0 || fileCount_ == 0) return refuse("no file table");
  if (sectionTable_ == 0) return refuse("no section table");
  return checkFiles() && checkSections();
}

// The terminator must lie before end and, unless capacity is 0, within capacity bytes. A null out
// skips the text; otherwise out needs room for capacity bytes.
bool SceneTables::readText(std::uint32_t position, std::uint32_t end, std::uint32_t capacity, char* out,
                           std::uint32_t* next) {
  std::uint32_t room = end - position;
  if (capacity && capacity < room) room = capacity;
  const void* zero = std::memchr(data_ + position, 0, room);
  if (!zero) return refuse("a text at %u does not end in %u bytes", position, room);
  std::uint32_t length = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(zero) - (data_ + position));
  if (out) std::memcpy(out, data_ + position, length + 1);
  *next = position + length + 1;
  return true;
}

// Texts and the file id advance by the bytes actually read, while tables and unknown tags jump by
// the declared chunk size. A repeated table chunk replaces the earlier one.
bool SceneTables::readChunks(std::uint32_t end) {
  std::uint32_t position = kChunkHeaderSize + 4;
  while (position < end) {
    if (end - position < kChunkHeaderSize) return refuse("a chunk header at %u runs past the header", position);
    std::uint32_t tag = u32(position), chunkSize = u32(position + 4);
    std::uint32_t payload = position + kChunkHeaderSize;
    // Comparing with the room left, rather than adding first, keeps payload + chunkSize from
    // overflowing.
    if (chunkSize > end - payload) return refuse("chunk 0x%08x at %u runs past the header", tag, position);
    std::uint32_t chunkEnd = payload + chunkSize;
    switch (tag) {
      case kFileIdTag:
        if (end - payload < 4) return refuse("the file id runs past the header");
        if (u32(payload) != 0) return refuse("file id %u in a primary file", u32(payload));
        position = payload + 4;
        break;
      case kText1Tag:
      case kText2Tag:
        if (!readText(payload, end, kHeaderTextCapacity - 1, texts_[tag == kText1Tag ? 0 : 2], &position))
          return false;
        break;
      case kPlatformTag: {
        char platform[kPlatformTextCapacity];
        if (!readText(payload, end, kPlatformTextCapacity, platform, &position)) return false;
        if (cstl::compareNoCase(platform, kPlatformName) != 0) return refuse("made for the platform \"%s\"", platform);
        // Rounds up to a multiple of four from the start of the file: 69 becomes 72. Passing end
        // here just stops the loop.
        position = (position + 3) & ~3u;
        break;
      }
      case kDroppedTextTag:
        if (!readText(payload, end, kPlatformTextCapacity, nullptr, &position)) return false;
        extraText_ = true;
        break;
      case kInlineTextTag:
        if (!readText(payload, end, 0, nullptr, &position)) return false;
        inlineText_ = payload;
        extraText_ = true;
        break;
      case kFileTableTag:
        if (!readFileTable(payload, chunkEnd)) return false;
        position = chunkEnd;
        break;
      case kSectionTableTag:
        if (!readSectionTable(payload, chunkEnd)) return false;
        position = chunkEnd;
        break;
      default:
        position = chunkEnd;
        break;
    }
  }
  return true;
}

bool SceneTables::readFileTable(std::uint32_t position, std::uint32_t end) {
  if (end - position < 4) return refuse("the file table has no count");
  std::uint32_t count = u32(position);
  if (count == 0 || count > kMaxFiles) return refuse("%u files", count);
  // The count's 4 bytes were checked above, so the subtraction cannot wrap. Two files need 4 + 2 *
  // 28 = 60 bytes.
  if (static_cast<std::uint64_t>(count) * kFileEntrySize > end - position - 4)
    return refuse("%u file entries run past their chunk", count);
  fileCount_ = count;
  fileTable_ = position + 4;
  return true;
}

bool SceneTables::readSectionTable(std::uint32_t position, std::uint32_t end) {
  if (end - position < 4) return refuse("the section table has no count");
  std::uint32_t count = u32(position);
  // The upper limit keeps indices at 0x7FFE or below, so none equals kNoSection.
  if (count == 0 || count > kMaxSections) return refuse("%u sections", count);
  if (static_cast<std::uint64_t>(count) * kSectionEntrySize > end - position - 4)
    return refuse("%u section entries run past their chunk", count);
  sectionCount_ = count;
  sectionTable_ = position + 4;
  return true;
}

bool SceneTables::checkFiles() const {
  for (std::uint32_t j = 0; j < fileCount_; ++j) {
    if (!stringInside(fileWord(j, 0), size_)) return refuse("the name of file %u lies outside the file", j);
    // File 0 must have an empty name and every other file a non-empty one.
    if ((fileName(j)[0] == 0) != (j == 0)) return refuse("file %u %s", j, j ? "has no name" : "is not the primary file");
    std::uint32_t sections = fileSectionCount(j);
    if (sections && !inside(fileWord(j, 20), 2ull * sections))
      return refuse("the section list of file %u lies outside the file", j);
    for (std::uint32_t k = 0; k < sections; ++k) {
      std::uint16_t i = fileSection(j, k);
      if (i >= sectionCount_) return refuse("file %u lists section %u", j, i);
      // Records are not verified until checkSections, so the bounds test must precede fileOf. A
      // record outside the file passes here and is refused there.
      if (inside(sectionWord(i, 0), kRecordSize) && fileOf(i) != j)
        return refuse("file %u lists section %u of file %u", j, i, fileOf(i));
    }
    std::uint32_t holds = fileWord(j, 24);
    if (!holds) continue;
    if (!stringInside(holds, kMaxFiles)) return refuse("the hold list of file %u does not end inside the file", j);
    // The terminator found above bounds this loop. As zero ends the list, file 0 cannot appear in
    // it.
    for (const std::uint8_t* h = data_ + holds; *h; ++h)
      if (*h >= fileCount_) return refuse("file %u holds file %u", j, *h);
  }
  return true;
}

bool SceneTables::checkSections() {
  for (std::uint32_t i = 0; i < sectionCount_; ++i) {
    if (!inside(sectionWord(i, 0), kRecordSize)) return refuse("the record of section %u lies outside the file", i);
    if (!stringInside(sectionWord(i, 12), kMaxTypeName))
      return refuse("the type name of section %u is longer than %u characters or outside the file", i, kMaxTypeName);
    std::uint32_t deps = dependencyCount(i);
    if (deps && (sectionWord(i, 8) == 0 || !inside(sectionWord(i, 8), 2ull * deps)))
      return refuse("the dependency list of section %u lies outside the file", i);
    for (std::uint32_t k = 0; k < deps; ++k) {
      // The low 15 bits are the index: 0x8005 refers to section 5 with the wait-only bit set.
      std::uint16_t d = dependencyIndex(dependency(i, k));
      if (d != kNoSection && d >= sectionCount_) return refuse("section %u depends on section %u", i, d);
    }
    if (fileOf(i) == kNoFile || fileOf(i) >= fileCount_) return refuse("section %u lies in file %u", i, fileOf(i));
    if (typeName(i)[0] != 0) continue;
    // root_ stays negative until an empty type name is met, which exposes a second root here and a
    // missing one after the loop.
    if (root_ >= 0) return refuse("sections %d and %u are both the root", root_, i);
    root_ = static_cast<std::int32_t>(i);
  }
  if (root_ < 0) return refuse("no root section");
  return true;
}

// Gives -1 unless the offset is exactly the start of an entry. With the table at 200, 232 gives 32
// / 16 = 2, while 240 fails because 40 is not a multiple of 16.
std::int32_t SceneTables::sectionOfReference(std::uint32_t reference) const {
  if (sectionTable_ == 0 || reference < sectionTable_) return -1;
  std::uint32_t distance = reference - sectionTable_;
  if (distance % kSectionEntrySize != 0 || distance / kSectionEntrySize >= sectionCount_) return -1;
  return static_cast<std::int32_t>(distance / kSectionEntrySize);
}

}  // namespace sbf2
