/*
 * Passes a message to the log sink under the script channel.
 */
#include "script/lua/system/log_output.h"

#include "core/log/log_sink.h"

namespace lua::system {

void writeLog(std::uint32_t level, const char* text) { vel::logSink(level, kLogChannel, text); }

}  // namespace lua::system
