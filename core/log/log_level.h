#pragma once

#include <cstdint>

// Message levels, shared by the log tracers, text output and traces.
namespace vel {

enum MessageLevel : std::uint32_t {
  MSG_FATAL = 0,
  MSG_CRITICAL = 1,
  MSG_ERROR = 2,
  MSG_WARNING = 3,
  MSG_REPORT = 4,
  MSG_INFO = 5,
  MSG_DEBUG = 6,
  MSG_LOG_MAX = 7,  // no level
  MSG_LOG_DEFAULT_LEVEL = 4
};

// The level whose name ("Fatal" ... "Debug") equals the text, ASCII case aside; 7 otherwise.
std::uint32_t logLevelFromName(const char* name);
// "Fatal" ... "Debug"; "" for 7 and above.
const char* logLevelName(std::uint32_t level);
const char* logLevelPlainName(std::uint32_t level);
// "Fatal ####" ... "Debug     ", for the debugger and printf formats.
const char* logLevelPaddedName(std::uint32_t level);

}  // namespace vel
