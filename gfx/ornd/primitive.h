#pragma once

#include <cstdint>

#include "core/cstl/exclusive_bidirectional_list.h"
#include "gfx/ornd/dummy.h"
#include "math/types/vector4.h"

namespace gfx {
struct Camera;
}

namespace ornd {

class Primitive;
class PrimitiveSet;
using PrimitiveList = cstl::ExclusiveBidirectionalList<Primitive, PrimitiveSet>;

// A drawable of a primitive set. Positions on screen are fractions of the
// render target, y downwards.
class Primitive : public DummyBase, public PrimitiveList::Item {
 public:
  explicit Primitive(bool isStatic) : DummyBase(isStatic) {}
  // Leaves the set it is still in.
  ~Primitive() override;
  Primitive(const Primitive&) = delete;
  Primitive& operator=(const Primitive&) = delete;

  // context: the camera of the view being drawn, or null.
  virtual void draw(const gfx::Camera* context) = 0;

  PrimitiveSet* set = nullptr;
};

template <typename Kind>
class PrimitiveBase : public Primitive {
 public:
  using Primitive::Primitive;
};

// The attribute groups the kinds combine.
struct PrimitiveColorMixin {
  void setColor(std::uint32_t argb) { color = argb; }
  std::uint32_t color = 0xFFFFFFFF;
};

struct Primitive2PointsUcsMixin {
  void setPoints(float x0, float y0, float x1, float y1) {
    first = {x0, y0, 0, 0};
    second = {x1, y1, 0, 0};
  }
  math::Vector4 first = {0, 0, 0, 0};
  math::Vector4 second = {1, 1, 0, 0};
};

struct PrimitiveSolidMixin {
  void setSolid(bool on) { solid = on ? 1 : 0; }
  std::uint8_t solid = 0;
};

struct PrimitivePoint3dMixin {
  void setPosition(const math::Vector4& point) { position = point; }
  math::Vector4 position = {0, 0, 0, 0};
};

struct PrimitiveSizeMixin {
  void setSize(float s) { size = s; }
  float size = 1.0f;
};

// A point in the world with the size its text is drawn at.
struct PrimitivePointSize3dMixin : PrimitivePoint3dMixin, PrimitiveSizeMixin {};

}  // namespace ornd
