#pragma once

#include <cstdint>

#include "fs/streams/file_stream.h"

namespace fs {

class FILE_STREAM_MEM;

// The 8-byte header before a chunk: a tag and a size, both little-endian in
// the file. What they mean belongs to the format being read.
struct CHUNK_HEADER {
  std::uint32_t tag;
  std::uint32_t size;
};

// Reads an inner stream that it owns. With the align flag the 16- and 32-bit
// reads first skip to the next multiple of their size. Writes give 0.
class FILE_BIN_READER : public FILE_STREAM {
 public:
  // Null for a null inner stream or when memory runs out; the reader then owns nothing.
  static FILE_BIN_READER* create(FILE_STREAM* inner, bool align);
  // A reader over a memory block that it can be pointed at again with InitRead.
  static FILE_BIN_READER* createOnMemory(const void* data, std::uint64_t size, bool align);

  ~FILE_BIN_READER() override;

  bool Close() override;
  std::uint64_t Tell() override { return inner_->Tell(); }
  std::uint64_t Seek(std::int64_t offset, int origin) override { return inner_->Seek(offset, origin); }
  bool IsEOF() override { return inner_->IsEOF(); }
  std::uint64_t GetFileSize() override { return inner_->GetFileSize(); }
  bool Flush() override { return true; }
  std::uint64_t ReadWord(std::uint16_t* out) override;
  std::uint64_t ReadFloat(float* out) override;
  std::uint64_t ReadDWord(std::uint32_t* out) override;
  std::uint64_t Read(void* buffer, std::uint64_t size) override { return inner_->Read(buffer, size); }
  int ReadString(char* buffer, int size, char terminator) override {
    return inner_->ReadString(buffer, size, terminator);
  }
  std::uint64_t Write(const void*, std::uint64_t) override { return 0; }

  // Skips to the next multiple of n of the position; false for n below 1.
  bool Align(int n);
  // True only when all 8 bytes were there.
  bool ReadChunkHeader(CHUNK_HEADER* out);
  // Points a reader made over memory at another block; false for any other reader.
  bool InitRead(const void* data, std::uint64_t size);

 private:
  FILE_BIN_READER(FILE_STREAM* inner, FILE_STREAM_MEM* memory, bool align)
      : inner_(inner), memory_(memory), align_(align) {}

  FILE_STREAM* inner_;
  FILE_STREAM_MEM* memory_;  // the inner stream itself when made over memory
  bool align_;
};

}  // namespace fs
