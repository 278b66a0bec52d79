/*
 * Turns level numbers into names and a name back into its number, using two tables indexed by
 * level.
 */
#include "core/log/log_level.h"

#include "core/cstl/strings.h"

namespace vel {

namespace {
// Entry order must follow MessageLevel, and both tables need one entry for each value below
// MSG_LOG_MAX, since the functions check an index only against that constant.
constexpr const char* kPlainNames[] = {"Fatal", "Critical", "Error", "Warning", "Report", "Info", "Debug"};
constexpr const char* kPaddedNames[] = {"Fatal ####", "Critic ###", "Error  ###", "Warning ##",
                                        "Report    ", "Info      ", "Debug     "};
}  // namespace

std::uint32_t logLevelFromName(const char* name) {
  if (!name || !*name) return MSG_LOG_MAX;
  for (std::uint32_t i = 0; i < MSG_LOG_MAX; ++i)
    if (cstl::compareNoCase(name, kPlainNames[i]) == 0) return i;
  return MSG_LOG_MAX;
}

const char* logLevelName(std::uint32_t level) { return logLevelPlainName(level); }
const char* logLevelPlainName(std::uint32_t level) { return level < MSG_LOG_MAX ? kPlainNames[level] : ""; }
const char* logLevelPaddedName(std::uint32_t level) { return level < MSG_LOG_MAX ? kPaddedNames[level] : ""; }

}  // namespace vel
