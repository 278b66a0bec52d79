#include "core/log/log_tracer.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "core/mem/allocation.h"
#include "core/timer/clock.h"

namespace vel {

namespace {

// The tracer list and the log state, each under its own lock, as one
// function-local object so that it exists before any static tracer registers.
struct LogState {
  std::recursive_mutex listLock;
  LogTracerList tracers;
  std::mutex stateLock;
  std::uint32_t counter = 0;
  std::uint64_t start = timer::getTimeMs();
  LogTracer* tracing = nullptr;  // the tracer inside trace(), for nested messages
};

// The threshold and the tracer count live outside the state: the memory code
// reports through the sink while the first pool is being built, before the
// state (or the clock it reads) may be, and with no tracer the sink needs neither.
constinit std::atomic<std::uint32_t> gThreshold{4};
constinit std::atomic<std::uint32_t> gTracerCount{0};

LogState& state() {
  static LogState* s = new LogState;  // never destroyed: tracers may log at exit
  return *s;
}

}  // namespace

std::uint32_t logLevelThreshold() { return gThreshold.load(std::memory_order_relaxed); }

void setLogLevelThreshold(std::uint32_t level) { gThreshold.store(level, std::memory_order_relaxed); }

void registerLogTracer(LogTracer* tracer) {
  LogState& s = state();
  {
    std::lock_guard<std::recursive_mutex> lock(s.listLock);
    if (s.tracers.find(tracer).atItem()) return;
    s.tracers.pushBack(tracer);
    gTracerCount.store(s.tracers.count());
  }
  tracer->onRegistered();
}

void unregisterLogTracer(LogTracer* tracer) {
  tracer->onUnregistered();
  LogState& s = state();
  std::lock_guard<std::recursive_mutex> lock(s.listLock);
  s.tracers.remove(tracer);
  gTracerCount.store(s.tracers.count());
}

void dispatchLogRecord(LogRecord record) { dispatchToTracers(record); }

bool dispatchToTracers(LogRecord record) {
  if (gTracerCount.load() == 0) return false;
  LogState& s = state();
  {
    std::lock_guard<std::mutex> lock(s.stateLock);
    record.time = static_cast<std::uint32_t>(timer::getTimeMs() - s.start);
    record.sequence = s.counter++;
  }
  if (!record.channel) record.channel = "<none>";
  if (!record.file) {
    record.file = "None";
    record.line = 0;
  }
  const char* text = record.text ? record.text : "";
  std::size_t n = std::strlen(text);
  char local[1024];
  char* copy = n < sizeof local ? local : static_cast<char*>(::operator new(n + 1, std::nothrow));
  if (!copy) return true;
  std::memcpy(copy, text, n + 1);

  std::lock_guard<std::recursive_mutex> lock(s.listLock);
  char* lineStart = copy;
  for (;;) {
    char* end = std::strchr(lineStart, '\n');
    if (end) *end = '\0';
    record.currentLine = lineStart;
    for (auto pos = s.tracers.begin(); pos.atItem(); pos.advance()) {
      LogTracer* t = pos.item;
      if (s.tracing == t) {
        // A tracer that logs from inside its own trace would recurse for ever.
        t->onNestedMessage();
        continue;
      }
      LogTracer* outer = s.tracing;
      s.tracing = t;
      t->trace(record);
      s.tracing = outer;
    }
    if (!end || !end[1]) break;
    lineStart = end + 1;
  }
  if (copy != local) ::operator delete(copy);
  return true;
}

}  // namespace vel
