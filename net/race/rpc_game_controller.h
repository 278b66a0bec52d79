#pragma once

#include <cstdint>

#include "core/net/rpc/addressable_base.h"
#include "core/net/rpc/bound_method.h"

namespace rk7net {

// One end of the race calls between two machines: the only member of the
// group over their reliable link. Calls made on it go to the peer; calls the
// peer makes arrive on it and are handled by the race manager, which knows
// the sender by the controller that received them.
class RpcGameController : public net::rpc::Addressable<RpcGameController> {
 public:
  // The peer of a client's controller: the server.
  static constexpr std::int32_t kServer = -1;

  // `peer` is the client index of the server's entry, or kServer.
  explicit RpcGameController(std::int32_t peer) : peer_(peer) {}

  std::int32_t peer() const { return peer_; }

  using Self = RpcGameController;
  // In this order: the index of each is its place here.
  net::rpc::Method1<Self, std::uint32_t> setClientID{"setClientID", &Self::receiveSetClientId};
  net::rpc::Method1<Self, std::uint32_t> signalClientIsLoaded{"signalClientIsLoaded", &Self::receiveClientIsLoaded};
  net::rpc::Method0<Self> signalAllMachinesAreLoaded{"signalAllMachinesAreLoaded", &Self::receiveAllMachinesAreLoaded};
  net::rpc::Method2<Self, std::uint32_t, float> onVehicleDistanceChanged{"onVehicleDistanceChanged",
                                                                         &Self::receiveDistance};
  net::rpc::Method3<Self, std::uint32_t, std::uint8_t, std::uint32_t> onVehiclePlaceChanged{"onVehiclePlaceChanged",
                                                                                            &Self::receivePlace};
  net::rpc::Method3<Self, std::uint32_t, std::uint8_t, std::uint8_t> onVehicleLapChanged{"onVehicleLapChanged",
                                                                                         &Self::receiveLap};
  net::rpc::Method2<Self, std::uint32_t, float> onVehicleFinished{"onVehicleFinished", &Self::receiveFinished};
  net::rpc::Method1<Self, std::uint32_t> onVehicleWrongWay{"onVehicleWrongWay", &Self::receiveWrongWay};
  net::rpc::Method1<Self, std::uint32_t> onVehicleRightWay{"onVehicleRightWay", &Self::receiveRightWay};
  net::rpc::Method1<Self, std::uint32_t> onVehicleAcquiredBomb{"onVehicleAcquiredBomb", &Self::receiveAcquiredBomb};
  net::rpc::Method1<Self, std::uint32_t> onVehicleReleasedBomb{"onVehicleReleasedBomb", &Self::receiveReleasedBomb};
  net::rpc::Method1<Self, std::uint32_t> onVehicleExploded{"onVehicleExploded", &Self::receiveExploded};
  net::rpc::Method3<Self, std::uint32_t, std::int32_t, float> onPlayerVirusStatsUpdate{"onPlayerVirusStatsUpdate",
                                                                                       &Self::receiveVirusStats};
  net::rpc::Method1<Self, std::uint32_t> onAnimCameraFinished{"onAnimCameraFinished",
                                                              &Self::receiveAnimCameraFinished};
  net::rpc::Method1<Self, std::uint32_t> readyToRestartVirusRun{"readyToRestartVirusRun",
                                                                &Self::receiveReadyToRestart};
  net::rpc::Method0<Self> allAreReadyToRestartVirusRun{"allAreReadyToRestartVirusRun",
                                                       &Self::receiveAllAreReadyToRestart};

 private:
  void receiveSetClientId(std::uint32_t) {}
  void receiveClientIsLoaded(std::uint32_t player);
  void receiveAllMachinesAreLoaded();
  void receiveDistance(std::uint32_t player, float distance);
  void receivePlace(std::uint32_t player, std::uint8_t place, std::uint32_t sequence);
  void receiveLap(std::uint32_t player, std::uint8_t first, std::uint8_t second);
  void receiveFinished(std::uint32_t player, float time);
  void receiveWrongWay(std::uint32_t player);
  void receiveRightWay(std::uint32_t player);
  void receiveAcquiredBomb(std::uint32_t player);
  void receiveReleasedBomb(std::uint32_t player);
  void receiveExploded(std::uint32_t player);
  void receiveVirusStats(std::uint32_t player, std::int32_t value, float time);
  void receiveAnimCameraFinished(std::uint32_t player);
  void receiveReadyToRestart(std::uint32_t player);
  void receiveAllAreReadyToRestart();

  std::int32_t peer_;
};

}  // namespace rk7net
