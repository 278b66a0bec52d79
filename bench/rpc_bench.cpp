// The deferred direct-call group beside the plain alternative, a group that
// keeps its calls in a deque under a mutex: both carry the same one-argument
// call made through the same call path.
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
  // Written by the drainer for every call, apart from the object and method
  // that every caller reads.
  alignas(64) std::uint64_t sum = 0;
  std::uint64_t received = 0;
};

// The plain alternative as a group: the same calls, made through the same
// call path, are copied into a deque under a mutex, and its drain finds and
// runs them as the deferred group's does.
class MutexDequeGroup : public net::rpc::Group {
 public:
  MutexDequeGroup() : Group(1) {}

  void beginCall(const net::rpc::Method&, net::rpc::PacketWriter&, void*) override {}
  bool deliver(const net::rpc::Method& method, net::rpc::PacketWriter& writer, void*) override {
    Record r;
    r.length = static_cast<std::uint32_t>(writer.used());
    if (r.length > sizeof r.bytes) return false;
    r.id = static_cast<std::uint32_t>(method.owner()->id());
    r.index = method.index();
    std::memcpy(r.bytes, writer.begin(), r.length);
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(r);
    return true;
  }

  void drain() {
    std::deque<Record> taken;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      taken.swap(queue_);
    }
    for (const Record& r : taken) {
      net::rpc::AddressableBase* member = getMember(r.id);
      net::rpc::Method* method = member ? member->findMethod(r.index) : nullptr;
      if (!method) continue;
      net::rpc::PacketReader reader(r.bytes, r.length, true);
      method->invoke(reader);
    }
  }

 private:
  struct Record {
    std::uint32_t id;
    std::uint32_t index;
    std::uint32_t length;
    std::uint8_t bytes[16];
  };

  std::mutex mutex_;
  std::deque<Record> queue_;
};

// One call after another from this thread, drained, as the buffer would be,
// after as many calls as it holds; the drains are not timed.
template <typename Drain>
void enqueueCalls(benchmark::State& state, Sink& sink, Drain drain) {
  LocalBuffer buffer;
  std::uint32_t v = 0;
  std::uint32_t queued = 0;
  for (auto _ : state) {
    if (++queued == kBufferSize / kRecord) {
      state.PauseTiming();
      drain();
      queued = 0;
      state.ResumeTiming();
    }
    sink.value.call(v++, buffer);
  }
  drain();
  benchmark::DoNotOptimize(sink.sum);
}

void BM_DeferredEnqueue(benchmark::State& state) {
  std::vector<std::uint8_t> storage(kBufferSize);
  DeferredDirectCall group(1, storage.data(), kBufferSize);
  Sink sink;
  sink.joinGroup(group);
  enqueueCalls(state, sink, [&] { group.dispatchPending(); });
}
BENCHMARK(BM_DeferredEnqueue);

void BM_MutexDequeEnqueue(benchmark::State& state) {
  MutexDequeGroup queue;
  Sink sink;
  sink.joinGroup(queue);
  enqueueCalls(state, sink, [&] { queue.drain(); });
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

// A producer's calls, each encoded in a buffer of its own thread's.
void callFromLocalBuffer(Sink& sink) {
  LocalBuffer buffer;
  for (std::uint32_t i = 0; i < kCallsPerProducer; ++i) sink.value.call(i, buffer);
}

// The same through the manager's shared call buffer, as the game's raisers call.
void callThroughSharedBuffer(Sink& sink) {
  for (std::uint32_t i = 0; i < kCallsPerProducer; ++i) sink.value.call(i, net::rpc::ManagerBuffer::instance());
}

void BM_DeferredMultiProducer(benchmark::State& state) {
  std::vector<std::uint8_t> storage(kBufferSize);
  DeferredDirectCall group(1, storage.data(), kBufferSize);
  Sink sink;
  sink.joinGroup(group);
  group.dispatchPending();
  runProducers(state, sink, [&] { callFromLocalBuffer(sink); }, [&] { group.dispatchPending(); });
}
BENCHMARK(BM_DeferredMultiProducer)->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DeferredMultiProducerSharedBuffer(benchmark::State& state) {
  net::rpc::Manager manager(1, kBufferSize);
  std::vector<std::uint8_t> storage(kBufferSize);
  DeferredDirectCall group(1, storage.data(), kBufferSize);
  Sink sink;
  sink.joinGroup(group);
  group.dispatchPending();
  runProducers(state, sink, [&] { callThroughSharedBuffer(sink); }, [&] { group.dispatchPending(); });
}
BENCHMARK(BM_DeferredMultiProducerSharedBuffer)->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_MutexDequeMultiProducer(benchmark::State& state) {
  MutexDequeGroup queue;
  Sink sink;
  sink.joinGroup(queue);
  runProducers(state, sink, [&] { callFromLocalBuffer(sink); }, [&] { queue.drain(); });
}
BENCHMARK(BM_MutexDequeMultiProducer)->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_MutexDequeMultiProducerSharedBuffer(benchmark::State& state) {
  net::rpc::Manager manager(1, kBufferSize);
  MutexDequeGroup queue;
  Sink sink;
  sink.joinGroup(queue);
  runProducers(state, sink, [&] { callThroughSharedBuffer(sink); }, [&] { queue.drain(); });
}
BENCHMARK(BM_MutexDequeMultiProducerSharedBuffer)->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
