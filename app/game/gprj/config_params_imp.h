#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/ornp/hdl_cmd_manager.h"
#include "fs/drives/system.h"

namespace fs {
class DRIVE;
}

namespace gprj {

// The configuration service's console commands "Dir", "Background", "Set"
// and "SetEx" (order 500), its folder table and configuration folder, and the
// owner of the level loader's command receivers.
class _CONFIG_PARAMS_IMP : public ornp::HDL_CMD_MANAGER {
 public:
  static constexpr std::uint32_t kCommandOrder = 500;
  static constexpr std::size_t kMaxFolders = 50;
  // Text options that "Set" creates hold at most this many bytes.
  static constexpr std::uint16_t kSetStringLength = 256;

  struct Folder {
    std::string name;
    std::string path;
    std::int32_t level;
    fs::DRIVE* drive;
  };

  _CONFIG_PARAMS_IMP(const vel::COMMAND_LINE* commandLine, const char* programFolder);
  ~_CONFIG_PARAMS_IMP() override;

  std::int32_t ExecuteCommand(const char* name, const vel::COMMAND_LINE& cmd) override;

  // Refuses null texts and a full table; "./" and ".\" paths lie in the
  // configuration folder. A path no drive owns adds nothing.
  bool AddFolder(const char* name, const char* path, std::int32_t level);
  const std::vector<Folder>& Folders() const { return folders_; }
  const char* IniFolder() const { return iniFolder_; }

  // A recognised key sequence: "back" (ASCII case ignored) inverts the
  // background flag, any other is ignored.
  void onSequence(const char* sequence);

  // The level loader's "Map" and scene-file receivers, from the default
  // pool: deleted with the implementation.
  void AdoptReceivers(ornp::HDL_CMD_MANAGER* mapReceiver, ornp::HDL_CMD_MANAGER* sbfReceiver);

 private:
  std::int32_t SetOption(const char* group, const vel::COMMAND_LINE& cmd, std::int32_t first);

  std::vector<Folder> folders_;
  char iniFolder_[fs::kHostPathCapacity] = {};
  ornp::HDL_CMD_MANAGER* mapReceiver_ = nullptr;
  ornp::HDL_CMD_MANAGER* sbfReceiver_ = nullptr;
};

}  // namespace gprj
