#pragma once

#include <cstdint>

#include "app/ornp/hdl_cmd_manager.h"

namespace gprj {

// The console command "Map NAME [ENTRY]": a request to the level loader.
// Answers 1 while the loader is busy, for a wrong argument count and when the
// loader refuses the request.
class MapLoadCmdReceiver : public ornp::HDL_CMD_MANAGER {
 public:
  static constexpr std::uint32_t kCommandOrder = 600;
  static constexpr char kCommand[] = "Map";

  MapLoadCmdReceiver();
  std::int32_t ExecuteCommand(const char* name, const vel::COMMAND_LINE& cmd) override;

  // One from the default pool, or null.
  static MapLoadCmdReceiver* create();
};

}  // namespace gprj
