/*
 * Keeps one global pointer for each port through which the game world reaches the systems built
 * above it. Installing overwrites the pointer, so the last call wins and installing null takes the
 * port away again. The getters hand out the pointer as it is, null included, so their callers must
 * test it. The functions here that call through a port make that test themselves and fall back to
 * a null vehicle, no action, no network game or the local clock.
 */
#include "core/timer/clock.h"
#include "game/ports/frame_renderer.h"
#include "game/ports/gui.h"
#include "game/ports/level_effects.h"
#include "game/ports/movies.h"
#include "game/ports/network.h"
#include "game/ports/online.h"
#include "game/ports/script_start.h"
#include "game/ports/vehicles.h"
#include "game/ports/volumes.h"
#include "game/ports/water.h"
#include "game/ports/widgets.h"
#include "game/ports/world_systems.h"

namespace game::ports {

namespace {
// None of these pointers owns its object: nothing here deletes one, so an installed object must
// outlive its use or be replaced by null first.
Vehicles* gVehicles = nullptr;
Network* gNetwork = nullptr;
Volumes* gVolumes = nullptr;
Water* gWater = nullptr;
FrameRenderer* gFrameRenderer = nullptr;
WorldSystems* gWorldSystems = nullptr;
Movies* gMovies = nullptr;
Online* gOnline = nullptr;
ScriptStart* gScriptStart = nullptr;
LevelEffects* gLevelEffects = nullptr;
Widgets* gWidgets = nullptr;
WidgetInputQueue* gWidgetInputQueue = nullptr;
MoviePickList* gMoviePickList = nullptr;
FlashViewers* gFlashViewers = nullptr;
}  // namespace

void installVehicles(Vehicles* vehicles) { gVehicles = vehicles; }
Vehicles* vehicles() { return gVehicles; }

void installNetwork(Network* network) { gNetwork = network; }
Network* network() { return gNetwork; }
void installVolumes(Volumes* volumes) { gVolumes = volumes; }
Volumes* volumes() { return gVolumes; }
void installWater(Water* water) { gWater = water; }
Water* water() { return gWater; }

// Counts n down over the local players' vehicles only, in the port's order, with 0 for the first.
// If indices 1 and 3 are local, n = 1 gives the vehicle at 3 and n = 2 gives null.
Vehicle* localPlayerVehicle(int n) {
  if (!gVehicles) return nullptr;
  for (int i = 0, count = gVehicles->vehicleCount(); i < count; ++i) {
    Vehicle* vehicle = gVehicles->vehicleAt(i);
    // The order of the tests matters: n goes down only once the vehicle is known to be local.
    if (vehicle && gVehicles->isLocalPlayer(vehicle) && n-- == 0) return vehicle;
  }
  return nullptr;
}

void installFrameRenderer(FrameRenderer* renderer) { gFrameRenderer = renderer; }
FrameRenderer* frameRenderer() { return gFrameRenderer; }
void installWorldSystems(WorldSystems* systems) { gWorldSystems = systems; }
WorldSystems* worldSystems() { return gWorldSystems; }
void installMovies(Movies* movies) { gMovies = movies; }
Movies* movies() { return gMovies; }
void installOnline(Online* online) { gOnline = online; }
Online* online() { return gOnline; }
void installScriptStart(ScriptStart* start) { gScriptStart = start; }
ScriptStart* scriptStart() { return gScriptStart; }
void installLevelEffects(LevelEffects* effects) { gLevelEffects = effects; }
LevelEffects* levelEffects() { return gLevelEffects; }
void installWidgets(Widgets* widgets) { gWidgets = widgets; }
Widgets* widgets() { return gWidgets; }
void installWidgetInputQueue(WidgetInputQueue* queue) { gWidgetInputQueue = queue; }
WidgetInputQueue* widgetInputQueue() { return gWidgetInputQueue; }
void installMoviePickList(MoviePickList* picks) { gMoviePickList = picks; }
MoviePickList* moviePickList() { return gMoviePickList; }
void installFlashViewers(FlashViewers* viewers) { gFlashViewers = viewers; }
FlashViewers* flashViewers() { return gFlashViewers; }

// Each half is tested on its own, so one is still cleared when the other is not installed.
void clearGuiFrameInput() {
  if (gMoviePickList) gMoviePickList->clear();
  if (gWidgetInputQueue) gWidgetInputQueue->clear();
}
void renderFlashViewers() {
  if (gFlashViewers) gFlashViewers->render();
}

int sessionMode() { return gNetwork ? gNetwork->sessionMode() : kNoNetworkGame; }
// The local clock stands in only when no network is installed; an installed one that does not
// override networkTime answers 0.
std::uint64_t networkTime() { return gNetwork ? gNetwork->networkTime() : timer::getTimeUs(); }

}  // namespace game::ports
