#pragma once

#include "app/ornp/hdl_cmd_manager.h"

namespace gprj {

// The console commands "DebugLevel" and "Log" ("Include", "Flush", "Stop")
// that steer a project tracer. None is installed, so they are not ours.
class _LOG_COMMANDS : public ornp::HDL_CMD_MANAGER {
 public:
  static constexpr std::uint32_t kOrder = 500;

  _LOG_COMMANDS();
  std::int32_t ExecuteCommand(const char* name, const vel::COMMAND_LINE& cmd) override;
};

bool createLogCommands();
void destroyLogCommands();

}  // namespace gprj
