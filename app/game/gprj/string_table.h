#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/vel/path.h"

namespace vel {
class LANG_CP;
}

namespace gprj {

// One language's texts, loaded whole ("common.tbl", see string_table_format.h)
// and found by key and sub identifier. A file that breaks the format's rules
// is refused whole with its reason on the log.
class STRING_TABLE {
 public:
  struct Entry {
    std::uint32_t key;
    std::uint32_t sub;
    const char16_t* text;
  };

  explicit STRING_TABLE(const vel::LANG_CP* codePage);
  ~STRING_TABLE();
  STRING_TABLE(const STRING_TABLE&) = delete;
  STRING_TABLE& operator=(const STRING_TABLE&) = delete;

  // Loads through the file system; false when a table is held already.
  bool Load(const char* path);
  // The same over a whole file image from datacompile::allocBlockAligned,
  // which the table takes in any case.
  bool LoadImage(void* image, std::uint64_t size, const char* path);
  void Clear();

  const char16_t* FindText(std::uint32_t key, std::uint32_t sub) const;
  // By the CRC-32 of the key text's bytes, sub identifier 0.
  const char16_t* FindTextByKey(const char* keyText) const;
  // The text stored under a source text: the CRC-32 of its UTF-16LE units.
  const char16_t* Translate(const char16_t* source) const;
  // The text through the code page into buffer, or "" when missing.
  const char* GetText8(char* buffer, int size, std::uint32_t key, std::uint32_t sub) const;

  const char16_t* Name() const { return name_; }
  std::uint32_t Version() const { return version_; }
  std::int32_t Count() const { return static_cast<std::int32_t>(entries_.size()); }
  const Entry* Entries() const { return entries_.data(); }
  const char* Path() const { return path_; }
  const vel::LANG_CP* CodePage() const { return codePage_; }

 private:
  class Reader;
  friend class Reader;

  const vel::LANG_CP* codePage_;
  std::uint8_t* image_ = nullptr;
  std::uint64_t size_ = 0;
  std::uint32_t version_;
  const char16_t* name_ = nullptr;
  // The name when it is not in the image (8-bit tables, empty UTF-16 names).
  std::u16string ownName_;
  std::vector<Entry> entries_;
  // The converted texts of an 8-bit table, one after the other with their zeros.
  std::vector<char16_t> texts8_;
  char path_[vel::path::kMaxPath] = {};
};

// The CRC-32 of UTF-16 units as little-endian bytes, without the terminator.
std::uint32_t wideKey(const char16_t* text);

}  // namespace gprj
