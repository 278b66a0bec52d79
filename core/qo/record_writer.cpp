/*
 * Holds the one slot through which records start. The installed operation reserves room and writes
 * the header; beginRecordFor then adds the payload length, leaving the cursor where the payload
 * goes. With the slot null, both begin functions return false.
 */
#include "core/qo/record_writer.h"

#include <atomic>

#include "core/sys/image_base.h"
#include "core/thread/thread_object.h"
#include "core/timer/clock.h"

namespace qo::transport {

namespace {

// Constant-initialised: pools report themselves before any constructor runs.
constinit std::atomic<RecordBegin> gBegin{nullptr};

}  // namespace

void RecordWriter::putCodeAddress(std::uintptr_t addr) { put64(sys::toImageOffset(addr)); }

void setRecordBegin(RecordBegin begin) { gBegin.store(begin, std::memory_order_release); }

bool isRunning() { return gBegin.load(std::memory_order_relaxed) != nullptr; }

bool beginRecordFor(RecordWriter& w, std::uint32_t threadId, std::uint64_t tick, std::uint8_t type,
                    std::uint32_t payloadLength) {
  // Loaded once, so a concurrent reset to null cannot come between the test and the call.
  RecordBegin begin = gBegin.load(std::memory_order_acquire);
  if (!begin || !begin(w, threadId, tick, type, payloadLength)) return false;
  w.putVarint(payloadLength);
  return true;
}

bool beginRecord(RecordWriter& w, std::uint8_t type, std::uint32_t payloadLength) {
  if (!isRunning()) return false;
  return beginRecordFor(w, thread::ThreadObject::getCurrentThreadId(), timer::getTicks(), type, payloadLength);
}

}  // namespace qo::transport
