/*
 * Reads words, floats and chunk headers from an inner stream, which is closed together with the
 * reader. Typed reads optionally skip padding and then copy the bytes in stream order; chunk
 * headers are decoded byte by byte instead. A reader over memory keeps a second pointer to the
 * same inner stream so that it can be given a new block.
 */
#include "fs/streams/file_bin_reader.h"

#include <new>

#include "fs/streams/file_stream_mem.h"

namespace fs {

FILE_BIN_READER* FILE_BIN_READER::create(FILE_STREAM* inner, bool align) {
  if (!inner) return nullptr;
  return new (std::nothrow) FILE_BIN_READER(inner, nullptr, align);
}

FILE_BIN_READER* FILE_BIN_READER::createOnMemory(const void* data, std::uint64_t size, bool align) {
  auto* memory = new (std::nothrow) FILE_STREAM_MEM();
  if (!memory) return nullptr;
  memory->InitRead(data, size);
  auto* reader = new (std::nothrow) FILE_BIN_READER(memory, memory, align);
  // No reader took ownership, so the memory stream is closed here.
  if (!reader) memory->Close();
  return reader;
}

FILE_BIN_READER::~FILE_BIN_READER() {
  // Covers a reader destroyed without Close.
  if (inner_) inner_->Close();
}

bool FILE_BIN_READER::Close() {
  FILE_STREAM* inner = inner_;
  // Cleared before destroySelf so that the destructor finds nothing to close a second time.
  inner_ = nullptr;
  bool closed = inner ? inner->Close() : false;
  destroySelf();
  return closed;
}

bool FILE_BIN_READER::Align(int n) {
  if (n < 1) return false;
  if (n == 1) return true;
  std::uint64_t step = static_cast<std::uint64_t>(n);
  // At position 13 with n = 4 this is (4 - 1) % 4 = 3, leading to 16. The outer remainder turns a
  // full step into 0 when the position is already a multiple.
  std::uint64_t pad = (step - Tell() % step) % step;
  if (pad) inner_->Seek(static_cast<std::int64_t>(pad), FS_SEEK_CUR);
  return true;
}

std::uint64_t FILE_BIN_READER::ReadWord(std::uint16_t* out) {
  if (align_) Align(2);
  return Read(out, 2);
}

std::uint64_t FILE_BIN_READER::ReadFloat(float* out) {
  if (align_) Align(4);
  return Read(out, 4);
}

std::uint64_t FILE_BIN_READER::ReadDWord(std::uint32_t* out) {
  if (align_) Align(4);
  return Read(out, 4);
}

bool FILE_BIN_READER::ReadChunkHeader(CHUNK_HEADER* out) {
  std::uint8_t bytes[8];
  // Read without alignment, even when align_ is set. A short read leaves out untouched.
  if (!out || Read(bytes, 8) != 8) return false;
  // Built from single bytes, so the result does not depend on the host's byte order.
  auto le32 = [](const std::uint8_t* b) {
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
  };
  out->tag = le32(bytes);
  out->size = le32(bytes + 4);
  return true;
}

bool FILE_BIN_READER::InitRead(const void* data, std::uint64_t size) {
  if (!memory_) return false;
  return memory_->InitRead(data, size);
}

}  // namespace fs
