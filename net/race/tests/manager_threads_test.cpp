// Peers on threads of their own: what they send reaches the race manager's
// objects and calls only during its update, on its thread, in order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/crc/crc32.h"
#include "net/race/tests/race_peer.h"

namespace racenet {
namespace {

using Bytes = std::vector<std::uint8_t>;
// Two peer threads each report their level loaded and then send 300 state packets, every one
// filled with its frame number, while the test's own thread keeps updating the manager. A
// CountingObject for each client notes the numbers and the thread they came on. Once both threads
// are joined, the numbers must be complete and in order, and the hub must have raised a single
// loaded event.
constexpr int kFrames = 300;

// Keeps the first byte of every record it reads, and whether all came on its thread.
class CountingObject : public rk7net::NetObject {
 public:
  explicit CountingObject(const char* name) : NetObject(name) {}
  // The whole record holds one repeated byte, so the first is enough to tell which frame it came
  // from.
  void readState(rk7net::ByteStream& in) override {
    std::uint8_t first = 0;
    in.read(&first, 1);
    if (gettid() != thread) wrongThread = true;
    firsts.push_back(first);
  }
  std::vector<std::uint8_t> firsts;
  // Taken when the object is made, so it has to be constructed on the thread that will run the
  // updates.
  pid_t thread = gettid();
  bool wrongThread = false;
};

class ManagerThreadsTest : public ::testing::Test, public RaceNetFixture {};

TEST_F(ManagerThreadsTest, PeersSendingFromTheirThreadsAreHeardInTheUpdate) {
  cstl::RefPtr<net::core::drivers::Local> local;
  net::core::drivers::Local::create(local, 2, 16384, mem::getSystemDefaultPool());
  std::vector<std::unique_ptr<Peer>> peers;
  rk7net::LinkPair pairs[2];
  rk7net::PlayerId ids[2];
  const char* names[2] = {"client-0", "client-1"};
  for (int i = 0; i < 2; ++i) {
    net::core::LinkRef ours, theirs;
    local->createPair(ours, theirs);
    peers.push_back(std::make_unique<Peer>(theirs));
    pairs[i] = raceLinksOver(ours);
    ids[i] = rk7net::PlayerId::fromText(names[i]);
  }
  // Made before the threads start, so no record can arrive without its object. The names match the
  // clients' online ids, as the server takes from a client only its own player's record.
  CountingObject cars[2] = {CountingObject(names[0]), CountingObject(names[1])};
  ASSERT_TRUE(manager().open(1, 2, "host", pairs, ids, rk7net::PlayerId::fromText("host-id")));
  manager().onLevelLoaded();

  std::atomic<int> finished{0};
  auto run = [&](int i) {
    Peer& peer = *peers[static_cast<std::size_t>(i)];
    // Only queued here; the first packet of the loop below carries it.
    peer.controller.signalClientIsLoaded.call(crc::crc32(names[i]), net::rpc::ManagerBuffer::instance());
    for (int f = 0; f < kFrames; ++f) {
      Bytes packet = {static_cast<std::uint8_t>(ids[i].hash), static_cast<std::uint8_t>(ids[i].hash >> 8),
                      static_cast<std::uint8_t>(ids[i].hash >> 16), static_cast<std::uint8_t>(ids[i].hash >> 24)};
      packet.resize(4 + rk7net::kCarStateRecordSize, static_cast<std::uint8_t>(f));
      peer.frame(packet);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    finished.fetch_add(1);
  };
  std::thread first(run, 0), second(run, 1);
  // A lost record makes the size check below fail after 30 seconds instead of hanging the test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto heardAll = [&] { return cars[0].firsts.size() == kFrames && cars[1].firsts.size() == kFrames; };
  while (!(finished.load() == 2 && heardAll()) && std::chrono::steady_clock::now() < deadline) {
    manager().update(0.016f);
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  // Both joins come before the first ASSERT, which would return from the test; destroying a
  // std::thread that is still joinable ends the process.
  first.join();
  second.join();

  for (const CountingObject& car : cars) {
    ASSERT_EQ(car.firsts.size(), static_cast<std::size_t>(kFrames));
    // The number is sent as one byte, so frame 256 arrives as 0 and frame 299 as 43; the cast
    // wraps the expected value the same way.
    for (int f = 0; f < kFrames; ++f) ASSERT_EQ(car.firsts[static_cast<std::size_t>(f)], static_cast<std::uint8_t>(f));
    EXPECT_FALSE(car.wrongThread);
  }
  EXPECT_EQ(drainEvents(), (std::vector<std::string>{"allLoaded"}));
  manager().close();
}

}  // namespace
}  // namespace racenet
