// The profiling transport's cost per event on the instrumented threads, each
// mode writing through the file pipe to /dev/null, beside the plain way of a
// mutex and fwrite per event. Every run counts the scope records that reached
// the pipe: a mode that lost one reports an error instead of a time.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <new>
#include <vector>

#include "core/qo/profile_scope.h"
#include "core/qo/record_writer.h"
#include "core/qo/transport/file_pipe.h"
#include "core/qo/transport/transport.h"
#include "core/sys/image_base.h"
#include "core/timer/clock.h"

namespace {

namespace transport = qo::transport;

constexpr std::uint8_t kScopeEntered = 1;

// A file pipe on /dev/null that also keeps a copy of the stream, so that its
// scope records are counted once the timing has stopped.
class KeepingPipe final : public transport::Pipe {
 public:
  static inline std::vector<std::uint8_t> kept;

  explicit KeepingPipe(std::size_t expectedBytes) : file_("/dev/null") {
    kept.clear();
    kept.reserve(expectedBytes);
  }

  void write(const void* data, std::size_t size) override {
    file_.write(data, size);
    const auto* p = static_cast<const std::uint8_t*>(data);
    kept.insert(kept.end(), p, p + size);
  }
  void flush() override { file_.flush(); }

 private:
  transport::FilePipe file_;
};

// Walks the kept stream and counts its scope records; a stream cut short counts what came whole.
class ScopeCounter {
 public:
  explicit ScopeCounter(const std::vector<std::uint8_t>& b) : b_(b) {}

  std::uint64_t count() {
    std::size_t at = 8;
    for (int i = 0; i < 3; ++i) skipString(at);
    at += 2 + 16;
    if (at + 2 > b_.size()) return 0;
    bool streamNumbers = b_[at] == 2;
    at += 2;
    std::uint64_t scopes = 0;
    while (at < b_.size() && b_[at] != 0) {
      std::uint8_t type = b_[at++];
      if (at < b_.size() && b_[at] == 0) at += 5;
      else if (!streamNumbers) ++at;
      if (streamNumbers) varint(at);
      varint(at);  // ticks
      at += varint(at);
      if (at > b_.size()) break;
      if (type == kScopeEntered) ++scopes;
    }
    return scopes;
  }

 private:
  std::uint64_t varint(std::size_t& at) const {
    std::uint64_t v = 0;
    for (int shift = 0; at < b_.size(); shift += 7) {
      v |= std::uint64_t{b_[at] & 0x7Fu} << shift;
      if (!(b_[at++] & 0x80)) break;
    }
    return v;
  }
  void skipString(std::size_t& at) const { at += varint(at); }

  const std::vector<std::uint8_t>& b_;
};

// Iterations per thread are fixed, so that the kept copy has a known bound.
constexpr std::int64_t kEventsPerThread = 250000;
// The longest header of a scope record, its length and its payload.
constexpr std::size_t kLongestScopeRecord = 21 + 1 + 8;

alignas(KeepingPipe) unsigned char gPipeStorage[sizeof(KeepingPipe)];

void transportEvents(benchmark::State& state, transport::Mode mode) {
  std::size_t events = static_cast<std::size_t>(kEventsPerThread * state.threads());
  if (state.thread_index() == 0 &&
      !transport::initialize(mode, new (gPipeStorage) KeepingPipe(events * kLongestScopeRecord + 4096)))
    state.SkipWithError("the transport did not start");
  mem::CodeAddress scope = sys::getImageBase() + 0x1234;
  for (auto _ : state) qo::profile::enterScope(scope);
  if (state.thread_index() != 0) return;
  transport::shutdown();
  std::uint64_t expected = static_cast<std::uint64_t>(state.iterations()) * static_cast<std::uint64_t>(state.threads());
  if (ScopeCounter(KeepingPipe::kept).count() != expected) state.SkipWithError("records were lost");
  KeepingPipe::kept = {};
}

void BM_TransportAa(benchmark::State& state) { transportEvents(state, transport::kModeAa); }
void BM_TransportAi(benchmark::State& state) { transportEvents(state, transport::kModeAi); }
void BM_TransportBi(benchmark::State& state) { transportEvents(state, transport::kModeBi); }

// The peer: one lock around framing the same record and one fwrite of it.
std::mutex gMutex;
std::FILE* gNull = nullptr;
std::atomic<std::uint64_t> gWritten{0};
std::uint64_t gLastTick = 0;

void BM_MutexFwrite(benchmark::State& state) {
  if (state.thread_index() == 0) {
    gNull = std::fopen("/dev/null", "wb");
    gWritten = 0;
  }
  mem::CodeAddress scope = sys::getImageBase() + 0x1234;
  std::uint8_t record[32];
  for (auto _ : state) {
    std::uint64_t tick = timer::getTicks();
    std::lock_guard<std::mutex> lock(gMutex);
    transport::RecordWriter w;
    w.cursor = record;
    w.putByte(kScopeEntered);
    w.putByte(1);
    w.putVarint(tick - gLastTick);
    w.putVarint(8);
    w.putCodeAddress(scope);
    gLastTick = tick;
    std::fwrite(record, 1, static_cast<std::size_t>(w.cursor - record), gNull);
    gWritten.fetch_add(1, std::memory_order_relaxed);
  }
  if (state.thread_index() != 0) return;
  std::fclose(gNull);
  std::uint64_t expected = static_cast<std::uint64_t>(state.iterations()) * static_cast<std::uint64_t>(state.threads());
  if (gWritten.load() != expected) state.SkipWithError("records were lost");
}

// Time is wall-clock nanoseconds per event of one thread; divide by the
// threads for the whole process's nanoseconds per event.
#define TRANSPORT_BENCH(name) \
  BENCHMARK(name)->Iterations(kEventsPerThread)->Threads(1)->Threads(2)->Threads(8)->UseRealTime()
TRANSPORT_BENCH(BM_TransportAa);
TRANSPORT_BENCH(BM_TransportAi);
TRANSPORT_BENCH(BM_TransportBi);
TRANSPORT_BENCH(BM_MutexFwrite);

}  // namespace
