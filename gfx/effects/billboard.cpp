/*
 * Draws a camera-facing textured quad as a fan of four vertices. The constructor makes a private
 * material from the polygon renderer's default shader, init sets the placement, and drawWithUV
 * builds the corners from the camera's axes at each call. The polygon renderer has to exist before
 * construction: without it the material stays null and drawWithUV returns at once.
 */
#include "gfx/effects/billboard.h"

#include "gfx/immediate/poly_renderer.h"
#include "gfx/material/material.h"
#include "gfx/scene/camera.h"
#include "gfx/shader/shader.h"
#include "gfx/tex/default_textures.h"
#include "gfx/tex/texture.h"
#include "math/types/matrix44.h"

namespace gfx {

namespace {
const math::Matrix44 kIdentity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
constexpr std::uint32_t kComparisonByte = 0xFF;
}  // namespace

Billboard::Billboard() {
  PolyRenderer* polys = PolyRenderer::exists() ? PolyRenderer::get() : nullptr;
  Material* base = polys ? polys->getDefaultMaterial() : nullptr;
  if (!base || !base->getShader()) return;
  material = base->getShader()->createMaterial();
  if (!material) return;
  transformParam = material->getParamIndex("Transform");
  material->setMatrixArray(transformParam, &kIdentity, 1);
  if (tex::DefaultTextures::exists()) material->setTextureByName("polyTexture", tex::DefaultTextures::get()->white);
  material->setPassState(0, Material::kCullWord, 0);
  // Clears only the low byte, so the shader's other depth bits survive: 0x0103 would become
  // 0x0100.
  material->setPassState(0, Material::kDepthWord, material->getPassState(0, Material::kDepthWord) & ~kComparisonByte);
}

Billboard::~Billboard() { delete material; }

void Billboard::init(const math::Vector4& centre, float newWidth, float newHeight) {
  position = centre;
  width = newWidth;
  height = newHeight;
}

void Billboard::drawWithUV(const Camera& camera, float uMin, float vMin, float uMax, float vMax) {
  if (!material || !PolyRenderer::exists()) return;
  const float(&m)[4][4] = camera.cameraToWorld.m;
  float rw = width * 0.5f, uh = height * 0.5f;
  // Rows 0 and 1 of cameraToWorld are the camera's right and up axes in world space; a width of 2
  // reaches 1 to either side of the centre.
  float r[3] = {m[0][0] * rw, m[0][1] * rw, m[0][2] * rw};
  float u[3] = {m[1][0] * uh, m[1][1] * uh, m[1][2] * uh};
  const float c[3] = {position.x, position.y, position.z};
  auto corner = [&](float sr, float su, float cu, float cv) {
    return PolyVertex{c[0] + sr * r[0] + su * u[0], c[1] + sr * r[1] + su * u[1], c[2] + sr * r[2] + su * u[2],
                      color, cu, cv};
  };
  const PolyVertex vertices[4] = {corner(-1, -1, uMin, vMin), corner(1, -1, uMax, vMin), corner(1, 1, uMax, vMax),
                                  corner(-1, 1, uMin, vMax)};
  // The corners are already in world space, so the transform holds view and projection alone.
  material->setMatrixArray(transformParam, &camera.viewProjection, 1);
  PolyRenderer::get()->drawWithMaterial(vertices, 4, kPolyFan, material);
}

}  // namespace gfx
