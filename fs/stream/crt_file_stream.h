#pragma once

#include <cstdint>
#include <cstdio>

#include "fs/stream/stream.h"

namespace fs::stream {

// A stream over a buffered stdio file, with 64-bit positions.
class CrtFileStream : public Stream {
 public:
  static constexpr int kModeRead = 0;   // "rb"
  static constexpr int kModeWrite = 1;  // "wb+"

  // Any other mode opens nothing.
  CrtFileStream(const char* path, int mode);
  ~CrtFileStream() override;

  // Null when the file could not be opened.
  static CrtFileStream* open(const char* path, int mode);

  std::uint64_t read(void* buffer, std::uint64_t count) override;
  std::uint64_t write(const void* buffer, std::uint64_t count) override;
  bool flush() override;
  bool eof() override;
  std::int64_t tell() override;
  std::int64_t seek(std::int64_t offset, int origin) override;

  bool isOpen() const { return file_ != nullptr; }

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace fs::stream
