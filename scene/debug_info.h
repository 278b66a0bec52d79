#pragma once

#include <cstdint>

namespace fs {
class FILE_STREAM;
}

namespace sbf2 {

inline constexpr std::uint32_t kDebugInfoTag = 0x0006001D;
inline constexpr std::uint32_t kDebugStringTag = 0x5002001E;
inline constexpr std::uint32_t kDebugNameTag = 0x5002001F;

// Debug strings of a section: a name and a list of strings, either owned or
// pointing into the bytes they were read from.
class DEBUG_INFO {
 public:
  explicit DEBUG_INFO(std::uint32_t creationValue);
  // One owned string, "text1:text2".
  DEBUG_INFO(std::uint32_t creationValue, const char* text1, const char* text2);
  DEBUG_INFO(const DEBUG_INFO&) = delete;
  DEBUG_INFO& operator=(const DEBUG_INFO&) = delete;
  virtual ~DEBUG_INFO();

  const char* getString(std::int32_t index) const;
  std::int32_t count() const { return count_; }
  const char* name() const { return name_; }
  bool valid() const { return valid_; }

 private:
  // count pointers into bytes read, not owned.
  DEBUG_INFO(std::uint32_t creationValue, std::int32_t count);
  friend DEBUG_INFO* readDebugInfo(std::uint32_t, fs::FILE_STREAM*, std::uint64_t, const char*);

  std::int32_t count_ = 0;
  const char** strings_ = nullptr;
  [[maybe_unused]] std::uint32_t reserved_ = 0;
  bool valid_ = true;
  const char* name_ = "";
  bool ownsStrings_ = false;
  [[maybe_unused]] std::uint32_t creationValue_;
};

// Reads a debug chunk at position of a stream over bytes that start at base:
// null, with the stream where it was, for another tag; null for a chunk with
// neither strings nor a name, or whose sub-chunks or texts run past it.
DEBUG_INFO* readDebugInfo(std::uint32_t creationValue, fs::FILE_STREAM* stream, std::uint64_t position, const char* base);

}  // namespace sbf2
