#include "core/net/rpc/groups/deferred_direct_call.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/mem/allocation.h"
#include "core/net/rpc/addressable_base.h"
#include "core/net/rpc/manager.h"
#include "core/net/rpc/method.h"
#include "core/net/rpc/packet_reader.h"
#include "core/net/rpc/packet_writer.h"

namespace net::rpc::groups {

namespace {

struct RecordHeader {
  std::uint32_t link;
  std::uint32_t length;
  std::uint32_t id;
  std::uint32_t index;
};
static_assert(sizeof(RecordHeader) == DeferredDirectCall::kRecordHeaderSize);

// Records are packed without padding: every header access goes through memcpy.
RecordHeader loadHeader(const std::uint8_t* record) {
  RecordHeader h;
  std::memcpy(&h, record, sizeof h);
  return h;
}

void storeLink(std::uint8_t* record, std::uint32_t link) { std::memcpy(record, &link, sizeof link); }

// Lets a sibling hyper-thread run while we watch a flag.
inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// The buffer starts again at offset 0 after every drain, so a push writes
// lines the drainer read last: ask for them a few records ahead, so that a
// push's swap does not wait for its record's line to come back.
constexpr std::uint32_t kWriteAhead = 384;
inline void prepareForWrite(const std::uint8_t* at) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetchw %0" : : "m"(*at));
#else
  __builtin_prefetch(at, 1);
#endif
}

// The first and last sizeof(T) bytes of n, which overlap when n is below twice that.
template <typename T>
inline void copyEnds(std::uint8_t* to, const std::uint8_t* from, std::uint32_t n) {
  T a, b;
  std::memcpy(&a, from, sizeof a);
  std::memcpy(&b, from + n - sizeof b, sizeof b);
  std::memcpy(to, &a, sizeof a);
  std::memcpy(to + n - sizeof b, &b, sizeof b);
}

// A call's bytes are mostly a few arguments: copied in place, without a call
// to memcpy, in at most two overlapping moves.
inline void copyCallBytes(std::uint8_t* to, const std::uint8_t* from, std::uint32_t n) {
  if (n > 16) {
    std::memcpy(to, from, n);
  } else if (n >= 8) {
    copyEnds<std::uint64_t>(to, from, n);
  } else if (n >= 4) {
    copyEnds<std::uint32_t>(to, from, n);
  } else if (n >= 2) {
    copyEnds<std::uint16_t>(to, from, n);
  } else if (n == 1) {
    *to = *from;
  }
}

// Every look at the list's cache line takes it from the writers, who need it
// for each push: the drainer looks again only after a pause this long.
void keepOff() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(500);
  do {
    for (int i = 0; i < 8; ++i) cpuRelax();
  } while (std::chrono::steady_clock::now() < until);
}

// The drains running on this thread, innermost first.
struct DrainMark {
  const DeferredDirectCall* group;
  DrainMark* outer;
};
thread_local DrainMark* tDrains = nullptr;

}  // namespace

DeferredDirectCall::DeferredDirectCall(std::uint32_t slotCount, void* buffer, std::uint32_t bufferSize)
    : Group(slotCount),
      buffer_(static_cast<std::uint8_t*>(buffer)),
      size_(buffer ? bufferSize : 0),
      pushed_(std::max<std::uint32_t>(size_ / kRecordHeaderSize, 1)) {}

void DeferredDirectCall::beginCall(const Method&, PacketWriter&, void*) {}

bool DeferredDirectCall::deliver(const Method& method, PacketWriter& writer, void*) {
  std::size_t n = writer.used();
  if (size_ < kRecordHeaderSize || n > size_ - kRecordHeaderSize) return false;
  std::uint32_t length = static_cast<std::uint32_t>(n);
  std::uint32_t offset;
  if (reserve(length + kRecordHeaderSize, offset)) {
    writeRecord(offset, method, writer.begin(), length);
    return true;
  }
  return deliverWhenFull(method, writer.begin(), length);
}

bool DeferredDirectCall::reserve(std::uint32_t size, std::uint32_t& offset) {
  std::uint32_t fill = fill_.load(std::memory_order_acquire);
  // Sequentially consistent, as the sleeper's count in waitForCalls: either it
  // sees this space taken or announceRecord sees it asleep.
  do {
    if (size > size_ - fill) return false;
  } while (!fill_.compare_exchange_weak(fill, fill + size, std::memory_order_seq_cst, std::memory_order_acquire));
  offset = fill;
  return true;
}

// Inline in deliver: a push is a few stores between its two swaps.
[[gnu::always_inline]] inline void DeferredDirectCall::writeRecord(std::uint32_t offset, const Method& method,
                                                                   const std::uint8_t* bytes, std::uint32_t n) {
  std::uint8_t* record = buffer_ + offset;
  std::uint32_t end = offset + kRecordHeaderSize + n;
  if (size_ - end > kWriteAhead) prepareForWrite(buffer_ + end + kWriteAhead);
  // The link is written with the push.
  std::uint32_t rest[3] = {n, static_cast<std::uint32_t>(method.owner()->id()), method.index()};
  std::memcpy(record + sizeof(std::uint32_t), rest, sizeof rest);
  copyCallBytes(record + kRecordHeaderSize, bytes, n);
  std::uint64_t head = head_.load(std::memory_order_relaxed);
  do {
    storeLink(record, static_cast<std::uint32_t>(head));
  } while (!head_.compare_exchange_weak(head, offset + 1, std::memory_order_release, std::memory_order_relaxed));
  // Ordered after the reservation of this push's space (both sequentially
  // consistent), against the sleeper's count and its look at the space.
  if ((head & kDrainerWaits) || sleepers_.load(std::memory_order_seq_cst)) announcePush(head);
}

void DeferredDirectCall::announcePush(std::uint64_t head) {
  if (head & kDrainerWaits) pushed_.release();
  if (sleepers_.load(std::memory_order_seq_cst)) wakeSleepers();
}

// Sleeps until the next push, unless one came since the drainer last looked.
void DeferredDirectCall::waitForPush() {
  std::uint64_t empty = 0;
  if (head_.compare_exchange_strong(empty, kDrainerWaits, std::memory_order_acq_rel, std::memory_order_relaxed))
    pushed_.wait();
}

void DeferredDirectCall::wakeSleepers() {
  { std::lock_guard<std::mutex> hold(sleepMutex_); }
  queued_.notify_all();
}

bool DeferredDirectCall::waitForCalls(std::uint32_t ms) {
  sleepers_.fetch_add(1, std::memory_order_seq_cst);
  bool any;
  {
    std::unique_lock<std::mutex> hold(sleepMutex_);
    any = queued_.wait_for(hold, std::chrono::milliseconds(ms),
                           [this] { return fill_.load(std::memory_order_seq_cst) != 0; });
  }
  sleepers_.fetch_sub(1, std::memory_order_relaxed);
  return any;
}

bool DeferredDirectCall::deliverWhenFull(const Method& method, const std::uint8_t* bytes, std::uint32_t n) {
  // Inside our own drain nothing can empty the buffer before this call returns.
  if (drainingOnThisThread()) return false;
  // The bytes may lie in the shared call buffer, which others fill while we
  // wait and our own drain's calls fill when we drain: keep a copy.
  mem::PoolRef pool = mem::getSystemDefaultPool();
  mem::CodeAddress addr = mem::ownCodeAddress();
  std::uint8_t* copy = nullptr;
  if (n) {
    copy = static_cast<std::uint8_t*>(mem::allocateArray(n, mem::kPool, addr, pool, 16));
    if (!copy) return false;
    std::memcpy(copy, bytes, n);
  }
  std::uint32_t offset;
  for (;;) {
    std::uint32_t drains = drains_.load(std::memory_order_acquire);
    if (reserve(n + kRecordHeaderSize, offset)) break;
    if (owner_.load(std::memory_order_relaxed) == std::this_thread::get_id() && drain()) continue;
    // A drain may run calls that take the manager's lock: never wait holding it.
    Manager* manager = Manager::instance();
    std::uint32_t levels = manager ? manager->suspendLock() : 0;
    waiting_.fetch_add(1, std::memory_order_acq_rel);
    if (!drainEndsSoon(drains)) drains_.wait(drains, std::memory_order_acquire);
    waiting_.fetch_sub(1, std::memory_order_acq_rel);
    if (levels) manager->resumeLock(levels);
  }
  writeRecord(offset, method, copy, n);
  if (copy) mem::deallocate(copy, pool, addr, mem::kKindArray);
  return true;
}

// Each look at the fill offset and the head takes their lines from the
// writers, who need them for every push: while writers only add records, the
// drainer looks again after a pause, and at once when one waits for room.
void DeferredDirectCall::letWritersRun() const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(1000);
  do {
    for (int i = 0; i < 8; ++i) cpuRelax();
    if (waiting_.load(std::memory_order_relaxed)) return;
  } while (std::chrono::steady_clock::now() < until);
}

bool DeferredDirectCall::pushedSoon() const {
  for (int look = 0; look < 64; ++look) {
    if (head_.load(std::memory_order_relaxed)) return true;
    keepOff();
  }
  return head_.load(std::memory_order_relaxed) != 0;
}

// A drain that runs already empties a full buffer in microseconds, far less
// than a sleep and a wake-up take: watch for it a while before sleeping.
bool DeferredDirectCall::drainEndsSoon(std::uint32_t drains) const {
  constexpr auto kWatch = std::chrono::microseconds(50);
  const auto until = std::chrono::steady_clock::now() + kWatch;
  do {
    for (int i = 0; i < 64; ++i) {
      if (drains_.load(std::memory_order_acquire) != drains) return true;
      cpuRelax();
    }
  } while (draining_.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < until);
  return drains_.load(std::memory_order_acquire) != drains;
}

void DeferredDirectCall::dispatchPending() { drain(); }

bool DeferredDirectCall::reset() {
  std::uint32_t idle = 0;
  if (!draining_.compare_exchange_strong(idle, 1, std::memory_order_acq_rel)) return false;
  // No drain sleeps on the semaphore now, so the head holds no waiting bit.
  head_.store(0, std::memory_order_relaxed);
  fill_.store(0, std::memory_order_seq_cst);
  drains_.fetch_add(1, std::memory_order_release);
  drains_.notify_all();
  draining_.store(0, std::memory_order_release);
  return true;
}

bool DeferredDirectCall::drainingOnThisThread() const {
  for (const DrainMark* m = tDrains; m; m = m->outer)
    if (m->group == this) return true;
  return false;
}

bool DeferredDirectCall::drain() {
  std::uint32_t idle = 0;
  if (!draining_.compare_exchange_strong(idle, 1, std::memory_order_acq_rel)) return false;
  owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  DrainMark mark{this, tDrains};
  tDrains = &mark;

  std::uint32_t processed = 0;
  for (;;) {
    std::uint32_t fill = fill_.load(std::memory_order_acquire);
    if (processed == fill) {
      if (fill_.compare_exchange_strong(fill, 0, std::memory_order_acq_rel)) break;
      continue;
    }
    // A writer has reserved space but not pushed yet. It pushes within
    // nanoseconds unless it was preempted: watch the head a while before
    // sleeping on its announcement.
    if (!pushedSoon()) {
      waitForPush();
      continue;
    }
    processed += runList(static_cast<std::uint32_t>(head_.exchange(0, std::memory_order_acquire)));
    if (fill_.load(std::memory_order_acquire) != processed) letWritersRun();
  }

  tDrains = mark.outer;
  drains_.fetch_add(1, std::memory_order_release);
  drains_.notify_all();
  draining_.store(0, std::memory_order_release);
  return true;
}

// Runs a taken list, newest first, oldest first; returns the bytes its
// records occupied. The newest records lie beside those writers fill now, so
// their order is kept aside instead of being written into their links.
std::uint32_t DeferredDirectCall::runList(std::uint32_t list) {
  constexpr std::uint32_t kKept = 256;
  std::uint32_t newest[kKept];
  std::uint32_t kept = 0;
  for (; list && kept < kKept; ++kept) {
    newest[kept] = list;
    list = loadHeader(buffer_ + (list - 1)).link;
  }
  std::uint32_t oldest = 0;
  while (list) {
    std::uint8_t* record = buffer_ + (list - 1);
    std::uint32_t older = loadHeader(record).link;
    storeLink(record, oldest);
    oldest = list;
    list = older;
  }

  std::uint32_t bytes = 0;
  for (std::uint32_t at = oldest; at;) {
    const std::uint8_t* record = buffer_ + (at - 1);
    at = loadHeader(record).link;
    bytes += runRecord(record);
  }
  while (kept) bytes += runRecord(buffer_ + (newest[--kept] - 1));
  return bytes;
}

// A record whose member has left, or whose arguments do not read, runs
// nothing. Returns the bytes the record occupies.
std::uint32_t DeferredDirectCall::runRecord(const std::uint8_t* record) {
  RecordHeader h = loadHeader(record);
  AddressableBase* member = getMember(h.id);
  Method* method = member ? member->findMethod(h.index) : nullptr;
  if (method) {
    PacketReader reader(record + kRecordHeaderSize, h.length, true);
    method->invoke(reader);
  }
  return h.length + kRecordHeaderSize;
}

}  // namespace net::rpc::groups
