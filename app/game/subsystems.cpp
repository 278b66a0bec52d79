#include "app/game/subsystems.h"

#include "app/game/developer_keys.h"
#include "app/orn/game_events_start_up.h"
#include "game/effects/level_effects.h"
#include "game/effects/sparks_manager.h"
#include "game/effects/trail_import.h"
#include "game/effects/vfx_stub_import.h"
#include "game/environment/environment_importer.h"
#include "game/camera/game_camera.h"
#include "game/gs/game_stat_importer.h"
#include "game/level/level.h"
#include "game/level/mesh_import.h"
#include "game/npc/npc_importers.h"
#include "game/occlusion2/start_up.h"
#include "game/physics/level_physics.h"
#include "game/records/described_importers.h"
#include "game/render/frame_render.h"
#include "game/render/start_up.h"
#include "game/rubbish_grass/start_up.h"
#include "game/static_shadows/static_shadows_importer.h"
#include "game/volcheck/volume_checker.h"
#include "game/water/water_importer.h"
#include "gfx/ornd/debug_draw_system.h"
#include "gfx/sfx/sun_system.h"
#include "gfx/ts/texture_stub.h"
#include "gui/fv/flash_system.h"
#include "gui/widget/widget_system.h"
#include "net/race/game_network.h"
#include "net/race/lobby_mng.h"
#include "nav/nav_mesh.h"
#include "sound/game_sound/sound_manager.h"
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

void addGameSubsystems() {
  // First in, last out: the objects that take these records link to them when made.
  add(game::describedImportersEntry(), "the described-record importers");
  add(orn::gameEventsEntry(), "the game event manager and the \"toLua\" call group");
  add(ts::textureStubEntry(), "the texture stub importer");
  add(ornd::debugDrawEntry(), "debug drawing");
  // After the event hub, which hears every delivered widget signal.
  add(widget::gui::widgetSystemEntry(), "the widget input, factory, signals and importer");
  // Before the level, which takes its trophy movie from it.
  add(fv::movieCacheEntry(), "the movie cache");
  // Over the input, the statistics display and the debug drawing.
  add(game::developerKeysEntry(), "the developer keys");
  add(sfx::sunSystemEntry(), "the sun system");
  add(nav::navMeshEntry(), "the navigation mesh importer");
  // Before the level and the importers that add bodies, gone after them.
  add(game::vehicleKitEntry(), "the vehicle kit's action kind and wheel collides");
  add(game::physics::physicsWorldEntry(), "the physics world");
  add(game::levelEntry(), "the level");
  // The level fills the game camera; the free camera looks at the level's world.
  add(camera::camerasEntry(), "the game camera and the free camera");
  add(game::meshImportEntry(), "the mesh importer");
  add(game::environmentEntry(), "the environment importer");
  // The cars, and the game world's port to them.
  add(game::vehicleImporterEntry(), "the vehicle importer");
  add(car_path::aiDriversEntry(), "the computer drivers, the respawn-profile importer and the profile writer");
  add(fv::flashViewerEntry(), "the flash movie and flash viewer importers");
  // The people's and animals' records; their NPCs are environment objects.
  add(game::npc::npcImportersEntry(), "the people's and animals' importers");
  add(volCheck::volumeCheckerEntry(), "the volume checker");
  add(vfx_stub::vfxStubEntry(), "the effect stub");
  add(game::rubbishAndGrassEntry(), "the grass and rubbish importers");
  add(game::occlusionEntry(), "the occlusion importers");
  add(game::staticShadowsEntry(), "the static shadows importer");
  add(game::waterEntry(), "the water importer");
  add(game::sparksEntry(), "the sparks");
  // Its lap volumes are the level's volumes.
  add(gs::raceStatisticsEntry(), "the race statistics");
  // Opens the race over a room's connexions; closes its lobby after the race is gone.
  add(net::lobby::lobbyManagerEntry(), "the lobby manager");
  // The race statistics and the level call it; it calls them back.
  add(rk7net::raceManagerEntry(), "the multiplayer race manager");
  // After the options; its level set-up builds the sound stack once the scripts run.
  add(game_sound::soundManagerEntry(), "the sound manager");
  add(trail::trailsEntry(), "the trails");
  add(game::effects::levelEffectsEntry(), "the level's sparks and trails");
  add(game::overlaysEntry(), "the minimap importer and the screen fader");
  // Draws what every importer above brought; gone first.
  add(orn::frameRenderEntry(), "the frame renderer");
}

}  // namespace game
