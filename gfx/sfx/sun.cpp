/*
 * Draws a sun as additive billboards: a shine, a disc and a row of flares, dimmed by how much of
 * the sun is visible. pass has to run on the loaded record first, since it binds the textures and
 * allocates the occlusion queries that renderSun reads. Each frame renderSun tests visibility at
 * the shine's place, derives one intensity for shine and disc, and gives the flares the raw
 * visibility. The sprites all end in one drawing helper.
 */
#include "gfx/sfx/sun.h"

#include <algorithm>
#include <cmath>

#include "datacompile/type/compiled_type.h"
#include "gfx/effects/billboard.h"
#include "gfx/effects/occlusion_query.h"
#include "gfx/effects/texture_reference.h"
#include "gfx/material/material.h"
#include "gfx/scene/camera.h"
#include "math/types/matrix44.h"

DATACOMPILE_REGISTER(sfx::Sun);

namespace sfx {

namespace {

// Additive (source x source alpha + destination), no depth test or writes.
constexpr std::uint32_t kAdditive = 0x00440221;
constexpr std::uint32_t kNoDepth = 0;
constexpr float kTestEdge = 20.0f;
constexpr float kCentreShine = 0.8f;
constexpr float kEdgeShine = 0.3f;
constexpr float kFlareReach = 10.0f;
constexpr std::uint32_t kFlareAlpha = 0x26;

math::Vector4 directionOf(const Sun& sun) { return {sun.direction[0], sun.direction[1], sun.direction[2], 0.0f}; }

// Only a sun's bad data give a value outside 0 to 1 (or no number): it takes the nearer end.
std::uint32_t toByte(float v) {
  // Written as a negated test so that a NaN, which fails every comparison, also gives 0. In range
  // the value is rounded: 0.8 becomes 204.5 and is cut to 204.
  if (!(v > 0.0f)) return 0;
  return static_cast<std::uint32_t>(std::min(v, 1.0f) * 255.0f + 0.5f);
}

math::Vector4 along(const math::Vector4& from, const math::Vector4& d, float s) {
  return {from.x + d.x * s, from.y + d.y * s, from.z + d.z * s, 0.0f};
}

// edge is the full side length, so callers double the half sizes stored in the data.
void drawSprite(const gfx::Camera& camera, const math::Vector4& centre, float edge, std::uint32_t argb,
                const datamng::ExtPointerData& texture) {
  gfx::Billboard sprite;
  if (gfx::Material* m = sprite.material) {
    m->setPassState(0, gfx::Material::kBlendWord, kAdditive);
    m->setPassState(0, gfx::Material::kDepthWord, kNoDepth);
    if (gfx::tex::Texture* t = gfx::textureOf(texture)) m->setTextureByName("polyTexture", t);
  }
  sprite.init(centre, edge, edge);
  sprite.setColor(argb);
  sprite.draw(camera);
}

void drawFlare(const LensFlare& flare, const gfx::Camera& camera, const Sun& sun, float visibility) {
  const float(&m)[4][4] = camera.cameraToWorld.m;
  const math::Vector4 z = {m[2][0], m[2][1], m[2][2], 0.0f};
  // Ten units from the eye against the camera's z axis, which is the screen centre; p1 lies as far
  // towards the sun.
  math::Vector4 p0 = along(camera.position, z, -kFlareReach);
  math::Vector4 p1 = along(camera.position, directionOf(sun), kFlareReach);
  float t = flare.position;
  // With the eye at the origin, p0 (0, 0, 10) and p1 (2.87, 0, 9.58), position 0.5 gives about
  // (1.44, 0, 9.79).
  math::Vector4 centre = {(1 - t) * p0.x + t * p1.x, (1 - t) * p0.y + t * p1.y, (1 - t) * p0.z + t * p1.z, 0.0f};
  // Visibility dims the colour channels while alpha stays fixed, so the alpha in flare.color is
  // not used. A channel of 0xFF at visibility 0.5 becomes 128.
  auto channel = [&](int shift) { return toByte((flare.color >> shift & 0xFF) / 255.0f * visibility); };
  std::uint32_t argb = kFlareAlpha << 24 | channel(16) << 16 | channel(8) << 8 | channel(0);
  drawSprite(camera, centre, 2 * flare.size, argb, flare.texture);
}

}  // namespace

void Sun::pass(Sun* sun) {
  gfx::resolveTextureReference(sun->sunTexture, "a sun's disc");
  gfx::resolveTextureReference(sun->shineTexture, "a sun's shine");
  for (std::uint32_t i = 0; i < sun->lensFlareCount; ++i)
    gfx::resolveTextureReference(sun->lensFlares[i].texture, "a lens flare");
  // Overwrites the pointer without freeing, so a second pass needs an undo in between.
  sun->occlusionQueries = new gfx::OcclusionQuery[kViews];
}

void Sun::undo(Sun* sun) {
  delete[] sun->occlusionQueries;
  sun->occlusionQueries = nullptr;
}

float shineFactor(float x, float y, float depth) {
  // At or behind the eye the shine is at the edge: no division by its depth.
  float edge = depth > 0.0f ? std::max(0.0f, std::min(1.0f - std::fabs(x / depth), 1.0f - std::fabs(y / depth))) : 0.0f;
  // For x 0, y 2, depth 4 the nearer edge is 1 - 0.5 = 0.5 away, giving 0.3 + 0.5 * 0.5 = 0.55.
  return kEdgeShine + (kCentreShine - kEdgeShine) * edge;
}

void renderSun(const Sun& sun, const gfx::Camera& camera, std::uint32_t view) {
  // Placed relative to the eye, so the sun does not shift in the sky as the camera moves.
  math::Vector4 shine = along(camera.position, directionOf(sun), sun.sunShineDistance);
  // Stays 0 without queries or for a view out of range, and the sprites then add nothing.
  float visibility = 0.0f;
  if (sun.occlusionQueries && view < Sun::kViews)
    visibility = sun.occlusionQueries[view].testVisibility(camera, shine, kTestEdge, kTestEdge);
  math::Vector4 projected;
  math::transformPoint(projected, {shine.x, shine.y, shine.z, 1.0f}, camera.viewProjection);
  float intensity = shineFactor(projected.x, projected.y, projected.z) * visibility;
  // Intensity travels in alpha, which the additive blend multiplies in; it replaces the alpha byte
  // of the sun's own colour.
  std::uint32_t alpha = toByte(intensity) << 24;
  drawSprite(camera, shine, 2 * sun.sunShineSize, alpha | 0xFFFFFF, sun.shineTexture);
  drawSprite(camera, shine, 2 * sun.sunSize, alpha | (sun.color & 0xFFFFFF), sun.sunTexture);
  for (std::uint32_t i = 0; i < sun.lensFlareCount; ++i) drawFlare(sun.lensFlares[i], camera, sun, visibility);
}

}  // namespace sfx
