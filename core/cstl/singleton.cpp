/*
 * Keeps one unowned observer pointer for singleton notifications, which do nothing while it is
 * null.
 */
#include "core/cstl/singleton.h"

namespace cstl {

namespace {

SingletonObserver* gObserver = nullptr;

}  // namespace

SingletonObserver* setSingletonObserver(SingletonObserver* observer) {
  SingletonObserver* previous = gObserver;
  gObserver = observer;
  return previous;
}

void notifySingletonCreated(const std::type_info& type) {
  if (gObserver) gObserver->created(type);
}

// Singleton::destroy calls this after the delete, so only the type is passed.
void notifySingletonDestroyed(const std::type_info& type) {
  if (gObserver) gObserver->destroyed(type);
}

}  // namespace cstl
