/*
 * Runs one networked race as either a server, with one machine per client, or a client, with its
 * links to the server. open builds that side and wires its links, groups and controllers. update
 * then writes the local states into one packet, sends it on the master links and polls the
 * drivers, which brings received packets through onPacket to the listed objects. Race calls leave
 * through the controllers on the slave links. A poll may end the race, so the side pointers are
 * tested again after it. Player names and clock links belong after open, which closes first and so
 * clears them.
 */
#include "net/race/manager.h"

#include <cstring>

#include "app/orn/game_event_manager.h"
#include "core/cstl/strings.h"
#include "core/log/log_sink.h"
#include "core/net/rpc/buffer.h"
#include "game/gs/game_stat_importer.h"
#include "game/level/level.h"
#include "net/core/driver.h"
#include "net/core/time_source.h"
#include "net/race/sides.h"
#include "net/time/synchronizer_client.h"

namespace rk7net {

namespace {

constexpr char kLogChannel[] = "net";
// The same bits as a signed -1.
constexpr std::uint32_t kNoPlayer = 0xFFFFFFFFu;

// Raised for every place call sent, in every game, never reset.
std::uint32_t gPlaceSequence = 0;

net::rpc::ManagerBuffer& callBuffer() { return net::rpc::ManagerBuffer::instance(); }

// Strict, to leave room for the NUL: 127 characters pass and 128 do not. Callers refuse a longer
// name, so the bounded copies after this test never cut one.
bool fitsName(const char* name) { return std::strlen(name) < kPlayerNameCapacity; }

// Every state but open counts as failed, so both links of a peer must be open by the first check
// made outside standby.
bool linkFailed(const net::core::LinkRef& link) { return link->getState() != net::core::LINK_OPEN; }

void pollDriversOf(const LinkPair& pair) {
  // Held here: what the poll delivers may end the game and drop the pair's references.
  LinkPair held = pair;
  held.master->driver()->poll();
  held.slave->driver()->poll();
}

// The processor goes first, so that nothing arriving during the closes reaches a side being torn
// down. The references are the side's own members and are left null.
void closeLinks(net::core::LinkRef& master, net::core::LinkRef& slave, Manager* processor) {
  master->removePacketsProcessor(processor);
  slave->close();
  slave.reset();
  master->close();
  master.reset();
}

void postNetworkDisconnect(const PlayerId& peer) {
  orn::GameEventManager* hub = orn::GameEventManager::get();
  if (hub && !hub->rpcOnNetworkDisconnect.call(peer.text().c_str(), callBuffer()))
    vel::logSinkf(vel::MSG_WARNING, kLogChannel, "race: the hub's call group took no \"onNetworkDisconnect\"");
}

}  // namespace

Manager::Manager() = default;

Manager::~Manager() {
  // close releases the side; the loop then unlinks the objects that outlive the manager, so that
  // none stays in a list that is gone.
  close();
  while (NetObject* object = head()) remove(object);
}

bool Manager::open(std::int32_t mode, std::uint32_t clientCount, const char* localPlayerName,
                   std::span<const LinkPair> links, std::span<const PlayerId> playerIds, PlayerId localPlayerId) {
  if (mode != kServer && mode != kClient) return false;
  const char* name = localPlayerName ? localPlayerName : "";
  if (!fitsName(name)) {
    vel::logSinkf(vel::MSG_ERROR, kLogChannel, "race: a local player name over %u characters is refused",
                  kPlayerNameCapacity - 1);
    return false;
  }
  // A server takes at most six: a count of 9 gives 6 pairs, and 0 opens a server without clients.
  // A client uses pair 0 alone.
  std::uint32_t pairs = mode == kClient ? 1 : (clientCount < kMaxClients ? clientCount : kMaxClients);
  if (links.size() < pairs || playerIds.size() < pairs || links.size() > kMaxLinkPairs) {
    vel::logSinkf(vel::MSG_ERROR, kLogChannel, "race: %zu link pairs and %zu player ids cannot open %u peers",
                  links.size(), playerIds.size(), pairs);
    return false;
  }
  for (std::uint32_t i = 0; i < pairs; ++i)
    if (!links[i].master || !links[i].slave) {
      vel::logSinkf(vel::MSG_ERROR, kLogChannel, "race: link pair %u lacks a link", i);
      return false;
    }
  // Every refusal stands before this close, so a failed open leaves a running game untouched.
  close();
  // Load counts start again with each race, and -1 equals no count, so the first load that all
  // share is signalled.
  signalledLoadCount_ = -1;
  if (mode == kClient) {
    clientSide_ = std::make_unique<ClientSide>();
    ClientSide& side = *clientSide_;
    side.master = links[0].master;
    side.slave = links[0].slave;
    side.master->addPacketsProcessor(this);
    side.serverPlayerId = PlayerId::fromText(playerIds[0].text().c_str());
    side.localPlayerId = PlayerId::fromText(localPlayerId.text().c_str());
    // The group carries calls over the slave, so close takes the controller out of it and frees it
    // before the link goes.
    side.group = std::make_unique<net::rpc::groups::ViaSingleLink>(kGroupSlots, side.slave, true);
    side.controller.joinGroup(*side.group);
    cstl::copyStringBounded(side.localPlayerName, name, kPlayerNameCapacity);
  } else {
    serverSide_ = std::make_unique<ServerSide>();
    ServerSide& side = *serverSide_;
    for (std::uint32_t i = 0; i < pairs; ++i) {
      RemoteMachine& machine = side.machines[i];
      machine.master = links[i].master;
      machine.slave = links[i].slave;
      machine.master->addPacketsProcessor(this);
      machine.playerId = PlayerId::fromText(playerIds[i].text().c_str());
      // connected_ steers the outgoing race calls, while the machine's own disconnected flag
      // steers states and link checks; losing a client changes both.
      connected_[i] = true;
      machine.group = std::make_unique<net::rpc::groups::ViaSingleLink>(kGroupSlots, machine.slave, true);
      machine.controller.joinGroup(*machine.group);
    }
    side.localPlayerId = PlayerId::fromText(localPlayerId.text().c_str());
    cstl::copyStringBounded(side.localPlayerName, name, kPlayerNameCapacity);
    clientCount_ = pairs;
  }
  mode_ = mode;
  localLoadCount_ = 0;
  return true;
}

// Undoes open in reverse: the controller leaves its group, the group is freed, then the links are
// closed. The clock's links and the player names go too, whichever side was open.
void Manager::close() {
  timeSyncServer_.removeAllLinks();
  timeSyncClient_.reset();
  if (clientSide_) {
    clientSide_->controller.leaveGroup();
    clientSide_->group.reset();
    closeLinks(clientSide_->master, clientSide_->slave, this);
    clientSide_.reset();
  }
  if (serverSide_) {
    // Clients already lost are included, since their links were closed but are still referenced.
    // clientCount_ bounds this loop, so it is zeroed only afterwards.
    for (std::uint32_t i = 0; i < clientCount_; ++i) {
      RemoteMachine& machine = serverSide_->machines[i];
      machine.controller.leaveGroup();
      machine.group.reset();
      closeLinks(machine.master, machine.slave, this);
      connected_[i] = false;
    }
    serverSide_.reset();
  }
  mode_ = kClosed;
  controllerCount_ = 0;
  clientCount_ = 0;
  for (PlayerRecord& record : players_) record = PlayerRecord{};
}

void Manager::update(float) {
  // Stands before the closed test, so a clock client started without a race still runs.
  if (timeSyncClient_) timeSyncClient_->update(kTimeSyncInterval);
  if (mode_ == kClosed) return;
  // One packet serves all peers: each send passes the same bytes, from the start of outBuffer_ to
  // the stream's position.
  outStream_.reset();
  collectStates();
  if (clientSide_) {
    if (!clientSide_->disconnected) clientSide_->master->send(outBuffer_, outStream_.position());
    pollDriversOf({clientSide_->master, clientSide_->slave});
  } else if (serverSide_) {
    for (std::uint32_t i = 0; i < clientCount_; ++i)
      if (!serverSide_->machines[i].disconnected)
        serverSide_->machines[i].master->send(outBuffer_, outStream_.position());
    // The side is tested on each turn because the previous poll may have closed the race. Lost
    // clients are polled as well, their links staying referenced until close.
    for (std::uint32_t i = 0; serverSide_ && i < clientCount_; ++i)
      pollDriversOf({serverSide_->machines[i].master, serverSide_->machines[i].slave});
  }
  // States still flow during standby; only the verdict on links waits. A link that failed
  // meanwhile is found at the first update after it.
  if (game::Level::exists() && game::Level::get()->isStandby()) return;
  if (clientSide_) checkServerLink();
  // Covers all six slots, not just clientCount_; a slot without links is passed over in
  // checkClientLink.
  for (std::uint32_t i = 0; serverSide_ && i < kMaxClients; ++i) checkClientLink(i);
}

void Manager::startTimeSyncClient(const net::core::LinkRef& link, std::int32_t sampleCount) {
  // Frees the old client before the new one is built; the assignment alone would have both alive
  // for a moment. A negative sample count becomes 0 rather than wrapping to a huge unsigned one.
  timeSyncClient_.reset();
  timeSyncClient_ = std::make_unique<net::time::SynchronizerClient>(
      link, sampleCount > 0 ? static_cast<std::uint32_t>(sampleCount) : 0);
}

std::uint64_t Manager::getNetworkTime() {
  return timeSyncClient_ ? timeSyncClient_->networkTime() : net::core::timeUs();
}

// A record is the id, low byte first, then the object's state. writeState must write exactly 36
// bytes, because the reader steps by that length. Id 0x12345678 goes out as 78 56 34 12, and the
// 10240-byte buffer has room for 256 records of 40 bytes.
void Manager::collectStates() {
  for (NetObject* object = head(); object; object = object->nextItem()) {
    if (!object->wantsToSend()) continue;
    std::uint32_t id = object->getNetId();
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8),
                                   static_cast<std::uint8_t>(id >> 16), static_cast<std::uint8_t>(id >> 24)};
    outStream_.write(bytes, 4);
    object->writeState(outStream_);
  }
}

// Reached from the drivers' poll in update. On the server the sender's id goes along, which limits
// the packet to that client's own object. Packets from an unknown link or a client marked lost are
// dropped.
void Manager::onPacket(const net::core::LinkRef& link, const void* data, unsigned size) {
  if (clientSide_ && link == clientSide_->master) {
    dispatchStates(data, size, nullptr);
    return;
  }
  for (std::uint32_t i = 0; serverSide_ && i < clientCount_; ++i) {
    RemoteMachine& machine = serverSide_->machines[i];
    if (link == machine.master && !machine.disconnected) dispatchStates(data, size, &machine.playerId);
  }
}

// Two records take 80 bytes: ids at 0 and 40, states at 4 and 44. A tail under 4 bytes is ignored.
// A record cut short stops the reading, but the records before it have already been applied.
void Manager::dispatchStates(const void* data, unsigned size, const PlayerId* onlyFrom) {
  auto* bytes = static_cast<std::uint8_t*>(const_cast<void*>(data));
  ByteStream in(bytes, size);
  while (in.remaining() >= 4) {
    std::uint8_t b[4] = {};
    in.read(b, 4);
    const std::uint32_t id = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    // A zero id ends the packet; whatever follows it stays unread.
    if (id == 0) return;
    if (in.remaining() < kCarStateRecordSize) {
      vel::logSinkf(vel::MSG_WARNING, kLogChannel, "race: a state packet of %u bytes ends inside a record", size);
      return;
    }
    const std::uint32_t at = in.position();
    // Each record is read on its own, so that no object reads into the next one.
    if (!onlyFrom || id == onlyFrom->hash) {
      for (NetObject* object = head(); object; object = object->nextItem()) {
        if (object->getNetId() != id) continue;
        ByteStream record(bytes + at, kCarStateRecordSize);
        object->readState(record);
        break;
      }
    }
    // Steps from the record's start, not from where a reader stopped, so an unknown or refused id
    // does not shift the records behind it.
    in.seek(at + kCarStateRecordSize);
  }
}

void Manager::checkClientLink(std::uint32_t client) {
  RemoteMachine& machine = serverSide_->machines[client];
  if (machine.disconnected || !machine.master || !machine.slave) return;
  if (!linkFailed(machine.master) && !linkFailed(machine.slave)) return;
  // Set before the hub is told, so that a client is reported lost only once.
  machine.disconnected = true;
  machine.master->close();
  machine.slave->close();
  postNetworkDisconnect(machine.playerId);
  connected_[client] = false;
  // The lost client may be the last one the others were waiting for; without this check their load
  // would never be signalled.
  checkAllMachinesLoaded();
}

// The side stays in place after a loss: mode still says client, but no more states are sent until
// the race is closed and opened again.
void Manager::checkServerLink() {
  ClientSide& side = *clientSide_;
  if (side.disconnected) return;
  if (!linkFailed(side.master) && !linkFailed(side.slave)) return;
  side.disconnected = true;
  side.master->close();
  side.slave->close();
  postNetworkDisconnect(side.serverPlayerId);
}

// A client reports its load and then waits for the server's signal. The server counts its own load
// and compares it with the clients' counts.
void Manager::onLevelLoaded() {
  ++localLoadCount_;
  if (clientSide_)
    clientSide_->controller.signalClientIsLoaded.call(clientSide_->localPlayerId.hash, callBuffer());
  else if (serverSide_)
    checkAllMachinesLoaded();
}

// Nothing is loaded before the server's first load: a client lost before it
// signals nothing.
void Manager::checkAllMachinesLoaded() {
  if (mode_ != kServer || !serverSide_ || localLoadCount_ == 0) return;
  for (std::uint32_t i = 0; i < clientCount_; ++i) {
    const RemoteMachine& machine = serverSide_->machines[i];
    // With the server at load 2 and clients at 2 and 1, this returns until the second client
    // reports again or is lost.
    if (!machine.disconnected && machine.loadedCount != localLoadCount_) return;
  }
  // A client lost after the signal brings the check back here with the same count, which must not
  // be announced twice.
  if (signalledLoadCount_ == static_cast<std::int32_t>(localLoadCount_)) return;
  signalledLoadCount_ = static_cast<std::int32_t>(localLoadCount_);
  for (std::uint32_t i = 0; i < clientCount_; ++i) {
    RemoteMachine& machine = serverSide_->machines[i];
    if (!machine.disconnected) machine.controller.signalAllMachinesAreLoaded.call(callBuffer());
  }
  allMachinesLoaded();
}

// Runs on both sides: on the server once the counts agree, on a client when the server's call
// arrives.
void Manager::allMachinesLoaded() {
  if (gs::GameStatImporter* stats = gs::GameStatImporter::get()) {
    stats->setActive(true);
    stats->update(0.0f, true);
  }
  orn::GameEventManager* hub = orn::GameEventManager::get();
  if (hub && !hub->rpcOnAllMachinesAreLoaded.call(callBuffer()))
    vel::logSinkf(vel::MSG_WARNING, kLogChannel, "race: the hub's call group took no \"onAllMachinesAreLoaded\"");
}

void Manager::receiveClientIsLoaded(std::int32_t peer, std::uint32_t player) {
  if (!fromOwnPlayer(peer, player)) return;
  // fromOwnPlayer has already shown that the server side exists and that peer is a valid index.
  ++serverSide_->machines[peer].loadedCount;
  checkAllMachinesLoaded();
}

void Manager::receiveAllMachinesAreLoaded(std::int32_t peer) {
  if (fromServer(peer)) allMachinesLoaded();
}

bool Manager::fromServer(std::int32_t peer) const {
  return mode_ == kClient && clientSide_ && peer == RpcGameController::kServer;
}

// A client speaks only for its own player: a call naming another is logged and ignored.
bool Manager::fromOwnPlayer(std::int32_t peer, std::uint32_t player) const {
  if (mode_ != kServer || !serverSide_ || peer < 0 || static_cast<std::uint32_t>(peer) >= clientCount_) return false;
  const RemoteMachine& machine = serverSide_->machines[peer];
  if (machine.disconnected) return false;
  if (machine.playerId.hash == player) return true;
  vel::logSinkf(vel::MSG_WARNING, kLogChannel, "race: client %d spoke for player %08X, not its own: ignored", peer,
                player);
  return false;
}

// A broadcast is one separate call per connected client, each on that client's controller.
template <typename Send>
void Manager::toConnectedClients(Send send) {
  if (mode_ != kServer || !serverSide_) return;
  for (std::uint32_t i = 0; i < clientCount_; ++i)
    if (connected_[i]) send(serverSide_->machines[i].controller);
}

void Manager::broadcastVehicleDistanceChanged(std::uint32_t player, float distance) {
  toConnectedClients([&](RpcGameController& c) { c.onVehicleDistanceChanged.call(player, distance, callBuffer()); });
}

// The sequence rises per call, not per change: with three clients, one change may take 5, 6 and 7,
// so a single client sees gaps.
void Manager::broadcastVehiclePlaceChanged(std::uint32_t player, std::uint8_t place) {
  toConnectedClients(
      [&](RpcGameController& c) { c.onVehiclePlaceChanged.call(player, place, gPlaceSequence++, callBuffer()); });
}

void Manager::broadcastVehicleLapChanged(std::uint32_t player, std::uint8_t first, std::uint8_t second) {
  toConnectedClients([&](RpcGameController& c) { c.onVehicleLapChanged.call(player, first, second, callBuffer()); });
}

void Manager::broadcastVehicleFinished(std::uint32_t player, float time) {
  toConnectedClients([&](RpcGameController& c) { c.onVehicleFinished.call(player, time, callBuffer()); });
}

// The pointer leads into the server side and dies with it at close, so it is for immediate use,
// not for keeping.
RemoteMachine* Manager::connectedClient(std::uint32_t player) {
  if (mode_ != kServer || !serverSide_) return nullptr;
  for (std::uint32_t i = 0; i < clientCount_; ++i)
    if (connected_[i] && serverSide_->machines[i].playerId.hash == player) return &serverSide_->machines[i];
  return nullptr;
}

// Only the player concerned hears this; for a player with no connected client nothing is sent.
void Manager::sendVehicleWrongWay(std::uint32_t player) {
  if (RemoteMachine* machine = connectedClient(player)) machine->controller.onVehicleWrongWay.call(player, callBuffer());
}

void Manager::sendVehicleRightWay(std::uint32_t player) {
  if (RemoteMachine* machine = connectedClient(player)) machine->controller.onVehicleRightWay.call(player, callBuffer());
}

void Manager::broadcastVehicleAcquiredBomb(std::uint32_t player) {
  toConnectedClients([&](RpcGameController& c) { c.onVehicleAcquiredBomb.call(player, callBuffer()); });
}

void Manager::broadcastVehicleReleasedBomb(std::uint32_t player) {
  toConnectedClients([&](RpcGameController& c) { c.onVehicleReleasedBomb.call(player, callBuffer()); });
}

void Manager::broadcastVehicleExploded(std::uint32_t player) {
  toConnectedClients([&](RpcGameController& c) { c.onVehicleExploded.call(player, callBuffer()); });
}

void Manager::broadcastPlayerVirusStatsUpdate(std::uint32_t player, std::int32_t value, float time) {
  toConnectedClients(
      [&](RpcGameController& c) { c.onPlayerVirusStatsUpdate.call(player, value, time, callBuffer()); });
}

void Manager::broadcastAllAreReadyToRestartVirusRun() {
  toConnectedClients([&](RpcGameController& c) { c.allAreReadyToRestartVirusRun.call(callBuffer()); });
}

void Manager::sendAnimCameraFinished(std::uint32_t player) {
  if (mode_ == kClient && clientSide_) clientSide_->controller.onAnimCameraFinished.call(player, callBuffer());
}

void Manager::sendReadyToRestartVirusRun(std::uint32_t player) {
  if (mode_ == kClient && clientSide_) clientSide_->controller.readyToRestartVirusRun.call(player, callBuffer());
}

bool Manager::associateNames(const char* name, const char* onlineId) {
  const char* key = name ? name : "";
  if (!fitsName(key)) {
    vel::logSinkf(vel::MSG_ERROR, kLogChannel, "race: a player name over %u characters is refused",
                  kPlayerNameCapacity - 1);
    return false;
  }
  // Records fill from the front and are cleared only all together, so no name stands behind a free
  // record and the first match is enough. With "Ann" and "Bob" stored, "bob" rewrites record 1 and
  // "Cid" takes record 2.
  for (PlayerRecord& record : players_) {
    if (record.name[0] != '\0' && cstl::compareNoCase(record.name, key) != 0) continue;
    cstl::copyStringBounded(record.name, key, kPlayerNameCapacity);
    record.id = PlayerId::fromText(onlineId);
    return true;
  }
  return false;
}

std::uint32_t Manager::findPlayerIdByName(const char* name) const {
  const char* key = name ? name : "";
  for (const PlayerRecord& record : players_)
    if (cstl::compareNoCase(record.name, key) == 0) return record.id.hash;
  return kNoPlayer;
}

PlayerId::Text Manager::findPlayerIdTextByName(const char* name) const {
  const char* key = name ? name : "";
  for (const PlayerRecord& record : players_)
    if (cstl::compareNoCase(record.name, key) == 0) return record.id.text();
  return PlayerId::Text{};
}

// Gives 0 while closed, whereas a failed search by name gives kNoPlayer.
std::uint32_t Manager::getLocalPlayerId() const {
  if (clientSide_) return clientSide_->localPlayerId.hash;
  if (serverSide_) return serverSide_->localPlayerId.hash;
  return 0;
}

const char* Manager::getLocalPlayerName() const {
  if (clientSide_) return clientSide_->localPlayerName;
  if (serverSide_) return serverSide_->localPlayerName;
  return "";
}

// connected_ is cleared when a client is lost, so its player has no index from then on, although
// the machine exists until close.
std::int32_t Manager::machineOfPlayer(std::uint32_t player) const {
  for (std::uint32_t i = 0; serverSide_ && i < clientCount_; ++i)
    if (connected_[i] && serverSide_->machines[i].playerId.hash == player) return static_cast<std::int32_t>(i);
  return -1;
}

}  // namespace rk7net
