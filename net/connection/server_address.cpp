/*
 * Picks the server address from the process arguments, the option or a fallback, in that order.
 * The result points at one of these inputs, so the caller's buffer must live as long as the result
 * is used.
 */
#include "net/connection/server_address.h"

#include <cstring>
#include <vector>

#include "app/vels/options.h"
#include "core/vel/process_arguments.h"

namespace net::conx {

const char* selectServerAddress(const char* const* args, std::uint32_t count, const char* option,
                                const char* fallback) {
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!args[i] || std::strcmp(args[i], kServerArgument) != 0) continue;
    if (i + 1 < count && args[i + 1]) return args[i + 1];
    // Only the first match counts: with no value after it, the option is tried next.
    break;
  }
  if (option && *option) return option;
  return fallback;
}

const char* getServerAddress(char* buffer, std::uint32_t capacity, const char* fallback) {
  buffer[0] = '\0';
  vels::addStringOption(nullptr, kServerOption, kServerOptionLength);
  if (!vels::getStringOption(nullptr, kServerOption, buffer, capacity)) buffer[0] = '\0';
  std::vector<const char*> args(vel::getArgCount());
  for (std::uint32_t i = 0; i < args.size(); ++i) args[i] = vel::getArg(i);
  return selectServerAddress(args.data(), static_cast<std::uint32_t>(args.size()), buffer, fallback);
}

}  // namespace net::conx
