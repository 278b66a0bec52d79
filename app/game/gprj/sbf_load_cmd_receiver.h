#pragma once

#include <cstdint>

#include "app/ornp/hdl_cmd_manager.h"

namespace gprj {

// The console commands on the level's scene files: "LoadSbfFile FILE NUMBER"
// and "UnLoadSbfFile FILE" (passed to the level loader for the scene loader
// holding the file), and "ImporterProfiler [on|off|1|0]" (no word: the report).
class SbfLoadCmdReceiver : public ornp::HDL_CMD_MANAGER {
 public:
  static constexpr std::uint32_t kCommandOrder = 601;

  SbfLoadCmdReceiver();
  std::int32_t ExecuteCommand(const char* name, const vel::COMMAND_LINE& cmd) override;

  // One from the default pool, or null.
  static SbfLoadCmdReceiver* create();
};

}  // namespace gprj
