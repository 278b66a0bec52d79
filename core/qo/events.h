/*
 * Declares the event functions and the numbers that identify their records. Pool and block events
 * name a pool by its id, and block events also carry the code address they are given. Thread
 * events come in pairs: one takes a thread id, the other uses the calling thread's.
 */
#pragma once

#include <cstdint>

#include "core/mem/code_address.h"

// The profiling events that pools, threads, the loader and the transport
// write. Each returns at once while no transport runs, and none allocates, so
// monitored pools can report themselves.
namespace qo::events {

// These values go into the stream as the record type, so renumbering one changes what a reader
// sees. The numbering has gaps, so a new type needs an explicit value. Scope and frame types other
// than kNamedScopeEntered are written by qo::profile.
enum RecordType : std::uint8_t {
  kScopeEntered = 1,
  kScopeLeft = 2,
  kThreadNamed = 3,
  kThreadEnded = 4,
  kBlockAllocated = 5,
  kBlockReallocated = 6,
  kBlockFreed = 8,
  kPoolEvent = 10,
  kModuleLoaded = 11,
  kModuleUnloaded = 13,
  kFrameBegins = 15,
  kFrameEnds = 16,
  kNamedScopeEntered = 17,
};

// The first payload byte of a kPoolEvent record, separate from the RecordType numbers.
enum PoolEvent : std::uint8_t {
  kPoolDestroyed = 0,
  kBufferPoolCreated = 1,
  kWrappingPoolCreated = 2,
  kDLMallocPoolCreated = 3,
};

void enterNamedScope(const char* text);

void threadNamed(const char* name, std::uint32_t threadId, std::uint8_t flag);
void currentThreadNamed(const char* name, std::uint8_t flag);
void threadExited(std::uint32_t threadId);
void currentThreadExited();

void blockAllocated(mem::CodeAddress addr, std::uint32_t poolId, const void* block, std::uint64_t size);
void blockReallocated(mem::CodeAddress addr, std::uint32_t poolId, const void* newBlock, std::uint64_t newSize,
                      const void* oldBlock);
void blockFreed(mem::CodeAddress addr, std::uint32_t poolId, const void* block);

void bufferPoolCreated(std::uint32_t poolId, const void* memory, std::uint64_t size, const char* className,
                       const char* poolName);
void wrappingPoolCreated(std::uint32_t poolId, std::uint32_t wrappedId, const char* className, const char* poolName);
void dlmallocPoolCreated(std::uint32_t poolId, const char* poolName);
void poolDestroyed(std::uint32_t poolId);

void moduleLoaded(std::uint8_t flag, const void* base, const char* path, const char* buildId);
void moduleUnloaded(std::uint8_t flag, const void* base);

}  // namespace qo::events
