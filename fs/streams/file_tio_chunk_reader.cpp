/*
 * Reads tagged elements from an inner stream that the reader closes. An element is a 16-bit tag, a
 * 32-bit end position, for some tags a 32-bit value, then the payload. The typed readers go
 * through expect, which takes the header and compares its tag, and then read on from where the
 * header ended. A false answer does not move the stream back to the element's start.
 */
#include "fs/streams/file_tio_chunk_reader.h"

#include <new>

namespace fs {

FILE_TIO_CHUNK_READER* FILE_TIO_CHUNK_READER::Create(FILE_STREAM* inner) {
  if (!inner) return nullptr;
  // On failure inner is still the caller's to close.
  return new (std::nothrow) FILE_TIO_CHUNK_READER(inner, nullptr);
}

FILE_TIO_CHUNK_READER* FILE_TIO_CHUNK_READER::CreateOnMemory(const void* data, std::uint64_t size) {
  auto* memory = new (std::nothrow) _FILE_STREAM_TIO_READ_MEM();
  if (!memory) return nullptr;
  if (!memory->InitRead(data, size)) {
    memory->Close();
    return nullptr;
  }
  // The same stream is passed as inner and as memory, so that ReopenOnMemory can reach its
  // InitRead.
  auto* reader = new (std::nothrow) FILE_TIO_CHUNK_READER(memory, memory);
  if (!reader) memory->Close();
  return reader;
}

FILE_TIO_CHUNK_READER::~FILE_TIO_CHUNK_READER() {
  if (inner_) inner_->Close();
}

bool FILE_TIO_CHUNK_READER::ReopenOnMemory(const void* data, std::uint64_t size) {
  return memory_ && memory_->InitRead(data, size);
}

bool FILE_TIO_CHUNK_READER::Close() {
  FILE_STREAM* inner = inner_;
  // Cleared first because the destructor closes inner_ if it is still set.
  inner_ = nullptr;
  memory_ = nullptr;
  bool closed = inner ? inner->Close() : false;
  destroySelf();
  return closed;
}

bool FILE_TIO_CHUNK_READER::ReadHeader(TIO_HEADER* out) {
  if (!out) return false;
  std::uint64_t start = Tell();
  out->value = 0;
  if (ReadWord(&out->tag) != 2 || ReadDWord(&out->end) != 4) return false;
  if (tio::hasValue(out->tag) && ReadDWord(&out->value) != 4) return false;
  std::uint64_t payload = Tell();
  // end is a position in the stream, not a length: with a header at 100 and its payload at 106, it
  // must lie between 106 and the file size.
  return payload > start && out->end >= payload && out->end <= GetFileSize();
}

bool FILE_TIO_CHUNK_READER::expect(std::uint16_t tag, std::uint32_t* payload) {
  TIO_HEADER header;
  // ReadHeader has checked that end is not before the payload, so the subtraction below cannot go
  // negative: end 110 at position 106 leaves 4.
  if (!ReadHeader(&header) || header.tag != tag) return false;
  *payload = static_cast<std::uint32_t>(header.end - Tell());
  return true;
}

bool FILE_TIO_CHUNK_READER::readPayload(std::uint16_t tag, void* out, std::uint32_t size) {
  std::uint32_t payload;
  return out && expect(tag, &payload) && payload >= size && Read(out, size) == size;
}

bool FILE_TIO_CHUNK_READER::readFloats(float* out, int count) {
  for (int i = 0; i < count; ++i)
    if (ReadFloat(&out[i]) != 4) return false;
  return true;
}

bool FILE_TIO_CHUNK_READER::ReadByteValue(std::uint16_t id, std::uint8_t* out) {
  // The id and the type bits form one tag, so the right id with another type is refused.
  return readPayload(id | tio::kTypeByte, out, 1);
}

bool FILE_TIO_CHUNK_READER::ReadWordValue(std::uint16_t id, std::uint16_t* out) {
  return readPayload(id | tio::kTypeWord, out, 2);
}

bool FILE_TIO_CHUNK_READER::ReadDWordValue(std::uint16_t id, std::uint32_t* out) {
  return readPayload(id | tio::kTypeDWord, out, 4);
}

bool FILE_TIO_CHUNK_READER::ReadFloatValue(std::uint16_t id, float* out) {
  return readPayload(id | tio::kTypeFloat, out, 4);
}

bool FILE_TIO_CHUNK_READER::ReadType7(std::uint16_t id, void* bytes12) {
  return readPayload(id | tio::kType7, bytes12, 12);
}

bool FILE_TIO_CHUNK_READER::ReadTypeB(std::uint16_t id, void* bytes12) {
  return readPayload(id | tio::kTypeB, bytes12, 12);
}

// The whole string with its terminator must fit; a longer one is refused
// rather than cut, which would leave its tail to be taken for the next element.
bool FILE_TIO_CHUNK_READER::ReadStringValue(std::uint16_t id, char* out, int size) {
  std::uint32_t payload;
  if (!out || size < 1 || !expect(id | tio::kTypeString, &payload)) return false;
  // "abc" has a payload of 4 and needs size 4 or more. A payload of 0 is refused because the check
  // below looks at out[payload - 1].
  if (payload == 0 || payload > static_cast<std::uint32_t>(size)) return false;
  return Read(out, payload) == payload && out[payload - 1] == '\0';
}

bool FILE_TIO_CHUNK_READER::ReadRecord16(std::uint16_t id, TIO_RECORD16* out) {
  std::uint32_t payload;
  // The record readers share one type tag, so the caller has to know which layout an id has; the
  // payload size only sets a lower bound.
  return out && expect(id | tio::kTypeRecord, &payload) && payload >= 16 && readFloats(out->values, 4);
}

bool FILE_TIO_CHUNK_READER::ReadRecord20(std::uint16_t id, TIO_RECORD20* out) {
  std::uint32_t payload;
  return out && expect(id | tio::kTypeRecord, &payload) && payload >= 20 && Read(out->head, 12) == 12 &&
         readFloats(out->tail, 2);
}

bool FILE_TIO_CHUNK_READER::ReadRecord24(std::uint16_t id, TIO_RECORD24* out) {
  std::uint32_t payload;
  return out && expect(id | tio::kTypeRecord, &payload) && payload >= 24 && Read(out->first, 12) == 12 &&
         Read(out->second, 12) == 12;
}

bool FILE_TIO_CHUNK_READER::ReadRecord40(std::uint16_t id, TIO_RECORD40* out) {
  std::uint32_t payload;
  if (!out || !expect(id | tio::kTypeRecord, &payload) || payload < 40) return false;
  // Not read from the stream: 2 floats and then 8 for the 4 points fill the 40 bytes.
  out->pointCount = 4;
  return readFloats(out->head, 2) && readFloats(&out->points[0][0], 8);
}

}  // namespace fs
