#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "core/cstl/exclusive_bidirectional_list.h"
#include "core/cstl/singleton.h"
#include "net/core/link.h"
#include "net/core/processors.h"
#include "net/race/byte_stream.h"
#include "net/race/net_object.h"
#include "net/race/player_id.h"
#include "net/time/synchronizer_server.h"

namespace net::time {
class SynchronizerClient;
}

namespace rk7net {

struct ServerSide;
struct ClientSide;
struct RemoteMachine;
class RpcGameController;

inline constexpr std::uint32_t kMaxClients = 6;
inline constexpr std::uint32_t kMaxPlayers = 7;
inline constexpr std::uint32_t kMaxLinkPairs = 32;
// Names of players and of the local player: 127 characters and a NUL.
inline constexpr std::uint32_t kPlayerNameCapacity = 128;
inline constexpr std::uint32_t kStatePacketCapacity = 10240;

// The two links of one peer: state packets go on the master, race calls on
// the reliable, ordered slave.
struct LinkPair {
  net::core::LinkRef master;
  net::core::LinkRef slave;
};

// A name scripts gave a player and the id of its online identity. An empty
// name marks a free record.
struct PlayerRecord {
  char name[kPlayerNameCapacity] = {};
  PlayerId id;
};

// One networked race between a server and up to six clients, in a star: the
// clients talk only to the server. Every frame it sends the states of its
// networked objects to each peer and hands received states to the objects of
// the same id; it carries the race calls, synchronises the loading of levels,
// keeps the network clock and tells the game which peer was lost. Everything
// runs on the main thread: received packets arrive during the drivers' poll
// in update.
class Manager : public cstl::Singleton<Manager>,
                public net::core::IncomingPacketsProcessor,
                public cstl::ExclusiveBidirectionalList<NetObject> {
 public:
  enum Mode : std::int32_t { kClosed = 0, kServer = 1, kClient = 2 };

  static constexpr std::uint32_t kTimeSyncLinks = 6;
  static constexpr std::int32_t kGroupSlots = 10;
  // How often the clock client asks the server, in microseconds.
  static constexpr std::uint64_t kTimeSyncInterval = 500000;

  Manager();
  ~Manager() override;

  // Server (mode 1): one client per pair, at most six, each with the player
  // id of the same index. Client (mode 2): pair 0 leads to the server, whose
  // id is id 0. A game already open is closed first. False, and nothing
  // changed, for any other mode, for a client without a pair or an id, and
  // for a local name of more than 127 characters.
  bool open(std::int32_t mode, std::uint32_t clientCount, const char* localPlayerName, std::span<const LinkPair> links,
            std::span<const PlayerId> playerIds, PlayerId localPlayerId);
  // Ends the network game; does nothing when none is open.
  void close();
  // Once a frame: the clock request, the states out, the drivers polled
  // (which delivers what came in), then, unless the level stands by, the links checked.
  void update(float step);

  void startTimeSyncClient(const net::core::LinkRef& link, std::int32_t sampleCount);
  // Null unless this machine follows a server's clock.
  const net::time::SynchronizerClient* timeSyncClient() const { return timeSyncClient_.get(); }
  // The lobby gives it each client's clock link.
  net::time::SynchronizerServer& timeSyncServer() { return timeSyncServer_; }

  std::int32_t mode() const { return mode_; }
  // Microseconds: the clock client's network time when there is one, else this machine's clock.
  std::uint64_t getNetworkTime();

  void onLevelLoaded();
  void checkAllMachinesLoaded();
  // The level loader's hook at the start of an unload: nothing is left to do then.
  void onLevelUnloadStarted() {}

  // The server's race events; each does nothing on a client.
  void broadcastVehicleDistanceChanged(std::uint32_t player, float distance);
  void broadcastVehiclePlaceChanged(std::uint32_t player, std::uint8_t place);
  void broadcastVehicleLapChanged(std::uint32_t player, std::uint8_t first, std::uint8_t second);
  void broadcastVehicleFinished(std::uint32_t player, float time);
  void sendVehicleWrongWay(std::uint32_t player);
  void sendVehicleRightWay(std::uint32_t player);
  void broadcastVehicleAcquiredBomb(std::uint32_t player);
  void broadcastVehicleReleasedBomb(std::uint32_t player);
  void broadcastVehicleExploded(std::uint32_t player);
  void broadcastPlayerVirusStatsUpdate(std::uint32_t player, std::int32_t value, float time);
  void broadcastAllAreReadyToRestartVirusRun();
  // A client's requests; each does nothing on a server.
  void sendAnimCameraFinished(std::uint32_t player);
  void sendReadyToRestartVirusRun(std::uint32_t player);

  // Takes the first record that is free or has the name (ASCII letters
  // without case). False when all are taken, and for a name of more than 127 characters.
  bool associateNames(const char* name, const char* onlineId);
  // -1 when no record has the name; an empty name finds the first free record.
  std::uint32_t findPlayerIdByName(const char* name) const;
  // Empty when no record has the name.
  PlayerId::Text findPlayerIdTextByName(const char* name) const;
  std::uint32_t getLocalPlayerId() const;
  // Empty while closed.
  const char* getLocalPlayerName() const;
  void countController() { ++controllerCount_; }
  std::uint32_t controllerCount() const { return controllerCount_; }
  // The server's client index of a player, -1 when no connected client has it.
  std::int32_t machineOfPlayer(std::uint32_t player) const;

  std::uint32_t clientCount() const { return clientCount_; }
  bool connected(std::uint32_t client) const { return client < kMaxClients && connected_[client]; }
  const PlayerRecord& player(std::uint32_t index) const { return players_[index]; }
  std::uint32_t localLoadCount() const { return localLoadCount_; }

  // A state packet from a master link.
  void onPacket(const net::core::LinkRef& link, const void* data, unsigned size) override;

  // Who may say what, by the controller a call arrived on (its peer): a
  // client hears the race from its server; the server hears from a client
  // only about that client's own player.
  bool fromServer(std::int32_t peer) const;
  bool fromOwnPlayer(std::int32_t peer, std::uint32_t player) const;

 private:
  friend class RpcGameController;

  void receiveClientIsLoaded(std::int32_t peer, std::uint32_t player);
  void receiveAllMachinesAreLoaded(std::int32_t peer);

  void collectStates();
  // Records from a client count only under that client's own id; the server's count all.
  void dispatchStates(const void* data, unsigned size, const PlayerId* onlyFrom);
  void checkClientLink(std::uint32_t client);
  void checkServerLink();
  void allMachinesLoaded();
  RemoteMachine* connectedClient(std::uint32_t client);
  template <typename Send>
  void toConnectedClients(Send send);

  net::time::SynchronizerServer timeSyncServer_{kTimeSyncLinks};
  std::unique_ptr<net::time::SynchronizerClient> timeSyncClient_;
  std::uint32_t localLoadCount_ = 0;
  std::int32_t signalledLoadCount_ = -1;
  std::unique_ptr<ServerSide> serverSide_;
  std::unique_ptr<ClientSide> clientSide_;
  std::uint32_t clientCount_ = 0;
  std::int32_t mode_ = kClosed;
  bool connected_[kMaxClients] = {};
  PlayerRecord players_[kMaxPlayers];
  std::uint8_t outBuffer_[kStatePacketCapacity] = {};
  ByteStream outStream_{outBuffer_, kStatePacketCapacity};
  std::uint32_t controllerCount_ = 0;
};

}  // namespace rk7net
