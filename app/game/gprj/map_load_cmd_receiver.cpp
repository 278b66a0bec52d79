/*
 * Turns the console command into a RequestMap call on the current level loader, which is reached
 * only while that loader is idle.
 */
#include "app/game/gprj/map_load_cmd_receiver.h"

#include "app/game/gprj/loader.h"
#include "app/vel/command_line.h"
#include "core/cstl/strings.h"
#include "core/mem/allocation.h"

namespace gprj {

MapLoadCmdReceiver::MapLoadCmdReceiver() : HDL_CMD_MANAGER(kCommandOrder, ornp::getCmdManagerCollection()) {}

MapLoadCmdReceiver* MapLoadCmdReceiver::create() {
  return new (MEM_NEW_IN(mem::getSystemDefaultPool())) MapLoadCmdReceiver();
}

std::int32_t MapLoadCmdReceiver::ExecuteCommand(const char* name, const vel::COMMAND_LINE& cmd) {
  if (cstl::compareNoCase(name, kCommand) != 0) return ornp::kCmdNotMine;
  LOADER* loader = LOADER::Instance();
  if (!loader || loader->State() != LOADER::kIdle) return ornp::kCmdRefused;
  const char* entry = nullptr;
  // The count includes the command word itself: "Map town" gives 2 and leaves the entry null, "Map
  // town gate" gives 3 and passes "gate".
  switch (cmd.Count()) {
    case 2: break;
    case 3: entry = cmd.GetArg(2, true); break;
    default: return ornp::kCmdRefused;
  }
  return loader->RequestMap(cmd.GetArg(1, true), entry) ? ornp::kCmdDone : ornp::kCmdRefused;
}

}  // namespace gprj
