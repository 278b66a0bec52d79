#include "app/start/subsystems.h"

#include "app/game/developer_keys.h"
#include "app/start/game.h"
#include "game/effects/level_effects.h"
#include "bindings/root.h"
#include "game/environment/environment_importer.h"
#include "game/level/level.h"
#include "game/loading/start_up.h"
#include "game/occlusion2/start_up.h"
#include "game/ports/script_start.h"
#include "game/render/frame_render.h"
#include "game/volcheck/volume_checker.h"
#include "game/vmrk/start_up.h"
#include "gfx/builtin/builtin_shaders.h"
#include "gfx/font/font_system.h"
#include "gfx/immediate/immediate_renderers.h"
#include "gfx/ornd/debug_draw_system.h"
#include "gfx/particle/anim_directional_params_importer.h"
#include "gfx/system/display_offer.h"
#include "gfx/system/render_system.h"
#include "gfx/tex/texture_system.h"
#include "gfx/vfx/effects_system.h"
#include "gui/fv/flash_system.h"
#include "gui/widget/widget_system.h"
#include "input/start_up.h"
#include "net/race/game_network.h"
#include "scene/datio/spline_importers.h"
#include "sound/game_sound/sound_manager.h"
#include "vehicle/car_path/ai_drivers.h"
#include "vehicle/kit/start_up.h"
#include "vehicle/vehicle_importer.h"

namespace game {

namespace {

// The fast reload starts the bindings on its fresh script state.
struct BindingsStart final : ports::ScriptStart {
  void shutdownScripts() override { orn::luawrap::shutdownScripts(); }
  void initScripts(lua::vm::State* state) override { orn::luawrap::initScripts(state); }
} gBindingsStart;

// The game's own singletons, in their fixed orders. A missing one is named in
// the log; the start-up goes on without it.
bool createGameSubsystems() {
  if (orn::GAME::create()) orn::GAME::get()->CreateSubsystems();
  return true;
}
void destroyGameSubsystems() {
  if (orn::GAME* game = orn::GAME::get()) game->DestroySubsystems();
  orn::GAME::destroy();
}

// Each entry is logged by its name once started; a full table fails the start-up.
void add(gprj::SubsystemEntry entry, const char* name) {
  entry.name = name;
  gprj::APPLICATION_BASE::AddSubsystemEntry(entry);
}

}  // namespace

void addSubsystemGround() {
  add(datio::splineImportersEntry(), "the spline importers");
  add(gfx::system::renderSystemEntry(), "the render system");
  // Over the main window, which the render system shows.
  add(inp::inputDriverEntry(), "the input driver");
  add(inp::inputEntry(), "input and key sequences");
  add(gfx::builtinShadersEntry(), "the built-in shaders");
  add(gfx::immediateRenderersEntry(), "the polygon and line renderers");
  add(gfx::tex::textureSystemEntry(), "the texture system");
  add(font3::fontSystemEntry(), "the font system");
  add(gfx::hudRendererEntry(), "the HUD renderer");
  // Before the physics world, whose bodies use them; gone after it.
  add(game::vehicleKitEntry(), "the vehicle kit's action kind and wheel collides");
  add(game::environmentEntry(), "the environment's node fades");
  add(game::breakOffPartsEntry(), "the break-off parts");
}

void addGameSubsystems() {
  addSubsystemGround();
  add({&createGameSubsystems, &destroyGameSubsystems, nullptr, nullptr, nullptr}, "the game's subsystems");
  // What follows joins the subsystems above to their ports and hooks.
  add(ornd::debugDrawEntry(), "the statistics display");
  add(widget::gui::widgetSystemEntry(), "the widgets' pick list and ports");
  add(fv::movieCacheEntry(), "the movie port");
  // Over the input, the statistics display and the debug drawing.
  add(game::developerKeysEntry(), "the developer keys");
  add(part::animDirectionalParamsEntry(), "the particle parameter importer");
  add(vfx::effectsHolderEntry(), "the effect holders");
  add(game::levelEntry(), "the pictogram");
  add(game::vehicleImporterEntry(), "the vehicles' controllers and cameras");
  add(car_path::aiDriversEntry(), "the computer drivers");
  add(fv::flashViewerEntry(), "the flash movie importer");
  add(vmrk::volumesAndMarkersEntry(), "the volume and marker importers");
  add(volCheck::volumeCheckerEntry(), "the volume checker's switch");
  add(game::occlusionEntry(), "the occlusion port");
  // Opens the race over a room's connexions; the race statistics and the level call it.
  add(rk7net::raceManagerEntry(), "the multiplayer race's ports");
  // Its round of loads starts the level and the statistics; it unloads its
  // files while they still exist.
  add(game::commonDataEntry(), "the common data loader");
  // A level's scripts start, with every binding, before the subsystems that
  // follow and stop after them.
  add(orn::luawrap::scriptsEntry(), "the scripts");
  // Its level set-up builds the sound stack once the scripts run.
  add(game_sound::soundManagerEntry(), "the sound manager's level set-up");
  add(game::effects::levelEffectsEntry(), "the level's sparks and trails");
  // Draws what every importer above brought; gone first.
  add(orn::frameRenderEntry(), "the frame renderer's port");
  game::ports::installScriptStart(&gBindingsStart);
  // The resolution dialog, when a display can show it and the options ask for it.
  gfx::system::setDisplayChooser(&gfx::system::offerDisplayDialog);
}

}  // namespace game
