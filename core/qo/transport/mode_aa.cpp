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
  ring_.reset();
  for (auto& f : fill_) f.store(0, std::memory_order_relaxed);
  nextSlot_ = 0;
  restartStreamNumbers();
  semaphore_ = new (gSemaphoreStorage) thread::Semaphore(kSemaphoreMaximum, 0);
  if (ring_.startWriter("qo-AA_Thread", [](void* self) { static_cast<ModeAaData*>(self)->runWriter(); }, this))
    return true;
  semaphore_->~Semaphore();
  return false;
}

void ModeAaData::stop() {
  ring_.running.store(false, std::memory_order_release);
  semaphore_->release();
  ring_.endWriter();
  semaphore_->~Semaphore();
}

bool ModeAaData::begin(RecordWriter& w, std::uint32_t threadId, std::uint64_t tick, std::uint8_t type,
                       std::uint32_t payloadLength) {
  ModeAaData& m = gAa;
  StreamNumberHeader header;
  frameStreamNumberHeader(header, threadId, tick, type);
  std::uint64_t total = recordBytes(header.size, payloadLength);
  std::uint32_t position;
  if (total > kLargestRecord || !m.ring_.reserve(static_cast<std::uint32_t>(total), false, position)) return false;
  acceptStreamNumberHeader(header);
  m.ring_.openRecord(w, position, header, &commit);
  return true;
}

void ModeAaData::commit(RecordWriter& w) {
  ModeAaData& m = gAa;
  std::uint32_t at = static_cast<std::uint32_t>(w.recordStart - m.ring_.bytes);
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
  ring_.writerRunning();
  while (ring_.running.load(std::memory_order_acquire)) {
    semaphore_->wait();
    writeFullSlots();
  }
  writeRest();
}

void ModeAaData::writeFullSlots() {
  while (fill_[nextSlot_].load(std::memory_order_acquire) == kSlotSize) {
    pipe_->write(ring_.bytes + nextSlot_ * kSlotSize, kSlotSize);
    fill_[nextSlot_].store(0, std::memory_order_relaxed);
    ring_.limit.fetch_add(kSlotSize, std::memory_order_release);
    nextSlot_ = (nextSlot_ + 1) % kSlotCount;
  }
}

// From the oldest unwritten position up to the head, a slot at a time, each
// piece once its writers have committed it.
void ModeAaData::writeRest() {
  std::uint32_t at = ring_.limit.load(std::memory_order_relaxed) - kBufferSize;
  std::uint32_t end = ring_.head.load(std::memory_order_acquire);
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
    pipe_->write(ring_.bytes + place, piece);
    fill.store(0, std::memory_order_relaxed);
    at += piece;
  }
}

}  // namespace qo::transport::detail
