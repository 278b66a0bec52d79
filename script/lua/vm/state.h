#pragma once

#include <cstddef>

struct lua_State;

namespace lua {
class ErrorHandler;
}

namespace lua::vm {

// The script state: one Lua 5.1 interpreter over the script memory, with the
// standard libraries less those that run programs or load native code, the
// built-in classes, the prelude and the module loader for the root folder.
class State {
 public:
  explicit State(const char* root);
  ~State();
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // False when the interpreter could not be built (the pool was too small).
  bool valid() const { return L_ != nullptr && built_; }
  lua_State* luaState() const { return L_; }
  // The State a Lua thread belongs to, or null.
  static State* fromLua(lua_State* L);

  ErrorHandler* errorHandler() const { return errorHandler_; }
  void setErrorHandler(ErrorHandler* handler) { errorHandler_ = handler; }

  // Calls the function below the `args` arguments on top of the thread's
  // stack, with debug.traceback as message handler. On failure the message
  // goes to the error receiver and the stack is as it was before the function
  // was pushed; on success the results are on top. True on success.
  bool pcall(lua_State* thread, int args, int results);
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

  lua_State* L_ = nullptr;
  ErrorHandler* errorHandler_ = nullptr;
  bool built_ = false;
};

}  // namespace lua::vm
