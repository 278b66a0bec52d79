#pragma once

#include <cstdint>

struct lua_State;

namespace lua::vm {

class State;

// A registry reference held by the system. It does not release itself: the
// holder calls release.
class Ref {
 public:
  static constexpr std::int32_t kNone = -2;
  static constexpr std::int32_t kNil = -1;  // LUA_REFNIL

  explicit Ref(State* state) : state_(state) {}

  // Pops the top value of the thread's stack into a new reference.
  void store(lua_State* thread);
  // Pushes the referenced value onto the state's stack.
  void push() const;
  void release();
  // Forgets the reference without touching the registry.
  void reset() { ref_ = kNone; }

  bool isSet() const { return ref_ != kNone; }
  bool isNil() const { return ref_ == kNil; }
  std::int32_t ref() const { return ref_; }
  State* state() const { return state_; }

 private:
  State* state_;
  std::int32_t ref_ = kNone;
};

}  // namespace lua::vm
