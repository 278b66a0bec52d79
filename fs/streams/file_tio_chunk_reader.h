#pragma once

#include <cstdint>

#include "fs/streams/file_stream.h"
#include "fs/streams/file_stream_mem.h"
#include "fs/streams/tio_format.h"

namespace fs {

// The memory stream a reader made over a block owns.
class _FILE_STREAM_TIO_READ_MEM : public FILE_STREAM_MEM {
 public:
  ~_FILE_STREAM_TIO_READ_MEM() override = default;
};

// Reads TIO elements from an inner stream that it owns. Every header is
// checked against its own position and the stream's size, so a reader that
// skips to ends always moves forward and never past the data. A failed typed
// read leaves the stream just after the header it read.
class FILE_TIO_CHUNK_READER : public FILE_STREAM {
 public:
  // Null for a null inner stream or when memory runs out; the reader then owns nothing.
  static FILE_TIO_CHUNK_READER* Create(FILE_STREAM* inner);
  static FILE_TIO_CHUNK_READER* CreateOnMemory(const void* data, std::uint64_t size);

  ~FILE_TIO_CHUNK_READER() override;

  // Points a reader made over memory at another block; false for any other reader.
  bool ReopenOnMemory(const void* data, std::uint64_t size);

  bool Close() override;
  std::uint64_t Tell() override { return inner_->Tell(); }
  std::uint64_t Seek(std::int64_t offset, int origin) override { return inner_->Seek(offset, origin); }
  bool IsEOF() override { return inner_->IsEOF(); }
  std::uint64_t GetFileSize() override { return inner_->GetFileSize(); }
  bool Flush() override { return true; }
  std::uint64_t Read(void* buffer, std::uint64_t size) override { return inner_->Read(buffer, size); }
  int ReadString(char* buffer, int size, char terminator) override {
    return inner_->ReadString(buffer, size, terminator);
  }
  std::uint64_t Write(const void*, std::uint64_t) override { return 0; }

  // False when the header is cut short or its end lies before its payload or
  // past the stream.
  bool ReadHeader(TIO_HEADER* out);
  bool ReadByteValue(std::uint16_t id, std::uint8_t* out);
  bool ReadWordValue(std::uint16_t id, std::uint16_t* out);
  bool ReadDWordValue(std::uint16_t id, std::uint32_t* out);
  bool ReadFloatValue(std::uint16_t id, float* out);
  // Fails, reading nothing, when the string and its terminator exceed size.
  bool ReadStringValue(std::uint16_t id, char* out, int size);
  bool ReadType7(std::uint16_t id, void* bytes12);
  bool ReadTypeB(std::uint16_t id, void* bytes12);
  bool ReadRecord16(std::uint16_t id, TIO_RECORD16* out);
  bool ReadRecord20(std::uint16_t id, TIO_RECORD20* out);
  bool ReadRecord24(std::uint16_t id, TIO_RECORD24* out);
  bool ReadRecord40(std::uint16_t id, TIO_RECORD40* out);

 private:
  FILE_TIO_CHUNK_READER(FILE_STREAM* inner, _FILE_STREAM_TIO_READ_MEM* memory) : inner_(inner), memory_(memory) {}

  // Reads the header, checks the tag and that the payload fits the element;
  // the payload size is left in *payload.
  bool expect(std::uint16_t tag, std::uint32_t* payload);
  bool readPayload(std::uint16_t tag, void* out, std::uint32_t size);
  bool readFloats(float* out, int count);

  FILE_STREAM* inner_;
  _FILE_STREAM_TIO_READ_MEM* memory_;  // the inner stream itself when made over memory
};

}  // namespace fs
