#pragma once

#include <cstdint>

#include "scene/scene_format.h"

namespace sbf2 {

// The tables of a primary scene file, read and checked once, then reached by
// offset into the bytes as they were read: nothing is written into the file.
// Every offset, count, list and string of the tables is proved to lie inside
// the file before read() answers true.
class SceneTables {
 public:
  // Reads the header of the primary file [data, data + size); false, with the
  // reason reported under the file's name, for a file that breaks the format.
  bool read(const void* data, std::uint32_t size, const char* name);

  std::uint32_t formatWord() const { return formatWord_; }
  bool extraText() const { return extraText_; }
  // Index 0 from the first text chunk, 2 from the second; 1 is never filled.
  const char* headerText(int i) const { return texts_[i]; }
  const char* inlineText() const { return inlineText_ ? str(inlineText_) : nullptr; }

  std::uint32_t fileCount() const { return fileCount_; }
  std::uint32_t sectionCount() const { return sectionCount_; }
  std::int32_t root() const { return root_; }
  std::uint32_t sectionTableOffset() const { return sectionTable_; }

  // File entries (j below fileCount).
  const char* fileName(std::uint32_t j) const { return str(fileWord(j, 0)); }
  std::uint8_t fileStateByte(std::uint32_t j) const { return at(fileTable_ + j * kFileEntrySize + 5); }
  std::uint32_t fileSectionCount(std::uint32_t j) const { return u16(fileTable_ + j * kFileEntrySize + 16); }
  std::uint16_t fileSection(std::uint32_t j, std::uint32_t k) const { return u16(fileWord(j, 20) + 2 * k); }
  // The zero-terminated hold list, or null.
  const std::uint8_t* holdList(std::uint32_t j) const {
    std::uint32_t o = fileWord(j, 24);
    return o ? data_ + o : nullptr;
  }
  const std::uint8_t* fileEntry(std::uint32_t j) const { return data_ + fileTable_ + j * kFileEntrySize; }

  // Section entries and records (i below sectionCount).
  std::uint32_t version(std::uint32_t i) const { return sectionWord(i, 4); }
  const char* typeName(std::uint32_t i) const { return str(sectionWord(i, 12)); }
  std::uint32_t dependencyCount(std::uint32_t i) const { return u16(sectionWord(i, 0) + 6); }
  std::uint16_t dependency(std::uint32_t i, std::uint32_t k) const { return u16(sectionWord(i, 8) + 2 * k); }
  std::uint32_t dataOffset(std::uint32_t i) const { return u32(sectionWord(i, 0)); }
  std::uint8_t fileOf(std::uint32_t i) const { return at(sectionWord(i, 0) + 4); }
  std::uint32_t sizeWord(std::uint32_t i) const { return u32(sectionWord(i, 0) + 8); }
  std::uint32_t byteSize(std::uint32_t i) const { return sizeWord(i) >> kSizeShift; }
  std::uint32_t loadFlags(std::uint32_t i) const { return sizeWord(i) & kLoadFlagsMask; }
  const std::uint8_t* sectionEntry(std::uint32_t i) const { return data_ + sectionTable_ + i * kSectionEntrySize; }
  const std::uint8_t* sectionRecord(std::uint32_t i) const { return data_ + sectionWord(i, 0); }

  // A reference names section i when it is the offset of its table entry; -1 otherwise.
  std::int32_t sectionOfReference(std::uint32_t reference) const;
  std::uint32_t referenceOf(std::uint32_t i) const { return sectionTable_ + i * kSectionEntrySize; }

 private:
  bool readChunks(std::uint32_t end);
  bool readFileTable(std::uint32_t position, std::uint32_t end);
  bool readSectionTable(std::uint32_t position, std::uint32_t end);
  bool checkFiles() const;
  bool checkSections();
  bool readText(std::uint32_t position, std::uint32_t end, std::uint32_t capacity, char* out, std::uint32_t* next);
  // True when [offset, offset + bytes) lies inside the file.
  bool inside(std::uint64_t offset, std::uint64_t bytes) const { return offset <= size_ && bytes <= size_ - offset; }
  // True when a zero-terminated string of at most max characters starts at offset.
  bool stringInside(std::uint32_t offset, std::uint32_t max) const;
  [[gnu::format(printf, 2, 3)]] bool refuse(const char* format, ...) const;

  std::uint8_t at(std::uint32_t o) const { return data_[o]; }
  std::uint16_t u16(std::uint32_t o) const { return static_cast<std::uint16_t>(data_[o] | data_[o + 1] << 8); }
  std::uint32_t u32(std::uint32_t o) const {
    return data_[o] | data_[o + 1] << 8 | data_[o + 2] << 16 | static_cast<std::uint32_t>(data_[o + 3]) << 24;
  }
  const char* str(std::uint32_t o) const { return reinterpret_cast<const char*>(data_ + o); }
  std::uint32_t fileWord(std::uint32_t j, std::uint32_t field) const { return u32(fileTable_ + j * kFileEntrySize + field); }
  std::uint32_t sectionWord(std::uint32_t i, std::uint32_t field) const {
    return u32(sectionTable_ + i * kSectionEntrySize + field);
  }

  const std::uint8_t* data_ = nullptr;
  std::uint32_t size_ = 0;
  const char* name_ = "";
  std::uint32_t formatWord_ = 0;
  bool extraText_ = false;
  char texts_[3][kHeaderTextCapacity] = {};
  std::uint32_t inlineText_ = 0;
  std::uint32_t fileCount_ = 0;
  std::uint32_t fileTable_ = 0;
  std::uint32_t sectionCount_ = 0;
  std::uint32_t sectionTable_ = 0;
  std::int32_t root_ = -1;
};

}  // namespace sbf2
