#pragma once

#include <cstddef>
#include <cstdint>

#include "core/cstl/singleton.h"
#include "core/vel/path.h"

namespace fs {
class DRIVE;
}
namespace vel {
class COMMAND_LINE;
}

namespace gprj {

class _CONFIG_PARAMS_IMP;

// The configuration service: developer mode and the background flag (kept in
// config_flags.h, where the window reads them), the configuration folder, the
// named search folders of "Dir", the "Set"/"SetEx" commands and the command
// scripts. Created after the file system; main thread only.
class CONFIG_PARAMS : public cstl::Singleton<CONFIG_PARAMS> {
 public:
  // Result buffers of FindFile hold this many bytes.
  static constexpr std::size_t kResultCapacity = vel::path::kMaxPath;
  // Longer lines of a command script are reported and skipped.
  static constexpr std::size_t kScriptLineCapacity = 260;

  // "-dev" sets developer mode and the background flag; "-ini" names the
  // configuration folder (see resolveConfigFolder).
  CONFIG_PARAMS(const vel::COMMAND_LINE* commandLine, const char* programFolder);
  ~CONFIG_PARAMS();
  CONFIG_PARAMS(const CONFIG_PARAMS&) = delete;
  CONFIG_PARAMS& operator=(const CONFIG_PARAMS&) = delete;

  bool IsDevMode() const;
  // Null without an implementation; empty when no folder could be named.
  const char* GetIniFolder() const;
  bool AddFolder(const char* name, const char* path, std::int32_t level);
  // The path of the index-th entry (from 0, in table order) of that name
  // (ASCII case ignored) and level; null when there is none.
  const char* EnumFolder(const char* name, std::int32_t index, std::int32_t level, fs::DRIVE** drive = nullptr) const;
  // The first existing file of that name (its extension replaced when
  // newExtension is given) in the folders of that name, highest level first,
  // into result (kResultCapacity bytes). With tryAsIs the name itself is
  // tried first. A result that does not fit is no result.
  bool FindFile(char* result, const char* folder, const char* fileName, const char* newExtension,
                std::int32_t highestLevel, bool tryAsIs) const;
  // Runs a command script of the tree, one console command a line; '#'
  // starts a comment line. A missing or empty script runs nothing and
  // succeeds; a script that cannot be read runs nothing and fails.
  bool RunScript(const char* path) const;

  // The key sequence to register for the service: "back" in developer mode,
  // else null. Its recognition goes to _CONFIG_PARAMS_IMP::onSequence.
  const char* KeySequence() const;
  _CONFIG_PARAMS_IMP* Implementation() const { return imp_; }

 private:
  _CONFIG_PARAMS_IMP* imp_ = nullptr;
};

}  // namespace gprj
