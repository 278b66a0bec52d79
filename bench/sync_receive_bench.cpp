// 64-byte packets handed from a receiving thread to the polling thread: a
// batch a poll through LightweightSyncRcv over a loopback pair, beside a
// std::mutex and std::deque<std::vector<char>> queue doing the same. Both
// copy each packet once into a block of its own; wall-clock time.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core/mem/allocation.h"
#include "net/core/drivers/lightweight_sync_rcv.h"
#include "net/core/drivers/local.h"

namespace {

using namespace net::core;

constexpr unsigned kPacket = 64;

// Runs `sendBatch` on a receiving thread once per round the benchmark opens.
class Receiver {
 public:
  template <typename Send>
  explicit Receiver(Send sendBatch)
      : thread_([this, sendBatch] {
          std::uint64_t seen = 0;
          for (;;) {
            std::uint64_t round;
            while ((round = round_.load(std::memory_order_acquire)) == seen) std::this_thread::yield();
            if (round == kStop) return;
            seen = round;
            sendBatch();
          }
        }) {}
  ~Receiver() {
    round_.store(kStop, std::memory_order_release);
    thread_.join();
  }
  void startRound() { round_.fetch_add(1, std::memory_order_acq_rel); }

 private:
  static constexpr std::uint64_t kStop = ~std::uint64_t{0};
  std::atomic<std::uint64_t> round_{0};
  std::thread thread_;
};

class Counter : public IncomingPacketsProcessor {
 public:
  void onPacket(const LinkRef&, const void* data, unsigned size) override {
    benchmark::DoNotOptimize(data);
    bytes += size;
    ++packets;
  }
  std::uint64_t bytes = 0;
  std::uint64_t packets = 0;
};

void BM_LightweightSyncRcv(benchmark::State& state) {
  const auto batch = static_cast<std::uint64_t>(state.range(0));
  cstl::RefPtr<drivers::Local> local;
  drivers::Local::create(local, 1, 256, mem::getSystemDefaultPool());
  LinkRef end1, end0;
  local->createPair(end1, end0);
  LinkRef sync = drivers::LightweightSyncRcv::create(end0, mem::getSystemDefaultPool());
  Counter counter;
  sync->addPacketsProcessor(&counter);
  Driver* polled = sync->driver();
  {
    const unsigned char packet[kPacket] = {};
    Receiver receiver([&] {
      for (std::uint64_t i = 0; i < batch; ++i) end1->send(packet, kPacket);
    });
    std::uint64_t target = 0;
    for (auto _ : state) {
      target += batch;
      receiver.startRound();
      while (counter.packets < target) polled->poll();
    }
  }
  if (counter.bytes != counter.packets * kPacket) state.SkipWithError("packets damaged");
  state.SetItemsProcessed(static_cast<std::int64_t>(counter.packets));
  sync->removePacketsProcessor(&counter);
}
BENCHMARK(BM_LightweightSyncRcv)->Arg(1)->Arg(16)->Arg(256)->UseRealTime();

void BM_MutexDequeQueue(benchmark::State& state) {
  const auto batch = static_cast<std::uint64_t>(state.range(0));
  std::mutex lock;
  std::deque<std::vector<char>> queue;
  std::uint64_t packets = 0, bytes = 0;
  {
    const char packet[kPacket] = {};
    Receiver receiver([&] {
      for (std::uint64_t i = 0; i < batch; ++i) {
        std::vector<char> copy(packet, packet + kPacket);
        std::lock_guard guard(lock);
        queue.push_back(std::move(copy));
      }
    });
    std::deque<std::vector<char>> taken;
    std::uint64_t target = 0;
    for (auto _ : state) {
      target += batch;
      receiver.startRound();
      while (packets < target) {
        {
          std::lock_guard guard(lock);
          taken.swap(queue);
        }
        for (const std::vector<char>& p : taken) {
          benchmark::DoNotOptimize(p.data());
          bytes += p.size();
          ++packets;
        }
        taken.clear();
      }
    }
  }
  if (bytes != packets * kPacket) state.SkipWithError("packets damaged");
  state.SetItemsProcessed(static_cast<std::int64_t>(packets));
}
BENCHMARK(BM_MutexDequeQueue)->Arg(1)->Arg(16)->Arg(256)->UseRealTime();

}  // namespace
