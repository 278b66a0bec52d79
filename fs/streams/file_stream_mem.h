#pragma once

#include <cstdint>

#include "fs/streams/file_stream.h"

namespace fs {

// A stream over memory: in read mode over a caller's block (not copied, not
// owned), in write mode into a growing chain of blocks that are contiguous in
// stream offsets. Bytes never written (gaps left by a Seek past the end) read
// back as zero.
class FILE_STREAM_MEM : public FILE_STREAM {
 public:
  enum Mode : std::uint32_t { kModeNone = 0, kModeRead = 1, kModeWrite = 2 };

  FILE_STREAM_MEM() = default;
  ~FILE_STREAM_MEM() override;

  bool Close() override;
  std::uint64_t Tell() override;
  std::uint64_t Seek(std::int64_t offset, int origin) override;
  bool IsEOF() override;
  std::uint64_t GetFileSize() override;
  bool Flush() override { return true; }
  std::uint64_t Read(void* buffer, std::uint64_t size) override;
  int ReadString(char* buffer, int size, char terminator) override;
  std::uint64_t Write(const void* buffer, std::uint64_t size) override;

  // Write mode only: the content, block by block.
  virtual std::uint64_t SaveToStream(FILE_STREAM* destination);
  virtual std::uint64_t SaveToFile(const char* path);
  // Copies the first min(size, stream size) bytes; size 0 means all of it.
  virtual bool FillMemoryPtr(void* destination, std::uint64_t size);

  // Leaves write mode (its blocks are freed) and reads the given block.
  bool InitRead(const void* data, std::uint64_t size);
  // Enters write mode from mode none; a stream in another mode is left as it is.
  bool InitWrite(std::uint64_t blockSize);

  Mode mode() const { return mode_; }

 private:
  struct Block;

  void releaseBlocks();
  Block* appendBlock(std::uint64_t capacity);
  Block* findBlock(std::uint64_t target) const;

  Mode mode_ = kModeNone;
  std::uint64_t size_ = 0;
  std::uint64_t allocated_ = 0;
  std::uint64_t position_ = 0;
  Block* first_ = nullptr;
  Block* current_ = nullptr;
  std::uint64_t blockSize_ = 0;
  const std::uint8_t* data_ = nullptr;
};

// Reads a block it does not own; without a size the block is a zero-terminated
// string and the stream holds it with its terminator.
class FILE_STREAM_MEM_CONST : public FILE_STREAM_MEM {
 public:
  FILE_STREAM_MEM_CONST(const void* data, std::uint64_t size);
};

// Reads a block of new[] that it owns and frees when it goes.
class FILE_STREAM_MEM_DELETE : public FILE_STREAM_MEM {
 public:
  FILE_STREAM_MEM_DELETE(char* data, std::uint64_t size);
  ~FILE_STREAM_MEM_DELETE() override;

 private:
  char* owned_;
};

// A memory stream in write mode from the start.
class FILE_STREAM_MEM_WRITE : public FILE_STREAM_MEM {
 public:
  explicit FILE_STREAM_MEM_WRITE(std::uint64_t blockSize);
  bool IsInitialised() const { return initialised_; }

 private:
  bool initialised_;
};

}  // namespace fs
