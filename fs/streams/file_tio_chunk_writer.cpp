/*
 * Writes tagged elements to the stream in inner_. A single value has its end worked out ahead from
 * the current position and payload size, then its header and payload go out in order. A chunk's
 * length is not known ahead, so BeginChunk writes a header with a provisional end and EndChunk
 * goes back to fill in the real one, which needs a stream that can seek. A typed write that fails
 * partway returns false and leaves the bytes already written.
 */
#include "fs/streams/file_tio_chunk_writer.h"

#include <cstring>
#include <new>

namespace fs {

namespace {

constexpr std::uint64_t kMaxEnd = UINT32_MAX;

}  // namespace

FILE_TIO_CHUNK_WRITER* FILE_TIO_CHUNK_WRITER::Create(FILE_STREAM* inner) {
  if (!inner) return nullptr;
  return new (std::nothrow) FILE_TIO_CHUNK_WRITER(inner);
}

FILE_TIO_CHUNK_WRITER::~FILE_TIO_CHUNK_WRITER() {
  if (inner_) inner_->Close();
}

bool FILE_TIO_CHUNK_WRITER::Close() {
  FILE_STREAM* inner = inner_;
  // Cleared before destroySelf so that the destructor finds null and does not close the inner
  // stream a second time.
  inner_ = nullptr;
  bool closed = inner ? inner->Close() : false;
  destroySelf();
  return closed;
}

std::uint64_t FILE_TIO_CHUNK_WRITER::WriteText(const char* text) {
  if (!text) return 0;
  return Write(text, std::strlen(text));
}

bool FILE_TIO_CHUNK_WRITER::writeTag(std::uint16_t tag, std::uint64_t end) {
  // Checked before the first byte, so an end too large for 32 bits leaves the stream untouched and
  // the cast loses nothing.
  if (end > kMaxEnd) return false;
  return WriteWord(tag) == 2 && WriteDWord(static_cast<std::uint32_t>(end)) == 4;
}

bool FILE_TIO_CHUNK_WRITER::WriteHeader(std::uint16_t tag, std::uint32_t payloadSize) {
  if (tio::hasValue(tag)) return true;
  // The sum is 64-bit and does not wrap at 4 GiB: at position 100 a 4-byte payload ends at 100 + 6
  // + 4 = 110.
  return writeTag(tag, Tell() + tio::kHeaderSize + payloadSize);
}

bool FILE_TIO_CHUNK_WRITER::WriteByteValue(std::uint16_t id, std::uint8_t value) {
  return WriteHeader(id | tio::kTypeByte, 1) && WriteByte(value) == 1;
}

bool FILE_TIO_CHUNK_WRITER::WriteWordValue(std::uint16_t id, std::uint16_t value) {
  return WriteHeader(id | tio::kTypeWord, 2) && WriteWord(value) == 2;
}

bool FILE_TIO_CHUNK_WRITER::WriteDWordValue(std::uint16_t id, std::uint32_t value) {
  return WriteHeader(id | tio::kTypeDWord, 4) && WriteDWord(value) == 4;
}

bool FILE_TIO_CHUNK_WRITER::WriteFloatValue(std::uint16_t id, float value) {
  return WriteHeader(id | tio::kTypeFloat, 4) && WriteFloat(value) == 4;
}

bool FILE_TIO_CHUNK_WRITER::WriteStringValue(std::uint16_t id, const char* text) {
  if (!text) return false;
  std::uint64_t size = std::strlen(text) + 1;
  // Tested before the cast, which would otherwise cut a huge size down to a small one.
  if (size > kMaxEnd) return false;
  return WriteHeader(id | tio::kTypeString, static_cast<std::uint32_t>(size)) && writeAll(text, size);
}

bool FILE_TIO_CHUNK_WRITER::WriteType7(std::uint16_t id, const void* bytes12) {
  return bytes12 && WriteHeader(id | tio::kType7, 12) && writeAll(bytes12, 12);
}

bool FILE_TIO_CHUNK_WRITER::WriteTypeB(std::uint16_t id, const void* bytes12) {
  return bytes12 && WriteHeader(id | tio::kTypeB, 12) && writeAll(bytes12, 12);
}

bool FILE_TIO_CHUNK_WRITER::writeFloats(const float* values, int count) {
  for (int i = 0; i < count; ++i)
    if (WriteFloat(values[i]) != 4) return false;
  return true;
}

bool FILE_TIO_CHUNK_WRITER::WriteRecord16(std::uint16_t id, const TIO_RECORD16* record) {
  if (!record || (id && !WriteHeader(id | tio::kTypeRecord, 16))) return false;
  return writeFloats(record->values, 4);
}

bool FILE_TIO_CHUNK_WRITER::WriteRecord20(std::uint16_t id, const TIO_RECORD20* record) {
  if (!record || (id && !WriteHeader(id | tio::kTypeRecord, 20))) return false;
  return writeAll(record->head, 12) && writeFloats(record->tail, 2);
}

bool FILE_TIO_CHUNK_WRITER::WriteRecord24(std::uint16_t id, const TIO_RECORD24* record) {
  if (!record || (id && !WriteHeader(id | tio::kTypeRecord, 24))) return false;
  return writeAll(record->first, 12) && writeAll(record->second, 12);
}

bool FILE_TIO_CHUNK_WRITER::WriteRecord40(std::uint16_t id, const TIO_RECORD40* record) {
  if (!record || (id && !WriteHeader(id | tio::kTypeRecord, 40))) return false;
  // 8 + 32 = 40 bytes, the four points row by row; pointCount stays out.
  return writeFloats(record->head, 2) && writeFloats(&record->points[0][0], 8);
}

bool FILE_TIO_CHUNK_WRITER::BeginChunk(std::uint16_t tag, TIO_CHUNK* chunk, std::uint32_t value) {
  std::uint64_t start = Tell();
  if (!chunk || start > kMaxEnd) return false;
  chunk->tag = tag;
  chunk->position = static_cast<std::uint32_t>(start);
  chunk->value = value;
  // The chunk's own start serves as the provisional end.
  if (!writeTag(tag, start)) return false;
  return !tio::hasValue(tag) || WriteDWord(value) == 4;
}

bool FILE_TIO_CHUNK_WRITER::EndChunk(TIO_CHUNK* chunk) {
  if (!chunk) return false;
  std::uint64_t end = Tell();
  if (end > kMaxEnd) return false;
  if (Seek(chunk->position, FS_SEEK_SET) != chunk->position) return false;
  // Rewrites just the tag and end, six bytes, so a value after them keeps what BeginChunk wrote.
  bool written = writeTag(chunk->tag, end);
  chunk->position = static_cast<std::uint32_t>(end);
  // The seek stands first in the condition so that the stream returns to the end even when the
  // header could not be rewritten.
  return Seek(static_cast<std::int64_t>(end), FS_SEEK_SET) == end && written;
}

bool FILE_TIO_CHUNK_WRITER::PatchDWord(std::uint32_t value, std::uint64_t position) {
  std::uint64_t back = Tell();
  if (Seek(static_cast<std::int64_t>(position), FS_SEEK_SET) != position) return false;
  bool written = WriteDWord(value) == 4;
  return Seek(static_cast<std::int64_t>(back), FS_SEEK_SET) == back && written;
}

}  // namespace fs
