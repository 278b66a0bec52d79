#pragma once

#include "datacompile/writer/field_traits_check.h"
#include "math/types/aabb.h"
#include "math/types/matrix44.h"

// How compiled data holds the math records, for the libraries that link
// datacompile: leaf values at the platform's vector alignment, rows of three
// padded to four.
template <>
struct datacompile::FieldTraitsCheck<math::Matrix44> : datacompile::MathFieldTraits<datacompile::kMatrix44Shape> {
  static constexpr const char* kRttiName = "math::Matrix44";
  static void write(const math::Matrix44& m, const PlatformTraits* p, detail::IPlatformWriter& w) {
    writeMath(&m.m[0][0], p, w);
  }
};

template <>
struct datacompile::FieldTraitsCheck<math::AABB> : datacompile::MathFieldTraits<datacompile::MathShape{2, 3}> {
  static constexpr const char* kRttiName = "math::AABB";
  static void write(const math::AABB& b, const PlatformTraits* p, detail::IPlatformWriter& w) {
    const float f[] = {b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z};
    writeMath(f, p, w);
  }
};
