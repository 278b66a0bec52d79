/*
 * Keeps a camera's view, projection, view-projection and camera-to-world matrices in step with its
 * position and lens. Changes of place or direction end in buildView, and lens changes end in
 * updateProjection; both finish by multiplying the view-projection again. The projecting and
 * unprojecting queries read these cached matrices and change nothing.
 */
#include "gfx/scene/camera.h"

#include <algorithm>
#include <cmath>

namespace gfx {

namespace {

constexpr math::Matrix44 kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

math::Vector4 row(const math::Matrix44& m, int i) { return {m.m[i][0], m.m[i][1], m.m[i][2], m.m[i][3]}; }

math::Vector4 negated(const math::Vector4& v) { return {-v.x, -v.y, -v.z, -v.w}; }

}  // namespace

// The projection starts as identity because buildView multiplies by it before updateProjection has
// computed the real one.
Camera::Camera() : projection(kIdentity) {
  buildView({0, 0, 1, 0}, {0, 1, 0, 0});
  updateProjection();
}

void Camera::setFov(float radians) {
  fov = radians;
  updateProjection();
}

void Camera::setAspect(float widthOverHeight) {
  aspect = widthOverHeight;
  updateProjection();
}

void Camera::setNearPlane(float distance) {
  nearPlane = distance;
  updateProjection();
}

void Camera::setFarPlane(float distance) {
  farPlane = distance;
  updateProjection();
}

void Camera::setProjectionMatrix(const math::Matrix44* matrix) {
  if (!matrix) {
    // Must be cleared first, since updateProjection returns at once while it is set. Lens values
    // changed in the meantime were stored and take effect now.
    customProjection = 0;
    updateProjection();
    return;
  }
  customProjection = 1;
  projection = *matrix;
  math::Matrix44::multiplyAffine(viewProjection, view, projection);
}

void Camera::setPosition(const math::Vector4& newPosition) {
  position = newPosition;
  // Row 2 of cameraToWorld is the camera's backward axis, as view space looks down negative z, so
  // its negation is the current view direction. Both rows are read before buildView overwrites
  // them.
  buildView(negated(row(cameraToWorld, 2)), row(cameraToWorld, 1));
}

void Camera::setDirection(const math::Vector4& direction, const math::Vector4& up) { buildView(direction, up); }

void Camera::lookAt(const math::Vector4& target, const math::Vector4& up) {
  math::Vector4 toTarget = {target.x - position.x, target.y - position.y, target.z - position.z,
                            target.w - position.w};
  math::Vector4 direction;
  math::normalize3(direction, toTarget);
  buildView(direction, up);
}

void Camera::setViewFromMatrix(const math::Matrix44& placement) {
  position = row(placement, 3);
  // The w of a placement's translation row is dropped, so position keeps w at 0 like the default.
  position.w = 0.0f;
  buildView(negated(row(placement, 2)), row(placement, 1));
}

void Camera::buildView(const math::Vector4& direction, const math::Vector4& up) {
  // lookAtRH wants a point to look at, not a direction, so one is made by stepping from the
  // position.
  math::Vector4 target = {position.x + direction.x, position.y + direction.y, position.z + direction.z,
                          position.w + direction.w};
  math::Matrix44::lookAtRH(view, position, target, up);
  // A rotation's inverse is its transpose, so no general inversion is needed; the translation row
  // is then simply the position.
  math::Matrix44::transpose3x3(cameraToWorld, view);
  cameraToWorld.m[3][0] = position.x;
  cameraToWorld.m[3][1] = position.y;
  cameraToWorld.m[3][2] = position.z;
  math::Matrix44::multiplyAffine(viewProjection, view, projection);
}

void Camera::updateProjection() {
  // The custom matrix stays in place, and buildView keeps the view-projection current while it
  // does.
  if (customProjection) return;
  math::Matrix44::perspectiveFovAspectRH(projection, fov, aspect, nearPlane, farPlane);
  math::Matrix44::multiplyAffine(viewProjection, view, projection);
}

math::Vector4 Camera::projectToScreen(const math::Vector4& point, std::uint32_t width, std::uint32_t height) const {
  math::Vector4 v;
  math::transformPoint(v, {point.x, point.y, point.z, 1.0f}, view);
  // The next step divides by the view depth, so a point level with the eye has to leave here.
  if (v.z == 0.0f) return {0, 0, 0, 0};
  float d = -1.0f / v.z;
  math::Vector4 n;
  // Dividing by the depth beforehand puts the point at view z -1, where a perspective projection
  // yields w 1 and no divide is needed afterwards. A point at z -10 has d 0.1 and enters as (0.1x,
  // 0.1y, -1, 0.1).
  math::Matrix44::transformVector4(n, {v.x * d, v.y * d, -1.0f, d}, projection);
  float w = static_cast<float>(width), h = static_cast<float>(height);
  // Maps -1..1 to pixels, with y turned over: at 1920x1080, n of (0, 0.5) gives x 960 and y 270.
  float x = std::clamp((n.x + 1.0f) * w * 0.5f, 0.0f, w);
  float y = std::clamp((1.0f - n.y) * h * 0.5f, 0.0f, h);
  return {x, y, -v.z, n.w};
}

math::Vector4 unprojectPoint(const math::Matrix44& inverse, float x, float y, float depth) {
  math::Vector4 q;
  // Screen (0, 0), the top left corner, becomes clip (-1, 1), and (0.5, 0.5) becomes (0, 0). The
  // result is homogeneous until divided by w.
  math::Matrix44::transformVector4(q, {2.0f * x - 1.0f, 1.0f - 2.0f * y, depth, 1.0f}, inverse);
  return {q.x / q.w, q.y / q.w, q.z / q.w, 0.0f};
}

math::Vector4 Camera::getScreenRay(float x, float y) const {
  math::Matrix44 inverse;
  math::Matrix44::inverse(inverse, viewProjection);
  // The ray runs from the near plane to the far plane through the same screen point, so it points
  // away from the camera.
  math::Vector4 nearPoint = unprojectPoint(inverse, x, y, 0.0f);
  math::Vector4 farPoint = unprojectPoint(inverse, x, y, 1.0f);
  math::Vector4 ray;
  math::normalize3(ray, {farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z, 0.0f});
  return ray;
}

math::Vector4 Camera::unprojectNearPlane(float x, float y) const {
  math::Matrix44 inverse;
  math::Matrix44::inverse(inverse, viewProjection);
  return unprojectPoint(inverse, x, y, 0.0f);
}

float Camera::screenXToView(float x) const {
  math::Matrix44 inverse;
  math::Matrix44::inverse(inverse, projection);
  math::Vector4 v;
  // Inverts the projection alone, so the result stays in view space; clip depth 0 is the near
  // plane. An x of 0.75 enters as 0.5.
  math::Matrix44::transformVector4(v, {2.0f * x - 1.0f, 0.0f, 0.0f, 1.0f}, inverse);
  return v.x / v.w;
}

float Camera::screenYToView(float y) const {
  math::Matrix44 inverse;
  math::Matrix44::inverse(inverse, projection);
  math::Vector4 v;
  math::Matrix44::transformVector4(v, {0.0f, 1.0f - 2.0f * y, 0.0f, 1.0f}, inverse);
  return v.y / v.w;
}

}  // namespace gfx
