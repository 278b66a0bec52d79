#pragma once

#include <cstdint>

#include "fs/streams/file_stream.h"
#include "fs/streams/tio_format.h"

namespace fs {

// Writes TIO elements to a seekable inner stream that it owns. Ends are
// 32-bit, so every write that would put an end past 4 GiB fails.
class FILE_TIO_CHUNK_WRITER : public FILE_STREAM {
 public:
  // Null for a null inner stream or when memory runs out; the writer then owns nothing.
  static FILE_TIO_CHUNK_WRITER* Create(FILE_STREAM* inner);

  ~FILE_TIO_CHUNK_WRITER() override;

  bool Close() override;
  std::uint64_t Tell() override { return inner_->Tell(); }
  std::uint64_t Seek(std::int64_t offset, int origin) override { return inner_->Seek(offset, origin); }
  bool IsEOF() override { return inner_->IsEOF(); }
  std::uint64_t GetFileSize() override { return inner_->GetFileSize(); }
  bool Flush() override { return inner_->Flush(); }
  std::uint64_t Read(void*, std::uint64_t) override { return 0; }
  int ReadString(char*, int, char) override { return 0; }
  std::uint64_t Write(const void* buffer, std::uint64_t size) override { return inner_->Write(buffer, size); }

  // The characters without the terminator; the result of Write.
  virtual std::uint64_t WriteText(const char* text);

  // Writes nothing (and succeeds) for a bare tag.
  bool WriteHeader(std::uint16_t tag, std::uint32_t payloadSize);
  bool WriteByteValue(std::uint16_t id, std::uint8_t value);
  bool WriteWordValue(std::uint16_t id, std::uint16_t value);
  bool WriteDWordValue(std::uint16_t id, std::uint32_t value);
  bool WriteFloatValue(std::uint16_t id, float value);
  // Null writes nothing and fails.
  bool WriteStringValue(std::uint16_t id, const char* text);
  bool WriteType7(std::uint16_t id, const void* bytes12);
  bool WriteTypeB(std::uint16_t id, const void* bytes12);
  // With id 0 the record goes without a header.
  bool WriteRecord16(std::uint16_t id, const TIO_RECORD16* record);
  bool WriteRecord20(std::uint16_t id, const TIO_RECORD20* record);
  bool WriteRecord24(std::uint16_t id, const TIO_RECORD24* record);
  bool WriteRecord40(std::uint16_t id, const TIO_RECORD40* record);

  // The end is a placeholder until EndChunk seeks back and writes it; chunks
  // nest, the inner ended first.
  bool BeginChunk(std::uint16_t tag, TIO_CHUNK* chunk, std::uint32_t value);
  bool EndChunk(TIO_CHUNK* chunk);
  // Writes a word at a position and returns to where the stream was.
  bool PatchDWord(std::uint32_t value, std::uint64_t position);

 private:
  explicit FILE_TIO_CHUNK_WRITER(FILE_STREAM* inner) : inner_(inner) {}

  bool writeTag(std::uint16_t tag, std::uint64_t end);
  bool writeAll(const void* data, std::uint64_t size) { return Write(data, size) == size; }
  bool writeFloats(const float* values, int count);

  FILE_STREAM* inner_;
};

}  // namespace fs
