#pragma once

#include "script/lua/error_handler.h"

namespace lua::system {

// The main state's error receiver: hands each text to the script function
// "logMessage" (level 0). A text that cannot go there goes to the log: a
// memory error (the interpreter has nothing left to run it with), a state
// without "logMessage", or the failure of "logMessage" itself, which is
// written once with the error it was reporting and never reported again.
class LuaErrorHandler : public ErrorHandler {
 public:
  static constexpr char kNotEnoughMemory[] = "not enough memory";

  void report(const char* text) override;

 private:
  const char* reporting_ = nullptr;  // the text being handed to "logMessage"
  bool failed_ = false;
};

LuaErrorHandler& luaErrorHandler();

}  // namespace lua::system
