#pragma once

#include <cstdint>

namespace lua::vm {

class Ref;
class State;

// One protected call from the system into a Lua function: begin, push the
// arguments in order, invoke, read the results, popResults.
class Call {
 public:
  Call(State* state, Ref* function) : state_(state), function_(function) {}

  void begin();
  // A null text pushes nil.
  void pushString(const char* text);
  void pushNumber(float value);
  void pushBoolean(bool value);
  // A value the caller pushed onto the state's stack itself (a handle).
  void countPushed() { ++args_; }
  // True when the function ran without error.
  bool invoke(std::int32_t results);
  void popResults();

  std::int32_t argumentCount() const { return args_; }

 private:
  State* state_;
  Ref* function_;
  std::int32_t args_ = 0;
  std::int32_t results_ = 0;
};

}  // namespace lua::vm
