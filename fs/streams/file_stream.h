#pragma once

#include <cstdint>

namespace fs {

// Seek origins, as the scripts know them.
inline constexpr int FS_SEEK_SET = 1;
inline constexpr int FS_SEEK_CUR = 2;
inline constexpr int FS_SEEK_END = 3;

// The one abstract byte stream. Close ends a stream and destroys the object:
// whoever got a stream closes it exactly once and never touches it after.
// Nothing here throws or logs; failure shows in the results.
class FILE_STREAM {
 public:
  FILE_STREAM() = default;
  FILE_STREAM(const FILE_STREAM&) = delete;
  FILE_STREAM& operator=(const FILE_STREAM&) = delete;

  virtual bool Close() = 0;
  virtual std::uint64_t Tell() = 0;
  virtual std::uint64_t Seek(std::int64_t offset, int origin) = 0;
  virtual bool IsEOF() = 0;
  virtual std::uint64_t GetFileSize() = 0;
  virtual bool Flush() = 0;

  // The typed forms move the value's bytes as they lie in memory.
  virtual std::uint64_t ReadByte(std::uint8_t* out) { return Read(out, 1); }
  virtual std::uint64_t ReadWord(std::uint16_t* out) { return Read(out, 2); }
  virtual std::uint64_t ReadFloat(float* out) { return Read(out, 4); }
  virtual std::uint64_t ReadDWord(std::uint32_t* out) { return Read(out, 4); }
  virtual std::uint64_t Read(void* buffer, std::uint64_t size) = 0;
  // Up to size - 1 bytes, stopping after the terminator (kept and counted);
  // always zero-terminated when size is at least 1. Returns the bytes copied.
  virtual int ReadString(char* buffer, int size, char terminator) = 0;

  virtual std::uint64_t WriteByte(std::uint8_t value) { return Write(&value, 1); }
  virtual std::uint64_t WriteWord(std::uint16_t value) { return Write(&value, 2); }
  virtual std::uint64_t WriteFloat(float value) { return Write(&value, 4); }
  virtual std::uint64_t WriteDWord(std::uint32_t value) { return Write(&value, 4); }
  virtual std::uint64_t Write(const void* buffer, std::uint64_t size) = 0;
  virtual std::uint64_t WriteBuffer(const void* buffer, std::uint64_t size) { return Write(buffer, size); }

  virtual ~FILE_STREAM() = default;

 protected:
  // The end of every Close: the stream goes back to the default pool it came from.
  void destroySelf();
};

}  // namespace fs
