#pragma once

#include <cstdint>

namespace fs {

// Moves a whole file between disk and a caller's buffer while the caller
// goes on with its frame; the caller polls IsNonBlockComplete. Every result
// is an FS_ERROR code: 16 while a transfer runs, 28 after one failed or was
// cancelled, 1 for a query without a transfer.
class NON_BLOCK {
 public:
  NON_BLOCK() = default;
  NON_BLOCK(const NON_BLOCK&) = delete;
  NON_BLOCK& operator=(const NON_BLOCK&) = delete;

  // Ends any transfer and gives the loader back to its drive.
  virtual void Close() = 0;
  // Reads at most size bytes of the file into buffer, which must stay alive
  // until the transfer has ended.
  virtual int LoadFileNonBlock(const char* path, void* buffer, std::uint32_t size) = 0;
  virtual int SaveFileNonBlock(const char* path, const void* buffer, std::uint32_t size) = 0;
  // done (may be null) receives the bytes moved so far.
  virtual int IsNonBlockComplete(std::uint32_t* done) = 0;
  // Returns once the transfer's file is closed.
  virtual int CancelNonBlock() = 0;
  virtual ~NON_BLOCK() = default;
};

// Streams a file through a ring buffer that is refilled in the background;
// at the end of the file the stream starts over from its first byte.
class NON_BLOCK_STREAM {
 public:
  explicit NON_BLOCK_STREAM(std::uint32_t bufferSize) : bufferSize_(bufferSize) {}
  NON_BLOCK_STREAM(const NON_BLOCK_STREAM&) = delete;
  NON_BLOCK_STREAM& operator=(const NON_BLOCK_STREAM&) = delete;

  // Closes the file and gives the stream back to its drive.
  virtual void Close() = 0;
  virtual int Open(const char* path) = 0;
  virtual int CloseFile() = 0;
  // Whether a refill is still running.
  virtual bool IsPending() = 0;
  virtual bool IsAtEnd() = 0;
  virtual int Read(void* destination, std::uint64_t size, std::uint64_t* readOut) = 0;
  virtual int Seek(std::uint64_t position) = 0;
  virtual std::uint32_t GetBufferSize() { return bufferSize_; }
  virtual ~NON_BLOCK_STREAM() = default;

 protected:
  std::uint32_t bufferSize_;
};

}  // namespace fs
