/*
 * Builds record headers from per-thread state, so that threads share only two atomics. Framing
 * encodes into the header's own bytes; accepting then stores the id and tick. A header framed but
 * never accepted leaves the next delta counted from the last accepted tick.
 */
#include "core/qo/transport/stream_numbers.h"

#include <atomic>

namespace qo::transport::detail {

namespace {

struct ThreadStream {
  std::uint32_t generation = 0;  // of the stream the rest belongs to
  std::uint32_t number = 0;
  std::uint32_t lastThreadId = 0;
  bool written = false;
  std::uint64_t lastTick = 0;
};

constinit std::atomic<std::uint32_t> gGeneration{0};
constinit std::atomic<std::uint32_t> gNextNumber{1};
constinit thread_local ThreadStream tStream{};

}  // namespace

void restartStreamNumbers() {
  gNextNumber.store(1, std::memory_order_relaxed);
  // Released after the counter's reset, so a thread that acquires this generation draws its number
  // from the restarted count.
  gGeneration.fetch_add(1, std::memory_order_release);
}

void frameStreamNumberHeader(StreamNumberHeader& header, std::uint32_t threadId, std::uint64_t tick,
                             std::uint8_t type) {
  std::uint32_t generation = gGeneration.load(std::memory_order_acquire);
  // The number drawn here stays with the thread even if this record finds no room. Tick 0 makes
  // the first delta the full tick.
  if (tStream.generation != generation) {
    tStream = {generation, gNextNumber.fetch_add(1, std::memory_order_relaxed), 0, false, 0};
  }
  RecordWriter w;
  w.cursor = header.bytes;
  w.putByte(type);
  if (!tStream.written || tStream.lastThreadId != threadId) {
    w.putByte(0);
    w.put32(threadId);
  }
  w.putVarint(tStream.number);
  // A record given an older tick than the last still adds up: the difference is modular.
  w.putVarint(tick - tStream.lastTick);
  header.size = static_cast<unsigned>(w.cursor - header.bytes);
  header.threadId = threadId;
  header.tick = tick;
}

void acceptStreamNumberHeader(const StreamNumberHeader& header) {
  tStream.written = true;
  tStream.lastThreadId = header.threadId;
  tStream.lastTick = header.tick;
}

}  // namespace qo::transport::detail
