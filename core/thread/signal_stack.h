#pragma once

#include <signal.h>

#include <cstddef>

namespace thread {

// An alternate signal stack for the calling thread while the object lives, so
// that a fault handler still has room when the thread's own stack has run out.
// Every thread the system starts holds one around its body; the previous
// alternate stack (a sanitizer's, say) comes back when it goes.
class SignalStack {
 public:
  static constexpr std::size_t kSize = 256 * 1024;

  SignalStack();
  ~SignalStack();
  SignalStack(const SignalStack&) = delete;
  SignalStack& operator=(const SignalStack&) = delete;

  // False when the system gave no memory or refused the stack.
  bool installed() const { return installed_; }

 private:
  void* block_ = nullptr;
  bool installed_ = false;
  stack_t previous_{};  // the one in place before, possibly disabled
};

}  // namespace thread
