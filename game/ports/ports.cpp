#include "game/ports/network.h"
#include "game/ports/vehicles.h"

namespace game::ports {

namespace {
Vehicles* gVehicles = nullptr;
Network* gNetwork = nullptr;
}  // namespace

void installVehicles(Vehicles* vehicles) { gVehicles = vehicles; }
Vehicles* vehicles() { return gVehicles; }

void installNetwork(Network* network) { gNetwork = network; }
Network* network() { return gNetwork; }
int sessionMode() { return gNetwork ? gNetwork->sessionMode() : kNoNetworkGame; }

}  // namespace game::ports
