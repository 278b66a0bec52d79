/*
 * Handles two console commands by name, ignoring case, and answers other names with kCmdNotMine.
 * NetCfg checks its arguments and stores a name and the start of a file in the handler, where
 * netName and netValue read them. SystemHolder keeps the single handler, and get returns null
 * until create has made it.
 */
#include "net/console_network/game/command_handler.h"

#include <cstring>
#include <new>

#include "app/vel/command_line.h"
#include "core/cstl/strings.h"
#include "fs/drives/system.h"
#include "fs/streams/file_stream.h"

namespace con::game {

namespace {

_SystemImp* handler = nullptr;

}  // namespace

_SystemImp::_SystemImp() : HDL_CMD_MANAGER(kOrder, ornp::getCmdManagerCollection()) {}

std::int32_t _SystemImp::ExecuteCommand(const char* name, const vel::COMMAND_LINE& cmd) {
  if (cstl::compareNoCase(name, "NetCfg") == 0) return netCfg(cmd);
  // The key is a secret: it is checked for presence only, never kept or shown.
  if (cstl::compareNoCase(name, "WpaKey") == 0) return cmd.Count() == 2 ? ornp::kCmdDone : ornp::kCmdRefused;
  return ornp::kCmdNotMine;
}

std::int32_t _SystemImp::netCfg(const vel::COMMAND_LINE& cmd) {
  if (cmd.Count() != 3) return ornp::kCmdRefused;
  const char* name = cmd.GetArg(1, true);
  // At most 255 characters fit beside the terminator; a longer name is refused, not cut.
  if (!name || std::strlen(name) >= kNameSize) return ornp::kCmdRefused;
  cstl::copyStringBounded(netName_, name, kNameSize);
  fs::FILE_STREAM* file = fs::System::OpenFileReadMem(cmd.GetArg(2, true));
  if (!file) return ornp::kCmdRefused;
  // Starts as zeros, so the bytes a short file does not fill stay zero: 20 bytes read leave 12
  // zeros.
  std::uint8_t value[kValueSize] = {};
  file->Read(value, kValueSize);
  file->Close();
  std::memcpy(netValue_, value, kValueSize);
  return ornp::kCmdDone;
}

bool SystemHolder::create() {
  if (!handler) handler = new (std::nothrow) _SystemImp;
  return handler != nullptr;
}

void SystemHolder::destroy() {
  delete handler;
  handler = nullptr;
}

_SystemImp* SystemHolder::get() { return handler; }

}  // namespace con::game
