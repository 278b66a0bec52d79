#pragma once

#include <cstddef>
#include <cstdint>

#include <lua.hpp>

namespace lua {
class ErrorHandler;
}

namespace lua::vm {

// The script state: one Lua 5.1 interpreter over the script memory, with the
// standard libraries closed as closeLibraries says, the built-in classes, the
// prelude and the module loader for the root folder.
class State {
 public:
  // Instructions one call from the host may run, calls back into Lua from
  // bindings included, before the script is stopped with an error.
  static constexpr std::uint64_t kDefaultInstructionBudget = 200'000'000;

  explicit State(const char* root);
  ~State();
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // False when the interpreter could not be built (the pool was too small).
  bool valid() const { return L_ != nullptr && built_; }
  lua_State* luaState() const { return L_; }
  // The State a Lua thread belongs to, or null.
  static State* fromLua(lua_State* L);

  // 0 lets scripts run without a limit.
  void setInstructionBudget(std::uint64_t instructions) { instructionBudget_ = instructions; }
  std::uint64_t instructionBudget() const { return instructionBudget_; }

  ErrorHandler* errorHandler() const { return errorHandler_; }
  void setErrorHandler(ErrorHandler* handler) { errorHandler_ = handler; }

  // Calls the function below the `args` arguments on top of the thread's
  // stack, with debug.traceback as message handler. On failure the message
  // goes to the error receiver and the stack is as it was before the function
  // was pushed; on success the results are on top. True on success.
  bool pcall(lua_State* thread, int args, int results);
  // The same for a caller that pushed the message handler first, right
  // below the function and its arguments: no move of the handler under the
  // function. The handler goes with the call. Inline: the system calls into
  // Lua through it every frame.
  bool pcallAbove(lua_State* thread, int args, int results) {
    // The handler's place is counted from the top, which costs no look at
    // the stack; only an open result count needs the absolute place.
    int base = results < 0 ? lua_gettop(thread) - args - 1 : 0;
    // The budget counts from the host's call: calls back into Lua from a
    // binding share it.
    if (callDepth_++ == 0) instructionsRun_ = 0;
    int status = lua_pcall(thread, args, results, -args - 2);
    --callDepth_;
    if (status != 0) {
      failed(thread);
      return false;
    }
    if (base)
      lua_remove(thread, base);
    else if (results)
      lua_remove(thread, -results - 1);
    else
      lua_pop(thread, 1);
    return true;
  }
  // The registry number of the message handler of the system's calls.
  int messageHandlerRef() const { return messageHandlerRef_; }
  // Compiles a chunk; on failure the message is reported and nothing pushed.
  bool loadBuffer(const char* data, std::size_t size, const char* chunkName);
  // An error text to the receiver, or to the log while there is none.
  void reportError(const char* text);

  void getGlobal(const char* name);
  // A null text pushes nil.
  void pushString(const char* text);
  void pushNumber(float value);
  void pushBoolean(bool value);
  // A null pointer pushes nil.
  void pushPointer(void* pointer);
  void pop(int count);

 private:
  static int build(lua_State* L);
  static void countInstructions(lua_State* L, lua_Debug* ar);
  [[gnu::noinline]] void reportFailure(lua_State* thread);
  // Reports the message and pops it with the handler below it.
  [[gnu::noinline]] void failed(lua_State* thread);

  lua_State* L_ = nullptr;
  ErrorHandler* errorHandler_ = nullptr;
  bool built_ = false;
  std::uint64_t instructionBudget_ = kDefaultInstructionBudget;
  std::uint64_t instructionsRun_ = 0;
  int callDepth_ = 0;
  int messageHandlerRef_ = -1;  // LUA_REFNIL until built
};

}  // namespace lua::vm
