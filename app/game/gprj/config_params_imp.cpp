/*
 * Serves the console commands that add search folders and change options, and keeps the results
 * the configuration service reads back. The constructor registers the object as a command handler,
 * settles the configuration folder and takes over the two load receivers, which the destructor
 * deletes. ExecuteCommand checks the argument counts and passes the work to AddFolder and
 * SetOption. Its answer distinguishes a command that was carried out, one that was refused and one
 * that belongs to another handler.
 */
#include "app/game/gprj/config_params_imp.h"

#include <cstring>

#include "app/game/gprj/config_folder.h"
#include "app/game/gprj/map_load_cmd_receiver.h"
#include "app/game/gprj/sbf_load_cmd_receiver.h"
#include "app/gprj/config_flags.h"
#include "app/vel/command_line.h"
#include "app/vels/options.h"
#include "core/cstl/strings.h"
#include "core/mem/allocation.h"
#include "fs/drives/system.h"
#include "fs/text/c_locale.h"

namespace gprj {

namespace {

// atoi's reading of a number, saturating instead of overflowing.
std::int32_t toInt(const char* text) {
  const char* end = nullptr;
  return text ? fs::text::toInt32(text, &end, 10) : 0;
}

bool isNumberStart(char c) { return (c >= '0' && c <= '9') || c == '-'; }

// Deletes a receiver the level loader handed over; it came from the default pool.
void deleteReceiver(ornp::HDL_CMD_MANAGER*& receiver) {
  mem::deleteFromPool(receiver, mem::getSystemDefaultPool(), mem::ownCodeAddress());
  receiver = nullptr;
}

}  // namespace

_CONFIG_PARAMS_IMP::_CONFIG_PARAMS_IMP(const vel::COMMAND_LINE* commandLine, const char* programFolder)
    : HDL_CMD_MANAGER(kCommandOrder, ornp::getCmdManagerCollection()) {
  // A failure needs no handling here: it leaves iniFolder_ empty, and AddFolder then refuses paths
  // that begin with "./".
  resolveConfigFolder(commandLine, programFolder, iniFolder_, sizeof iniFolder_);
  AdoptReceivers(MapLoadCmdReceiver::create(), SbfLoadCmdReceiver::create());
}

_CONFIG_PARAMS_IMP::~_CONFIG_PARAMS_IMP() {
  deleteReceiver(sbfReceiver_);
  deleteReceiver(mapReceiver_);
}

void _CONFIG_PARAMS_IMP::AdoptReceivers(ornp::HDL_CMD_MANAGER* mapReceiver, ornp::HDL_CMD_MANAGER* sbfReceiver) {
  // The comparison keeps a receiver that is handed over a second time from being deleted while it
  // is still in use.
  if (mapReceiver != mapReceiver_) deleteReceiver(mapReceiver_);
  if (sbfReceiver != sbfReceiver_) deleteReceiver(sbfReceiver_);
  mapReceiver_ = mapReceiver;
  sbfReceiver_ = sbfReceiver;
}

bool _CONFIG_PARAMS_IMP::AddFolder(const char* name, const char* path, std::int32_t level) {
  // The table is bounded at kMaxFolders entries, and a refused folder leaves it unchanged.
  if (!name || !path || folders_.size() >= kMaxFolders) return false;
  std::string full = path;
  if (path[0] == '.' && (path[1] == '/' || path[1] == '\\')) {
    // Without a configuration folder the rest would name a folder at the root.
    if (!iniFolder_[0]) return false;
    // Skipping only the dot keeps the separator: "./data" with the folder "/home/u/cfg" becomes
    // "/home/u/cfg/data".
    full = std::string(iniFolder_) + (path + 1);
  }
  fs::DRIVE* drive = fs::System::FindDrive(full.c_str());
  // FindFile calls the stored drive without testing it, so an entry without a drive must not get
  // into the table.
  if (!drive) return false;
  // Equal names and levels are not merged; they stay separate entries and are searched in the
  // order they were added.
  folders_.push_back({name, full, level, drive});
  return true;
}

void _CONFIG_PARAMS_IMP::onSequence(const char* sequence) {
  if (sequence && cstl::compareNoCase(sequence, "back") == 0) setBackgroundFlag(!backgroundFlag());
}

std::int32_t _CONFIG_PARAMS_IMP::SetOption(const char* group, const vel::COMMAND_LINE& cmd, std::int32_t first) {
  // A named group has to exist already; options are created on demand, groups are not.
  if (group && !vels::findOptionGroup(group)) return ornp::kCmdRefused;
  const char* name = cmd.GetArg(first, true);
  // The value is fetched with its quotes, because they decide the type: 5 makes an integer option
  // and "5" a text option.
  const char* value = cmd.GetArg(first + 1);
  if (!name || !name[0] || !value) return ornp::kCmdRefused;
  vels::OPTION_GROUP* record = vels::findOptionGroup(group);
  bool exists = vels::findOption(record, name, false) != nullptr;
  if (value[0] == '"') {
    const char* text = cmd.GetArg(first + 1, true);
    if (text == value) return ornp::kCmdRefused;  // a lone quote has no unquoted form
    // The option is added only when it is missing, so an existing one keeps its type and its
    // length.
    if (!exists && !vels::addStringOption(group, name, kSetStringLength)) return ornp::kCmdRefused;
    vels::writeStringOption(group, name, text);
    return ornp::kCmdDone;
  }
  if (!exists && !vels::addIntOption(group, name)) return ornp::kCmdRefused;
  std::int32_t number;
  // A digit or a minus sign leads to a number; the only words accepted are "on" for 1 and "off"
  // for 0.
  if (isNumberStart(value[0])) {
    number = toInt(value);
  } else if (cstl::compareNoCase(value, "on") == 0) {
    number = 1;
  } else if (cstl::compareNoCase(value, "off") == 0) {
    number = 0;
  } else {
    return ornp::kCmdRefused;
  }
  // A write to an option of another type changes nothing and still counts as done.
  vels::writeIntOption(group, name, number);
  return ornp::kCmdDone;
}

std::int32_t _CONFIG_PARAMS_IMP::ExecuteCommand(const char* name, const vel::COMMAND_LINE& cmd) {
  if (!name) return ornp::kCmdNotMine;
  std::int32_t count = cmd.Count();
  if (cstl::compareNoCase(name, "Dir") == 0) {
    if (count != 3 && count != 4) return ornp::kCmdRefused;
    // The count includes the command's own name, so "Dir maps ./maps 2" has four arguments and
    // level 2, and without the last one the level is 0.
    std::int32_t level = count == 4 ? toInt(cmd.GetArg(3, true)) : 0;
    return AddFolder(cmd.GetArg(1, true), cmd.GetArg(2, true), level) ? ornp::kCmdDone : ornp::kCmdRefused;
  }
  if (cstl::compareNoCase(name, "Background") == 0) {
    if (count != 2) return ornp::kCmdRefused;
    setBackgroundFlag(toInt(cmd.GetArg(1, true)) != 0);
    return ornp::kCmdDone;
  }
  if (cstl::compareNoCase(name, "Set") == 0) {
    // Alone it would list the default group, but there is nothing to show a list on.
    if (count == 1) return ornp::kCmdDone;
    return count == 3 ? SetOption(nullptr, cmd, 1) : ornp::kCmdNotMine;
  }
  // The group takes up argument 1 here, so the option's name starts at 2 instead of 1.
  if (cstl::compareNoCase(name, "SetEx") == 0)
    return count == 4 ? SetOption(cmd.GetArg(1, true), cmd, 2) : ornp::kCmdNotMine;
  return ornp::kCmdNotMine;
}

}  // namespace gprj
