/*
 * Reads the command line to decide which pools get a debug or monitor wrapper and which
 * allocations a debug pool breaks on. Both entry points walk the arguments through the reader
 * until it gives null, matching each against one pool's name. Wrapper options match by name
 * prefix, break options by the whole name, and nothing is kept between calls.
 */
#include "core/mem/memory_options.h"

#include <cstdlib>
#include <cstring>

#include "core/crt/log_message.h"
#include "core/mem/pool.h"
#include "core/mem/pools/debug_pool.h"

namespace mem::detail {

namespace {

const char* const kMonitorOptions[] = {"-memmonitor", "-mm"};
const char* const kDebugOptions[] = {"-memdebug", "-md"};
constexpr char kBreakOption[] = "-membreak";
constexpr std::size_t kMaxName = kPoolNameCapacity - 1;

bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// The option applies when the rest after it is empty or begins the pool name.
bool optionApplies(const char* arg, const char* const (&options)[2], const char* name) {
  for (const char* option : options) {
    if (!startsWith(arg, option)) continue;
    const char* rest = arg + std::strlen(option);
    // "-mmphy" leaves "phy", which applies to "physics"; a bare "-mm" applies whatever the name.
    if (*rest == '\0' || startsWith(name, rest)) return true;
  }
  return false;
}

// strtol with base 0; 0 (or a missing key) leaves the setting alone.
long settingValue(const char* settings, const char* key) {
  // Base 0 also takes hexadecimal, so "size=0x40)" gives 64; strtol stops at the bracket.
  const char* at = std::strstr(settings, key);
  return at ? std::strtol(at + std::strlen(key), nullptr, 0) : 0;
}

// The destination is not terminated, hence the length. Both sides are cut to the 47 characters a
// pool keeps, so a longer name still matches.
bool sameName(const char* destination, std::size_t length, const char* name) {
  if (length > kMaxName) length = kMaxName;
  std::size_t nameLength = strnlen(name, kMaxName);
  return length == nameLength && std::strncmp(destination, name, length) == 0;
}

}  // namespace

PoolOptions findPoolOptions(const char* name, ArgReader args) {
  PoolOptions o;
  if (!name) name = "";
  for (std::uint32_t i = 0; const char* arg = args(i); ++i) {
    if (optionApplies(arg, kMonitorOptions, name)) o.monitor = true;
    if (optionApplies(arg, kDebugOptions, name)) o.debug = true;
  }
  return o;
}

void applyBreakOptions(pools::DebugPool& pool, const char* name, ArgReader args) {
  if (!name) name = "";
  for (std::uint32_t i = 0; const char* arg = args(i); ++i) {
    if (!startsWith(arg, kBreakOption)) continue;
    // sizeof counts the terminator, so this points just past the nine characters of the option.
    const char* open = arg + sizeof kBreakOption - 1;
    if (*open != '(') {
      crt::detail::logMessage("missing '(' in argument %d\n", static_cast<int>(i));
      continue;
    }
    if (arg[std::strlen(arg) - 1] != ')') {
      crt::detail::logMessage("missing ')' in argument %d\n", static_cast<int>(i));
      continue;
    }
    const char* semicolon = std::strchr(open + 1, ';');
    if (!semicolon) {
      crt::detail::logMessage("destination not closed by ';' in argument %d\n", static_cast<int>(i));
      continue;
    }
    // "-membreak(physics;size=0x40,number=3)" compares the seven characters of "physics", then
    // sets size 64 and number 3.
    if (!sameName(open + 1, static_cast<std::size_t>(semicolon - open - 1), name)) continue;
    const char* settings = semicolon + 1;
    if (long v = settingValue(settings, "address=")) pool.setBreakAddress(static_cast<std::uintptr_t>(v));
    if (long v = settingValue(settings, "size=")) pool.setBreakSize(static_cast<std::uint32_t>(v));
    if (long v = settingValue(settings, "number=")) pool.setBreakNumber(static_cast<std::uint32_t>(v));
  }
}

}  // namespace mem::detail
