// Sessions with callers on several threads and hosts that answer on others.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "core/mem/allocation.h"
#include "net/core/drivers/local.h"
#include "net/core/ext/driver_interfaces.h"
#include "net/remote_operations/client_end_point.h"
#include "net/remote_operations/server_end_point.h"
#include "net/remote_operations/tests/tally_interface.h"

namespace remoptest {
namespace {

using remop::ClientEndPoint;
using remop::InterfaceRef;
using remop::ServerEndPoint;

// Joins a server and a client end point through a Local driver, with a T as the host behind the
// well-known key. The end points are gone before tally is destroyed, both by the resets in the
// destructor and by the order of the members.
template <typename T>
struct Served {
  // The parameter is moved from once the member is set, so the body must say this->pool.
  explicit Served(mem::PoolRef pool) : pool(std::move(pool)) {
    net::core::drivers::Local::create(local, 4, 65536, this->pool);
    remop::createServerEndPoint(server, this->pool, local);
    server->setInstance(tallyInfo, &tally);
    net::core::LinkRef link;
    local->asStringAddressableDriver()->createLinkByName(link, "server");
    remop::createClientEndPoint(client, this->pool, link);
    stub = client->getInstance(tallyInfo);
  }
  ~Served() {
    // The stub goes first: its last release runs releaseThrough, which goes through the client's
    // session.
    stub.reset();
    client.reset();
    server.reset();
  }
  TallyStub& tallyStub() { return *static_cast<TallyStub*>(stub.get()); }

  mem::PoolRef pool;
  cstl::RefPtr<net::core::drivers::Local> local;
  T tally{kWellKnownKey};
  cstl::RefPtr<ServerEndPoint> server;
  cstl::RefPtr<ClientEndPoint> client;
  InterfaceRef stub;
};

TEST(SessionThreadsTest, ClosingReleasesCallersBlockedOnOtherThreads) {
  Served<Tally> served(mem::getSystemDefaultPool());
  // Set before the threads start, so add counts the call but sends no reply and the callers stay
  // blocked in callAndWait.
  served.tally.holdReplies = true;
  std::int32_t statuses[3] = {-1, -1, -1};
  std::vector<std::thread> callers;
  for (std::int32_t& status : statuses)
    callers.emplace_back([&served, &status] {
      std::uint32_t total = 0;
      status = served.tallyStub().add(1, total);
    });
  // Gives up after 5000 sleeps of 1 ms, so a call that never arrives fails the count below instead
  // of looping forever.
  for (int i = 0; i < 5000 && served.tally.calls.load() < 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const int arrived = served.tally.calls.load();
  served.client->session()->close("test");
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(arrived, 3);
  // 3 is wire::kStatusFailed, the status of a call whose session closed.
  for (std::int32_t status : statuses) EXPECT_EQ(status, 3);
}

TEST(SessionThreadsTest, CallersOnFourThreadsWithAHostAnsweringOnItsOwn) {
  constexpr int kThreads = 4;
  constexpr int kCalls = 300;
  Served<WorkerTally> served(mem::getSystemDefaultPool());
  std::vector<std::thread> callers;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t)
    callers.emplace_back([&served, &failures] {
      for (int i = 0; i < kCalls; ++i) {
        std::uint32_t total = 0;
        // Adding 1 makes the running total at least 1, so a 0 here counts as a failure too.
        if (served.tallyStub().add(1, total) != 0 || total == 0) failures.fetch_add(1);
        served.tallyStub().addOneWay(1);
      }
    });
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(failures.load(), 0);
  // The one-way adds are answered by nobody; a last two-way add comes back behind them.
  std::uint32_t total = 0;
  EXPECT_EQ(served.tallyStub().add(0, total), 0);
  // 4 threads * 300 rounds * 2 adds of 1 = 2400.
  EXPECT_EQ(total, 2u * kThreads * kCalls);
}

}  // namespace
}  // namespace remoptest
