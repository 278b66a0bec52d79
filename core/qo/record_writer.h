#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The cursor through which one profiling record is written, and the slot
// where the transport installs its record-begin operation.
namespace qo::transport {

// Addresses in records are fields of these widths: code addresses relative to
// the executable's load base, block and module addresses as they are. A 64-bit
// process cannot fit its heap into 32 bits, so both are 8 bytes here; the
// stream header carries the two widths so that a reader can tell.
inline constexpr std::uint8_t kCodeAddressBytes = 8;
inline constexpr std::uint8_t kBlockAddressBytes = 8;

// Bytes of the minimal unsigned LEB128 form: 1 below 2^7, 2 below 2^14 ... 10.
inline unsigned varintSize(std::uint64_t v) {
  unsigned n = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++n;
  }
  return n;
}
inline unsigned varintSize(std::uint32_t v) { return varintSize(static_cast<std::uint64_t>(v)); }

// Bytes of a string field: its length varint and its bytes; null counts as empty.
inline std::uint32_t stringSize(const char* s) {
  std::uint32_t n = s ? static_cast<std::uint32_t>(std::strlen(s)) : 0;
  return varintSize(n) + n;
}

struct RecordWriter {
  std::uint8_t* cursor = nullptr;
  std::uint8_t* ringEnd = nullptr;  // null for a linear buffer
  std::uint8_t* ringStart = nullptr;
  void (*commit)(RecordWriter&) = nullptr;
  std::uint8_t* recordStart = nullptr;

  void putByte(std::uint8_t b) {
    *cursor = b;
    if (++cursor == ringEnd) cursor = ringStart;
  }
  void put16(std::uint16_t v) {
    putByte(static_cast<std::uint8_t>(v));
    putByte(static_cast<std::uint8_t>(v >> 8));
  }
  void put32(std::uint32_t v) {
    put16(static_cast<std::uint16_t>(v));
    put16(static_cast<std::uint16_t>(v >> 16));
  }
  void put64(std::uint64_t v) {
    put32(static_cast<std::uint32_t>(v));
    put32(static_cast<std::uint32_t>(v >> 32));
  }
  // Exactly n bytes (n at least varintSize(v)): the size was counted beforehand.
  void putVarint(std::uint64_t v, unsigned n) {
    for (; n > 1; --n, v >>= 7) putByte(static_cast<std::uint8_t>(0x80 | (v & 0x7F)));
    putByte(static_cast<std::uint8_t>(v & 0x7F));
  }
  void putVarint(std::uint64_t v) { putVarint(v, varintSize(v)); }
  void putBytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < n; ++i) putByte(p[i]);
  }
  void putString(const char* s) {
    std::uint32_t n = s ? static_cast<std::uint32_t>(std::strlen(s)) : 0;
    putVarint(n);
    putBytes(s, n);
  }
  void putCodeAddress(std::uintptr_t addr);
  void putBlockAddress(const void* p) { put64(reinterpret_cast<std::uintptr_t>(p)); }
};

// Reserves a record of `type` for the thread at the tick, with room for the
// header, the payload-length varint and `payloadLength` bytes, and writes the
// header. False when no record can be written.
using RecordBegin = bool (*)(RecordWriter& w, std::uint32_t threadId, std::uint64_t tick, std::uint8_t type,
                             std::uint32_t payloadLength);

// Null stops the flow of records; every event operation then returns at once.
void setRecordBegin(RecordBegin begin);
bool isRunning();

// Start a record of the calling thread at the current tick (or of the given
// thread and tick) and write its payload length. False: write nothing, no commit.
bool beginRecord(RecordWriter& w, std::uint8_t type, std::uint32_t payloadLength);
bool beginRecordFor(RecordWriter& w, std::uint32_t threadId, std::uint64_t tick, std::uint8_t type,
                    std::uint32_t payloadLength);

}  // namespace qo::transport
