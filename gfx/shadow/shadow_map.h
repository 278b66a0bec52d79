#pragma once

#include <cstdint>
#include <span>

#include "math/types/matrix44.h"
#include "math/types/vector4.h"

namespace gfx {

struct Camera;
struct RenderTexture;
namespace tex {
class Texture;
}

// A shadow map's matrix (row vectors: p x viewProjection) and what rendering
// its casters needs. The caller fills the two bias values.
struct alignas(16) ShadowProjection {
  math::Matrix44 viewProjection;
  std::uint8_t cullFlip = 0;  // swap the culled winding while casters render
  float depthBias = 0.0f;
  float slopeBias = 0.0f;
};

// The points a shadow map must cover; adding to a full list does nothing.
struct alignas(16) ShadowPointList {
  static constexpr std::uint32_t kCapacity = 256;

  std::uint32_t count = 0;
  math::Vector4 points[kCapacity];

  void clear() { count = 0; }
  void add(const math::Vector4& point) {
    if (count < kCapacity) points[count++] = point;
  }
  std::span<const math::Vector4> view() const { return {points, count}; }
};

// A slice's box corners: (x0,y0,z0), (x0,y0,z1), (x0,y1,z1), (x0,y1,z0), then
// the same with x1; corner k + 4 lies opposite corner k.
inline constexpr std::uint8_t kSliceEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                                    {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// The sun's shadow map: its projection fitted to the part of the view that
// receives shadows, in the view camera's post-projective space (a perspective
// from the light's point there, or an orthographic view when the light is
// parallel to the view plane), and the state its casters render under.
namespace ShadowMap {

// The camera's frustum between the two view distances as 8 world points, in
// the slice corner order. Depths beyond the camera's planes clamp to 0 and 1.
void frustumSliceCorners(math::Vector4 (&out)[8], const Camera& camera, float nearDistance, float farDistance);
// The list becomes the slice from the near plane to the distance (the far
// plane for a negative distance).
void setFrustumSlice(ShadowPointList& list, const Camera& camera, float farDistance);
void setFrustumSlice(ShadowPointList& list, const Camera& camera, float nearDistance, float farDistance);

void buildLightView(math::Matrix44& out, const math::Vector4& direction);
// Minimum and maximum of the points times the matrix (the unit box for none).
void computeBounds(math::Vector4& lo, math::Vector4& hi, const math::Matrix44& m, const ShadowPointList& points);
void computeBoundsProjective(math::Vector4& lo, math::Vector4& hi, const math::Matrix44& m,
                             const ShadowPointList& points);
void orthographicFit(math::Matrix44& out, const math::Vector4& lo, const math::Vector4& hi);

// out's viewProjection and cullFlip for the light over the points, seen by
// the camera moved back by the pull-back distance; the bias values are left.
void computeLightViewProjection(ShadowProjection& out, const math::Vector4& lightDirection,
                                const ShadowPointList& points, const Camera& camera, float pullBack);

// The projection with its depth column replaced so that depth along the
// direction runs 0..1 from the points' least minus the offset to their most.
math::Matrix44 fitDepthRange(const math::Matrix44& projection, const math::Vector4& direction,
                             const ShadowPointList& points, float offset);

// Begins the map's scene with the casters' bias and culling; the vertex
// programs read the scaled bias pair in register 31.
void beginRender(RenderTexture& target, const ShadowProjection& projection);
void endRender(RenderTexture& target);

// The projected area of a square of half-size s facing d around c, under the matrix.
float projectedSquareArea(const math::Matrix44& m, const math::Vector4& facing, const math::Vector4& centre,
                          float halfSize);
// How much larger a square at the distance in front of the camera shows in
// the shadow map than on the screen.
float texelRatio(const math::Matrix44& shadowViewProjection, const math::Vector4& lightDirection,
                 const Camera& camera, float distance, float size);

// Debugging aids. The map drawn into a screen rectangle (fractions of the
// viewport, y downwards) through "ShadowDebugRender"; false without the program.
bool drawShadowMap(const tex::Texture* shadowMap, float left, float top, float right, float bottom);
// The texel ratio over 256 distance steps up to maxDistance, as a graph with
// lines at 1 and 0.5, through "PolyRenderer"; false without the program.
bool drawTexelRatioGraph(const math::Matrix44& shadowViewProjection, const math::Vector4& lightDirection,
                         const Camera& camera, float maxDistance, float size, float left, float top, float right,
                         float bottom);
// The slice's corners on the inner side of the plane (dot(p, n) + d >= 0) and
// the crossings of its edges, into the list.
void clipSliceByPlane(ShadowPointList& out, const math::Vector4 (&corners)[8], const math::Vector4& plane);
// The points outlining the overlap of the slice and a box, at most 96.
void clipSliceByBox(ShadowPointList& out, const math::Vector4 (&slice)[8], const math::Vector4 (&box)[8]);

}  // namespace ShadowMap

}  // namespace gfx
