// Three processes race over UDP on 127.0.0.1 through a lossy layer: a server
// and two clients, each opened by its lobby manager over the test back end.
// The test runs this program three more times, one machine each.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <deque>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/crc/crc32.h"
#include "core/net/rpc/groups/deferred_direct_call.h"
#include "core/net/rpc/manager.h"
#include "game/gs/tests/race_fixture.h"
#include "game/level/level.h"
#include "net/race/byte_stream.h"
#include "net/race/game_network.h"
#include "net/race/lobby_mng.h"
#include "net/race/manager.h"
#include "net/tests/socket_test_support.h"
#include "net/tests/udp_lobby.h"
#include "net/time/synchronizer_client.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFrames = 600;
constexpr int kCalls = 100;
constexpr int kMachines = 3;
const char* const kIds[kMachines] = {"server-id", "c0-id", "c1-id"};
const char* const kCars[kMachines] = {"s", "c0", "c1"};

std::int64_t monotonicUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// A car's record: the frame it was sent in and the sender's network time.
struct CarRecord {
  std::uint32_t frame = 0;
  std::uint64_t time = 0;
};

// This machine's car.
class OwnCar final : public rk7net::NetObject {
 public:
  explicit OwnCar(const char* id) : NetObject(id) {}
  bool wantsToSend() override { return true; }
  void writeState(rk7net::ByteStream& out) override {
    std::uint8_t bytes[rk7net::kCarStateRecordSize] = {};
    std::memcpy(bytes, &record.frame, 4);
    std::memcpy(bytes + 4, &record.time, 8);
    out.write(bytes, rk7net::kCarStateRecordSize);
  }
  CarRecord record;
};

// Another machine's car. State packets may come late and out of order: as a
// car's network controller does, it takes a record only when it is newer
// than the last one taken. On the server it passes what it took on to the
// clients, one record a frame: two that came in one frame go out in two.
class RemoteCar final : public rk7net::NetObject {
 public:
  RemoteCar(const char* id, bool relay) : NetObject(id), relay_(relay) {}
  bool wantsToSend() override { return relay_ && !taken.empty(); }
  void writeState(rk7net::ByteStream& out) override {
    if (queued_.size() > 1) queued_.pop_front();
    out.write(queued_.front().data(), rk7net::kCarStateRecordSize);
  }
  void readState(rk7net::ByteStream& in) override {
    std::uint8_t bytes[rk7net::kCarStateRecordSize];
    in.read(bytes, rk7net::kCarStateRecordSize);
    CarRecord r;
    std::memcpy(&r.frame, bytes, 4);
    std::memcpy(&r.time, bytes + 4, 8);
    arrived.insert(r.frame);
    if (!taken.empty() && r.frame <= taken.back().frame) return;
    if (relay_) {
      // Behind by a few frames at most.
      if (queued_.size() > 3) queued_.pop_front();
      queued_.emplace_back();
      std::memcpy(queued_.back().data(), bytes, sizeof bytes);
    }
    taken.push_back(r);
  }
  std::vector<CarRecord> taken;
  std::set<std::uint32_t> arrived;  // every frame whose record came, late ones too

 private:
  bool relay_;
  // The front went out last; it goes again while nothing newer came.
  std::deque<std::array<std::uint8_t, rk7net::kCarStateRecordSize>> queued_;
};

struct ConnexionListener final : net::lobby::SimplePagingLobbyListener {
  void onMasterConnectionBroken(net::lobby::SimplePagingLobby*) override {}
  void onSearchComplete(net::lobby::SimplePagingLobby*, std::uint16_t, std::uint8_t, int) override {}
  void onRoomJoinComplete(net::lobby::SimplePagingLobby*, std::uint16_t, net::lobby::Room*) override {}
  void onRoomLeaveComplete(net::lobby::SimplePagingLobby*, std::uint16_t) override {}
  void onRoomInternalUpdate(net::lobby::SimplePagingLobby*, net::lobby::Room*) override {}
  void onRoomMessage(net::lobby::SimplePagingLobby*, net::lobby::Room*, const char*, const char*) override {}
  void onConnexionComplete(net::lobby::SimplePagingLobby*, std::uint16_t, std::uint32_t result) override {
    connexions = static_cast<int>(result);
  }
  void onUserInvitationAccepted(net::lobby::SimplePagingLobby*, std::uint16_t, bool) override {}
  void onSendInvitationFinished(net::lobby::SimplePagingLobby*, std::uint16_t, net::lobby::Room*) override {}
  void onInvitationQueueNonEmpty(net::lobby::SimplePagingLobby*) override {}
  int connexions = -1;
};

struct NetworkEvents final : orn::GameEventHandler {
  void onAllMachinesAreLoaded() override { ++allLoaded; }
  void onNetworkDisconnect(const char* who) override { disconnects.push_back(who ? who : ""); }
  int allLoaded = 0;
  std::vector<std::string> disconnects;
};

// One machine of the race, run in a process of its own.
class LobbyRaceMachine : public racetest::RaceFixture {
 protected:
  void SetUp() override {
    const char* role = std::getenv("LOBBY_RACE_ROLE");
    if (!role) GTEST_SKIP() << "run by the three-process race";
    role_ = std::atoi(role);
    std::istringstream ports(std::getenv("LOBBY_RACE_PORTS"));
    for (std::string p; std::getline(ports, p, ',');) ports_.push_back(static_cast<std::uint16_t>(std::stoi(p)));
    ASSERT_EQ(ports_.size(), static_cast<std::size_t>(kMachines));
    RaceFixture::SetUp();
    rpc.registerGroup("toLua", &toLua);
    orn::GameEventManager::get()->joinGroup("toLua");
    orn::GameEventManager::get()->addHandler(&net);
    ASSERT_TRUE(rk7net::Manager::create());
    ASSERT_TRUE(rk7net::startRaceManager());
    startRace();
    for (int m = 0; m < kMachines; ++m) {
      racetest::Car& car = addCar(kCars[m]);
      car.player = crc::crc32(kIds[m]);
      car.kind = m == role_ ? game::ports::kInputController : game::ports::kNetGhostController;
      car.local = m == role_;
    }
    stats().update(0, true);
    ASSERT_TRUE(game::Level::create());
    game::Level::get()->setRunning(true);
  }
  void TearDown() override {
    if (!std::getenv("LOBBY_RACE_ROLE")) return;
    if (rk7net::Manager::exists()) rk7net::Manager::get()->close();
    net::lobby::LobbyMng::destroy();
    game::Level::destroy();
    rk7net::stopRaceManager();
    rk7net::Manager::destroy();
    RaceFixture::TearDown();
    rpc.unregisterGroup("toLua");
  }

  int role_ = -1;
  std::vector<std::uint16_t> ports_;
  net::rpc::Manager rpc{8, 4096};
  std::vector<std::uint8_t> storage = std::vector<std::uint8_t>(65536);
  net::rpc::groups::DeferredDirectCall toLua{4, storage.data(), 65536};
  NetworkEvents net;
};

TEST_F(LobbyRaceMachine, DISABLED_Machine) {
  SCOPED_TRACE("machine " + std::to_string(role_));
  const bool server = role_ == 0;
  const mem::PoolRef& pool = mem::getSystemDefaultPool();
  cstl::RefPtr<net::core::drivers::Win32Udp> udp =
      net::core::drivers::Win32Udp::create(true, 8, ports_[role_], 0, pool, net::core::sockets::kLoopbackAddress);
  ASSERT_TRUE(udp);
  nettest::LossySettings loss;
  loss.seed = 1000u + static_cast<std::uint32_t>(role_);
  loss.dropPercent = 10;
  loss.duplicatePercent = 5;
  loss.holdPercent = 4;
  std::vector<nettest::UdpMember> members;
  if (server)
    members = {{ports_[1], kIds[1]}, {ports_[2], kIds[2]}};
  else
    members = {{ports_[0], kIds[0]}};

  ConnexionListener listener;
  nettest::UdpLobby lobby(&listener, udp.get(), loss, server, kIds[role_], members);
  ASSERT_TRUE(lobby.ok());
  ASSERT_TRUE(lobby.start());
  ASSERT_TRUE(net::lobby::LobbyMng::create(nullptr));
  net::lobby::LobbyMng& mng = *net::lobby::LobbyMng::get();
  mng.attachLobby(&lobby);
  struct Detach {
    net::lobby::LobbyMng& mng;
    ~Detach() { mng.activate(); }
  } detach{mng};

  lobby.startAutomaticConnexion(0);
  for (auto end = Clock::now() + std::chrono::seconds(5); listener.connexions < 0 && Clock::now() < end;) {
    mng.OnTimer(0.016f);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(listener.connexions, static_cast<int>(members.size()));
  mng.passConnexionsToManager(kCars[role_]);
  rk7net::Manager& race = *rk7net::Manager::get();
  ASSERT_EQ(race.mode(), server ? rk7net::Manager::kServer : rk7net::Manager::kClient);

  OwnCar own(kIds[role_]);
  std::vector<std::unique_ptr<RemoteCar>> remote(kMachines);
  for (int m = 0; m < kMachines; ++m)
    if (m != role_) remote[m] = std::make_unique<RemoteCar>(kIds[m], server);
  race.onLevelLoaded();

  const auto period = std::chrono::microseconds(16667);
  auto next = Clock::now();
  int calls = 0;
  std::vector<std::int64_t> offsets;
  // In the game's order: the level's step (the hub's calls, the race), then
  // the lobby manager's tick, which polls the lobby's drivers.
  auto frame = [&](int f) {
    toLua.dispatchPending();
    if (server && net.allLoaded == 1 && calls < kCalls && f % 2 == 0) {
      race.broadcastPlayerVirusStatsUpdate(crc::crc32(kIds[0]), calls, static_cast<float>(calls));
      ++calls;
    }
    own.record = {static_cast<std::uint32_t>(f), race.getNetworkTime()};
    race.update(1.0f / 60);
    mng.OnTimer(1.0f / 60);
    if (f >= kFrames / 2) offsets.push_back(static_cast<std::int64_t>(race.getNetworkTime()) - monotonicUs());
    // A frame that ran late starts the count again rather than bunching the next ones.
    next = std::max(next + period, Clock::now());
    std::this_thread::sleep_until(next);
  };
  for (int f = 0; f < kFrames; ++f) frame(f);
  // What is still on its way: a second more at most.
  auto virusCalls = [&] {
    return std::count_if(events.log.begin(), events.log.end(), [](const std::string& l) { return l.rfind("virus", 0) == 0; });
  };
  for (int f = kFrames; f < kFrames + 60 && !server && virusCalls() < kCalls; ++f) frame(f);

  EXPECT_EQ(net.allLoaded, 1);
  EXPECT_TRUE(net.disconnects.empty());
  EXPECT_TRUE(lobby.allConnexionsOpen());
  if (server) {
    EXPECT_EQ(calls, kCalls);
  } else {
    // Every call once, in order.
    std::vector<std::string> expected;
    for (int k = 0; k < kCalls; ++k)
      expected.push_back("virus s " + std::to_string(k) + " " + std::to_string(static_cast<float>(k)));
    std::vector<std::string> got;
    for (const std::string& l : events.log)
      if (l.rfind("virus", 0) == 0) got.push_back(l);
    EXPECT_EQ(got, expected);
    // The other client's car comes through the server, its sender's network
    // time rising with its frames. The server passes on one record a frame
    // and keeps only a few waiting, so where its frames run slower than the
    // clients' (a loaded machine), many are skipped.
    const RemoteCar& other = *remote[role_ == 1 ? 2 : 1];
    EXPECT_GE(other.arrived.size(), static_cast<std::size_t>(kFrames / 4));
    // A client's network time is 0 until its clock is synchronised. It never
    // goes back: a correction backwards holds it where it was, so frames sent
    // meanwhile share one time.
    std::uint64_t first = 0, last = 0;
    for (const CarRecord& r : other.taken) {
      if (r.time == 0) continue;
      ASSERT_GE(r.time, last) << "frame " << r.frame;
      if (first == 0) first = r.time;
      last = r.time;
    }
    EXPECT_GT(last, first);
    EXPECT_TRUE(race.timeSyncClient() && race.timeSyncClient()->estimator().synchronised());
  }
  // The lossy layer did its work.
  nettest::LossyCounters& counters = lobby.lossy()->counters();
  EXPECT_GT(counters.dropped.load(), 0u);
  EXPECT_GT(counters.duplicated.load(), 0u);
  EXPECT_GT(counters.released.load(), 0u);
  std::sort(offsets.begin(), offsets.end());
  std::size_t taken = server ? 0 : remote[role_ == 1 ? 2 : 1]->arrived.size();
  std::ofstream(std::getenv("LOBBY_RACE_REPORT"))
      << (offsets.empty() ? 0 : offsets[offsets.size() / 2]) << " frames of the other client " << taken << " passed "
      << counters.passed.load() << " dropped " << counters.dropped.load() << " duplicated "
      << counters.duplicated.load() << " held " << counters.held.load() << "\n";
}

// Ports free now on 127.0.0.1, for the machines to bind.
std::vector<std::uint16_t> freePorts(int count) {
  std::vector<nettest::UdpPeer> held(static_cast<std::size_t>(count));
  std::vector<std::uint16_t> ports;
  for (const nettest::UdpPeer& p : held) ports.push_back(p.port());
  return ports;
}

TEST(LobbyRaceTest, ThreeMachinesRaceThroughLossWithoutLosingOrRepeatingACall) {
  std::vector<std::uint16_t> ports = freePorts(kMachines);
  std::string portList = std::to_string(ports[0]) + "," + std::to_string(ports[1]) + "," + std::to_string(ports[2]);
  char dir[] = "/tmp/lobby-race-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);

  std::vector<pid_t> children;
  for (int m = 0; m < kMachines; ++m) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "LOBBY_RACE_", 11) != 0 && std::strncmp(*e, "GTEST_", 6) != 0) env.emplace_back(*e);
    env.push_back("LOBBY_RACE_ROLE=" + std::to_string(m));
    env.push_back("LOBBY_RACE_PORTS=" + portList);
    env.push_back(std::string("LOBBY_RACE_REPORT=") + dir + "/" + std::to_string(m));
    std::vector<std::string> args = {"/proc/self/exe", "--gtest_filter=LobbyRaceMachine.DISABLED_Machine",
                                     "--gtest_also_run_disabled_tests"};
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data()), 0);
    children.push_back(pid);
  }

  // A machine that hangs fails the race.
  std::map<pid_t, int> status;
  for (auto end = Clock::now() + std::chrono::seconds(30); status.size() < children.size() && Clock::now() < end;) {
    for (pid_t pid : children) {
      int s = 0;
      if (!status.count(pid) && waitpid(pid, &s, WNOHANG) == pid) status[pid] = s;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (pid_t pid : children) {
    if (status.count(pid)) continue;
    kill(pid, SIGKILL);
    int s = 0;
    waitpid(pid, &s, 0);
    ADD_FAILURE() << "machine " << pid << " did not end within 30 s";
  }
  for (int m = 0; m < kMachines; ++m) {
    auto it = status.find(children[static_cast<std::size_t>(m)]);
    if (it == status.end()) continue;
    EXPECT_TRUE(WIFEXITED(it->second) && WEXITSTATUS(it->second) == 0) << "machine " << m << " failed";
  }

  // The clients' network clocks agree with the server's. Mostly within half a
  // millisecond; the clock's estimate keeps its first sample's error, which a
  // loaded machine makes a few milliseconds.
  constexpr std::int64_t kClockAgreementUs = 25000;
  std::int64_t offset[kMachines] = {};
  for (int m = 0; m < kMachines; ++m) {
    std::ifstream in(std::string(dir) + "/" + std::to_string(m));
    std::string line;
    ASSERT_TRUE(std::getline(in, line)) << "machine " << m << " wrote no report";
    offset[m] = std::stoll(line);
    std::printf("machine %d: clock offset %s\n", m, line.c_str());
  }
  for (int m = 1; m < kMachines; ++m)
    EXPECT_LE(std::llabs(offset[m] - offset[0]), kClockAgreementUs) << "machine " << m;
  for (int m = 0; m < kMachines; ++m) std::remove((std::string(dir) + "/" + std::to_string(m)).c_str());
  rmdir(dir);
}

}  // namespace
