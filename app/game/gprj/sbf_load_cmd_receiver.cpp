/*
 * Carries out three console commands: two load or unload a single file of a scene loader, and one
 * controls the import profiler. For the file commands the name is first looked up among the
 * registered scene loaders, which gives the loader and the file's index in it; the level loader's
 * virtual methods then do the work.
 */
#include "app/game/gprj/sbf_load_cmd_receiver.h"

#include "app/game/gprj/loader.h"
#include "app/vel/command_line.h"
#include "core/cstl/strings.h"
#include "core/mem/allocation.h"
#include "scene/import_profiler.h"
#include "scene/loader_class.h"
#include "fs/text/c_locale.h"

namespace gprj {

namespace {

// Loaders whose primary file or one of whose files has the name.
constexpr std::uint32_t kFindAny = sbf2::LOADER_CLASS::kFindPrimary | sbf2::LOADER_CLASS::kFindFiles;

// index is passed on for FindLoader to fill in; the callers start it at 0. Without a loader
// registry or a file name the answer is null and the command is refused.
sbf2::SBF_LOADER_FAST* findLoader(const char* file, std::uint8_t* index) {
  sbf2::LOADER_CLASS* loaders = sbf2::LOADER_CLASS::instance();
  return loaders && file ? loaders->FindLoader(file, index, kFindAny) : nullptr;
}

std::int32_t answer(bool ok) { return ok ? ornp::kCmdDone : ornp::kCmdRefused; }

std::int32_t loadFile(const vel::COMMAND_LINE& cmd) {
  // The command word counts as an argument, so 3 means the word, the file name and a decimal
  // number.
  if (cmd.Count() != 3) return ornp::kCmdRefused;
  std::uint8_t index = 0;
  sbf2::SBF_LOADER_FAST* loader = findLoader(cmd.GetArg(1, true), &index);
  if (!loader || !LOADER::Instance()) return ornp::kCmdRefused;
  const char* end = nullptr;
  std::int32_t number = fs::text::toInt32(cmd.GetArg(2, true), &end, 10);
  return answer(LOADER::Instance()->LoadSbfFile(loader, index, number));
}

std::int32_t unloadFile(const vel::COMMAND_LINE& cmd) {
  if (cmd.Count() != 2) return ornp::kCmdRefused;
  std::uint8_t index = 0;
  sbf2::SBF_LOADER_FAST* loader = findLoader(cmd.GetArg(1, true), &index);
  if (!loader || !LOADER::Instance()) return ornp::kCmdRefused;
  return answer(LOADER::Instance()->UnloadSbfFile(loader, index));
}

// The bare command prints the report and leaves the switch alone; one word turns the profiler on
// or off, and any other word is refused.
std::int32_t profiler(const vel::COMMAND_LINE& cmd) {
  if (cmd.Count() == 1) {
    sbf2::importProfilerReport();
    return ornp::kCmdDone;
  }
  if (cmd.Count() != 2) return ornp::kCmdRefused;
  const char* word = cmd.GetArg(1, true);
  if (cstl::compareNoCase(word, "on") == 0 || cstl::strCompare(word, "1") == 0) {
    sbf2::importProfilerSwitch(true);
    return ornp::kCmdDone;
  }
  if (cstl::compareNoCase(word, "off") == 0 || cstl::strCompare(word, "0") == 0) {
    sbf2::importProfilerSwitch(false);
    return ornp::kCmdDone;
  }
  return ornp::kCmdRefused;
}

}  // namespace

SbfLoadCmdReceiver::SbfLoadCmdReceiver() : HDL_CMD_MANAGER(kCommandOrder, ornp::getCmdManagerCollection()) {}

SbfLoadCmdReceiver* SbfLoadCmdReceiver::create() {
  return new (MEM_NEW_IN(mem::getSystemDefaultPool())) SbfLoadCmdReceiver();
}

// The case of the command names is ignored. A name that matches none of them answers kCmdNotMine,
// unlike a known command with bad arguments, which is refused.
std::int32_t SbfLoadCmdReceiver::ExecuteCommand(const char* name, const vel::COMMAND_LINE& cmd) {
  if (cstl::compareNoCase(name, "LoadSbfFile") == 0) return loadFile(cmd);
  if (cstl::compareNoCase(name, "UnLoadSbfFile") == 0) return unloadFile(cmd);
  if (cstl::compareNoCase(name, "ImporterProfiler") == 0) return profiler(cmd);
  return ornp::kCmdNotMine;
}

}  // namespace gprj
