/*
 * Draws coloured lines straight from the caller's vertices. The outer renderer owns the material
 * and sets its depth state and transform for each draw; the win32 one owns the vertex ring,
 * supplies the shader and issues the device call. The material has to be applied before drawLines,
 * which does not touch it.
 */
#include "gfx/immediate/line_renderer.h"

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
#include "math/types/matrix44.h"

namespace gfx {

namespace gpu = platform::gpu;

namespace {

// The depth word: comparison in the low byte (3, less or equal), writes in the second.
constexpr std::uint32_t kDepthTested = 3 | 1u << 8;

}  // namespace

namespace win32 {

LineRenderer::LineRenderer() {
  if (ShaderManager* manager = ShaderManager::get()) shader = manager->findShader("LineRenderer");
  // The attributes follow LineVertex's member order: position at 0, colour at 12, stride 16.
  geo::VertexLayout layout;
  layout.addAttribute(geo::kSemanticPosition, 0, geo::kTypeFloat3);
  layout.addAttribute(geo::kSemanticColor, 0, geo::kTypeColor);
  if (VertexDeclarationCache* cache = VertexDeclarationCache::get()) declaration = cache->getDeclaration(layout);
  if (gpu::Device* device = system::RenderDevice::currentDevice()) device->createVertexRing(kRingBytes, &ring);
}

LineRenderer::~LineRenderer() {
  if (gpu::Device* device = system::RenderDevice::currentDevice()) device->release(ring);
}

// A strip of fewer than two vertices makes no line.
gpu::Result LineRenderer::drawLines(const LineVertex* vertices, std::uint32_t count, std::uint32_t kind) {
  // Five vertices make two lines as a list, the odd one ignored, and four as a strip. An unknown
  // kind leaves zero.
  std::uint32_t lines = 0;
  gpu::PrimitiveType type = gpu::PT_LINELIST;
  if (kind == kLineList) {
    lines = count / 2;
  } else if (kind == kLineStrip) {
    type = gpu::PT_LINESTRIP;
    lines = count >= 2 ? count - 1 : 0;
  }
  // Tested before the device, so an empty draw succeeds even without one.
  if (lines == 0) return gpu::OK;
  gpu::Device* device = system::RenderDevice::currentDevice();
  VertexDeclarationSetter* setter = VertexDeclarationSetter::get();
  if (!device || !setter) return gpu::ERR_INVALIDCALL;
  setter->set(declaration);
  return device->drawPrimitiveRing(ring, type, lines, vertices, sizeof(LineVertex));
}

}  // namespace win32

LineRenderer::LineRenderer() {
  void* block = mem::allocate(sizeof(win32::LineRenderer), mem::kPool, mem::ownCodeAddress(),
                              mem::getSystemDefaultPool(), 16);
  // A failed allocation leaves impl null, and draw then does nothing and returns OK.
  impl = block ? new (block) win32::LineRenderer : nullptr;
  if (Shader* shader = impl ? impl->getShader() : nullptr) material = shader->createMaterial();
  if (!material) return;
  transformParam = material->getParamIndex("Transform");
  material->setPassState(0, Material::kCullWord, 0);
}

LineRenderer::~LineRenderer() {
  // The material goes first, while the impl that supplied its shader still exists.
  delete material;
  mem::deleteFromPool(impl, mem::getSystemDefaultPool(), mem::ownCodeAddress());
}

gpu::Result LineRenderer::draw(const LineVertex* vertices, std::uint32_t count, std::uint32_t kind,
                               const math::Matrix44& transform, bool noDepth) {
  if (!impl || !material) return gpu::OK;
  // Written on each draw because tested and untested lines share this material; a value left from
  // the previous call would otherwise apply.
  material->setPassState(0, Material::kDepthWord, noDepth ? 0 : kDepthTested);
  material->setMatrixArray(transformParam, &transform, 1);
  material->apply();
  return impl->drawLines(vertices, count, kind);
}

}  // namespace gfx
