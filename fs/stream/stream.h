#pragma once

#include <cstdint>

namespace fs::stream {

// Seek origins of this interface (not the FS_SEEK_* of fs::FILE_STREAM).
inline constexpr int kSeekCurrent = 0;
inline constexpr int kSeekEnd = 1;
inline constexpr int kSeekStart = 2;

// A minimal byte stream for writers that need nothing more.
class Stream {
 public:
  Stream() = default;
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  virtual ~Stream() = default;

  virtual std::uint64_t read(void* buffer, std::uint64_t count) = 0;
  virtual std::uint64_t write(const void* buffer, std::uint64_t count) = 0;
  virtual bool flush() = 0;
  virtual bool eof() = 0;
  virtual std::int64_t tell() = 0;
  virtual std::int64_t seek(std::int64_t offset, int origin) = 0;
};

}  // namespace fs::stream
