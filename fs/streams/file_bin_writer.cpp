/*
 * Writes typed values to an inner stream that it owns, in a chosen byte order and with optional
 * zero padding before each typed value. Chunks are written with a size of zero that is patched
 * once their end is known, so the inner stream must be able to seek back. Raw blocks and strings
 * go to the inner stream as they are, without byte swapping. The swaps take the host to be
 * little-endian.
 */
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
  // Cleared before destroySelf so that the destructor does not close the inner stream again.
  inner_ = nullptr;
  bool closed = inner ? inner->Close() : false;
  destroySelf();
  return closed;
}

bool FILE_BIN_WRITER::Align(int n) {
  if (n < 1) return false;
  std::uint64_t step = static_cast<std::uint64_t>(n);
  // Position 10 with n = 8 needs (8 - 2) % 8 = 6 zeros; a position already on a multiple needs
  // none.
  for (std::uint64_t pad = (step - Tell() % step) % step; pad > 0; --pad)
    if (inner_->WriteByte(0) != 1) return false;
  return true;
}

// Byte order first (the bit pattern is reversed, not the value), then the pad.
std::uint64_t FILE_BIN_WRITER::writeTyped(const void* value, int size) {
  // Room for the widest typed value, so size must not exceed 8.
  std::uint8_t bytes[8];
  std::memcpy(bytes, value, size);
  if (byteOrder_ == kBigEndian)
    for (int i = 0; i < size / 2; ++i) {
      std::uint8_t t = bytes[i];
      bytes[i] = bytes[size - 1 - i];
      bytes[size - 1 - i] = t;
    }
  if (align_ && !Align(size)) return 0;
  // The count returned leaves out the padding, so callers can compare it with the value's size.
  return WriteBuffer(bytes, size);
}

std::uint64_t FILE_BIN_WRITER::WriteByte(std::uint8_t value) { return WriteBuffer(&value, 1); }
std::uint64_t FILE_BIN_WRITER::WriteWord(std::uint16_t value) { return writeTyped(&value, 2); }
std::uint64_t FILE_BIN_WRITER::WriteFloat(float value) { return writeTyped(&value, 4); }
std::uint64_t FILE_BIN_WRITER::WriteDWord(std::uint32_t value) { return writeTyped(&value, 4); }
std::uint64_t FILE_BIN_WRITER::WriteQWord(std::uint64_t value) { return writeTyped(&value, 8); }

// Swaps but does not align, because a patched word has to land exactly at the position given.
std::uint64_t FILE_BIN_WRITER::writeOrdered(std::uint32_t value) {
  if (byteOrder_ == kBigEndian) value = __builtin_bswap32(value);
  return WriteBuffer(&value, 4);
}

std::uint64_t FILE_BIN_WRITER::WriteDWordAt(std::uint32_t value, std::uint64_t position) {
  std::uint64_t back = Tell();
  if (Seek(static_cast<std::int64_t>(position), FS_SEEK_SET) != position) return 0;
  std::uint64_t written = writeOrdered(value);
  // Returns to the old position so that later writes carry on from there. Failing to get back is
  // reported as 0 even though the word was written.
  if (Seek(static_cast<std::int64_t>(back), FS_SEEK_SET) != back) return 0;
  return written;
}

std::uint64_t FILE_BIN_WRITER::WriteChunkHeader(std::uint32_t tag, std::uint32_t size) {
  std::uint32_t header[2] = {tag, size};
  if (byteOrder_ == kBigEndian) {
    header[0] = __builtin_bswap32(tag);
    header[1] = __builtin_bswap32(size);
  }
  return WriteBuffer(header, sizeof header);
}

// The mark holds the position just after the header, where the payload starts. The caller keeps
// it, so chunks can be nested as long as each is ended with its own mark.
bool FILE_BIN_WRITER::BeginChunk(std::uint32_t tag, CHUNK_MARK* mark) {
  bool ok = WriteChunkHeader(tag, 0) == 8;
  mark->tag = tag;
  mark->position = static_cast<std::uint32_t>(Tell());
  return ok;
}

bool FILE_BIN_WRITER::EndChunk(const CHUNK_MARK& mark) {
  std::uint64_t end = Tell();
  // The size word sits 4 bytes before the mark, so a smaller mark would make the subtraction wrap.
  // An end before the mark would do the same to the size.
  if (mark.position < 4 || end < mark.position) return false;
  // With a header at 100 the mark is 108; if the payload ends at 120, the value 12 is written at
  // 104.
  return WriteDWordAt(static_cast<std::uint32_t>(end - mark.position), mark.position - 4) == 4;
}

bool FILE_BIN_WRITER::WriteTaggedByte(std::uint32_t tag, std::uint8_t value) {
  return WriteChunkHeader(tag, 1) == 8 && WriteByte(value) == 1;
}

bool FILE_BIN_WRITER::WriteTaggedWord(std::uint32_t tag, std::uint16_t value) {
  return WriteChunkHeader(tag, 2) == 8 && WriteWord(value) == 2;
}

bool FILE_BIN_WRITER::WriteTaggedFloat(std::uint32_t tag, float value) {
  return WriteChunkHeader(tag, 4) == 8 && WriteFloat(value) == 4;
}

bool FILE_BIN_WRITER::WriteTaggedDWord(std::uint32_t tag, std::uint32_t value) {
  return WriteChunkHeader(tag, 4) == 8 && WriteDWord(value) == 4;
}

bool FILE_BIN_WRITER::WriteTaggedString(std::uint32_t tag, const char* text, int alignment) {
  if (!text) return false;
  // The terminator is part of the payload and of its length.
  return WriteTaggedBlock(tag, text, std::strlen(text) + 1, alignment);
}

bool FILE_BIN_WRITER::WriteTaggedBlock(std::uint32_t tag, const void* data, std::uint64_t length, int alignment) {
  CHUNK_MARK mark;
  bool ok = BeginChunk(tag, &mark);
  // The later steps still run after a failure, because ok is tested last; the result remains
  // false.
  ok = (length == 0 || inner_->Write(data, length) == length) && ok;
  // Padding comes before EndChunk and so counts in the chunk's size. Five bytes starting at 8 end
  // at 13; alignment 4 pads to 16 and the size becomes 8.
  if (alignment > 1) ok = Align(alignment) && ok;
  return EndChunk(mark) && ok;
}

// The returned count includes the terminator, so an empty string gives 1 and 0 means null or a
// failed write.
std::uint64_t FILE_BIN_WRITER::WriteString(const char* text) {
  if (!text) return 0;
  return inner_->Write(text, std::strlen(text) + 1);
}

}  // namespace fs
