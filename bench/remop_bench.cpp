// A two-way remote-operation call's round trip over a loopback pair, the host
// answering on a thread of its own, beside a bare two-thread ping-pong over a
// mutex and a condition variable doing the same two hand-offs (caller to
// answering thread, answering thread back to caller). Both on wall-clock time.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "core/mem/allocation.h"
#include "net/core/drivers/local.h"
#include "net/core/ext/driver_interfaces.h"
#include "net/remote_operations/client_end_point.h"
#include "net/remote_operations/server_end_point.h"
#include "net/remote_operations/tests/tally_interface.h"

namespace {

using namespace remoptest;

void RemopRoundTrip(benchmark::State& state) {
  const mem::PoolRef pool = mem::getSystemDefaultPool();
  cstl::RefPtr<net::core::drivers::Local> local;
  net::core::drivers::Local::create(local, 1, 4096, pool);
  WorkerTally tally{kWellKnownKey};
  cstl::RefPtr<remop::ServerEndPoint> server;
  remop::createServerEndPoint(server, pool, local);
  server->setInstance(tallyInfo, &tally);
  net::core::LinkRef link;
  local->asStringAddressableDriver()->createLinkByName(link, "server");
  cstl::RefPtr<remop::ClientEndPoint> client;
  remop::createClientEndPoint(client, pool, link);
  remop::InterfaceRef stub = client->getInstance(tallyInfo);
  auto& tallyStub = *static_cast<TallyStub*>(stub.get());

  std::uint32_t total = 0;
  for (auto _ : state) {
    if (tallyStub.add(1, total) != 0) state.SkipWithError("call failed");
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations());
  stub.reset();
  client.reset();
  server.reset();
}
BENCHMARK(RemopRoundTrip)->UseRealTime();

void MutexPingPong(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable toWorker, toCaller;
  bool request = false, reply = false, stop = false;
  std::uint32_t total = 0;
  std::thread worker([&] {
    std::unique_lock lock(mutex);
    for (;;) {
      toWorker.wait(lock, [&] { return request || stop; });
      if (stop) return;
      request = false;
      ++total;
      reply = true;
      toCaller.notify_one();
    }
  });
  for (auto _ : state) {
    std::unique_lock lock(mutex);
    request = true;
    toWorker.notify_one();
    toCaller.wait(lock, [&] { return reply; });
    reply = false;
    benchmark::DoNotOptimize(total);
  }
  {
    std::lock_guard lock(mutex);
    stop = true;
  }
  toWorker.notify_one();
  worker.join();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(MutexPingPong)->UseRealTime();

}  // namespace
