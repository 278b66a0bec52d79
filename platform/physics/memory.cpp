/*
 * Sends the physics library's allocations into a pool laid over one preallocated block, and into
 * the system default pool when that block has no room. The hooks are plain functions, so what they
 * need sits in file-level variables, which create() fills before it installs the hooks and the
 * destructor clears after it removes them. A freed block finds its way back to the right pool by
 * its address.
 */
#include "platform/physics/memory.h"

#include <LinearMath/btAlignedAllocator.h>

#include <new>

#include "core/log/log_sink.h"
#include "core/mem/allocation.h"
#include "core/mem/pools/buffer_pool.h"
#include "core/mem/pools/debug_pool.h"

namespace platform::physics {

namespace {

constexpr char kChannel[] = "physics";

// The installed memory, read by the library's allocation hooks.
Memory* gInstalled = nullptr;
std::uintptr_t gBegin = 0;
std::uintptr_t gEnd = 0;
mem::Pool* gPool = nullptr;
std::uint64_t gAllocations = 0;
std::uint64_t gFallbacks = 0;
bool gFallbackReported = false;

static_assert(sizeof(mem::pools::DebugPool) <= 256);

// The range is half open: gEnd is the first address past the block.
bool ownsBlock(const void* block) {
  auto a = reinterpret_cast<std::uintptr_t>(block);
  return a >= gBegin && a < gEnd;
}

void* allocateHook(std::size_t size, int alignment) {
  std::size_t align = alignment < 16 ? 16 : static_cast<std::size_t>(alignment);
  ++gAllocations;
  if (void* block = gPool->allocate(size, align, MEM_CALLER_ADDRESS(), mem::kKindRaw)) return block;
  ++gFallbacks;
  // Only the first fallback since installation is logged; later ones just raise the count.
  if (!gFallbackReported) {
    gFallbackReported = true;
    vel::logSinkf(vel::MSG_WARNING, kChannel,
                  "The physics memory block of %zu bytes is exhausted: the physics allocates from the default pool",
                  gInstalled->blockSize());
  }
  return mem::systemDefaultPool()->allocate(size, align, MEM_CALLER_ADDRESS(), mem::kKindRaw);
}

void freeHook(void* block) {
  if (!block) return;
  if (ownsBlock(block))
    gPool->free(block, MEM_CALLER_ADDRESS(), mem::kKindRaw);
  else
    mem::systemDefaultPool()->free(block, MEM_CALLER_ADDRESS(), mem::kKindRaw);
}

}  // namespace

Memory::Memory(void* block, std::size_t size, bool debug) : block_(block), size_(size), debug_(debug) {
  buffer_.reset(mem::pools::BufferPool::createInPlace(block, size, false, "physics"));
  if (debug) {
    // The debug pool is built inside this object, in the bytes whose number the assertion above
    // checks, and draws on the buffer pool.
    pool_.reset(new (debugStorage_) mem::pools::DebugPool(buffer_, "physics-debug"));
  } else {
    pool_ = buffer_;
  }
}

std::unique_ptr<Memory> Memory::create(std::size_t blockSize, bool debug) {
  if (gInstalled) {
    vel::logSinkf(vel::MSG_ERROR, kChannel, "A second physics memory is refused while one is installed");
    return nullptr;
  }
  void* block = mem::allocateArray(blockSize, mem::kPool, MEM_CALLER_ADDRESS(), mem::getSystemDefaultPool(), 16);
  if (!block) {
    vel::logSinkf(vel::MSG_ERROR, kChannel, "The physics memory block of %zu bytes could not be allocated", blockSize);
    return nullptr;
  }
  std::unique_ptr<Memory> memory(new Memory(block, blockSize, debug));
  if (!memory->buffer_) {
    vel::logSinkf(vel::MSG_ERROR, kChannel, "The physics memory block of %zu bytes is too small for a pool", blockSize);
    return nullptr;
  }
  // The hooks use gPool without testing it, so all of this must be set before they are installed.
  gInstalled = memory.get();
  gBegin = reinterpret_cast<std::uintptr_t>(block);
  gEnd = gBegin + blockSize;
  gPool = memory->pool_.get();
  gAllocations = 0;
  gFallbacks = 0;
  gFallbackReported = false;
  btAlignedAllocSetCustomAligned(&allocateHook, &freeHook);
  return memory;
}

// The order matters: the hooks go first, leaks are reported while the debug pool still exists, the
// pools let go before their block is freed. A memory that create() gave up on was never installed,
// so it leaves the hooks alone.
Memory::~Memory() {
  if (gInstalled == this) {
    btAlignedAllocSetCustomAligned(nullptr, nullptr);
    gInstalled = nullptr;
    gPool = nullptr;
    gBegin = gEnd = 0;
  }
  if (debug_ && pool_) {
    auto* debugPool = static_cast<mem::pools::DebugPool*>(pool_.get());
    if (debugPool->hasLeaks()) debugPool->reportLeaks();
  }
  pool_.reset();
  buffer_.reset();
  mem::deallocate(block_, mem::systemDefaultPool(), MEM_CALLER_ADDRESS(), mem::kKindArray);
}

std::uint64_t Memory::allocationCount() const { return gInstalled == this ? gAllocations : 0; }
std::uint64_t Memory::fallbackCount() const { return gInstalled == this ? gFallbacks : 0; }

void* allocate(std::size_t size, std::size_t align) { return btAlignedAlloc(size, static_cast<int>(align)); }
void free(void* block) { btAlignedFree(block); }

}  // namespace platform::physics
