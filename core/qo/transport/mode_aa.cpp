#include "core/qo/transport/mode_aa.h"

#include <chrono>
#include <new>

#include "core/crt/log_message.h"
#include "core/qo/transport/mode.h"
#include "core/qo/transport/pipe.h"
#include "core/qo/transport/stream_numbers.h"
#include "core/thread/semaphore.h"
#include "core/thread/sleep.h"

namespace qo::transport::detail {

namespace {

// One count per slot filled, and the stop's.
constexpr std::uint32_t kSemaphoreMaximum = ModeAaData::kSlotCount + 1;
// Room comes free a whole slot at a time, so with a slot partly filled only
// three slots are sure to come free: a longer record could wait for ever.
constexpr std::uint32_t kLargestRecord = kBufferSize - ModeAaData::kSlotSize;
// A record reserved but not committed by then is taken for lost at the stop.
constexpr auto kCommitWait = std::chrono::seconds(5);

constinit ModeAaData gAa;
alignas(thread::Semaphore) constinit unsigned char gSemaphoreStorage[sizeof(thread::Semaphore)] = {};

}  // namespace

ModeAaData& ModeAaData::instance() { return gAa; }

bool ModeAaData::start(Pipe& pipe) {
  pipe_ = &pipe;
  ring_ = transportBuffer();
  for (auto& f : fill_) f.store(0, std::memory_order_relaxed);
  limit_.store(kBufferSize, std::memory_order_relaxed);
  nextSlot_ = 0;
  restartStreamNumbers();
  semaphore_ = new (gSemaphoreStorage) thread::Semaphore(kSemaphoreMaximum, 0);
  running_.store(true, std::memory_order_release);
  // The writer clears the head once it runs.
  head_.store(1, std::memory_order_release);
  writer_ = startWriterThread("qo-AA_Thread", [](void* self) { static_cast<ModeAaData*>(self)->runWriter(); }, this);
  if (!writer_) {
    running_.store(false, std::memory_order_relaxed);
    semaphore_->~Semaphore();
    return false;
  }
  while (head_.load(std::memory_order_acquire) != 0) thread::sleepUs(100);
  return true;
}

void ModeAaData::stop() {
  running_.store(false, std::memory_order_release);
  semaphore_->release();
  endWriterThread(writer_);
  semaphore_->~Semaphore();
}

bool ModeAaData::begin(RecordWriter& w, std::uint32_t threadId, std::uint64_t tick, std::uint8_t type,
                       std::uint32_t payloadLength) {
  ModeAaData& m = gAa;
  StreamNumberHeader header;
  frameStreamNumberHeader(header, threadId, tick, type);
  std::uint64_t total = recordBytes(header.size, payloadLength);
  if (total > kLargestRecord) return false;
  std::uint32_t head = m.head_.load(std::memory_order_relaxed);
  for (Backoff backoff;;) {
    // The limit is read after the head, so it is never behind it.
    if (m.limit_.load(std::memory_order_acquire) - head >= total) {
      if (m.head_.compare_exchange_weak(head, head + static_cast<std::uint32_t>(total), std::memory_order_relaxed))
        break;
      continue;
    }
    // Once the writer has stopped no room comes free.
    if (!m.running_.load(std::memory_order_acquire)) return false;
    backoff.pause();
    head = m.head_.load(std::memory_order_relaxed);
  }
  acceptStreamNumberHeader(header);
  w.ringStart = m.ring_;
  w.ringEnd = m.ring_ + kBufferSize;
  w.recordStart = m.ring_ + head % kBufferSize;
  w.cursor = w.recordStart;
  w.commit = &commit;
  w.putBytes(header.bytes, header.size);
  return true;
}

void ModeAaData::commit(RecordWriter& w) {
  ModeAaData& m = gAa;
  std::uint32_t at = static_cast<std::uint32_t>(w.recordStart - m.ring_);
  // A record as long as the ring ends where it began.
  std::uint32_t length = static_cast<std::uint32_t>((w.cursor - w.recordStart + kBufferSize - 1) % kBufferSize + 1);
  while (length > 0) {
    std::uint32_t slot = at / kSlotSize;
    std::uint32_t piece = kSlotSize - at % kSlotSize;
    if (piece > length) piece = length;
    if (m.fill_[slot].fetch_add(piece, std::memory_order_acq_rel) + piece == kSlotSize) m.semaphore_->release();
    length -= piece;
    at = (at + piece) % kBufferSize;
  }
}

void ModeAaData::runWriter() {
  head_.store(0, std::memory_order_release);
  while (running_.load(std::memory_order_acquire)) {
    semaphore_->wait();
    writeFullSlots();
  }
  writeRest();
}

void ModeAaData::writeFullSlots() {
  while (fill_[nextSlot_].load(std::memory_order_acquire) == kSlotSize) {
    pipe_->write(ring_ + nextSlot_ * kSlotSize, kSlotSize);
    fill_[nextSlot_].store(0, std::memory_order_relaxed);
    limit_.fetch_add(kSlotSize, std::memory_order_release);
    nextSlot_ = (nextSlot_ + 1) % kSlotCount;
  }
}

// From the oldest unwritten position up to the head, a slot at a time, each
// piece once its writers have committed it.
void ModeAaData::writeRest() {
  std::uint32_t at = limit_.load(std::memory_order_relaxed) - kBufferSize;
  std::uint32_t end = head_.load(std::memory_order_acquire);
  auto deadline = std::chrono::steady_clock::now() + kCommitWait;
  while (at != end) {
    std::uint32_t place = at % kBufferSize;
    std::uint32_t piece = end - at < kSlotSize ? end - at : kSlotSize;
    std::atomic<std::uint32_t>& fill = fill_[place / kSlotSize];
    while (fill.load(std::memory_order_acquire) != piece) {
      if (std::chrono::steady_clock::now() >= deadline) {
        crt::detail::logMessage("qo.transport: a record was never committed, profiling stream cut short\n");
        return;
      }
      thread::sleepUs(1);
    }
    pipe_->write(ring_ + place, piece);
    fill.store(0, std::memory_order_relaxed);
    at += piece;
  }
}

}  // namespace qo::transport::detail
