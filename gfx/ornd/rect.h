#pragma once

#include "gfx/ornd/primitive.h"

namespace ornd {

// A screen rectangle from the first corner to the second, filled or outlined.
class Rect : public PrimitiveBase<Rect>,
             public PrimitiveColorMixin,
             public Primitive2PointsUcsMixin,
             public PrimitiveSolidMixin {
 public:
  Rect() : PrimitiveBase(false) {}
  explicit Rect(StaticTag) : PrimitiveBase(true) {}

  void draw(const gfx::Camera* context) override;

  static Rect* dummy();
};

}  // namespace ornd
