/*
 * Turns the call stack of a Lua thread into text, for a caller's buffer or for the log. The log
 * path goes through the same function with a buffer on the C stack, so a deep stack is cut after
 * its most recent levels.
 */
#include "script/lua/vm/call_stack.h"

#include <lua.hpp>

#include "core/log/log_level.h"
#include "core/sys/format.h"
#include "script/lua/system/log_output.h"
#include "script/lua/system/script_system.h"
#include "script/lua/vm/state.h"
#include "script/lua/vm/traceback_ref.h"

namespace lua::vm {

namespace {
constexpr std::size_t kDumpCapacity = 2048;
}

std::size_t dumpCallStack(char* buffer, std::size_t size, lua_State* thread) {
  if (!buffer || size == 0) return 0;
  // Leaves a valid empty string when there is no state to walk.
  buffer[0] = '\0';
  if (!thread) {
    State* main = system::mainState();
    if (!main) return 0;
    thread = main->luaState();
  }
  std::size_t length = 0;
  lua_Debug ar;
  for (int level = 0; lua_getstack(thread, level, &ar); ++level) {
    // "S" fills short_src, "l" currentline and "n" name. A C function has no line, so print can
    // show as "[C](-1):print".
    lua_getinfo(thread, "Sln", &ar);
    int n = sys::formatString(buffer + length, size - length, "%s(%d):%s\r\n", ar.short_src, ar.currentline,
                              ar.name ? ar.name : "?");
    // The length is not advanced for a line that did not fit, so it counts whole lines only.
    if (n < 0) break;
    length += static_cast<std::size_t>(n);
  }
  return length;
}

void dumpCurrentCallStack(lua_State* thread) {
  if (!tracebackRef()) return;
  char text[kDumpCapacity];
  if (dumpCallStack(text, sizeof text, thread) != 0) system::writeLog(vel::MSG_DEBUG, text);
}

}  // namespace lua::vm
