#pragma once

namespace lua {

// Receives the text of every script error of a state.
class ErrorHandler {
 public:
  virtual ~ErrorHandler() = default;
  virtual void report(const char* text) = 0;
};

}  // namespace lua
