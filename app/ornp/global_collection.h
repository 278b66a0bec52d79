#pragma once

#include "core/mem/allocation.h"

namespace ornp::detail {

// The application's collections live in the system default pool behind one
// global pointer each. Creating answers true also when the allocation failed:
// the pointer then stays null and the handlers of that kind stay unregistered.
template <typename T, typename... Args>
bool createGlobal(T*& global, Args... args) {
  if (!global) global = new (MEM_NEW_IN(mem::getSystemDefaultPool())) T(args...);
  return true;
}

// The pointer is cleared first, so nothing reaches a collection being destroyed.
template <typename T>
void destroyGlobal(T*& global) {
  T* object = global;
  if (!object) return;
  global = nullptr;
  mem::deleteFromPool(object, mem::getSystemDefaultPool(), mem::ownCodeAddress());
}

}  // namespace ornp::detail
