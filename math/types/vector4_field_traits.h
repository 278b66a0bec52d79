#pragma once

#include "datacompile/writer/field_traits_check.h"
#include "math/types/vector4.h"

// How compiled data holds a four-lane vector: a leaf at the platform's vector alignment.
template <>
struct datacompile::FieldTraitsCheck<math::Vector4> : datacompile::MathFieldTraits<datacompile::kVector4Shape> {
  static constexpr const char* kRttiName = "math::Vector4";
  static void write(const math::Vector4& v, const PlatformTraits* p, detail::IPlatformWriter& w) { writeMath(&v.x, p, w); }
};
