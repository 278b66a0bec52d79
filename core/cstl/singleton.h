#pragma once

#include <new>
#include <utility>

#include "core/mem/allocation.h"

namespace cstl {

// Base of a class that exists once, reached through one global pointer. The
// instance comes from the system default pool as one object tagged with the
// create operation's address; create on a present instance and destroy on an
// absent one do nothing.
template <typename T>
class Singleton {
 public:
  static T* get() { return instance_; }
  static bool exists() { return instance_ != nullptr; }

  template <typename... Args>
  [[gnu::noinline]] static bool create(Args&&... args) {
    if (instance_) return true;
    void* block = mem::allocate(sizeof(T), mem::kPool, mem::ownCodeAddress(), mem::getSystemDefaultPool(), 16);
    instance_ = block ? new (block) T(std::forward<Args>(args)...) : nullptr;
    return check();
  }

  static bool check() { return instance_ != nullptr; }

  [[gnu::noinline]] static void destroy() {
    if (!instance_) return;
    mem::DeleteCaptureScope scope;
    delete instance_;
    scope.releaseTo(mem::ownCodeAddress(), mem::systemDefaultPool());
    instance_ = nullptr;
  }

 protected:
  Singleton() = default;
  ~Singleton() = default;

 private:
  static inline T* instance_ = nullptr;
};

}  // namespace cstl
