#include "core/qo/record_writer.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <ctime>

#include "core/mem/code_address.h"

namespace qo::transport {

namespace {

// Constant-initialised: pools report themselves before any constructor runs.
constinit std::atomic<RecordBegin> gBegin{nullptr};

}  // namespace

void RecordWriter::putCodeAddress(std::uintptr_t addr) { put64(mem::relativeCodeAddress(addr)); }

void setRecordBegin(RecordBegin begin) { gBegin.store(begin, std::memory_order_release); }

bool isRunning() { return gBegin.load(std::memory_order_relaxed) != nullptr; }

bool beginRecordFor(RecordWriter& w, std::uint32_t threadId, std::uint64_t tick, std::uint8_t type,
                    std::uint32_t payloadLength) {
  RecordBegin begin = gBegin.load(std::memory_order_acquire);
  if (!begin || !begin(w, threadId, tick, type, payloadLength)) return false;
  w.putVarint(payloadLength);
  return true;
}

bool beginRecord(RecordWriter& w, std::uint8_t type, std::uint32_t payloadLength) {
  if (!isRunning()) return false;
  return beginRecordFor(w, currentThreadId(), currentTick(), type, payloadLength);
}

std::uint64_t currentTick() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u + static_cast<std::uint64_t>(ts.tv_nsec);
}

std::uint32_t currentThreadId() {
  thread_local const std::uint32_t id = static_cast<std::uint32_t>(syscall(SYS_gettid));
  return id;
}

}  // namespace qo::transport
