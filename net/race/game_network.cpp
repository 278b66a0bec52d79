/*
 * Connects the game world to the network race. Starting installs one static port object and two
 * vehicle controller kinds; from then on the world's calls reach the race manager through that
 * port. The manager is looked up anew on each call, so it may come and go while the port stays
 * installed. Without one, queries give fixed answers and events are dropped.
 */
#include "net/race/game_network.h"

#include "datacompile/type/compiled_type.h"
#include "game/ports/vehicles.h"
#include "net/race/manager.h"
#include "net/race/vehicle_ghost_net_controller.h"
#include "net/race/vehicle_net_controller.h"

namespace rk7net {

namespace {

GameNetwork gGameNetwork;

// The call runs before withManager returns, so the lambdas may capture their caller's arguments by
// reference. Without a manager it is not run, and nothing is queued for later.
template <typename Call>
void withManager(Call call) {
  if (Manager* manager = Manager::get()) call(*manager);
}

// The downcast is unchecked: data must be a VehicleNetControllerData, the type both kinds below
// name beside this function.
template <typename Controller>
game::VehicleController* makeController(const game::TypifiedData& data, game::Vehicle* vehicle) {
  return new Controller(static_cast<const VehicleNetControllerData&>(data), vehicle);
}

// Registration passes the addresses of these two kinds, so they need static storage. Both use the
// same data type and differ in the controller class they build.
const game::VehicleControllerKind kLocalKind = {&makeController<VehicleNetController>,
                                                &game::holdsControllerData<VehicleNetControllerData>};
const game::VehicleControllerKind kGhostKind = {&makeController<VehicleGhostNetController>,
                                                &game::holdsControllerData<VehicleNetControllerData>};

}  // namespace

bool startRaceManager() {
  game::ports::installNetwork(&gGameNetwork);
  game::setVehicleControllerKind(game::ports::kNetPlayerController, &kLocalKind);
  game::setVehicleControllerKind(game::ports::kNetGhostController, &kGhostKind);
  return true;
}

void stopRaceManager() {
  game::setVehicleControllerKind(game::ports::kNetGhostController, nullptr);
  game::setVehicleControllerKind(game::ports::kNetPlayerController, nullptr);
  // Another port installed in the meantime is left in place.
  if (game::ports::network() == &gGameNetwork) game::ports::installNetwork(nullptr);
}

// No manager and a closed one give the same answer, so sessionActive need not tell them apart.
int GameNetwork::sessionMode() const { return Manager::exists() ? Manager::get()->mode() : Manager::kClosed; }

bool GameNetwork::sessionActive() const { return sessionMode() != Manager::kClosed; }

std::uint64_t GameNetwork::networkTime() const { return Manager::exists() ? Manager::get()->getNetworkTime() : 0; }

// Callers must be ready for 0xFFFFFFFF, the answer without a manager.
std::uint32_t GameNetwork::findPlayerIdByName(const char* name) const {
  return Manager::exists() ? Manager::get()->findPlayerIdByName(name) : 0xFFFFFFFFu;
}

std::int32_t GameNetwork::machineOfPlayer(std::uint32_t player) const {
  return Manager::exists() ? Manager::get()->machineOfPlayer(player) : -1;
}

// Without a manager the name is empty, not null.
const char* GameNetwork::localPlayerName() const { return Manager::exists() ? Manager::get()->getLocalPlayerName() : ""; }

int GameNetwork::playerCounter() const {
  return Manager::exists() ? static_cast<int>(Manager::get()->controllerCount()) : 0;
}

// Counting is a separate step from reading playerCounter. Without a manager the step is lost and
// playerCounter stays 0.
void GameNetwork::advancePlayerCounter() {
  withManager([](Manager& m) { m.countController(); });
}

void GameNetwork::broadcastVehiclePlaceChanged(std::uint32_t player, std::uint8_t place) {
  withManager([&](Manager& m) { m.broadcastVehiclePlaceChanged(player, place); });
}

void GameNetwork::broadcastVehicleLapChanged(std::uint32_t player, std::uint8_t first, std::uint8_t second) {
  withManager([&](Manager& m) { m.broadcastVehicleLapChanged(player, first, second); });
}

void GameNetwork::broadcastVehicleFinished(std::uint32_t player, float time) {
  withManager([&](Manager& m) { m.broadcastVehicleFinished(player, time); });
}

void GameNetwork::sendVehicleWrongWay(std::uint32_t player) {
  withManager([&](Manager& m) { m.sendVehicleWrongWay(player); });
}

void GameNetwork::sendVehicleRightWay(std::uint32_t player) {
  withManager([&](Manager& m) { m.sendVehicleRightWay(player); });
}

void GameNetwork::broadcastPlayerVirusStatsUpdate(std::uint32_t player, std::int32_t value, float time) {
  withManager([&](Manager& m) { m.broadcastPlayerVirusStatsUpdate(player, value, time); });
}

void GameNetwork::sendReadyToRestartVirusRun(std::uint32_t player) {
  withManager([&](Manager& m) { m.sendReadyToRestartVirusRun(player); });
}

void GameNetwork::sendAnimCameraFinished(std::uint32_t player) {
  withManager([&](Manager& m) { m.sendAnimCameraFinished(player); });
}

void GameNetwork::update(float step) {
  withManager([&](Manager& m) { m.update(step); });
}

void GameNetwork::onLevelLoaded() {
  withManager([](Manager& m) { m.onLevelLoaded(); });
}

}  // namespace rk7net

// Used at global scope, hence the type's full name.
DATACOMPILE_REGISTER(rk7net::VehicleNetControllerData);
