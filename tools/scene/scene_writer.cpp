/*
 * Collects files and sections, then lays them out as a set of byte images. The primary image
 * starts with a header chunk holding optional text chunks, a file table and a section table;
 * section data follows in whichever file each section names. write() checks everything first,
 * reserves zeroed table entries, appends what they refer to and patches the offsets in afterwards.
 * sectionReference() runs the same layout to find where a section's entry lands, so its callers
 * need the set's files and sections complete. Free functions below build the bytes of particular
 * sections.
 */
#include "tools/scene/scene_writer.h"

#include <cstring>
#include <utility>

#include "scene/scene_format.h"

namespace tools::scene {

namespace {

using Bytes = std::vector<std::uint8_t>;

void put8(Bytes& b, std::uint8_t v) { b.push_back(v); }
void put16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
  for (int s = 0; s < 32; s += 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
// Overwrites bytes that already exist; the caller must have reserved all four.
void patch32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int s = 0; s < 4; ++s) b[at + s] = static_cast<std::uint8_t>(v >> (8 * s));
}
void patch16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void putText(Bytes& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}
// Pads by the buffer's whole length, so alignment counts from the start of the file, not of a
// chunk.
void padTo(Bytes& b, std::size_t multiple) {
  while (b.size() % multiple) b.push_back(0);
}
std::uint32_t here(const Bytes& b) { return static_cast<std::uint32_t>(b.size()); }

// Opens a chunk; closeChunk writes its size.
std::size_t openChunk(Bytes& b, std::uint32_t tag) {
  put32(b, tag);
  put32(b, 0);
  return b.size();
}
// payload is what openChunk() returned, so the size word sits four bytes before it. The size
// leaves out the tag and itself but includes padding added before this call.
void closeChunk(Bytes& b, std::size_t payload) { patch32(b, payload - 4, here(b) - static_cast<std::uint32_t>(payload)); }

void textChunk(Bytes& b, std::uint32_t tag, const std::string& text) {
  std::size_t p = openChunk(b, tag);
  putText(b, text);
  closeChunk(b, p);
}

}  // namespace

// Index 0 is taken from the start in both lists: file 0 is the primary, which has no name here,
// and section 0 carries just the root's dependencies. Added files and sections therefore count
// from 1.
SceneWriter::SceneWriter() {
  files_.push_back(SceneFile{});
  sections_.push_back(SceneSection{});
}

std::uint8_t SceneWriter::addFile(const std::string& name, std::uint8_t holdCount, std::vector<std::uint8_t> holds) {
  files_.push_back(SceneFile{name, holdCount, std::move(holds)});
  return static_cast<std::uint8_t>(files_.size() - 1);
}

// The count is not limited here; check() refuses too many sections when the set is written.
std::uint16_t SceneWriter::addSection(SceneSection section) {
  sections_.push_back(std::move(section));
  return static_cast<std::uint16_t>(sections_.size() - 1);
}

void SceneWriter::setRootDependencies(std::vector<std::uint16_t> dependencies) {
  sections_[0].dependencies = std::move(dependencies);
}

// at() throws std::out_of_range for a file number that was not added.
void SceneWriter::setHolds(std::uint8_t file, std::uint8_t holdCount, std::vector<std::uint8_t> holds) {
  files_.at(file).holdCount = holdCount;
  files_.at(file).holds = std::move(holds);
}

void SceneWriter::setSectionBytes(std::uint16_t section, std::vector<std::uint8_t> bytes) {
  sections_.at(section).bytes = std::move(bytes);
}

// The result is the offset of the section's table entry in the primary file, or 0 on failure.
// Later changes to files, header texts or the number of sections can move the table. Replacing a
// section's bytes cannot, because data comes after the tables, so references may be taken first
// and patched into bytes later.
std::uint32_t SceneWriter::sectionReference(std::uint16_t section) {
  std::vector<Bytes> files;
  SceneLayout layout;
  if (section >= sections_.size() || !write(&files, &layout)) return 0;
  return layout.sectionTable + section * sbf2::kSectionEntrySize;
}

bool SceneWriter::check() {
  if (files_.size() > sbf2::kMaxFiles) return error_ = "more than 255 files", false;
  if (sections_.size() > sbf2::kMaxSections) return error_ = "more than 32767 sections", false;
  if (text1_.size() > sbf2::kHeaderTextCapacity - 2 || text2_.size() > sbf2::kHeaderTextCapacity - 2)
    return error_ = "a header text is longer than 62 characters", false;
  if (platform_.size() >= sbf2::kPlatformTextCapacity || dropped_.size() >= sbf2::kPlatformTextCapacity)
    return error_ = "the platform or dropped text is longer than 258 characters", false;
  for (std::size_t j = 1; j < files_.size(); ++j) {
    if (files_[j].name.empty()) return error_ = "file " + std::to_string(j) + " has no name", false;
    // The hold count gets only the upper four bits of a byte in the file entry, hence 15.
    if (files_[j].holdCount > 15) return error_ = "file " + std::to_string(j) + " has a hold count above 15", false;
    // A hold of 0 is refused because write() ends each hold list with a 0 byte.
    for (std::uint8_t h : files_[j].holds)
      if (h == 0 || h >= files_.size()) return error_ = "file " + std::to_string(j) + " holds a bad file", false;
  }
  for (std::size_t i = 1; i < sections_.size(); ++i) {
    const SceneSection& s = sections_[i];
    std::string which = "section " + std::to_string(i);
    if (s.type.empty()) return error_ = which + " has no type", false;
    if (s.type.size() > sbf2::kMaxTypeName) return error_ = which + "'s type is longer than 127 characters", false;
    if (s.file >= files_.size()) return error_ = which + " lies in a file that is not in the set", false;
    if (s.loadFlags > sbf2::kLoadFlagsMask) return error_ = which + "'s load flags are above 7", false;
    // The size shares a 32-bit word with the load flags, so it must still fit after the shift by
    // kSizeShift.
    if (s.bytes.size() >= (1u << (32 - sbf2::kSizeShift))) return error_ = which + " is too long", false;
  }
  // Starts at section 0, unlike the loop above, so the root's dependencies are checked too.
  // kNoSection passes as a dependency.
  for (const SceneSection& s : sections_)
    for (std::uint16_t d : s.dependencies)
      if (sbf2::dependencyIndex(d) != sbf2::kNoSection && sbf2::dependencyIndex(d) >= sections_.size())
        return error_ = "a dependency names no section", false;
  return true;
}

bool SceneWriter::write(std::vector<std::vector<std::uint8_t>>* out, SceneLayout* layout) {
  if (!check()) return false;
  SceneLayout l;
  Bytes p;
  put32(p, sbf2::kHeaderTag);
  // Holds the place of the header's size, patched once both tables are complete.
  put32(p, 0);
  put32(p, sbf2::kFormatWord);
  if (hasFileId_) {
    std::size_t c = openChunk(p, sbf2::kFileIdTag);
    put32(p, fileId_);
    closeChunk(p, c);
  }
  if (!text1_.empty()) textChunk(p, sbf2::kText1Tag, text1_);
  if (!text2_.empty()) textChunk(p, sbf2::kText2Tag, text2_);
  if (hasPlatform_) {
    std::size_t c = openChunk(p, sbf2::kPlatformTag);
    putText(p, platform_);
    padTo(p, 4);
    closeChunk(p, c);
  }
  if (hasDropped_) textChunk(p, sbf2::kDroppedTextTag, dropped_);
  if (hasInline_) textChunk(p, sbf2::kInlineTextTag, inline_);

  const std::uint32_t F = fileCount(), S = sectionCount();
  std::size_t c = openChunk(p, sbf2::kFileTableTag);
  put32(p, F);
  l.fileTable = here(p);
  // All entries are reserved before any name or list is appended, so they stay contiguous. They
  // are addressed by offset because p may reallocate as it grows.
  p.resize(p.size() + F * sbf2::kFileEntrySize, 0);
  for (std::uint32_t j = 0; j < F; ++j) {
    std::size_t e = l.fileTable + j * sbf2::kFileEntrySize;
    patch32(p, e, here(p));
    putText(p, files_[j].name);
    p[e + 4] = static_cast<std::uint8_t>(j);
    p[e + 5] = static_cast<std::uint8_t>(files_[j].holdCount << 4);
    std::uint16_t count = 0;
    // An odd name length would otherwise put the 16-bit section numbers at an odd offset.
    padTo(p, 2);
    patch32(p, e + 20, here(p));
    // Lists this file's sections in rising order, without the root. If sections 1, 2 and 3 lie in
    // files 0, 1 and 0, file 0 gets the bytes 01 00 03 00 and a count of 2.
    for (std::uint32_t i = 0; i < S; ++i)
      if (i != 0 && sections_[i].file == j) {
        put16(p, static_cast<std::uint16_t>(i));
        ++count;
      }
    patch16(p, e + 16, count);
    // Without holds the entry's list offset stays 0.
    if (!files_[j].holds.empty()) {
      patch32(p, e + 24, here(p));
      for (std::uint8_t h : files_[j].holds) put8(p, h);
      put8(p, 0);
    }
  }
  padTo(p, 4);
  closeChunk(p, c);

  c = openChunk(p, sbf2::kSectionTableTag);
  put32(p, S);
  l.sectionTable = here(p);
  p.resize(p.size() + S * sbf2::kSectionEntrySize, 0);
  // Every record is placed before the dependency lists and type names, so the records form one
  // block behind the table. Their offsets are kept for the second loop and for patching in the
  // data offsets.
  for (std::uint32_t i = 0; i < S; ++i) {
    l.records.push_back(here(p));
    patch32(p, l.sectionTable + i * sbf2::kSectionEntrySize, here(p));
    p.resize(p.size() + sbf2::kRecordSize, 0);
  }
  for (std::uint32_t i = 0; i < S; ++i) {
    const SceneSection& s = sections_[i];
    std::size_t e = l.sectionTable + i * sbf2::kSectionEntrySize;
    patch32(p, e + 4, s.version);
    if (!s.dependencies.empty()) {
      patch32(p, e + 8, here(p));
      for (std::uint16_t d : s.dependencies) put16(p, d);
    }
    patch32(p, e + 12, here(p));
    putText(p, s.type);
    // Keeps the next section's 16-bit dependency list at an even offset.
    padTo(p, 2);
    std::size_t r = l.records[i];
    p[r + 4] = s.file;
    patch16(p, r + 6, static_cast<std::uint16_t>(s.dependencies.size()));
    patch32(p, r + 8, static_cast<std::uint32_t>(s.bytes.size()) << sbf2::kSizeShift | s.loadFlags);
  }
  padTo(p, 4);
  closeChunk(p, c);
  // Taken before section data is appended, so the size covers the header and its chunks but not
  // data in the primary file.
  patch32(p, 4, here(p) - 8);

  std::vector<Bytes> files(F);
  // p is moved from here on; later patches go through files[0].
  files[0] = std::move(p);
  l.dataOffsets.assign(S, 0);
  for (std::uint32_t i = 1; i < S; ++i) {
    Bytes& f = files[sections_[i].file];
    padTo(f, sbf2::kSectionAlignment);
    l.dataOffsets[i] = here(f);
    // The record always lies in the primary file, while the offset counts from the start of the
    // section's own file.
    patch32(files[0], l.records[i], here(f));
    f.insert(f.end(), sections_[i].bytes.begin(), sections_[i].bytes.end());
  }
  // The file system takes an empty file for a missing one.
  for (std::uint32_t j = 1; j < F; ++j)
    if (files[j].empty()) files[j].resize(sbf2::kSectionAlignment, 0);
  *out = std::move(files);
  if (layout) *layout = std::move(l);
  return true;
}

std::vector<std::uint8_t> describedRecordSection(const std::vector<std::uint8_t>& prefix,
                                                 const std::vector<std::uint8_t>& record) {
  // With an empty prefix no padding is added and the record starts at 0.
  Bytes b = prefix;
  padTo(b, sbf2::kSectionAlignment);
  b.insert(b.end(), record.begin(), record.end());
  return b;
}

std::vector<std::uint8_t> splineCommonSection(std::int32_t capacity) {
  Bytes b;
  put32(b, static_cast<std::uint32_t>(capacity));
  put32(b, 0);
  return b;
}

// The first four bytes hold the record's offset and stay 0 when spline is null. That cannot be
// mistaken for a real offset, since the name always comes before the record.
std::vector<std::uint8_t> splineSection(const std::string& name, const curve::Curve* spline, SplineLayout* layout) {
  Bytes b(4, 0);
  putText(b, name);
  padTo(b, sbf2::kSectionAlignment);
  SplineLayout l;
  if (spline) {
    l.record = here(b);
    patch32(b, 0, l.record);
    b.resize(b.size() + sizeof(curve::Curve), 0);
    padTo(b, sbf2::kSectionAlignment);
    l.keys = here(b);
    std::size_t keyBytes = std::size_t{spline->keyCount} * spline->keySize;
    auto* keys = static_cast<const std::uint8_t*>(spline->keys);
    // The test keeps keys untouched when there are no key bytes to copy.
    if (keyBytes) b.insert(b.end(), keys, keys + keyBytes);
    curve::Curve record;
    std::memset(&record, 0, sizeof record);  // no stray padding bytes in the file
    record.kind = spline->kind;
    record.pre = spline->pre;
    record.post = spline->post;
    record.keyCount = spline->keyCount;
    record.keySize = spline->keySize;
    // The pointer member carries the keys' offset within the section, not an address.
    record.keys = reinterpret_cast<void*>(std::uintptr_t{l.keys});
    // Copied last, through a fresh b.data(), because appending the keys may have moved the buffer.
    std::memcpy(b.data() + l.record, &record, sizeof record);
  }
  if (layout) *layout = l;
  return b;
}

// The section gets no load flags and no dependencies, and its record starts at byte 0.
SceneSection describedRecord(const std::string& type, std::uint32_t versionWord, std::uint8_t file,
                             const std::vector<std::uint8_t>& record) {
  return SceneSection{type, versionWord, file, 0, {}, describedRecordSection({}, record)};
}

}  // namespace tools::scene
