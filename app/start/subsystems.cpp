#include "app/start/subsystems.h"

#include "app/game/developer_keys.h"
#include "game/effects/level_effects.h"
#include "game/environment/environment_importer.h"
#include "game/level/level.h"
#include "game/occlusion2/start_up.h"
#include "game/render/frame_render.h"
#include "game/volcheck/volume_checker.h"
#include "gfx/ornd/debug_draw_system.h"
#include "gui/fv/flash_system.h"
#include "gui/widget/widget_system.h"
#include "net/race/game_network.h"
#include "vehicle/car_path/ai_drivers.h"
#include "vehicle/kit/start_up.h"
#include "vehicle/vehicle_importer.h"

namespace game {

namespace {

// Each entry is logged by its name once started; a full table fails the start-up.
void add(gprj::SubsystemEntry entry, const char* name) {
  entry.name = name;
  gprj::APPLICATION_BASE::AddSubsystemEntry(entry);
}

}  // namespace

void addSubsystemGround() {
  // Before the physics world, whose bodies use them; gone after it.
  add(game::vehicleKitEntry(), "the vehicle kit's action kind and wheel collides");
  add(game::environmentEntry(), "the environment's node fades");
  add(game::breakOffPartsEntry(), "the break-off parts");
}

void addSubsystemPorts() {
  add(ornd::debugDrawEntry(), "the statistics display");
  add(widget::gui::widgetSystemEntry(), "the widgets' pick list and ports");
  add(fv::movieCacheEntry(), "the movie port");
  // Over the input, the statistics display and the debug drawing.
  add(game::developerKeysEntry(), "the developer keys");
  add(game::levelEntry(), "the pictogram");
  add(game::vehicleImporterEntry(), "the vehicles' controllers and cameras");
  add(car_path::aiDriversEntry(), "the computer drivers");
  add(fv::flashViewerEntry(), "the flash movie importer");
  add(volCheck::volumeCheckerEntry(), "the volume checker's switch");
  add(game::occlusionEntry(), "the occlusion port");
  // Opens the race over a room's connexions; the race statistics and the level call it.
  add(rk7net::raceManagerEntry(), "the multiplayer race's ports");
  add(game::effects::levelEffectsEntry(), "the level's sparks and trails");
  // Draws what every importer above brought; gone first.
  add(orn::frameRenderEntry(), "the frame renderer's port");
}

}  // namespace game
