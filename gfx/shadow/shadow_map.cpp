/*
 * Builds the matrix a directional light's shadow map is rendered with, sets up the state for that
 * rendering, and offers tools to inspect the result. A caller gathers the world points to cover in
 * a ShadowPointList, from a frustum slice or from a slice clipped by a plane or box, and
 * computeLightViewProjection fits a projection around them. beginRender and endRender then bracket
 * the drawing of the casters. Points are row vectors, so in a product of matrices the leftmost one
 * applies first.
 */
#include "gfx/shadow/shadow_map.h"

#include <algorithm>
#include <cmath>

#include "gfx/device/render_device.h"
#include "gfx/immediate/poly_renderer.h"
#include "gfx/immediate/screen_quad.h"
#include "gfx/material/material.h"
#include "gfx/post/post_passes.h"
#include "gfx/rhw/render_target.h"
#include "gfx/scene/camera.h"
#include "gfx/shadow/render_texture.h"
#include "gfx/state/render_state.h"
#include "gfx/tex/default_textures.h"
#include "gfx/tex/texture.h"
#include "math/enclosing_cone/enclosing_cone.h"
#include "math/hexahedron/hexahedron.h"
#include "math/light_view/light_view.h"
#include "platform/gpu/device.h"

namespace gfx::ShadowMap {

namespace {

using math::Matrix44;
using math::Vector4;

Vector4 add(const Vector4& a, const Vector4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
Vector4 sub(const Vector4& a, const Vector4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
Vector4 scale(const Vector4& a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
float dot3(const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector4 cross3(const Vector4& a, const Vector4& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

// The depth-bias units of a 24-bit and of a 16-bit depth buffer.
constexpr float kBiasScaleD24 = 5.9604645e-8f;
constexpr float kBiasScaleOther = 0.000015258789f;
constexpr std::uint32_t kBiasRegister = 31;
constexpr std::uint32_t kMaxBoxClipPoints = 96;
constexpr float kBoxClipTolerance = 0.0001f;

// The input's w is replaced by 1 because listed points carry w = 0, which would drop the matrix's
// translation.
Vector4 homogeneous(const Vector4& p, const Matrix44& m) {
  Vector4 t;
  math::transformPoint(t, Vector4{p.x, p.y, p.z, 1.0f}, m);
  return t;
}

// Divides by w, so the point must not land on w = 0; the result's own w is 1.
Vector4 projected(const Vector4& p, const Matrix44& m) {
  Vector4 t = homogeneous(p, m);
  return scale(t, 1.0f / t.w);
}

// The camera looks down its negative z axis, so a distance of 10 in front of it is z = -10 in view
// space.
float projectedDepth(const Camera& camera, float distance) {
  Vector4 t = homogeneous(Vector4{0.0f, 0.0f, -distance, 1.0f}, camera.projection);
  return std::clamp(t.z / t.w, 0.0f, 1.0f);
}

void withLastColumnCleared(Matrix44& m) { Matrix44::toAffine(m, m); }

// The third row of cameraToWorld is the view's positive z axis in world space, which points behind
// the camera.
Vector4 backAxis(const Camera& camera) {
  const float* r = camera.cameraToWorld.m[2];
  return {r[0], r[1], r[2], 0.0f};
}

// The work camera: the view camera's own lens, moved back, narrowed to the
// points' depth range and angles.
Camera workCamera(const Camera& camera, std::span<const Vector4> points, float pullBack) {
  Camera work = camera;
  work.setProjectionMatrix(nullptr);
  // The camera moves before the points are measured, since the angles and depths below have to be
  // those seen from the new position.
  work.setPosition(add(camera.position, scale(backAxis(camera), pullBack)));
  float maxX = 0.0f, maxY = 0.0f;
  float nearest = 3.4028235e38f, farthest = -3.4028235e38f;
  for (const Vector4& p : points) {
    Vector4 v;
    math::transformPoint(v, p, work.view);
    // These ratios are tangents of the angle off the view axis: a point 10 ahead and 5 to the side
    // gives 0.5.
    maxX = std::max(maxX, std::fabs(v.x / v.z));
    maxY = std::max(maxY, std::fabs(v.y / v.z));
    nearest = std::min(nearest, -v.z);
    farthest = std::max(farthest, -v.z);
  }
  // When the list is empty or its points share one depth there is no range to narrow to, so the
  // lens is not narrowed.
  if (nearest < farthest) {
    work.setNearPlane(nearest);
    work.setFarPlane(farthest);
    // maxY is the tangent of half the vertical angle. With maxX = 1 and maxY = 0.5 the field of
    // view is about 0.927 radians and the aspect 2.
    work.setFov(2.0f * std::atan(maxY));
    work.setAspect(maxX / maxY);
  }
  return work;
}

}  // namespace

// Takes the corners of the clip-space box between the two projected depths back to world space
// through the inverse view-projection. The corners are stored with w = 0, as directions are, so
// code that projects them has to set w to 1 again.
void frustumSliceCorners(Vector4 (&out)[8], const Camera& camera, float nearDistance, float farDistance) {
  const float zn = projectedDepth(camera, nearDistance), zf = projectedDepth(camera, farDistance);
  Matrix44 inverse;
  Matrix44::inverse(inverse, camera.viewProjection);
  const float x[2] = {-1.0f, 1.0f}, y[2] = {-1.0f, 1.0f}, z[2] = {zn, zf};
  // Per x face: (y0,z0), (y0,z1), (y1,z1), (y1,z0).
  const int yz[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  for (int i = 0; i < 8; ++i) {
    // i / 4 picks the x face and i % 4 the row of yz: i = 6 gives x = 1 and row {1, 1}, which is y
    // = 1 at the far depth.
    Vector4 p = projected(Vector4{x[i / 4], y[yz[i % 4][0]], z[yz[i % 4][1]], 1.0f}, inverse);
    out[i] = {p.x, p.y, p.z, 0.0f};
  }
}

void setFrustumSlice(ShadowPointList& list, const Camera& camera, float nearDistance, float farDistance) {
  Vector4 corners[8];
  frustumSliceCorners(corners, camera, nearDistance, farDistance < 0.0f ? camera.farPlane : farDistance);
  list.clear();
  for (const Vector4& c : corners) list.add(c);
}

void setFrustumSlice(ShadowPointList& list, const Camera& camera, float farDistance) {
  setFrustumSlice(list, camera, camera.nearPlane, farDistance);
}

void buildLightView(Matrix44& out, const Vector4& direction) { math::buildLightView(out, direction); }

void computeBounds(Vector4& lo, Vector4& hi, const Matrix44& m, const ShadowPointList& points) {
  math::computeBounds(lo, hi, m, points.view());
}

void computeBoundsProjective(Vector4& lo, Vector4& hi, const Matrix44& m, const ShadowPointList& points) {
  math::computeBoundsProjective(lo, hi, m, points.view());
}

void orthographicFit(Matrix44& out, const Vector4& lo, const Vector4& hi) { math::orthoFromBounds(out, lo, hi); }

// Works in the space behind the work camera's projection, where the light, a direction in the
// world, becomes a point or stays a direction. L looks from that point, or along that direction,
// at the projected points. The last step measures the points under L and fits an orthographic box
// around them, so both cases end with the points filling the map. The bias fields of out are not
// touched.
void computeLightViewProjection(ShadowProjection& out, const Vector4& lightDirection, const ShadowPointList& points,
                                const Camera& camera, float pullBack) {
  // The steps below need points to measure, so an empty list gets a plain light view made from the
  // direction alone.
  if (points.count == 0) {
    math::LightViewProjection simple;
    math::fitLightView(simple, lightDirection, {}, math::kLightViewPlain);
    out.viewProjection = simple.viewProjection;
    out.cullFlip = simple.cullFlip;
    return;
  }
  const Camera work = workCamera(camera, points.view(), pullBack);
  Vector4 n, l;
  math::normalize3(n, lightDirection);
  // With w = 0 the direction is a point at infinity and the camera's position has no effect on it.
  // After the transform l.w tells how far the light leans along the view axis, and is 0 for a
  // light parallel to the view plane.
  n.w = 0.0f;
  Matrix44::transformVector4(l, n, work.viewProjection);

  Matrix44 L;
  // Below this limit dividing by l.w would push the apex more than a thousandfold away, so the
  // light is taken as a direction instead.
  const bool perspective = std::fabs(l.w) >= 0.001f;
  if (!perspective) {
    Matrix44 lightView;
    math::buildLightView(lightView, Vector4{l.x, l.y, l.z, 0.0f});
    withLastColumnCleared(lightView);
    Matrix44::multiply(L, work.viewProjection, lightView);
  } else {
    const Vector4 apex{l.x / l.w, l.y / l.w, l.z / l.w, 0.0f};
    ShadowPointList post;
    // post has the same capacity as points, so no point is dropped here.
    for (const Vector4& p : points.view()) {
      Vector4 q = projected(p, work.viewProjection);
      post.add(Vector4{q.x, q.y, q.z, 0.0f});
    }
    Vector4 axis;
    float halfAngle = 0.0f;
    math::minimalEnclosingCone(apex, post.points, post.count, axis, halfAngle);
    // Up is the post-projective depth axis; a light straight along the view
    // points the cone down that axis, where the look-at would lose its sides.
    Vector4 up{0.0f, 0.0f, 1.0f, 0.0f};
    const Vector4 side = cross3(up, axis);
    // The squared length of the cross product falls to zero as up and the cone's axis become
    // parallel.
    if (dot3(side, side) < 1e-12f) up = {0.0f, 1.0f, 0.0f, 0.0f};
    Matrix44 A;
    Matrix44::lookAtRH(A, apex, add(apex, axis), up);
    withLastColumnCleared(A);
    float maxX = 0.0f, maxY = 0.0f;
    for (const Vector4& p : post.view()) {
      Vector4 v;
      math::transformPoint(v, p, A);
      maxX = std::max(maxX, std::fabs(v.x / v.z));
      maxY = std::max(maxY, std::fabs(v.y / v.z));
    }
    // The widths are measured per axis around the cone's axis, so the map can be narrower one way
    // than the other.
    const float hx = std::atan(maxX), hy = std::atan(maxY);
    Vector4 lo, hi;
    math::computeBounds(lo, hi, A, post.view());
    float a, b;
    if (l.w > 0.0f) {
      a = -hi.z;
      b = hi.z;
    } else {
      a = -lo.z;
      b = -hi.z;
    }
    Matrix44 S{};
    // The tangent undoes the arctangent above, leaving 1 / maxX: with maxX = 0.5 the scale is 2,
    // and the outermost point lands on 1 or -1.
    S.m[0][0] = 1.0f / std::tan(hx);
    S.m[1][1] = 1.0f / std::tan(hy);
    // Distance a gets depth 1 and distance b depth 0. For negative l.w, a = 3 and b = 1 give -1.5
    // here and -1.5 in the last row, so z = -3 becomes (4.5 - 1.5) / 3 = 1 and z = -1 becomes 0.
    // For positive l.w, b equals -a, and a point at distance d gets 0.5 + a / (2d), which is 1 at
    // the nearest point and falls towards 0.5.
    S.m[2][2] = a / (b - a);
    S.m[2][3] = -1.0f;
    S.m[3][2] = a * b / (b - a);
    Matrix44 VA;
    Matrix44::multiply(VA, work.viewProjection, A);
    Matrix44::multiply(L, VA, S);
  }
  Vector4 lo, hi;
  // Measured from the world points through the whole of L, so any slack left by the cone or the
  // lens is removed by the fit.
  math::computeBoundsProjective(lo, hi, L, points.view());
  Matrix44 fit;
  math::orthoFromBounds(fit, lo, hi);
  Matrix44::multiply(out.viewProjection, L, fit);
  // The flip is off only for a perspective map with negative l.w; the orthographic case and
  // positive l.w both turn it on.
  out.cullFlip = perspective && l.w <= 0.0f ? 0 : 1;
}

// Only the third column changes, so a point keeps its x, y and w. For a unit direction and points
// reaching from 10 to 50 along it, an offset of 10 gives start 0 and length 50, and a point at 10
// gets 0.2. Without points the range is taken as 0 to 1 before the offset.
Matrix44 fitDepthRange(const Matrix44& projection, const Vector4& direction, const ShadowPointList& points,
                       float offset) {
  Vector4 n;
  math::normalize3(n, direction);
  float mn = 0.0f, mx = 1.0f;
  if (points.count > 0) {
    mn = 3.4028235e38f;
    mx = -3.4028235e38f;
    for (const Vector4& p : points.view()) {
      float d = dot3(p, n);
      mn = std::min(mn, d);
      mx = std::max(mx, d);
    }
  }
  const float start = mn - offset;
  const float length = mx - start;
  Matrix44 out = projection;
  out.m[0][2] = direction.x / length;
  out.m[1][2] = direction.y / length;
  out.m[2][2] = direction.z / length;
  out.m[3][2] = -start / length;
  return out;
}

void beginRender(RenderTexture& target, const ShadowProjection& projection) {
  target.begin();
  RenderState* state = RenderState::get();
  if (state) {
    // The render state takes the bias in depth units, while the shader constant below needs it
    // scaled to the target's depth format.
    state->applyDepthBias(DepthBias{projection.depthBias, projection.slopeBias});
    state->setCullFlip(projection.cullFlip != 0);
  }
  const bool d24 = target.depthTarget && target.depthTarget->format == kFormatD24S8;
  // One unit is 2^-24 for D24S8 and 2^-16 otherwise: a bias of 100 becomes about 0.000006 or
  // 0.0015. The slope bias is passed unscaled.
  const float bias[4] = {projection.depthBias * (d24 ? kBiasScaleD24 : kBiasScaleOther), projection.slopeBias, 0, 0};
  if (platform::gpu::Device* device = system::RenderDevice::currentDevice())
    device->setVertexShaderConstantF(kBiasRegister, bias, 1);
}

// Bias and culling go back to zero and unflipped, not to whatever was set before beginRender.
void endRender(RenderTexture& target) {
  if (RenderState* state = RenderState::get()) {
    state->applyDepthBias(DepthBias{0.0f, 0.0f});
    state->setCullFlip(false);
  }
  target.end();
}

// Builds the square's corners from two side vectors, projects them, and sums the cross products of
// the two triangles sharing the diagonal from corner 0 to corner 2. Each product is twice its
// triangle's area, a factor that cancels in texelRatio's quotient. The absolute values make the
// winding irrelevant.
float projectedSquareArea(const Matrix44& m, const Vector4& facing, const Vector4& centre, float halfSize) {
  const Vector4& a = math::lightReferenceAxis(facing);
  const Vector4 u = scale(cross3(facing, a), halfSize);
  const Vector4 as = scale(a, halfSize);
  const Vector4 corners[4] = {sub(sub(centre, as), u), add(sub(centre, as), u),
                              add(add(centre, as), u), sub(add(centre, as), u)};
  Vector4 p[4];
  for (int i = 0; i < 4; ++i) p[i] = projected(corners[i], m);
  auto cross = [](const Vector4& o, const Vector4& b, const Vector4& c) {
    return std::fabs((b.x - o.x) * (c.y - o.y) - (c.x - o.x) * (b.y - o.y));
  };
  return cross(p[0], p[1], p[2]) + cross(p[0], p[2], p[3]);
}

// Puts one square on the camera's line of sight, turned to the light for the map and to the camera
// for the screen, and divides the two projected areas. Both are clip-space areas, so neither the
// map's nor the screen's resolution enters the ratio.
float texelRatio(const Matrix44& shadowViewProjection, const Vector4& lightDirection, const Camera& camera,
                 float distance, float size) {
  const Vector4 back = backAxis(camera);
  const Vector4 p = sub(camera.position, scale(back, distance));
  Vector4 light;
  math::normalize3(light, lightDirection);
  return projectedSquareArea(shadowViewProjection, light, p, size) /
         projectedSquareArea(camera.viewProjection, back, p, size);
}

bool drawShadowMap(const tex::Texture* shadowMap, float left, float top, float right, float bottom) {
  Material* m = system::makePostMaterial("ShadowDebugRender");
  if (!m) return false;
  m->setTextureByName("shadowMap", shadowMap);
  drawScreenQuad(m, 0xFFFFFFFF, left, top, right, bottom, 0, 0, 1, 1);
  system::destroyPostMaterial(m);
  return true;
}

bool drawTexelRatioGraph(const Matrix44& shadowViewProjection, const Vector4& lightDirection, const Camera& camera,
                         float maxDistance, float size, float left, float top, float right, float bottom) {
  constexpr int kSteps = 256;
  Material* m = system::makePostMaterial("PolyRenderer");
  if (!m || !PolyRenderer::exists()) {
    system::destroyPostMaterial(m);
    return false;
  }
  const Matrix44 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  // The vertices are already in clip space, so the transform must leave them alone.
  m->setMatrixArray(m->getParamIndex("Transform"), &identity, 1);
  if (tex::DefaultTextures* defaults = tex::DefaultTextures::get())
    m->setTextureByName("polyTexture", defaults->white);
  // Clip-space x, y of a point of the rectangle (fractions, y downwards); the
  // graph spans ratios 0 (bottom) to 2 (top).
  auto at = [&](float fx, float ratio) {
    float x = left + (right - left) * fx;
    // Halving puts ratio 1 at mid-height and 2 at the top; larger ratios are cut off at the top
    // edge.
    float y = bottom - (bottom - top) * std::clamp(ratio * 0.5f, 0.0f, 1.0f);
    return std::pair{2 * x - 1, 1 - 2 * y};
  };
  auto quad = [&](PolyVertex* v, float fx0, float fx1, float r0, float r1, std::uint32_t colour) {
    auto [x0, y0] = at(fx0, r0);
    auto [x1, y1] = at(fx1, r1);
    const PolyVertex c[4] = {{x0, y0, 0, colour, 0, 0}, {x1, y0, 0, colour, 1, 0}, {x1, y1, 0, colour, 1, 1},
                             {x0, y1, 0, colour, 0, 1}};
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) v[i] = c[order[i]];
  };
  // Static storage keeps these 1548 vertices off the stack. The calls share the buffer, so two
  // must not run at once.
  static PolyVertex bars[(kSteps + 2) * 6];
  for (int i = 0; i < kSteps; ++i) {
    // Counting from i + 1 avoids distance 0, where the square would sit on the camera itself and
    // could not be projected. For a maximum of 256 the bars stand for distances 1 to 256.
    float distance = maxDistance * (i + 1) / kSteps;
    float ratio = texelRatio(shadowViewProjection, lightDirection, camera, distance, size);
    quad(&bars[i * 6], float(i) / kSteps, float(i + 1) / kSteps, 0.0f, ratio, 0xFF40C040);
  }
  const float thin = 0.01f;
  quad(&bars[kSteps * 6], 0, 1, 1.0f - thin, 1.0f + thin, 0xFFFF4040);
  quad(&bars[(kSteps + 1) * 6], 0, 1, 0.5f - thin, 0.5f + thin, 0xFFFFFF40);
  PolyRenderer::get()->drawWithMaterial(bars, (kSteps + 2) * 6, kPolyList, m);
  system::destroyPostMaterial(m);
  return true;
}

// Appends to the list without clearing it, so results of several clips can be gathered. A corner
// exactly on the plane counts as inside, and an edge leaving it outwards adds the same point
// again.
void clipSliceByPlane(ShadowPointList& out, const Vector4 (&corners)[8], const Vector4& plane) {
  auto side = [&](const Vector4& p) { return dot3(p, plane) + plane.w; };
  for (const Vector4& c : corners)
    if (side(c) >= 0.0f) out.add(c);
  for (const auto& edge : kSliceEdges) {
    const Vector4& a = corners[edge[0]];
    const Vector4& b = corners[edge[1]];
    const float sa = side(a), sb = side(b);
    // Skipping edges with both ends on one side also guarantees that sa - sb is not zero below.
    if ((sa < 0.0f) == (sb < 0.0f)) continue;
    // With sa = 3 and sb = -1, t is 0.75: the crossing lies three quarters of the way from a to b.
    const float t = sa / (sa - sb);
    out.add(add(a, scale(sub(b, a), t)));
  }
}

// Appends as well, so a list that is already nearly full keeps fewer of the overlap points.
void clipSliceByBox(ShadowPointList& out, const Vector4 (&slice)[8], const Vector4 (&box)[8]) {
  Vector4 found[math::kHexahedronOverlapCapacity];
  const std::uint32_t n =
      std::min(math::hexahedronIntersectionPoints(slice, box, found, kBoxClipTolerance), kMaxBoxClipPoints);
  for (std::uint32_t i = 0; i < n; ++i) out.add(found[i]);
}

}  // namespace gfx::ShadowMap
