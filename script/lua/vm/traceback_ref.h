#pragma once

#include <cstdint>

struct lua_State;

namespace lua::vm {

class State;

// The one reference to debug.traceback of the main state, the message
// handler of the system's protected calls.
class TracebackRef {
 public:
  explicit TracebackRef(State* state);
  TracebackRef(const TracebackRef&) = delete;
  TracebackRef& operator=(const TracebackRef&) = delete;

  // Pushes the function and returns its stack index.
  int push(lua_State* thread) const;
  void release();

  std::int32_t ref() const { return ref_; }
  State* state() const { return state_; }

 private:
  State* state_;
  std::int32_t ref_ = -1;
};

// The global reference, null when none exists.
TracebackRef* tracebackRef();
// Made by the state's constructor when none exists; false when memory ran out.
bool createTracebackRef(State* state);
void destroyTracebackRef();

}  // namespace lua::vm
