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
  ring_.reset();
  committed_.store(kNone, std::memory_order_relaxed);
  pending_ = kNone;
  restartStreamNumbers();
  return ring_.startWriter("qo-AI_Thread", [](void* self) { static_cast<ModeAiData*>(self)->runWriter(); }, this);
}

void ModeAiData::stop() {
  ring_.running.store(false, std::memory_order_release);
  // An empty block ends the writer after every record committed before it.
  std::uint32_t position;
  ring_.reserve(kLinkBytes, true, position);
  writeLink(ring_.bytes, position % kBufferSize, {kNone, 0});
  push(position % kBufferSize);
  ring_.endWriter();
}

bool ModeAiData::begin(RecordWriter& w, std::uint32_t threadId, std::uint64_t tick, std::uint8_t type,
                       std::uint32_t payloadLength) {
  ModeAiData& m = gAi;
  StreamNumberHeader header;
  frameStreamNumberHeader(header, threadId, tick, type);
  std::uint64_t length = recordBytes(header.size, payloadLength);
  std::uint32_t position;
  if (length > kBufferSize - kLinkBytes || !m.ring_.reserve(blockBytes(length), false, position)) return false;
  acceptStreamNumberHeader(header);
  writeLink(m.ring_.bytes, position % kBufferSize, {kNone, static_cast<std::uint32_t>(length)});
  m.ring_.openRecord(w, position + kLinkBytes, header, &commit);
  return true;
}

void ModeAiData::commit(RecordWriter& w) {
  ModeAiData& m = gAi;
  m.push(static_cast<std::uint32_t>((w.recordStart - m.ring_.bytes + kBufferSize - kLinkBytes) % kBufferSize));
}

void ModeAiData::push(std::uint32_t place) {
  Link l = readLink(ring_.bytes, place);
  std::uint32_t top = committed_.load(std::memory_order_relaxed);
  do {
    l.next = top;
    writeLink(ring_.bytes, place, l);
  } while (!committed_.compare_exchange_weak(top, place, std::memory_order_release, std::memory_order_relaxed));
}

void ModeAiData::runWriter() {
  ring_.writerRunning();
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
    if (!writeBatch(list, ring_.head.load(std::memory_order_relaxed))) return;
  }
}

bool ModeAiData::writeBatch(std::uint32_t list, std::uint32_t headAtTake) {
  // The list runs from the last push back; turn it into commit order.
  std::uint32_t ordered = kNone;
  while (list != kNone) {
    Link l = readLink(ring_.bytes, list);
    std::uint32_t next = l.next;
    l.next = ordered;
    writeLink(ring_.bytes, list, l);
    ordered = list;
    list = next;
  }
  for (std::uint32_t block = ordered; block != kNone;) {
    Link l = readLink(ring_.bytes, block);
    if (l.length == 0) return false;
    std::uint32_t start = (block + kLinkBytes) % kBufferSize;
    std::uint32_t first = l.length < kBufferSize - start ? l.length : kBufferSize - start;
    pipe_->write(ring_.bytes + start, first);
    if (first < l.length) pipe_->write(ring_.bytes, l.length - first);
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
  std::uint32_t limit = ring_.limit.load(std::memory_order_relaxed);
  if (place != (limit - kBufferSize) % kBufferSize) {
    writeLink(ring_.bytes, place, {pending_, size});
    pending_ = place;
    return;
  }
  limit += size;
  while (limit - kBufferSize != headAtTake) {
    std::uint32_t more = takePending((limit - kBufferSize) % kBufferSize);
    if (more == 0) break;
    limit += more;
  }
  ring_.limit.store(limit, std::memory_order_release);
}

std::uint32_t ModeAiData::takePending(std::uint32_t place) {
  std::uint32_t previous = kNone;
  for (std::uint32_t block = pending_; block != kNone;) {
    Link l = readLink(ring_.bytes, block);
    if (block == place) {
      if (previous == kNone) {
        pending_ = l.next;
      } else {
        Link p = readLink(ring_.bytes, previous);
        p.next = l.next;
        writeLink(ring_.bytes, previous, p);
      }
      return l.length;
    }
    previous = block;
    block = l.next;
  }
  return 0;
}

}  // namespace qo::transport::detail
