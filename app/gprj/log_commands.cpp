/*
 * Keeps one console-command handler, built on request in the system pool, which answers every
 * command as not its own.
 */
#include "app/gprj/log_commands.h"

#include "core/mem/allocation.h"

namespace gprj {

namespace {
_LOG_COMMANDS* gLogCommands = nullptr;
}

_LOG_COMMANDS::_LOG_COMMANDS() : ornp::HDL_CMD_MANAGER(kOrder, ornp::getCmdManagerCollection()) {}

std::int32_t _LOG_COMMANDS::ExecuteCommand(const char*, const vel::COMMAND_LINE&) {
  // The commands steer the project tracer; without one every command belongs to someone else.
  return ornp::kCmdNotMine;
}

bool createLogCommands() {
  if (gLogCommands) return true;
  void* block = mem::allocate(sizeof(_LOG_COMMANDS), mem::kPool, mem::ownCodeAddress(), mem::getSystemDefaultPool());
  // A failed allocation leaves the pointer null, so the answer is false and a later call tries
  // again.
  gLogCommands = block ? new (block) _LOG_COMMANDS : nullptr;
  return gLogCommands != nullptr;
}

void destroyLogCommands() {
  if (!gLogCommands) return;
  mem::deleteFromPool(gLogCommands, mem::getSystemDefaultPool(), mem::ownCodeAddress());
  // Without this reset a later create would answer true for the deleted handler.
  gLogCommands = nullptr;
}

}  // namespace gprj
