#pragma once

#include <cstdint>

#include "math/types/matrix44.h"
#include "math/types/vector4.h"

namespace gfx {

// A view of the world: position, orientation and lens turned into view,
// projection and view-projection matrices. View space is right-handed and
// looks down its negative z axis; clip depth runs 0 at the near plane to 1 at
// the far one. Readers take the position and matrices directly; only the
// operations below change them, so the matrices always agree. Copying copies
// the cached matrices too.
struct alignas(16) Camera {
  float fov = 0.7853982f;
  float aspect = 1.3333334f;
  float nearPlane = 1.0f;
  float farPlane = 2000.0f;
  // 1 while a projection set from outside replaces the perspective one.
  std::uint8_t customProjection = 0;
  math::Vector4 position = {0, 0, 0, 0};
  math::Matrix44 projection;
  // Always view x projection.
  math::Matrix44 viewProjection;
  math::Matrix44 view;
  // The view's rotation transposed with the position as translation row.
  math::Matrix44 cameraToWorld;

  // At the origin looking along +z with +y up.
  Camera();

  void setFov(float radians);
  void setAspect(float widthOverHeight);
  void setNearPlane(float distance);
  void setFarPlane(float distance);
  // Null goes back to the perspective projection of fov, aspect and planes.
  void setProjectionMatrix(const math::Matrix44* matrix);

  // Moves the camera keeping its direction and up axis.
  void setPosition(const math::Vector4& newPosition);
  void setDirection(const math::Vector4& direction, const math::Vector4& up);
  void lookAt(const math::Vector4& target, const math::Vector4& up);
  // Places the camera as a node's matrix: translation row, looking down its
  // negative third row with its second row up.
  void setViewFromMatrix(const math::Matrix44& placement);

  void buildView(const math::Vector4& direction, const math::Vector4& up);
  // Nothing while a custom projection is in use.
  void updateProjection();

  // Pixel x and y clamped into the target, the depth in front of the camera
  // (negative behind it) and the projected w; zero for a point on the eye plane.
  math::Vector4 projectToScreen(const math::Vector4& point, std::uint32_t width, std::uint32_t height) const;
  // The unit direction of the pick ray through a screen point (0..1 each,
  // y downwards).
  math::Vector4 getScreenRay(float x, float y) const;
  math::Vector4 unprojectNearPlane(float x, float y) const;
  // The view-space x (respectively y) of a screen position on the near plane.
  float screenXToView(float x) const;
  float screenYToView(float y) const;
};

// The world point at a screen position (0..1, y downwards) and clip depth,
// given an inverse view-projection.
math::Vector4 unprojectPoint(const math::Matrix44& inverse, float x, float y, float depth);

}  // namespace gfx
