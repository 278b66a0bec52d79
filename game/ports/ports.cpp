#include "game/ports/network.h"
#include "game/ports/vehicles.h"
#include "game/ports/volumes.h"
#include "game/ports/water.h"

namespace game::ports {

namespace {
Vehicles* gVehicles = nullptr;
Network* gNetwork = nullptr;
Volumes* gVolumes = nullptr;
Water* gWater = nullptr;
}  // namespace

void installVehicles(Vehicles* vehicles) { gVehicles = vehicles; }
Vehicles* vehicles() { return gVehicles; }

void installNetwork(Network* network) { gNetwork = network; }
Network* network() { return gNetwork; }
void installVolumes(Volumes* volumes) { gVolumes = volumes; }
Volumes* volumes() { return gVolumes; }
void installWater(Water* water) { gWater = water; }
Water* water() { return gWater; }

int sessionMode() { return gNetwork ? gNetwork->sessionMode() : kNoNetworkGame; }

}  // namespace game::ports
