// The game's entry: one application object, run once. The same program is the
// crash and assertion reporter when started as one, before any start-up step.
#include "app/game/orn/application.h"
#include "bindings/root.h"
#include "game/environment/environment_importer.h"
#include "game/gs/game_stat_importer.h"
#include "game/level/mesh_import.h"
#include "game/physics/level_physics.h"
#include "game/records/described_importers.h"
#include "game/rubbish_grass/start_up.h"
#include "game/static_shadows/static_shadows_importer.h"
#include "game/vmrk/start_up.h"
#include "gfx/builtin/builtin_shaders.h"
#include "gfx/font/font_system.h"
#include "gfx/immediate/immediate_renderers.h"
#include "gfx/ornd/debug_draw_system.h"
#include "gfx/particle/anim_directional_params_importer.h"
#include "gfx/sfx/sun_system.h"
#include "gfx/system/display_offer.h"
#include "gfx/system/render_system.h"
#include "gfx/tex/texture_system.h"
#include "gfx/vfx/effects_system.h"
#include "nav/nav_mesh.h"
#include "platform/crash/reporter.h"
#include "sound/game_sound/sound_manager.h"

namespace {
orn::APPLICATION gApplication;
}

int main(int argc, char** argv) {
  if (int rc = platform::crash::reporterMain(argc, argv); rc >= 0) return rc;
  // First in, last out: the objects that take these records link to them when made.
  gprj::APPLICATION_BASE::AddSubsystemEntry(game::describedImportersEntry());
  gprj::APPLICATION_BASE::AddSubsystemEntry(gfx::system::renderSystemEntry());
  gprj::APPLICATION_BASE::AddSubsystemEntry(gfx::builtinShadersEntry());
  gprj::APPLICATION_BASE::AddSubsystemEntry(gfx::immediateRenderersEntry());
  gprj::APPLICATION_BASE::AddSubsystemEntry(gfx::tex::textureSystemEntry());
  gprj::APPLICATION_BASE::AddSubsystemEntry(font3::fontSystemEntry());
  gprj::APPLICATION_BASE::AddSubsystemEntry(gfx::hudRendererEntry());
  gprj::APPLICATION_BASE::AddSubsystemEntry(ornd::debugDrawEntry());
  gprj::APPLICATION_BASE::AddSubsystemEntry(part::animDirectionalParamsEntry());
  gprj::APPLICATION_BASE::AddSubsystemEntry(vfx::effectsHolderEntry());
  gprj::APPLICATION_BASE::AddSubsystemEntry(sfx::sunSystemEntry());
  gprj::APPLICATION_BASE::AddSubsystemEntry(nav::navMeshEntry());
  // Before the level and the importers that add bodies, gone after them.
  gprj::APPLICATION_BASE::AddSubsystemEntry(game::physics::physicsWorldEntry());
  gprj::APPLICATION_BASE::AddSubsystemEntry(game::meshImportEntry());
  gprj::APPLICATION_BASE::AddSubsystemEntry(game::environmentEntry());
  gprj::APPLICATION_BASE::AddSubsystemEntry(vmrk::volumesAndMarkersEntry());
  gprj::APPLICATION_BASE::AddSubsystemEntry(game::rubbishAndGrassEntry());
  gprj::APPLICATION_BASE::AddSubsystemEntry(game::staticShadowsEntry());
  // Its lap volumes are the level's volumes.
  gprj::APPLICATION_BASE::AddSubsystemEntry(gs::raceStatisticsEntry());
  // A level's scripts start, with every binding, before the subsystems that
  // follow and stop after them.
  gprj::APPLICATION_BASE::AddSubsystemEntry(orn::luawrap::scriptsEntry());
  // After the options; its level set-up builds the sound stack once the scripts run.
  gprj::APPLICATION_BASE::AddSubsystemEntry(game_sound::soundManagerEntry());
  // The resolution dialog, when a display can show it and the options ask for it.
  gfx::system::setDisplayChooser(&gfx::system::offerDisplayDialog);
  return orn::RunApplication(gApplication);
}
