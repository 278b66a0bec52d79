#pragma once

#include <tuple>

#include "datacompile/type/describe.h"

namespace nav {

// One reference to a record of type T (for obstacles, of either class).
template <typename T>
struct Ptr {
  static constexpr const char* kRttiName = "nav::Ptr";
  using RttiArguments = std::tuple<T>;
  template <typename F>
  static void fields(F& f) {
    f(&Ptr::target);
  }

  T* operator->() const { return target; }
  T* get() const { return target; }

  T* target = nullptr;
};

}  // namespace nav
