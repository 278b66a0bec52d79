/*
 * Answers the console command by firing the named sequence, and tells the dispatcher whether the
 * command was foreign, done or refused.
 */
#include "input/inp/key_sequence_handler.h"

#include "app/vel/command_line.h"
#include "core/cstl/strings.h"
#include "input/inp/key_seq_system.h"

namespace inp {

KeySequenceHandler::KeySequenceHandler() : HDL_CMD_MANAGER(kKeySeqCommandOrder, ornp::getCmdManagerCollection()) {}

std::int32_t KeySequenceHandler::ExecuteCommand(const char* name, const vel::COMMAND_LINE& cmd) {
  if (!name || cstl::compareNoCase(name, "KeySeq") != 0) return ornp::kCmdNotMine;
  // The count includes the command name, so exactly one argument passes.
  if (cmd.Count() != 2) return ornp::kCmdRefused;
  return KeySeqSystem::trigger(cmd.GetArg(1, true)) ? ornp::kCmdDone : ornp::kCmdRefused;
}

}  // namespace inp
