#pragma once

#include <cstddef>

struct lua_State;

namespace lua::vm {

// One line "source(line):function\r\n" per stack level of the thread (the
// main state's when null), most recent first; stops at the first line that
// does not fit whole. Returns the characters written; 0 without a state.
std::size_t dumpCallStack(char* buffer, std::size_t size, lua_State* thread);
// Sends the thread's call stack to the log at debug level, when the
// traceback reference exists.
void dumpCurrentCallStack(lua_State* thread);

}  // namespace lua::vm
