#pragma once

#include <new>
#include <typeinfo>
#include <utility>

#include "core/mem/allocation.h"
#include "core/mem/code_address.h"
#include "core/qo/profile_scope.h"

namespace cstl {

// Told of every singleton made and taken down, with its class; none by
// default. Start-up and shutdown orders are read through it.
class SingletonObserver {
 public:
  virtual void created(const std::type_info& type) = 0;
  virtual void destroyed(const std::type_info& type) = 0;

 protected:
  ~SingletonObserver() = default;
};

// The previous observer is returned; null removes it.
SingletonObserver* setSingletonObserver(SingletonObserver* observer);
void notifySingletonCreated(const std::type_info& type);
void notifySingletonDestroyed(const std::type_info& type);

// Base of a class that exists once, reached through one global pointer. The
// instance comes from the system default pool as one object tagged with the
// create operation's address; create on a present instance and destroy on an
// absent one do nothing. Both operations open two level-1 profiling scopes,
// the outer keyed by the caller's address, the inner by the operation's own.
template <typename T>
class Singleton {
 public:
  static T* get() { return instance_; }
  static bool exists() { return instance_ != nullptr; }

  template <typename... Args>
  [[gnu::noinline]] static bool create(Args&&... args) {
    qo::profile::Scope outer(MEM_CALLER_ADDRESS(), 1);
    qo::profile::Scope inner(mem::ownCodeAddress(), 1);
    if (instance_) return true;
    void* block = mem::allocate(sizeof(T), mem::kPool, mem::ownCodeAddress(), mem::getSystemDefaultPool(), 16);
    instance_ = block ? new (block) T(std::forward<Args>(args)...) : nullptr;
    if (instance_) notifySingletonCreated(typeid(T));
    return check();
  }

  static bool check() { return instance_ != nullptr; }

  // A class without a virtual destructor is deleted as itself, so the same
  // delete serves both kinds.
  [[gnu::noinline]] static void destroy() {
    qo::profile::Scope outer(MEM_CALLER_ADDRESS(), 1);
    qo::profile::Scope inner(mem::ownCodeAddress(), 1);
    if (!instance_) return;
    {
      mem::DeleteCaptureScope scope;
      delete instance_;
      scope.releaseTo(mem::ownCodeAddress(), mem::systemDefaultPool());
    }
    instance_ = nullptr;
    notifySingletonDestroyed(typeid(T));
  }

 protected:
  Singleton() = default;
  ~Singleton() = default;

 private:
  static inline T* instance_ = nullptr;
};

}  // namespace cstl
