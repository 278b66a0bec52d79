#pragma once

#include <cstdint>

#include "app/ornp/hdl_cmd_manager.h"

namespace inp {

inline constexpr std::uint32_t kKeySeqCommandOrder = 500;

// The console command "KeySeq name", which fires a registered sequence.
class KeySequenceHandler : public ornp::HDL_CMD_MANAGER {
 public:
  KeySequenceHandler();

  std::int32_t ExecuteCommand(const char* name, const vel::COMMAND_LINE& cmd) override;
};

}  // namespace inp
