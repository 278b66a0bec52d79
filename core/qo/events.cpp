/*
 * Turns profiling events into records of the running transport. Each event function that builds a
 * record follows the same path: return if the transport is not running, add up the payload length,
 * open the record with beginRecord or beginFor, put the fields in order and commit. The length is
 * declared before any field is put, so the sum and the puts must be changed together. When the
 * record cannot be opened, nothing is put or committed. The writers live on the stack, and no
 * state is kept here between calls.
 */
#include "core/qo/events.h"

#include "core/qo/record_writer.h"
#include "core/thread/thread_object.h"
#include "core/timer/clock.h"

namespace qo::events {

using transport::kBlockAddressBytes;
using transport::kCodeAddressBytes;
using transport::RecordWriter;
using transport::stringSize;
using transport::varintSize;

namespace {

constexpr char kDLMallocClassName[] = "mem::pools::DLMallocPool";
constexpr std::uint32_t kUnboundedSize = 0xFFFFFFFFu;

// Opens a record for a thread named by id, which need not be the calling one. The clock is read
// here because beginRecordFor takes the time as an argument.
bool beginFor(RecordWriter& w, std::uint32_t threadId, std::uint8_t type, std::uint32_t payloadLength) {
  return transport::beginRecordFor(w, threadId, timer::getTicks(), type, payloadLength);
}

}  // namespace

void enterNamedScope(const char* text) {
  if (!transport::isRunning()) return;
  RecordWriter w;
  // The text is the whole payload, so its encoded size is the record's length.
  if (!transport::beginRecord(w, kNamedScopeEntered, stringSize(text))) return;
  w.putString(text);
  w.commit(w);
}

void threadNamed(const char* name, std::uint32_t threadId, std::uint8_t flag) {
  if (!transport::isRunning()) return;
  RecordWriter w;
  // The 1 counts the flag byte, which goes ahead of the name.
  if (!beginFor(w, threadId, kThreadNamed, 1 + stringSize(name))) return;
  w.putByte(flag);
  w.putString(name);
  w.commit(w);
}

void currentThreadNamed(const char* name, std::uint8_t flag) { threadNamed(name, thread::ThreadObject::getCurrentThreadId(), flag); }

void threadExited(std::uint32_t threadId) {
  if (!transport::isRunning()) return;
  RecordWriter w;
  // No payload: the thread id handed to beginFor and the record type say everything.
  if (!beginFor(w, threadId, kThreadEnded, 0)) return;
  w.commit(w);
}

void currentThreadExited() { threadExited(thread::ThreadObject::getCurrentThreadId()); }

void blockAllocated(mem::CodeAddress addr, std::uint32_t poolId, const void* block, std::uint64_t size) {
  if (!transport::isRunning()) return;
  // Varint widths are worked out once and used twice, in the declared length and in putVarint, so
  // the two cannot disagree.
  unsigned idBytes = varintSize(poolId);
  unsigned sizeBytes = varintSize(size);
  RecordWriter w;
  if (!transport::beginRecord(w, kBlockAllocated, kCodeAddressBytes + idBytes + kBlockAddressBytes + sizeBytes))
    return;
  w.putCodeAddress(addr);
  w.putVarint(poolId, idBytes);
  w.putBlockAddress(block);
  w.putVarint(size, sizeBytes);
  w.commit(w);
}

// One record stands for the whole move. The new block and its size come first and the old block
// last, so the fields up to the size are laid out as in blockAllocated.
void blockReallocated(mem::CodeAddress addr, std::uint32_t poolId, const void* newBlock, std::uint64_t newSize,
                      const void* oldBlock) {
  if (!transport::isRunning()) return;
  unsigned idBytes = varintSize(poolId);
  unsigned sizeBytes = varintSize(newSize);
  RecordWriter w;
  if (!transport::beginRecord(w, kBlockReallocated,
                              kCodeAddressBytes + idBytes + kBlockAddressBytes + sizeBytes + kBlockAddressBytes))
    return;
  w.putCodeAddress(addr);
  w.putVarint(poolId, idBytes);
  w.putBlockAddress(newBlock);
  w.putVarint(newSize, sizeBytes);
  w.putBlockAddress(oldBlock);
  w.commit(w);
}

// Carries no size; the block's address and the pool id are what tie it to the allocation.
void blockFreed(mem::CodeAddress addr, std::uint32_t poolId, const void* block) {
  if (!transport::isRunning()) return;
  unsigned idBytes = varintSize(poolId);
  RecordWriter w;
  if (!transport::beginRecord(w, kBlockFreed, kCodeAddressBytes + idBytes + kBlockAddressBytes)) return;
  w.putCodeAddress(addr);
  w.putVarint(poolId, idBytes);
  w.putBlockAddress(block);
  w.commit(w);
}

void bufferPoolCreated(std::uint32_t poolId, const void* memory, std::uint64_t size, const char* className,
                       const char* poolName) {
  if (!transport::isRunning()) return;
  unsigned idBytes = varintSize(poolId);
  unsigned sizeBytes = varintSize(size);
  RecordWriter w;
  if (!transport::beginRecord(w, kPoolEvent,
                              1 + idBytes + 4 + kBlockAddressBytes + sizeBytes + stringSize(className) +
                                  stringSize(poolName)))
    return;
  // The first payload byte picks the kind of pool event, since creation and destruction share the
  // record type kPoolEvent. The kind decides which fields follow.
  w.putByte(kBufferPoolCreated);
  w.putVarint(poolId, idBytes);
  // A fixed field of four bytes, written as 0 by all three creation events and counted as the 4 in
  // their lengths.
  w.put32(0);
  w.putBlockAddress(memory);
  w.putVarint(size, sizeBytes);
  w.putString(className);
  w.putString(poolName);
  w.commit(w);
}

void wrappingPoolCreated(std::uint32_t poolId, std::uint32_t wrappedId, const char* className, const char* poolName) {
  if (!transport::isRunning()) return;
  unsigned idBytes = varintSize(poolId);
  unsigned wrappedBytes = varintSize(wrappedId);
  RecordWriter w;
  if (!transport::beginRecord(w, kPoolEvent,
                              1 + idBytes + 4 + wrappedBytes + stringSize(className) + stringSize(poolName)))
    return;
  w.putByte(kWrappingPoolCreated);
  w.putVarint(poolId, idBytes);
  w.put32(0);
  // Takes the place that the memory address and size have in bufferPoolCreated: a wrapping pool is
  // described by the id of the pool beneath it.
  w.putVarint(wrappedId, wrappedBytes);
  w.putString(className);
  w.putString(poolName);
  w.commit(w);
}

void dlmallocPoolCreated(std::uint32_t poolId, const char* poolName) {
  if (!transport::isRunning()) return;
  unsigned idBytes = varintSize(poolId);
  RecordWriter w;
  if (!transport::beginRecord(w, kPoolEvent,
                              1 + idBytes + 4 + kBlockAddressBytes + 4 + stringSize(kDLMallocClassName) +
                                  stringSize(poolName)))
    return;
  w.putByte(kDLMallocPoolCreated);
  w.putVarint(poolId, idBytes);
  w.put32(0);
  // No single memory range is given for this pool: the address is null and the size is
  // kUnboundedSize. That size is put as four fixed bytes, not as the varint bufferPoolCreated
  // uses, hence the second 4 in the length.
  w.putBlockAddress(nullptr);
  w.put32(kUnboundedSize);
  w.putString(kDLMallocClassName);
  w.putString(poolName);
  w.commit(w);
}

void poolDestroyed(std::uint32_t poolId) {
  if (!transport::isRunning()) return;
  unsigned idBytes = varintSize(poolId);
  RecordWriter w;
  // Destruction has no four-byte field and no names: with an id whose varint takes one byte, the
  // payload is two bytes.
  if (!transport::beginRecord(w, kPoolEvent, 1 + idBytes)) return;
  w.putByte(kPoolDestroyed);
  w.putVarint(poolId, idBytes);
  w.commit(w);
}

void moduleLoaded(std::uint8_t flag, const void* base, const char* path, const char* buildId) {
  if (!transport::isRunning()) return;
  RecordWriter w;
  // Both strings vary in length, so each is measured by stringSize here and put in the same order
  // below.
  if (!transport::beginRecord(w, kModuleLoaded, 1 + kBlockAddressBytes + stringSize(path) + stringSize(buildId)))
    return;
  w.putByte(flag);
  w.putBlockAddress(base);
  w.putString(path);
  w.putString(buildId);
  w.commit(w);
}

// Path and build id are not repeated; the base address is what links this record to the one from
// moduleLoaded.
void moduleUnloaded(std::uint8_t flag, const void* base) {
  if (!transport::isRunning()) return;
  RecordWriter w;
  if (!transport::beginRecord(w, kModuleUnloaded, 1 + kBlockAddressBytes)) return;
  w.putByte(flag);
  w.putBlockAddress(base);
  w.commit(w);
}

}  // namespace qo::events
