#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/orn/game_event_manager.h"
#include "core/mem/allocation.h"
#include "core/net/rpc/bound_method.h"
#include "core/net/rpc/buffer.h"
#include "core/net/rpc/manager.h"
#include "core/net/rpc/groups/deferred_direct_call.h"
#include "net/core/drivers/lightweight_signature.h"
#include "net/core/drivers/lightweight_sync_rcv.h"
#include "net/core/drivers/local.h"
#include "net/core/drivers/slave_reliable_delivery.h"
#include "net/core/time_source.h"
#include "net/race/manager.h"
#include "net/rpc/groups/via_single_link.h"
#include "net/tests/net_test_support.h"

namespace racenet {

// A new time-sync client asks once the clock reads past its interval. The
// process clock starts at a boundary of the system's millisecond count taken
// every 65.5 s, so now and then it reads less than that: wait until it does
// not (at most the interval).
inline void passFirstTimeSyncInterval() {
  while (net::core::timeUs() < rk7net::Manager::kTimeSyncInterval)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The race calls as another machine speaks them: the same sixteen names in
// the same order and with the same arguments, so the same signature. Every
// call that arrives is written down as text.
class PeerController : public net::rpc::Addressable<PeerController> {
 public:
  using Self = PeerController;
  using U32 = std::uint32_t;
  using U8 = std::uint8_t;
  net::rpc::Method1<Self, U32> setClientID{"setClientID", &Self::one<0>};
  net::rpc::Method1<Self, U32> signalClientIsLoaded{"signalClientIsLoaded", &Self::one<1>};
  net::rpc::Method0<Self> signalAllMachinesAreLoaded{"signalAllMachinesAreLoaded", &Self::none<2>};
  net::rpc::Method2<Self, U32, float> onVehicleDistanceChanged{"onVehicleDistanceChanged", &Self::two<3, float>};
  net::rpc::Method3<Self, U32, U8, U32> onVehiclePlaceChanged{"onVehiclePlaceChanged", &Self::three<4, U8, U32>};
  net::rpc::Method3<Self, U32, U8, U8> onVehicleLapChanged{"onVehicleLapChanged", &Self::three<5, U8, U8>};
  net::rpc::Method2<Self, U32, float> onVehicleFinished{"onVehicleFinished", &Self::two<6, float>};
  net::rpc::Method1<Self, U32> onVehicleWrongWay{"onVehicleWrongWay", &Self::one<7>};
  net::rpc::Method1<Self, U32> onVehicleRightWay{"onVehicleRightWay", &Self::one<8>};
  net::rpc::Method1<Self, U32> onVehicleAcquiredBomb{"onVehicleAcquiredBomb", &Self::one<9>};
  net::rpc::Method1<Self, U32> onVehicleReleasedBomb{"onVehicleReleasedBomb", &Self::one<10>};
  net::rpc::Method1<Self, U32> onVehicleExploded{"onVehicleExploded", &Self::one<11>};
  net::rpc::Method3<Self, U32, std::int32_t, float> onPlayerVirusStatsUpdate{"onPlayerVirusStatsUpdate",
                                                                             &Self::three<12, std::int32_t, float>};
  net::rpc::Method1<Self, U32> onAnimCameraFinished{"onAnimCameraFinished", &Self::one<13>};
  net::rpc::Method1<Self, U32> readyToRestartVirusRun{"readyToRestartVirusRun", &Self::one<14>};
  net::rpc::Method0<Self> allAreReadyToRestartVirusRun{"allAreReadyToRestartVirusRun", &Self::none<15>};

  std::vector<std::string> calls;

 private:
  static std::string text(std::uint32_t v) { return std::to_string(v); }
  static std::string text(std::uint8_t v) { return std::to_string(v); }
  static std::string text(std::int32_t v) { return std::to_string(v); }
  static std::string text(float v) { return std::to_string(v); }
  std::string nameOf(std::uint32_t index) const { return findMethod(index)->name(); }

  template <std::uint32_t I>
  void none() {
    calls.push_back(nameOf(I));
  }
  template <std::uint32_t I>
  void one(U32 a) {
    calls.push_back(nameOf(I) + " " + text(a));
  }
  template <std::uint32_t I, typename B>
  void two(U32 a, B b) {
    calls.push_back(nameOf(I) + " " + text(a) + " " + text(b));
  }
  template <std::uint32_t I, typename B, typename C>
  void three(U32 a, B b, C c) {
    calls.push_back(nameOf(I) + " " + text(a) + " " + text(b) + " " + text(c));
  }
};

// The race's stack over one end of a loopback pair, as the lobby builds it:
// the "gameData" channel, the receive queue that waits for the poll, and the
// reliable delivery that gives the master and the slave link.
inline rk7net::LinkPair raceLinksOver(const net::core::LinkRef& end) {
  const mem::PoolRef& pool = mem::getSystemDefaultPool();
  net::core::LinkRef channel = net::core::drivers::LightweightSignature::create(end, "gameData", pool);
  net::core::LinkRef queue = net::core::drivers::LightweightSyncRcv::create(channel, pool);
  rk7net::LinkPair pair;
  net::core::drivers::SlaveReliableDelivery::create(pair.master, pair.slave, queue, 1200, pool);
  return pair;
}

// The other machine of one link pair: its controller in a group over the
// slave link, and what reaches its master link.
struct Peer {
  explicit Peer(const net::core::LinkRef& end) : links(raceLinksOver(end)), end(end) {
    group = std::make_unique<net::rpc::groups::ViaSingleLink>(10, links.slave, true);
    controller.joinGroup(*group);
    links.master->addPacketsProcessor(&states);
  }
  ~Peer() {
    links.master->removePacketsProcessor(&states);
    controller.leaveGroup();
  }

  // Hands over what arrived, then sends a state packet, which carries the calls made since.
  void frame(const std::vector<std::uint8_t>& state = {}) {
    poll();
    links.master->send(state.data(), static_cast<unsigned>(state.size()));
  }
  void poll() {
    links.master->driver()->poll();
    links.slave->driver()->poll();
  }

  rk7net::LinkPair links;
  net::core::LinkRef end;
  std::unique_ptr<net::rpc::groups::ViaSingleLink> group;
  PeerController controller;
  nettest::Recorder states;
};

// The hub's network events as text.
struct NetworkEvents final : orn::GameEventHandler {
  void onAllMachinesAreLoaded() override { log.push_back("allLoaded"); }
  void onNetworkDisconnect(const char* who) override { log.push_back(std::string("disconnect ") + (who ? who : "")); }
  void onAllAreReadyToRestartVirusRun() override { log.push_back("allReady"); }
  std::vector<std::string> log;
};

// The call manager with the hub's deferred group, the hub and the race
// manager, as the game starts them.
class RaceNetFixture {
 public:
  RaceNetFixture() {
    rpc.registerGroup("toLua", &toLua);
    orn::GameEventManager::create();
    orn::GameEventManager::get()->joinGroup("toLua");
    orn::GameEventManager::get()->addHandler(&events);
    rk7net::Manager::create();
  }
  ~RaceNetFixture() {
    rk7net::Manager::destroy();
    orn::GameEventManager::destroy();
    rpc.unregisterGroup("toLua");
  }

  rk7net::Manager& manager() { return *rk7net::Manager::get(); }
  // The hub's events queued so far, run now.
  std::vector<std::string> drainEvents() {
    toLua.dispatchPending();
    std::vector<std::string> out = events.log;
    events.log.clear();
    return out;
  }

  net::rpc::Manager rpc{8, 4096};
  std::vector<std::uint8_t> storage = std::vector<std::uint8_t>(16384);
  net::rpc::groups::DeferredDirectCall toLua{4, storage.data(), 16384};
  NetworkEvents events;
};

}  // namespace racenet
