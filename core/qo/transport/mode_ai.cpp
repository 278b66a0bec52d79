#include "core/qo/transport/mode_ai.h"

#include <cstring>

#include "core/qo/transport/mode.h"
#include "core/qo/transport/pipe.h"
#include "core/qo/transport/stream_numbers.h"
#include "core/thread/sleep.h"

namespace qo::transport::detail {

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFF;
constexpr std::uint32_t kLinkBytes = 8;
// The writer's naps between empty looks at the list, in microseconds.
constexpr std::uint32_t kFirstNap = 2;
constexpr std::uint32_t kLongestNap = 50000;

// Blocks start at multiples of 8, so a link never wraps at the ring end.
struct Link {
  std::uint32_t next;
  std::uint32_t length;  // of the record; of the whole block once it waits on the pending list
};

std::uint32_t blockBytes(std::uint64_t recordLength) {
  return static_cast<std::uint32_t>(kLinkBytes + ((recordLength + 7) & ~std::uint64_t{7}));
}

Link readLink(const std::uint8_t* ring, std::uint32_t place) {
  Link l;
  std::memcpy(&l, ring + place, sizeof l);
  return l;
}

void writeLink(std::uint8_t* ring, std::uint32_t place, Link l) { std::memcpy(ring + place, &l, sizeof l); }

constinit ModeAiData gAi;

}  // namespace

ModeAiData& ModeAiData::instance() { return gAi; }

bool ModeAiData::start(Pipe& pipe) {
  pipe_ = &pipe;
  ring_ = transportBuffer();
  limit_.store(kBufferSize, std::memory_order_relaxed);
  committed_.store(kNone, std::memory_order_relaxed);
  pending_ = kNone;
  restartStreamNumbers();
  running_.store(true, std::memory_order_release);
  head_.store(1, std::memory_order_release);
  writer_ = startWriterThread("qo-AI_Thread", [](void* self) { static_cast<ModeAiData*>(self)->runWriter(); }, this);
  if (!writer_) {
    running_.store(false, std::memory_order_relaxed);
    return false;
  }
  while (head_.load(std::memory_order_acquire) != 0) thread::sleepUs(100);
  return true;
}

void ModeAiData::stop() {
  running_.store(false, std::memory_order_release);
  // An empty block ends the writer after every record committed before it.
  std::uint32_t place;
  reserve(kLinkBytes, true, place);
  writeLink(ring_, place, {kNone, 0});
  push(place);
  endWriterThread(writer_);
}

bool ModeAiData::reserve(std::uint32_t size, bool waitForStop, std::uint32_t& place) {
  std::uint32_t head = head_.load(std::memory_order_relaxed);
  for (Backoff backoff;;) {
    if (limit_.load(std::memory_order_acquire) - head >= size) {
      if (head_.compare_exchange_weak(head, head + size, std::memory_order_relaxed)) break;
      continue;
    }
    if (!waitForStop && !running_.load(std::memory_order_acquire)) return false;
    backoff.pause();
    head = head_.load(std::memory_order_relaxed);
  }
  place = head % kBufferSize;
  return true;
}

bool ModeAiData::begin(RecordWriter& w, std::uint32_t threadId, std::uint64_t tick, std::uint8_t type,
                       std::uint32_t payloadLength) {
  ModeAiData& m = gAi;
  StreamNumberHeader header;
  frameStreamNumberHeader(header, threadId, tick, type);
  std::uint64_t length = recordBytes(header.size, payloadLength);
  if (length > kBufferSize - kLinkBytes) return false;
  std::uint32_t place;
  if (!m.reserve(blockBytes(length), false, place)) return false;
  acceptStreamNumberHeader(header);
  writeLink(m.ring_, place, {kNone, static_cast<std::uint32_t>(length)});
  w.ringStart = m.ring_;
  w.ringEnd = m.ring_ + kBufferSize;
  w.recordStart = m.ring_ + (place + kLinkBytes) % kBufferSize;
  w.cursor = w.recordStart;
  w.commit = &commit;
  w.putBytes(header.bytes, header.size);
  return true;
}

void ModeAiData::commit(RecordWriter& w) {
  ModeAiData& m = gAi;
  m.push(static_cast<std::uint32_t>((w.recordStart - m.ring_ + kBufferSize - kLinkBytes) % kBufferSize));
}

void ModeAiData::push(std::uint32_t place) {
  Link l = readLink(ring_, place);
  std::uint32_t top = committed_.load(std::memory_order_relaxed);
  do {
    l.next = top;
    writeLink(ring_, place, l);
  } while (!committed_.compare_exchange_weak(top, place, std::memory_order_release, std::memory_order_relaxed));
}

void ModeAiData::runWriter() {
  head_.store(0, std::memory_order_release);
  std::uint32_t nap = kFirstNap;
  for (;;) {
    std::uint32_t list = committed_.exchange(kNone, std::memory_order_acquire);
    if (list == kNone) {
      nap += nap / 2;
      if (nap > kLongestNap) nap = kLongestNap;
      thread::sleepUs(nap);
      continue;
    }
    nap = kFirstNap;
    if (!writeBatch(list, head_.load(std::memory_order_relaxed))) return;
  }
}

bool ModeAiData::writeBatch(std::uint32_t list, std::uint32_t headAtTake) {
  // The list runs from the last push back; turn it into commit order.
  std::uint32_t ordered = kNone;
  while (list != kNone) {
    Link l = readLink(ring_, list);
    std::uint32_t next = l.next;
    l.next = ordered;
    writeLink(ring_, list, l);
    ordered = list;
    list = next;
  }
  for (std::uint32_t block = ordered; block != kNone;) {
    Link l = readLink(ring_, block);
    if (l.length == 0) return false;
    std::uint32_t start = (block + kLinkBytes) % kBufferSize;
    std::uint32_t first = l.length < kBufferSize - start ? l.length : kBufferSize - start;
    pipe_->write(ring_ + start, first);
    if (first < l.length) pipe_->write(ring_, l.length - first);
    // Read before the room is freed: writers may take it at once.
    std::uint32_t written = block;
    block = l.next;
    release(written, blockBytes(l.length), headAtTake);
  }
  return true;
}

// Room comes free in ring order: a written block that is not the oldest waits
// on the pending list until the blocks before it are written.
void ModeAiData::release(std::uint32_t place, std::uint32_t size, std::uint32_t headAtTake) {
  std::uint32_t limit = limit_.load(std::memory_order_relaxed);
  if (place != (limit - kBufferSize) % kBufferSize) {
    writeLink(ring_, place, {pending_, size});
    pending_ = place;
    return;
  }
  limit += size;
  while (limit - kBufferSize != headAtTake) {
    std::uint32_t more = takePending((limit - kBufferSize) % kBufferSize);
    if (more == 0) break;
    limit += more;
  }
  limit_.store(limit, std::memory_order_release);
}

std::uint32_t ModeAiData::takePending(std::uint32_t place) {
  std::uint32_t previous = kNone;
  for (std::uint32_t block = pending_; block != kNone;) {
    Link l = readLink(ring_, block);
    if (block == place) {
      if (previous == kNone) {
        pending_ = l.next;
      } else {
        Link p = readLink(ring_, previous);
        p.next = l.next;
        writeLink(ring_, previous, p);
      }
      return l.length;
    }
    previous = block;
    block = l.next;
  }
  return 0;
}

}  // namespace qo::transport::detail
