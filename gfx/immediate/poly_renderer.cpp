/*
 * Draws textured, coloured triangles straight from the caller's vertices. The outer singleton
 * forwards to a win32 implementation, which applies a material if asked, turns the kind and vertex
 * count into a device primitive and streams the vertices through its ring. Without an
 * implementation, draws return OK and do nothing.
 */
#include "gfx/immediate/poly_renderer.h"

#include <new>

#include "core/mem/allocation.h"
#include "gfx/device/render_device.h"
#include "gfx/device/vertex_declaration_setter.h"
#include "gfx/geo/vertex_attribute_tables.h"
#include "gfx/geo/vertex_declaration_cache.h"
#include "gfx/geo/vertex_layout.h"
#include "gfx/material/material.h"
#include "gfx/shader/shader.h"
#include "gfx/shader/shader_manager.h"

namespace gfx {

namespace gpu = platform::gpu;

namespace {

struct Primitives {
  gpu::PrimitiveType type;
  std::uint32_t count;
};

// A strip or fan of fewer than three vertices makes no triangle.
Primitives primitivesOf(std::uint32_t kind, std::uint32_t count) {
  // Seven vertices make two triangles as a list, the last one ignored, and five as a strip or fan.
  // The test for three stops count − 2 from wrapping to a huge unsigned number. An unknown kind
  // draws nothing.
  switch (kind) {
    case kPolyList: return {gpu::PT_TRIANGLELIST, count / 3};
    case kPolyStrip: return {gpu::PT_TRIANGLESTRIP, count >= 3 ? count - 2 : 0};
    case kPolyFan: return {gpu::PT_TRIANGLEFAN, count >= 3 ? count - 2 : 0};
    default: return {gpu::PT_TRIANGLELIST, 0};
  }
}

}  // namespace

namespace win32 {

PolyRenderer::PolyRenderer() {
  if (ShaderManager* manager = ShaderManager::get()) shader = manager->findShader("PolyRenderer");
  if (shader) defaultMaterial = shader->createMaterial();
  // The attributes follow PolyVertex's member order: position at 0, colour at 12, texture
  // coordinates at 16, stride 24.
  geo::VertexLayout layout;
  layout.addAttribute(geo::kSemanticPosition, 0, geo::kTypeFloat3);
  layout.addAttribute(geo::kSemanticColor, 0, geo::kTypeColor);
  layout.addAttribute(geo::kSemanticTexCoord, 0, geo::kTypeFloat2);
  if (VertexDeclarationCache* cache = VertexDeclarationCache::get()) declaration = cache->getDeclaration(layout);
  if (gpu::Device* device = system::RenderDevice::currentDevice()) device->createVertexRing(kRingBytes, &ring);
}

PolyRenderer::~PolyRenderer() {
  // The default material is owned here; the shader came from the manager and is left alone.
  delete defaultMaterial;
  if (gpu::Device* device = system::RenderDevice::currentDevice()) device->release(ring);
}

gpu::Result PolyRenderer::draw(const PolyVertex* vertices, std::uint32_t count, std::uint32_t kind,
                               const Material* material) {
  // If the default material is missing too, nothing is applied and the draw uses whatever was
  // applied last.
  if (const Material* m = material ? material : defaultMaterial) m->apply();
  return drawPrimitives(vertices, count, kind);
}

gpu::Result PolyRenderer::drawPrimitives(const PolyVertex* vertices, std::uint32_t count, std::uint32_t kind) {
  Primitives p = primitivesOf(kind, count);
  // An empty draw returns OK before the device is looked at; a real one without a device or setter
  // is an invalid call.
  if (p.count == 0) return gpu::OK;
  gpu::Device* device = system::RenderDevice::currentDevice();
  VertexDeclarationSetter* setter = VertexDeclarationSetter::get();
  if (!device || !setter) return gpu::ERR_INVALIDCALL;
  setter->set(declaration);
  return device->drawPrimitiveRing(ring, p.type, p.count, vertices, sizeof(PolyVertex));
}

}  // namespace win32

PolyRenderer::PolyRenderer() {
  void* block = mem::allocate(sizeof(win32::PolyRenderer), mem::kPool, mem::ownCodeAddress(),
                              mem::getSystemDefaultPool(), 16);
  impl = block ? new (block) win32::PolyRenderer : nullptr;
}

PolyRenderer::~PolyRenderer() { mem::deleteFromPool(impl, mem::getSystemDefaultPool(), mem::ownCodeAddress()); }

gpu::Result PolyRenderer::drawWithMaterial(const PolyVertex* vertices, std::uint32_t count, std::uint32_t kind,
                                           const Material* material) {
  return impl ? impl->draw(vertices, count, kind, material) : gpu::OK;
}

gpu::Result PolyRenderer::drawPrimitives(const PolyVertex* vertices, std::uint32_t count, std::uint32_t kind) {
  return impl ? impl->drawPrimitives(vertices, count, kind) : gpu::OK;
}

// The implementation keeps ownership and deletes the material in its destructor, so callers must
// not.
Material* PolyRenderer::getDefaultMaterial() { return impl ? impl->getDefaultMaterial() : nullptr; }

}  // namespace gfx
