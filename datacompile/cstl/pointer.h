#pragma once

#include <tuple>

#include "datacompile/type/describe.h"

namespace cstl {

template <typename T>
struct Pointer;

// An untyped reference to another object of an image, whose block says what
// it is. The holder knows which kinds it may be and checks that itself.
template <>
struct Pointer<char> {
  static constexpr const char* kRttiName = "cstl::Pointer";
  using RttiArguments = std::tuple<char>;
  template <typename F>
  static void fields(F& f) {
    f(datacompile::anyObject(&Pointer::object));
  }

  template <typename U>
  U* as() const {
    return static_cast<U*>(object);
  }

  void* object = nullptr;
};

}  // namespace cstl
