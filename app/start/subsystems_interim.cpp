// Development scaffold until the subsystem creation lands: the remaining entry table.
#include "app/game/subsystems.h"
#include "app/gprj/application_base.h"
#include "app/orn/os_handler.h"
#include "app/start/game.h"
#include "input/caps/controller_caps.h"
#include "input/vdm/game_vibra_system.h"

namespace orn {

bool GAME::CreateSubsystems() {
  gprj::APPLICATION_BASE::ClearSubsystemEntries();
  game::addGameSubsystems();
  bool ok = caps::ControllerCaps::create() && vdm::GameVibraSystem::create();
  // StartSubsystems, like createOsHandler below, stands to the left of && and so runs even after
  // an earlier failure. The vibration system above is different: it is made only once
  // ControllerCaps has been.
  ok = gprj::currentFrameworkBase()->StartSubsystems() && ok;
  return createOsHandler() && ok;
}

void GAME::DestroySubsystems() {
  destroyOsHandler();
  gprj::currentFrameworkBase()->ShutdownSubsystems();
  vdm::GameVibraSystem::destroy();
  caps::ControllerCaps::destroy();
}

}  // namespace orn
