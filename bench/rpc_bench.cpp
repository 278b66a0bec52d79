// The deferred direct-call group beside the plain alternative, a deque under a
// mutex, carrying the same one-argument call.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core/net/rpc/addressable_base.h"
#include "core/net/rpc/bound_method.h"
#include "core/net/rpc/buffer.h"
#include "core/net/rpc/groups/deferred_direct_call.h"
#include "core/net/rpc/manager.h"

namespace {

using net::rpc::groups::DeferredDirectCall;

constexpr std::uint32_t kBufferSize = 16384;
constexpr std::uint32_t kRecord = DeferredDirectCall::kRecordHeaderSize + 4;
constexpr std::uint32_t kCallsPerProducer = 20000;

class LocalBuffer : public net::rpc::Buffer {
 public:
  LocalBuffer() { setSize(sizeof bytes_); }
  std::uint8_t* get() override { return bytes_; }
  void release(std::uint8_t*) override {}

 private:
  std::uint8_t bytes_[64];
};

class Sink : public net::rpc::Addressable<Sink> {
 public:
  void onValue(std::uint32_t v) {
    sum += v;
    ++received;
  }
  net::rpc::Method1<Sink, std::uint32_t> value{"value", &Sink::onValue};
  std::uint64_t sum = 0;
  std::uint64_t received = 0;
};

// The same call as a record in a deque: target, method, encoded argument.
struct Record {
  net::rpc::AddressableBase* member;
  std::uint32_t index;
  std::uint32_t length;
  std::uint8_t bytes[16];
};

class MutexDeque {
 public:
  void push(const net::rpc::Method& method, std::uint32_t v) {
    Record r{method.owner(), method.index(), 0, {}};
    net::rpc::PacketWriter w(r.bytes, sizeof r.bytes);
    w.writeU32(v);
    r.length = static_cast<std::uint32_t>(w.used());
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(r);
  }
  void drain() {
    std::deque<Record> taken;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      taken.swap(queue_);
    }
    for (const Record& r : taken) {
      net::rpc::PacketReader reader(r.bytes, r.length, true);
      r.member->findMethod(r.index)->invoke(reader);
    }
  }

 private:
  std::mutex mutex_;
  std::deque<Record> queue_;
};

void BM_DeferredEnqueue(benchmark::State& state) {
  std::vector<std::uint8_t> storage(kBufferSize);
  DeferredDirectCall group(1, storage.data(), kBufferSize);
  Sink sink;
  sink.joinGroup(group);
  LocalBuffer buffer;
  std::uint32_t v = 0;
  for (auto _ : state) {
    if (group.fillOffset() + kRecord > kBufferSize) {
      state.PauseTiming();
      group.dispatchPending();
      state.ResumeTiming();
    }
    sink.value.call(v++, buffer);
  }
  group.dispatchPending();
  benchmark::DoNotOptimize(sink.sum);
}
BENCHMARK(BM_DeferredEnqueue);

void BM_MutexDequeEnqueue(benchmark::State& state) {
  MutexDeque queue;
  Sink sink;
  std::uint32_t v = 0;
  std::uint32_t queued = 0;
  for (auto _ : state) {
    if (++queued == kBufferSize / kRecord) {
      state.PauseTiming();
      queue.drain();
      queued = 0;
      state.ResumeTiming();
    }
    queue.push(sink.value, v++);
  }
  queue.drain();
  benchmark::DoNotOptimize(sink.sum);
}
BENCHMARK(BM_MutexDequeEnqueue);

// Producers call from their own threads while this thread drains until every call has run.
template <typename Produce, typename Drain>
void runProducers(benchmark::State& state, Sink& sink, Produce produce, Drain drain) {
  const auto producers = static_cast<std::uint32_t>(state.range(0));
  for (auto _ : state) {
    const std::uint64_t target = sink.received + std::uint64_t{producers} * kCallsPerProducer;
    std::vector<std::thread> threads;
    for (std::uint32_t p = 0; p < producers; ++p) threads.emplace_back(produce);
    while (sink.received < target) {
      drain();
      std::this_thread::yield();
    }
    for (std::thread& t : threads) t.join();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * producers * kCallsPerProducer);
}

void BM_DeferredMultiProducer(benchmark::State& state) {
  std::vector<std::uint8_t> storage(kBufferSize);
  DeferredDirectCall group(1, storage.data(), kBufferSize);
  Sink sink;
  sink.joinGroup(group);
  group.dispatchPending();
  runProducers(
      state, sink,
      [&] {
        LocalBuffer buffer;
        for (std::uint32_t i = 0; i < kCallsPerProducer; ++i) sink.value.call(i, buffer);
      },
      [&] { group.dispatchPending(); });
}
BENCHMARK(BM_DeferredMultiProducer)->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same through the manager's shared call buffer, as the game's raisers call.
void BM_DeferredMultiProducerSharedBuffer(benchmark::State& state) {
  net::rpc::Manager manager(1, kBufferSize);
  std::vector<std::uint8_t> storage(kBufferSize);
  DeferredDirectCall group(1, storage.data(), kBufferSize);
  Sink sink;
  sink.joinGroup(group);
  group.dispatchPending();
  runProducers(
      state, sink,
      [&] {
        for (std::uint32_t i = 0; i < kCallsPerProducer; ++i) sink.value.call(i, net::rpc::ManagerBuffer::instance());
      },
      [&] { group.dispatchPending(); });
}
BENCHMARK(BM_DeferredMultiProducerSharedBuffer)->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_MutexDequeMultiProducer(benchmark::State& state) {
  MutexDeque queue;
  Sink sink;
  runProducers(
      state, sink,
      [&] {
        for (std::uint32_t i = 0; i < kCallsPerProducer; ++i) queue.push(sink.value, i);
      },
      [&] { queue.drain(); });
}
BENCHMARK(BM_MutexDequeMultiProducer)->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
