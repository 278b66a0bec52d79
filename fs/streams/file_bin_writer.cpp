#include "fs/streams/file_bin_writer.h"

#include <cstring>
#include <new>

namespace fs {

FILE_BIN_WRITER* FILE_BIN_WRITER::create(FILE_STREAM* inner, int byteOrder, bool align) {
  if (!inner) return nullptr;
  return new (std::nothrow) FILE_BIN_WRITER(inner, byteOrder, align);
}

FILE_BIN_WRITER::~FILE_BIN_WRITER() {
  if (inner_) inner_->Close();
}

bool FILE_BIN_WRITER::Close() {
  FILE_STREAM* inner = inner_;
  inner_ = nullptr;
  bool closed = inner ? inner->Close() : false;
  destroySelf();
  return closed;
}

bool FILE_BIN_WRITER::Align(int n) {
  if (n < 1) return false;
  std::uint64_t step = static_cast<std::uint64_t>(n);
  for (std::uint64_t pad = (step - Tell() % step) % step; pad > 0; --pad)
    if (inner_->WriteByte(0) != 1) return false;
  return true;
}

// Byte order first (the bit pattern is reversed, not the value), then the pad.
std::uint64_t FILE_BIN_WRITER::writeTyped(const void* value, int size) {
  std::uint8_t bytes[8];
  std::memcpy(bytes, value, size);
  if (byteOrder_ == kBigEndian)
    for (int i = 0; i < size / 2; ++i) {
      std::uint8_t t = bytes[i];
      bytes[i] = bytes[size - 1 - i];
      bytes[size - 1 - i] = t;
    }
  if (align_ && !Align(size)) return 0;
  return WriteBuffer(bytes, size);
}

std::uint64_t FILE_BIN_WRITER::WriteByte(std::uint8_t value) { return WriteBuffer(&value, 1); }
std::uint64_t FILE_BIN_WRITER::WriteWord(std::uint16_t value) { return writeTyped(&value, 2); }
std::uint64_t FILE_BIN_WRITER::WriteFloat(float value) { return writeTyped(&value, 4); }
std::uint64_t FILE_BIN_WRITER::WriteDWord(std::uint32_t value) { return writeTyped(&value, 4); }
std::uint64_t FILE_BIN_WRITER::WriteQWord(std::uint64_t value) { return writeTyped(&value, 8); }

std::uint64_t FILE_BIN_WRITER::WriteString(const char* text) {
  if (!text) return 0;
  return inner_->Write(text, std::strlen(text) + 1);
}

}  // namespace fs
