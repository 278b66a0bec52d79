/*
 * Makes one protected call into a Lua function: begin pushes the function, each push adds an
 * argument and counts it, and invoke passes that count on.
 */
#include "script/lua/vm/call.h"

#include "script/lua/vm/ref.h"
#include "script/lua/vm/state.h"

namespace lua::vm {

void Call::begin() {
  function_->push();
  args_ = 0;
}

void Call::pushString(const char* text) {
  state_->pushString(text);
  ++args_;
}

void Call::pushNumber(float value) {
  state_->pushNumber(value);
  ++args_;
}

void Call::pushBoolean(bool value) {
  state_->pushBoolean(value);
  ++args_;
}

bool Call::invoke(std::int32_t results) {
  results_ = results;
  // pcall finds the function's place from args_, so the count must match what was pushed since
  // begin.
  bool ok = state_->pcall(state_->luaState(), args_, results);
  // A failed call leaves no results to pop.
  if (!ok) results_ = 0;
  return ok;
}

void Call::popResults() { state_->pop(results_); }

}  // namespace lua::vm
