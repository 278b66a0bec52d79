// The race calls that arrive reach the race statistics with what was sent,
// and the statistics send through the race manager.
#include <gtest/gtest.h>

#include <functional>

#include "core/crc/crc32.h"
#include "core/tests/log_capture.h"
#include "game/gs/tests/race_fixture.h"
#include "net/race/game_network.h"
#include "net/race/tests/race_peer.h"

namespace racenet {
namespace {

using Calls = std::vector<std::string>;
using rk7net::PlayerId;

// Checks both directions between the race statistics and the network, using a race with a single
// car and peers that speak the race calls. Incoming calls travel from a peer's controller through
// the manager's update into the statistics, where they show as logged effects and changed figures.
// Outgoing ones start in the statistics and end as text in the peers' lists. Whose player the car
// is, set through car->player at the start of each test, decides which calls apply to it.
std::uint32_t idOf(const char* text) { return crc::crc32(text); }

// A race on the square lap with one remote car "p", its race manager open
// over a loopback pair to a peer.
class RaceReceiptTest : public racetest::RaceFixture {
 protected:
  // The managers are up before the race starts, and the car joins a race already started. The last
  // update lets the statistics take in the new car before a test reads them.
  void SetUp() override {
    RaceFixture::SetUp();
    ASSERT_TRUE(rk7net::Manager::create());
    ASSERT_TRUE(rk7net::startRaceManager());
    net::core::drivers::Local::create(local, 4, 16384, mem::getSystemDefaultPool());
    startRace();
    car = &addCar("p");
    car->kind = game::ports::kNetGhostController;
    stats().update(0, true);
  }
  void TearDown() override {
    // The peers go first and the base fixture last, so the race is still there while the managers
    // are taken down.
    peers.clear();
    rk7net::stopRaceManager();
    rk7net::Manager::destroy();
    RaceFixture::TearDown();
  }

  rk7net::Manager& manager() { return *rk7net::Manager::get(); }
  rk7net::LinkPair newPeer() {
    net::core::LinkRef ours, theirs;
    local->createPair(ours, theirs);
    peers.push_back(std::make_unique<Peer>(theirs));
    return raceLinksOver(ours);
  }
  // This machine a client of peers[0].
  void openClient() {
    rk7net::LinkPair pair = newPeer();
    PlayerId server = PlayerId::fromText("server-id");
    ASSERT_TRUE(manager().open(2, 0, "me", {&pair, 1}, {&server, 1}, PlayerId::fromText("me-id")));
  }
  // This machine the server of peers[0] ("client-0") and peers[1] ("client-1").
  void openServer() {
    rk7net::LinkPair pairs[] = {newPeer(), newPeer()};
    PlayerId ids[] = {PlayerId::fromText("client-0"), PlayerId::fromText("client-1")};
    ASSERT_TRUE(manager().open(1, 2, "host", pairs, ids, PlayerId::fromText("host-id")));
  }
  // What a peer says arrives in the manager's next update; what the manager
  // says in an update leaves with its next one.
  void frames(int count = 3) {
    // Here the peers go first, so a call they make is heard within the same frame. A call the
    // manager makes in that update leaves with the update of frame 2 and is read by the peer in
    // frame 3, hence the default of three.
    for (int i = 0; i < count; ++i) {
      for (auto& peer : peers) peer->frame();
      manager().update(0.016f);
    }
  }
  // What the hub and the car saw.
  Calls effects() {
    // Hub events come before the car's in the result, whatever order they happened in. Both logs
    // are emptied, so each look starts afresh.
    Calls out = events.log;
    out.insert(out.end(), vehicles.log.begin(), vehicles.log.end());
    events.log.clear();
    vehicles.log.clear();
    return out;
  }

  cstl::RefPtr<net::core::drivers::Local> local;
  std::vector<std::unique_ptr<Peer>> peers;
  racetest::Car* car = nullptr;
  net::rpc::Manager rpc{4, 4096};
  net::rpc::ManagerBuffer& buffer = net::rpc::ManagerBuffer::instance();
};

TEST_F(RaceReceiptTest, TheServersRaceEventsReachAClientsRaceStatistics) {
  // The calls name the car by this hash, while the effects name it "p".
  car->player = idOf("p-id");
  const std::uint32_t p = car->player;
  // The figures default to those of an untouched car: distance 0, place 1, no completed laps, lap
  // 1. A case lists only what its call changes, so the lap call with 2 and 4 ends in 0, 1, 2, 4.
  // The last case names p + 1, which belongs to no car, and must leave everything alone.
  const struct Case {
    const char* what;
    std::function<void(PeerController&)> send;
    Calls effects;
    float distance = 0.0f;
    int place = 1, laps = 0, lap = 1;
  } cases[] = {
      {"place", [&](auto& c) { c.onVehiclePlaceChanged.call(p, 3, 99, buffer); }, {"place p 3"}, 0, 3},
      {"lap", [&](auto& c) { c.onVehicleLapChanged.call(p, 2, 4, buffer); }, {}, 0, 1, 2, 4},
      {"distance", [&](auto& c) { c.onVehicleDistanceChanged.call(p, 55.0f, buffer); }, {}, 55.0f},
      {"finish", [&](auto& c) { c.onVehicleFinished.call(p, 12.5f, buffer); }, {"finished p 12.500000"}},
      {"wrong way", [&](auto& c) { c.onVehicleWrongWay.call(p, buffer); }, {"wrongway p 0"}},
      {"right way", [&](auto& c) { c.onVehicleRightWay.call(p, buffer); }, {"rightway p"}},
      {"bomb acquired", [&](auto& c) { c.onVehicleAcquiredBomb.call(p, buffer); }, {"acquire p"}},
      {"bomb released", [&](auto& c) { c.onVehicleReleasedBomb.call(p, buffer); }, {"release p"}},
      {"exploded", [&](auto& c) { c.onVehicleExploded.call(p, buffer); }, {"explode p"}},
      {"virus figures", [&](auto& c) { c.onPlayerVirusStatsUpdate.call(p, 5, 2.5f, buffer); }, {"virus p 5 2.500000"}},
      {"another player's", [&](auto& c) { c.onVehicleExploded.call(p + 1, buffer); }, {}},
  };
  openClient();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops what the resets at the end of the previous case may have logged.
    effects();
    c.send(peers[0]->controller);
    frames();
    EXPECT_EQ(effects(), c.effects);
    const gs::VehicleStat& s = stat(*car);
    EXPECT_EQ(s.drivenDistance, c.distance);
    EXPECT_EQ(s.place, c.place);
    EXPECT_EQ(s.completedLaps, c.laps);
    EXPECT_EQ(s.lap, c.lap);
    // Place, laps and distance stay in the statistics after a case, so they are put back to the
    // defaults that the next case expects.
    stats().applyNetPlace({true, -1}, p, 1);
    stats().applyNetLap({true, -1}, p, 0, 1);
    stats().applyNetDistance({true, -1}, p, 0.0f);
  }
}

TEST_F(RaceReceiptTest, AClientsReportsCountOnTheServerOnlyForItsOwnPlayer) {
  car->player = idOf("client-0");
  const std::uint32_t own = idOf("client-0"), other = idOf("client-1");
  // from is the peer that sends. The car belongs to client 0, so the same report counts when peer
  // 0 sends it and is dropped when peer 1 does. An event that only the server may announce has no
  // effect when a client sends it, even for its own player.
  const struct Case {
    const char* what;
    std::size_t from;
    std::function<void(PeerController&)> send;
    Calls effects;
  } cases[] = {
      {"camera finished", 0, [&](auto& c) { c.onAnimCameraFinished.call(own, buffer); }, {"animcamera p"}},
      {"camera finished for another client's player", 1, [&](auto& c) { c.onAnimCameraFinished.call(own, buffer); },
       {}},
      {"ready to restart", 0, [&](auto& c) { c.readyToRestartVirusRun.call(own, buffer); }, {"ready p", "release p"}},
      {"ready to restart for another client's player", 1,
       [&](auto& c) { c.readyToRestartVirusRun.call(own, buffer); }, {}},
      {"a server's event sent by a client", 0, [&](auto& c) { c.onVehicleExploded.call(own, buffer); }, {}},
      {"a client naming another that has no car", 0, [&](auto& c) { c.onAnimCameraFinished.call(other, buffer); }, {}},
  };
  openServer();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_output::LogCapture log("net");
    effects();
    c.send(peers[c.from]->controller);
    frames();
    EXPECT_EQ(effects(), c.effects);
  }
}

TEST_F(RaceReceiptTest, TheServersRaceStatisticsSendThroughTheManager) {
  // The car belongs to client 1, yet both peers must hear about it, as these events are broadcast.
  car->player = idOf("client-1");
  openServer();
  // The server has to count as loaded too, or the two clients' signals would not start the race.
  manager().onLevelLoaded();
  for (std::size_t i = 0; i < 2; ++i)
    peers[i]->controller.signalClientIsLoaded.call(idOf(i == 0 ? "client-0" : "client-1"), buffer);
  frames();
  EXPECT_TRUE(stats().isActive()) << "the race runs once all machines are loaded";
  for (std::size_t i = 0; i < 2; ++i) {
    Calls calls = peers[i]->controller.calls;
    ASSERT_EQ(calls.size(), 2u) << i;
    EXPECT_EQ(calls[0], "signalAllMachinesAreLoaded");
    // rfind with position 0 tests only the beginning of the text. The running number at the end
    // differs between the two clients and is left out of the comparison.
    EXPECT_EQ(calls[1].rfind("onVehiclePlaceChanged " + std::to_string(car->player) + " 1 ", 0), 0u) << calls[1];
    peers[i]->controller.calls.clear();
  }
  // The calls must arrive in the order they were made. The lap change takes the car from lap 1 to
  // lap 2 with no lap completed, hence "0 2".
  stats().onVehicleFinished(car->vehicle(), 61.5f);
  stats().onLapChangedFromScript(car->vehicle());
  frames();
  const std::string p = std::to_string(car->player);
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_EQ(peers[i]->controller.calls, (Calls{"onVehicleFinished " + p + " 61.500000", "onVehicleLapChanged " + p + " 0 2"}))
        << i;
}

}  // namespace
}  // namespace racenet
