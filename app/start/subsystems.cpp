/*
 * Starts and stops what surrounds the game's subsystems, in two numbered sequences: the ground
 * before them and the ports after them. Both go through started, which numbers the step in the
 * shared gStep, asks stepMayRun, calls the start function and logs or reports the outcome. The
 * calls are chained with &&, so the first failure ends its sequence. The stop functions mirror the
 * starts exactly and keep no record of how far a start came.
 */
#include "app/start/subsystems.h"

#include "app/game/developer_keys.h"
#include "app/gprj/application.h"
#include "app/gprj/config_flags.h"
#include "app/start/game.h"
#include "core/log/log_level.h"
#include "core/log/log_sink.h"
#include "game/effects/level_effects.h"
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

namespace orn {

namespace {

// The probe numbers these starts from here on, in start-up order.
int gStep = 0;

// The counter moves first, so a refused step still uses up its number. A step that stepMayRun
// refuses is reported just like one whose start failed, without start being called.
bool started(bool (*start)(), const char* what, const char* failure) {
  if (!stepMayRun(++gStep) || !start()) {
    gprj::reportInitError(0, failure);
    return false;
  }
  vel::logSinkf(gprj::developerMode() ? vel::MSG_REPORT : vel::MSG_INFO, "app", "Started %s", what);
  return true;
}

}  // namespace

bool startSubsystemGround() {
  // One below the first number, because started counts up before it asks: the vehicle kit gets
  // kGroundFirstStep itself and the break-off parts the next, steps 101 and 102 in the process
  // test.
  gStep = kGroundFirstStep - 1;
  // Before the physics world, whose bodies use them; gone after it.
  return started(&game::startVehicleKit, "the vehicle kit's action kind and wheel collides",
                 "The vehicle kit could not be registered") &&
         started(&game::startBreakOffParts, "the break-off parts", "Failed to create the break-off parts");
}

void stopSubsystemGround() {
  game::stopBreakOffParts();
  game::stopVehicleKit();
}

bool startSubsystemPorts() {
  // The twelve starts below take consecutive numbers, 111 to 122 in the process test, so inserting
  // one shifts the number of each start after it.
  gStep = kPortsFirstStep - 1;
  return started(&ornd::startStatDisplay, "the statistics display", "debug draw init failed") &&
         started(&widget::gui::startWidgetSystem, "the widgets' pick list and ports",
                 "Failed to install the widget ports") &&
         started(&fv::startMoviePort, "the movie port", "Failed to install the movie port") &&
         // Over the input, the statistics display and the debug drawing.
         started(&game::startDeveloperKeys, "the developer keys", "developer keys init failed") &&
         started(&game::startVehicleControllers, "the vehicles' controllers and cameras",
                 "Failed to install the vehicles' controller and camera") &&
         started(&car_path::startAiDrivers, "the computer drivers", "Failed to register the computer drivers") &&
         started(&fv::startFlashViewers, "the flash movie importer", "Failed to create the flash movie importer") &&
         started(&volCheck::startVolumeCheckerSwitch, "the volume checker's switch",
                 "Failed to install the volume checker's switch") &&
         started(&game::startOcclusionPort, "the occlusion port", "Failed to install the occlusion port") &&
         // Opens the race over a room's connexions; the race statistics and the level call it.
         started(&rk7net::startRaceManager, "the multiplayer race's ports",
                 "Failed to install the multiplayer race's ports") &&
         started(&game::effects::startLevelEffects, "the level's sparks and trails",
                 "Failed to join the level to its sparks and trails") &&
         // Draws what every importer above brought; gone first.
         started(&orn::startFrameRenderPort, "the frame renderer's port", "Failed to install the frame renderer's port");
}

// A start added above needs its stop at the mirrored place here, so that nothing is taken down
// before what was started over it.
void stopSubsystemPorts() {
  stopFrameRenderPort();
  game::effects::stopLevelEffects();
  rk7net::stopRaceManager();
  game::stopOcclusionPort();
  volCheck::stopVolumeCheckerSwitch();
  fv::stopFlashViewers();
  car_path::stopAiDrivers();
  game::stopVehicleControllers();
  game::stopDeveloperKeys();
  fv::stopMoviePort();
  widget::gui::stopWidgetSystem();
  ornd::stopStatDisplay();
}

}  // namespace orn
