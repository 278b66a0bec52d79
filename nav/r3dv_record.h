#pragma once

#include "datacompile/type/describe.h"
#include "math/r3d/records.h"

// The geometry library's point as an element of compiled data: the
// navigation records hold points, outlines and positions as r3dV.
namespace datacompile {

template <>
struct Describe<r3dV> {
  static constexpr const char* kRttiName = "r3dV";
  template <typename F>
  static void fields(F& f) {
    f(&r3dV::x, &r3dV::y, &r3dV::z);
  }
};

}  // namespace datacompile
