/*
 * Builds buffer pools and fixed-size pools, and wraps pools in the debug and monitor pools the
 * command line asks for. Each factory first plans a layout, then obtains or checks the memory, and
 * only then constructs objects in it, the wrappers last. Pools placed together in a host block
 * share one counted holder, which gives the block back when the last of them is gone. A layout
 * that does not fit or a failed host allocation gives a null reference before anything is
 * constructed. The functions at the end supply the process's own argument reader.
 */
#include "core/mem/pool_factory.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <new>

#include "core/crt/log_message.h"
#include "core/mem/pool_resources_holder.h"
#include "core/mem/pools/buffer_pool.h"
#include "core/mem/pools/debug_pool.h"
#include "core/mem/pools/fixed_size_pool.h"
#include "core/mem/pools/monitor_pool.h"
#include "core/vel/process_arguments.h"

namespace mem {

using detail::PoolOptions;
using detail::PRH_CriticalSectionPtr;
using detail::PRH_SingleAllocationFromHostPool;
using detail::PRH_SingleAllocationFromHostPool_CriticalSectionPtr;
using pools::BufferPool;
using pools::DebugPool;
using pools::FixedSizePool;
using pools::MonitorPool;

namespace {

// Every object of a factory's block fits this alignment.
constexpr std::size_t kObjectAlign = alignof(std::max_align_t);

// Works only for a power of two: 70 with alignment 16 gives 85 with its low four bits cleared,
// which is 80.
inline std::uintptr_t alignUp(std::uintptr_t v, std::size_t a) { return (v + a - 1) & ~(std::uintptr_t{a} - 1); }

// Places objects one after another, each at its own alignment, from `start`.
struct Layout {
  // The first free position. When the layout starts at 0, the final value is also the number of
  // bytes to ask the host for.
  std::uintptr_t end;
  explicit Layout(std::uintptr_t start = 0) : end(start) {}
  std::uintptr_t place(std::size_t bytes, std::size_t align) {
    end = alignUp(end, align);
    std::uintptr_t at = end;
    end += bytes;
    return at;
  }
  template <typename T>
  std::uintptr_t place() {
    return place(sizeof(T), alignof(T));
  }
};

// The name and a suffix, cut to what a pool keeps.
struct PoolName {
  char text[kPoolNameCapacity];
  PoolName(const char* name, const char* suffix) {
    std::size_t n = name ? strnlen(name, kPoolNameCapacity - 1) : 0;
    if (n) std::memcpy(text, name, n);
    // The suffix gets only the room the name leaves: a 45-character name followed by "-debug" ends
    // in "-d", and one of 47 or more keeps no suffix.
    std::size_t m = strnlen(suffix, kPoolNameCapacity - 1 - n);
    std::memcpy(text + n, suffix, m);
    text[n + m] = '\0';
  }
};

// Wraps `pool` in the debug and monitor pools asked for, placed at the given
// addresses, each sharing `holder`; returns the outermost.
Pool* wrapAround(Pool* pool, const char* name, void* debugAt, void* monitorAt, detail::PoolResourcesHolder* holder,
                 detail::ArgReader args) {
  // The debug pool goes on first, so the monitor pool is the outer one and requests reach it
  // before the debug pool.
  if (debugAt) {
    auto* debug = new (debugAt) DebugPool(PoolRef(pool), PoolName(name, "-debug").text);
    // Matches the plain name, so a break option names "physics" and not "physics-debug".
    detail::applyBreakOptions(*debug, name, args);
    // Each wrapper takes its own reference, so the block stays until the wrappers and the pool
    // inside them have all been destroyed.
    if (holder) debug->setResourcesHolder(holder);
    pool = debug;
  }
  if (monitorAt) {
    auto* monitor = new (monitorAt) MonitorPool(PoolRef(pool), PoolName(name, "-monitor").text);
    if (holder) monitor->setResourcesHolder(holder);
    pool = monitor;
  }
  return pool;
}

// What every factory places in front of its pool, in this order: the debug
// pool and the monitor pool the options ask for, and the lock of a locked
// pool between them. Offsets count from the block's base; for a pool placed in
// a caller's buffer the layout holds addresses and the base is 0.
// A first-level cache indexes 64 sets of 64-byte lines, so blocks a multiple
// of a large power of two apart put their first lines in a few sets only.
// The pool's first two lines, read on every request, go in sets between
// those, where touching the blocks does not push them out.
std::uintptr_t placeOffBlockSets(Layout& l, std::uintptr_t storageAt, std::size_t block) {
  constexpr std::size_t kLine = 64;
  constexpr std::size_t kSets = 64;
  std::size_t period = block % kLine ? 1 : std::min(kSets, std::size_t{1} << std::countr_zero(block / kLine));
  std::uintptr_t at = l.place<FixedSizePool>();
  if (period < 4) return at;
  while ((at - storageAt) / kLine % period != 1) at += kLine;
  // The pool may have moved past the place first reserved for it, so the end follows it; otherwise
  // the next object would overlap it.
  l.end = at + sizeof(FixedSizePool);
  return at;
}

// Works in two phases: the constructor only reserves positions, while no memory exists yet, and
// makeLock and wrap later construct the objects at those positions. The base given to both must be
// the one the layout was counted from.
struct FrontObjects {
  bool debug;
  bool locked;
  bool monitor;
  std::uintptr_t debugAt = 0;
  std::uintptr_t lockAt = 0;
  std::uintptr_t monitorAt = 0;

  FrontObjects(Layout& l, bool debugIt, bool lockIt, bool monitorIt) : debug(debugIt), locked(lockIt), monitor(monitorIt) {
    if (debug) debugAt = l.place<DebugPool>();
    if (locked) lockAt = l.place<std::recursive_mutex>();
    if (monitor) monitorAt = l.place<MonitorPool>();
  }

  std::recursive_mutex* makeLock(std::uintptr_t base) const {
    // Built before the pool, which takes the pointer; null tells the pool that it has no lock.
    return locked ? new (reinterpret_cast<void*>(base + lockAt)) std::recursive_mutex : nullptr;
  }
  // Wraps the pool in the debug and monitor pools; returns the outermost.
  Pool* wrap(Pool* pool, const char* name, std::uintptr_t base, detail::PoolResourcesHolder* holder,
             detail::ArgReader args) const {
    // The flags decide, not the offsets: in a host block the first object sits at offset 0, which
    // is a valid place.
    return wrapAround(pool, name, debug ? reinterpret_cast<void*>(base + debugAt) : nullptr,
                      monitor ? reinterpret_cast<void*>(base + monitorAt) : nullptr, holder, args);
  }
};

std::uintptr_t addressOf(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// The holder of a buffer pool's one block from its host; it also ends the lock when there is one.
detail::PoolResourcesHolder* placeBufferHostHolder(std::uint8_t* base, std::uintptr_t at, std::recursive_mutex* lock,
                                           const PoolRef& host) {
  // The holder's class follows from the lock, and the callers reserve room by the same condition.
  // Both must choose alike, or the holder would not match its reserved space.
  if (lock) return new (base + at) PRH_SingleAllocationFromHostPool_CriticalSectionPtr(lock, base, host, kKindBufferHost);
  return new (base + at) PRH_SingleAllocationFromHostPool(base, host, kKindBufferHost);
}

}  // namespace

// Enlarges a debugged pool's buffer to leave room for the debug pool's extra bytes per block. The
// smaller the buffer, the larger the factor, from 2.0 down to 1.1.
std::size_t debuggedBufferSize(std::size_t size) {
  struct Step {
    std::size_t upTo;
    std::uint64_t tenths;
  };
  static constexpr Step kSteps[] = {{4096, 20}, {10240, 17}, {51200, 15}, {102400, 13}};
  std::uint64_t tenths = 11;
  for (const Step& s : kSteps) {
    // The bounds are inclusive and the factor applies to the whole size: 4096 gives 8192, 10000
    // gives 17000, and 200000 passes every step and gives 220000.
    if (size <= s.upTo) {
      tenths = s.tenths;
      break;
    }
  }
  return static_cast<std::size_t>(std::uint64_t{size} * tenths / 10);
}

namespace detail {

// One host block holds everything: wrappers, lock, pool, holder and, at the end, the buffer
// itself. Releasing the last pool therefore returns it all with a single free.
PoolRef createBufferPool(const char* name, std::size_t size, const PoolRef& host, bool locked, ArgReader args,
                         CodeAddress caller) {
  if (size < BufferPool::kMinBufferSize || !host) return PoolRef();
  PoolOptions o = findPoolOptions(name, args);
  std::size_t bufferSize = o.debug ? debuggedBufferSize(size) : size;
  // Checked after the enlargement, since a size that fits by itself may pass the 32-bit limit once
  // it has grown.
  if (bufferSize > kMaxRequest) return PoolRef();

  Layout l;
  FrontObjects front(l, o.debug, locked, o.monitor);
  std::uintptr_t poolAt = l.place<BufferPool>();
  std::uintptr_t holderAt = locked ? l.place<PRH_SingleAllocationFromHostPool_CriticalSectionPtr>()
                                   : l.place<PRH_SingleAllocationFromHostPool>();
  std::uintptr_t bufferAt = l.place(bufferSize, BufferPool::kGranule);
  // The caller's address goes to the host, so the block is recorded under the code that asked for
  // the pool and not under this factory.
  auto* base = static_cast<std::uint8_t*>(host->allocate(l.end, kObjectAlign, caller, kKindBufferHost));
  if (!base) return PoolRef();

  std::recursive_mutex* lock = front.makeLock(addressOf(base));
  detail::PoolResourcesHolder* holder = placeBufferHostHolder(base, holderAt, lock, host);
  Pool* pool = new (base + poolAt) BufferPool(base + bufferAt, bufferSize, lock, PoolName(name, "-buffer").text);
  pool->setResourcesHolder(holder);
  // A new pool has count 0. This reference is the first one on the outermost pool, and each
  // wrapper already holds one on the pool inside it.
  return PoolRef(front.wrap(pool, name, addressOf(base), holder, args));
}

// Places the objects at the start of the caller's buffer and manages what is left, so the usable
// size is smaller than the given one. The debug option does not enlarge anything here, as the
// buffer is fixed.
PoolRef createBufferPoolInBuffer(const char* name, void* buffer, std::size_t size, bool locked, ArgReader args) {
  if (!buffer) return PoolRef();
  PoolOptions o = findPoolOptions(name, args);
  std::uintptr_t start = reinterpret_cast<std::uintptr_t>(buffer);
  Layout l(start);
  FrontObjects front(l, o.debug, locked, o.monitor);
  std::uintptr_t poolAt = l.place<BufferPool>();
  // Without a lock there is nothing to end and no memory to give back, so no holder is needed.
  std::uintptr_t holderAt = locked ? l.place<PRH_CriticalSectionPtr>() : 0;
  std::uintptr_t memory = alignUp(l.end, BufferPool::kGranule);
  // The first comparison guards the second: if the objects already reach past the end, the
  // unsigned subtraction would wrap to a huge size and pass.
  if (memory >= start + size || start + size - memory < BufferPool::kMinBufferSize) return PoolRef();

  auto place = [](std::uintptr_t a) { return reinterpret_cast<void*>(a); };
  // The layout started at the buffer's address, so its positions are already addresses and the
  // base is 0.
  std::recursive_mutex* lock = front.makeLock(0);
  Pool* pool = new (place(poolAt)) BufferPool(place(memory), start + size - memory, lock, PoolName(name, "-buffer").text);
  // Only the buffer pool, the last to go, ends the lock; the caller keeps the buffer.
  if (locked) pool->setResourcesHolder(new (place(holderAt)) PRH_CriticalSectionPtr(lock));
  return PoolRef(front.wrap(pool, name, 0, nullptr, args));
}

// Keeps only the control objects in a host block, while the pool manages the caller's buffer. The
// holder frees the host block alone, so the buffer remains the caller's and must outlive the pool.
PoolRef createBufferPoolForBuffer(const char* name, const PoolRef& host, void* buffer, std::size_t size, bool locked,
                                  ArgReader args, CodeAddress caller) {
  if (!buffer || size < BufferPool::kMinBufferSize || !host) return PoolRef();
  PoolOptions o = findPoolOptions(name, args);
  Layout l;
  FrontObjects front(l, o.debug, locked, o.monitor);
  std::uintptr_t poolAt = l.place<BufferPool>();
  std::uintptr_t holderAt = locked ? l.place<PRH_SingleAllocationFromHostPool_CriticalSectionPtr>()
                                   : l.place<PRH_SingleAllocationFromHostPool>();
  auto* base = static_cast<std::uint8_t*>(host->allocate(l.end, kObjectAlign, caller, kKindBufferHost));
  if (!base) return PoolRef();

  std::recursive_mutex* lock = front.makeLock(addressOf(base));
  detail::PoolResourcesHolder* holder = placeBufferHostHolder(base, holderAt, lock, host);
  Pool* pool = new (base + poolAt) BufferPool(buffer, size, lock, PoolName(name, "-buffer").text);
  pool->setResourcesHolder(holder);
  return PoolRef(front.wrap(pool, name, addressOf(base), holder, args));
}

// Adds wrappers to an existing pool. A chain that already has a debug pool gets no second one, and
// if nothing is left to add the same pool comes back.
PoolRef wrapPoolFromHost(const char* name, const PoolRef& pool, const PoolRef& host, ArgReader args) {
  if (!pool) return PoolRef();
  PoolOptions o = findPoolOptions(name, args);
  bool debug = o.debug && !Pool::isDebugPoolInChain(pool);
  if (!debug && !o.monitor) return pool;
  // Tested only now because a host is needed just for the wrappers' block; with nothing to wrap, a
  // null host is accepted.
  if (!host) return PoolRef();

  Layout l;
  FrontObjects front(l, debug, false, o.monitor);
  std::uintptr_t holderAt = l.place<PRH_SingleAllocationFromHostPool>();
  auto* base = static_cast<std::uint8_t*>(host->allocate(l.end, kObjectAlign, ownCodeAddress(), kKindWrapperHeader));
  if (!base) return PoolRef();
  auto* holder = new (base + holderAt) PRH_SingleAllocationFromHostPool(base, host, kKindWrapperHeader);
  // The new holder covers only the wrappers' block. The wrapped pool keeps whatever holder it had
  // and is held by the innermost new wrapper.
  return PoolRef(front.wrap(pool.get(), name, addressOf(base), holder, args));
}

PoolRef createFixedSizePool(const char* name, void* buffer, std::size_t size, std::size_t blockSize, ArgReader args) {
  if (!buffer) return PoolRef();
  PoolOptions o = findPoolOptions(name, args);
  // A debugged pool's blocks must hold the debug pool's header and trailer too.
  std::size_t block = FixedSizePool::roundedBlockSize(o.debug ? DebugPool::rawSize(blockSize, 1) : blockSize);
  // The lowest set bit of the block size is the largest alignment that consecutive blocks can all
  // keep: 48 gives 16, 64 gives 64.
  std::size_t blockAlign = std::size_t{1} << std::countr_zero(block);
  std::uintptr_t start = reinterpret_cast<std::uintptr_t>(buffer);
  Layout l(start);
  FrontObjects front(l, o.debug, false, o.monitor);
  std::uintptr_t poolAt = l.place<FixedSizePool>();
  std::uintptr_t first = alignUp(l.end, blockAlign);
  // At least one block with its bookkeeping must fit after alignment. As above, the first
  // comparison keeps the subtraction from wrapping.
  if (first >= start + size || start + size - first < FixedSizePool::bytesFor(1, block)) return PoolRef();

  auto place = [](std::uintptr_t a) { return reinterpret_cast<void*>(a); };
  Pool* pool = new (place(poolAt)) FixedSizePool(place(l.end), start + size - l.end, block, PoolName(name, "-fixed").text);
  // No holder is set, since there is no lock to end and the memory is the caller's; the buffer
  // must outlive the returned pool.
  return PoolRef(front.wrap(pool, name, 0, nullptr, args));
}

PoolRef createFixedSizePoolFromHost(const char* name, std::size_t count, std::size_t blockSize, const PoolRef& host,
                                    ArgReader args, CodeAddress caller) {
  if (count == 0 || !host) return PoolRef();
  PoolOptions o = findPoolOptions(name, args);
  std::size_t block = FixedSizePool::roundedBlockSize(o.debug ? DebugPool::rawSize(blockSize, 1) : blockSize);
  // Divides instead of multiplying, so a huge count is refused before bytesFor could overflow.
  // Each block is counted together with its index entry.
  if (count > kMaxRequest / (block + sizeof(FixedSizePool::Index))) return PoolRef();
  std::size_t storage = FixedSizePool::bytesFor(count, block);
  std::size_t storageAlign = std::size_t{1} << std::countr_zero(block);

  // Storage with a large alignment goes first, so the objects waste no gap.
  bool storageFirst = storageAlign > kObjectAlign;
  Layout l;
  std::uintptr_t storageAt = storageFirst ? l.place(storage, storageAlign) : 0;
  FrontObjects front(l, o.debug, false, o.monitor);
  // Only storage placed first has a known position here, and only its large blocks can crowd a few
  // cache sets; otherwise the pool takes the next aligned place.
  std::uintptr_t poolAt = storageFirst ? placeOffBlockSets(l, storageAt, block) : l.place<FixedSizePool>();
  std::uintptr_t holderAt = l.place<PRH_SingleAllocationFromHostPool>();
  // Small-aligned storage comes last, so its offset is known only after the objects have been
  // placed.
  if (!storageFirst) storageAt = l.place(storage, storageAlign);
  // The pool keeps its shared counters on cache lines of their own, so it may need more than kObjectAlign.
  std::size_t blockAlignment = std::max({storageAlign, kObjectAlign, alignof(FixedSizePool)});
  // The layout holds offsets, so each object is aligned only if the base meets the strictest
  // alignment among them.
  auto* base = static_cast<std::uint8_t*>(host->allocate(l.end, blockAlignment, caller, kKindFixedSizeHost));
  if (!base) return PoolRef();

  auto* holder = new (base + holderAt) PRH_SingleAllocationFromHostPool(base, host, kKindFixedSizeHost);
  Pool* pool = new (base + poolAt) FixedSizePool(base + storageAt, storage, block, PoolName(name, "-fixed").text);
  pool->setResourcesHolder(holder);
  return PoolRef(front.wrap(pool, name, addressOf(base), holder, args));
}

// Expects the caller to hold one reference itself, so a count above 1 means that other owners
// remain. Debug pools along the chain report in either case; other pools are mentioned only when
// references remain.
void reportExitLeaks(Pool* pool) {
  bool referenced = pool->refCount() > 1;
  if (referenced) crt::detail::logMessage("\n---- ---- ----\nsystem default pool will not released - resources leak in program\n\n");
  for (Pool* p = pool; p;) {
    if (p->getClassName() == DebugPool::kClassName)
      static_cast<DebugPool*>(p)->reportLeaks();
    else if (referenced)
      crt::detail::logMessage("Pool {%s} of class {%s} has no support for leaks detection\n", p->name(), p->getClassName());
    pools::WrappingPool* w = p->asWrappingPool();
    p = w ? w->getWrappedPool().get() : nullptr;
  }
}

}  // namespace detail

// The address is taken in this outer function and handed down, so it names the code that called
// the public factory.
PoolRef createBufferPool(const char* name, std::size_t size, const PoolRef& host, bool locked) {
  return detail::createBufferPool(name, size, host, locked, vel::getArg, MEM_CALLER_ADDRESS());
}

PoolRef createBufferPoolInBuffer(const char* name, void* buffer, std::size_t size, bool locked) {
  return detail::createBufferPoolInBuffer(name, buffer, size, locked, vel::getArg);
}

PoolRef createBufferPoolForBuffer(const char* name, const PoolRef& host, void* buffer, std::size_t size, bool locked) {
  return detail::createBufferPoolForBuffer(name, host, buffer, size, locked, vel::getArg, MEM_CALLER_ADDRESS());
}

// The pool serves as its own host: the wrappers' block comes from the pool being wrapped, and the
// holder's reference keeps that pool alive until the block is freed.
PoolRef wrapPool(const char* name, const PoolRef& pool) { return detail::wrapPoolFromHost(name, pool, pool, vel::getArg); }

PoolRef wrapPoolFromHost(const char* name, const PoolRef& pool, const PoolRef& host) {
  return detail::wrapPoolFromHost(name, pool, host, vel::getArg);
}

PoolRef createFixedSizePool(const char* name, void* buffer, std::size_t size, std::size_t blockSize) {
  return detail::createFixedSizePool(name, buffer, size, blockSize, vel::getArg);
}

PoolRef createFixedSizePoolFromHost(const char* name, std::size_t count, std::size_t blockSize, const PoolRef& host) {
  return detail::createFixedSizePoolFromHost(name, count, blockSize, host, vel::getArg, MEM_CALLER_ADDRESS());
}

}  // namespace mem
