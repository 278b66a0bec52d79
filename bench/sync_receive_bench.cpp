// 64-byte packets handed from a receiving thread to the polling thread
// through LightweightSyncRcv over a loopback pair, beside a std::mutex and
// std::deque<std::vector<char>> queue doing the same. Both copy each packet
// once into a block of its own and hand over what is queued a batch a poll.
// The receiving thread runs free while fewer than the argument's packets
// wait; items_per_second is packets handed over, on wall-clock time.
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

// Calls `receive` on a thread of its own while fewer than `window` packets
// wait to be taken.
class Receiver {
 public:
  template <typename Receive>
  Receiver(std::uint64_t window, const std::atomic<std::uint64_t>& taken, Receive receive)
      : thread_([this, window, &taken, receive] {
          std::uint64_t sent = 0;
          while (!stop_.load(std::memory_order_acquire)) {
            if (sent - taken.load(std::memory_order_acquire) >= window) {
              std::this_thread::yield();
              continue;
            }
            receive();
            ++sent;
          }
        }) {}
  ~Receiver() {
    stop_.store(true, std::memory_order_release);
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class Counter : public IncomingPacketsProcessor {
 public:
  void onPacket(const LinkRef&, const void* data, unsigned size) override {
    benchmark::DoNotOptimize(data);
    bytes += size;
    packets.store(packets.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  }
  std::uint64_t bytes = 0;
  std::atomic<std::uint64_t> packets{0};
};

void BM_LightweightSyncRcv(benchmark::State& state) {
  cstl::RefPtr<drivers::Local> local;
  drivers::Local::create(local, 1, 256, mem::getSystemDefaultPool());
  LinkRef end1, end0;
  local->createPair(end1, end0);
  LinkRef sync = drivers::LightweightSyncRcv::create(end0, mem::getSystemDefaultPool());
  Counter counter;
  sync->addPacketsProcessor(&counter);
  Driver* polled = sync->driver();
  std::uint64_t before;
  {
    const unsigned char packet[kPacket] = {};
    Receiver receiver(static_cast<std::uint64_t>(state.range(0)), counter.packets,
                      [&] { end1->send(packet, kPacket); });
    before = counter.packets.load();
    for (auto _ : state) polled->poll();
    state.SetItemsProcessed(static_cast<std::int64_t>(counter.packets.load() - before));
  }
  polled->poll();
  if (counter.bytes != counter.packets.load() * kPacket) state.SkipWithError("packets damaged");
  sync->removePacketsProcessor(&counter);
}
BENCHMARK(BM_LightweightSyncRcv)->Arg(16)->Arg(256)->Arg(4096)->UseRealTime();

void BM_MutexDequeQueue(benchmark::State& state) {
  std::mutex lock;
  std::deque<std::vector<char>> queue, batch;
  std::atomic<std::uint64_t> packets{0};
  std::uint64_t bytes = 0, before;
  auto poll = [&] {
    {
      std::lock_guard guard(lock);
      batch.swap(queue);
    }
    for (const std::vector<char>& p : batch) {
      benchmark::DoNotOptimize(p.data());
      bytes += p.size();
      packets.store(packets.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    batch.clear();
  };
  {
    const char packet[kPacket] = {};
    Receiver receiver(static_cast<std::uint64_t>(state.range(0)), packets, [&] {
      std::vector<char> copy(packet, packet + kPacket);
      std::lock_guard guard(lock);
      queue.push_back(std::move(copy));
    });
    before = packets.load();
    for (auto _ : state) poll();
    state.SetItemsProcessed(static_cast<std::int64_t>(packets.load() - before));
  }
  poll();
  if (bytes != packets.load() * kPacket) state.SkipWithError("packets damaged");
}
BENCHMARK(BM_MutexDequeQueue)->Arg(16)->Arg(256)->Arg(4096)->UseRealTime();

}  // namespace
