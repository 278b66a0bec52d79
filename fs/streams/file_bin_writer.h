#pragma once

#include <cstdint>

#include "fs/streams/file_stream.h"

namespace fs {

// Where an open chunk's content begins: filled by BeginChunk, read by EndChunk.
struct CHUNK_MARK {
  std::uint32_t tag;
  std::uint32_t position;  // just after the chunk's header
};

// Writes an inner stream that it owns. Byte order 1 writes every multi-byte
// value big-endian; with the align flag each typed value is first padded with
// zeros to a multiple of its size. Reads give 0.
class FILE_BIN_WRITER : public FILE_STREAM {
 public:
  static constexpr int kBigEndian = 1;

  // Null for a null inner stream or when memory runs out; the writer then owns nothing.
  static FILE_BIN_WRITER* create(FILE_STREAM* inner, int byteOrder, bool align);

  ~FILE_BIN_WRITER() override;

  bool Close() override;
  std::uint64_t Tell() override { return inner_->Tell(); }
  std::uint64_t Seek(std::int64_t offset, int origin) override { return inner_->Seek(offset, origin); }
  bool IsEOF() override { return inner_->IsEOF(); }
  std::uint64_t GetFileSize() override { return inner_->GetFileSize(); }
  bool Flush() override { return inner_->Flush(); }
  std::uint64_t Read(void*, std::uint64_t) override { return 0; }
  int ReadString(char*, int, char) override { return 0; }
  std::uint64_t WriteByte(std::uint8_t value) override;
  std::uint64_t WriteWord(std::uint16_t value) override;
  std::uint64_t WriteFloat(float value) override;
  std::uint64_t WriteDWord(std::uint32_t value) override;
  std::uint64_t Write(const void* buffer, std::uint64_t size) override { return inner_->Write(buffer, size); }
  std::uint64_t WriteBuffer(const void* buffer, std::uint64_t size) override {
    return inner_->WriteBuffer(buffer, size);
  }

  // Pads with zeros to the next multiple of n; false for n below 1 or when a
  // pad byte could not be written.
  virtual bool Align(int n);
  virtual std::uint64_t WriteQWord(std::uint64_t value);
  // Writes the text and its terminating zero, as it is.
  virtual std::uint64_t WriteString(const char* text);

  // Tagged chunks: an 8-byte header {u32 tag, u32 size} in the writer's byte
  // order, then size bytes. A chunk written as BeginChunk, content, EndChunk
  // gets its size patched in place; chunks nest, the inner closed first.
  // Patches go exactly to their position (never padded by the align flag)
  // and the writer returns to where it was; 4 when the word was written.
  std::uint64_t WriteDWordAt(std::uint32_t value, std::uint64_t position);
  std::uint64_t WriteChunkHeader(std::uint32_t tag, std::uint32_t size);
  bool BeginChunk(std::uint32_t tag, CHUNK_MARK* mark);
  bool EndChunk(const CHUNK_MARK& mark);
  bool WriteTaggedByte(std::uint32_t tag, std::uint8_t value);
  bool WriteTaggedWord(std::uint32_t tag, std::uint16_t value);
  bool WriteTaggedFloat(std::uint32_t tag, float value);
  bool WriteTaggedDWord(std::uint32_t tag, std::uint32_t value);
  // The text with its zero, then padding to alignment when it is above 1.
  bool WriteTaggedString(std::uint32_t tag, const char* text, int alignment);
  bool WriteTaggedBlock(std::uint32_t tag, const void* data, std::uint64_t length, int alignment);

 private:
  FILE_BIN_WRITER(FILE_STREAM* inner, int byteOrder, bool align)
      : inner_(inner), byteOrder_(byteOrder), align_(align) {}

  std::uint64_t writeTyped(const void* value, int size);
  // The value's bytes in the writer's byte order, without padding.
  std::uint64_t writeOrdered(std::uint32_t value);

  FILE_STREAM* inner_;
  int byteOrder_;
  bool align_;
};

}  // namespace fs
