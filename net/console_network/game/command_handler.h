#pragma once

#include <cstdint>

#include "app/ornp/hdl_cmd_manager.h"

namespace con::game {

// The console commands "NetCfg NAME FILE" (keeps the name and the file's
// first 32 bytes) and "WpaKey KEY" (accepts a key and keeps nothing of it).
class _SystemImp : public ornp::HDL_CMD_MANAGER {
 public:
  static constexpr std::uint32_t kOrder = 500;
  static constexpr std::uint32_t kNameSize = 256;
  static constexpr std::uint32_t kValueSize = 32;

  _SystemImp();
  std::int32_t ExecuteCommand(const char* name, const vel::COMMAND_LINE& cmd) override;

  bool ready() const { return ready_; }
  const char* netName() const { return netName_; }
  const std::uint8_t* netValue() const { return netValue_; }

 private:
  std::int32_t netCfg(const vel::COMMAND_LINE& cmd);

  bool ready_ = true;
  char netName_[kNameSize] = {};
  std::uint8_t netValue_[kValueSize] = {};
};

// The one command handler of the game, made at start-up.
class SystemHolder {
 public:
  // Makes the handler unless it exists; false when it cannot be made.
  static bool create();
  static void destroy();
  // The handler, or null.
  static _SystemImp* get();
};

}  // namespace con::game
