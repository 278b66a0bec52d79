/*
 * Resolves a static mesh's buffers and vertex declaration once at load and then draws it as one
 * triangle list. The load pass does the range checks and fills the device handles. Render relies
 * on them, and a vertex buffer of 0 is the mark that keeps a refused mesh from drawing.
 */
#include "gfx/geo/render_static_geometry.h"

#include "core/log/log_sink.h"
#include "datacompile/image/create_context.h"
#include "gfx/device/render_device.h"
#include "gfx/device/vertex_declaration_setter.h"
#include "gfx/geo/device_slot.h"
#include "gfx/geo/draw_range.h"
#include "gfx/geo/geometry_buffer.h"
#include "gfx/geo/vertex_declaration_cache.h"

DATACOMPILE_REGISTER(gfx::RenderStaticGeometry);
DATACOMPILE_REGISTER(gfx::win32::RenderStaticGeometry);

namespace gfx {

namespace gpu = platform::gpu;

RenderEntity* RenderStaticGeometry::createInstance(const mem::PoolRef&, datacompile::CreateContext*) { return this; }

const char* RenderStaticGeometry::getTypeName() const { return kRttiName; }

namespace win32 {

void RenderStaticGeometry::pass(RenderStaticGeometry* e) {
  e->declaration = e->vertexBuffer = e->indexBuffer = 0;
  const geo::GeometryBuffer* g = geo::resolveGeometry(e->geometry);
  // The offset is rounded down to a whole vertex because render starts at vertexOffset / stride:
  // offset 100 with stride 32 is checked from byte 96, vertex 3. The test for 0 keeps the division
  // defined until checkDrawRange has seen the stride.
  geo::DrawRange draw{std::uint64_t{e->stride ? e->vertexOffset / e->stride : 0} * e->stride,
                      e->vertexCount,
                      e->stride,
                      e->indexOffset,
                      e->indexSize,
                      e->triangleCount};
  bool indexed = false;
  if (!checkDrawRange(kRttiName, g, draw, &indexed)) return;
  // A layout may be smaller than the stride, which leaves bytes between vertices unread, but a
  // larger one would reach into the next vertex.
  if (!e->layout || e->layout->stride > e->stride) {
    vel::logSinkf(vel::MSG_ERROR, "gfx", "%s refused: its vertex layout does not fit its stride of %u", kRttiName,
                  e->stride);
    return;
  }
  if (VertexDeclarationCache::exists())
    e->declaration = geo::handleSlot(VertexDeclarationCache::get()->getDeclaration(*e->layout));
  e->vertexBuffer = g->vertices.buffer;
  if (indexed) e->indexBuffer = g->indexRange(e->indexSize).buffer;
}

void RenderStaticGeometry::render(const SceneNode*, const Camera&) {
  gpu::Device* device = system::RenderDevice::currentDevice();
  if (!device || !isDrawable() || !VertexDeclarationSetter::exists()) return;
  VertexDeclarationSetter::get()->set(geo::slotHandle<gpu::DeclarationHandle>(declaration));
  device->setStreamSource(0, geo::slotHandle<gpu::BufferHandle>(vertexBuffer), 0, stride);
  const std::uint32_t baseVertex = vertexOffset / stride;
  if (!indexBuffer) {
    device->drawPrimitive(gpu::PT_TRIANGLELIST, baseVertex, triangleCount);
    return;
  }
  device->setIndices(geo::slotHandle<gpu::BufferHandle>(indexBuffer));
  // The start is counted in indices, not bytes: indexOffset 12 with 16-bit indices starts at index
  // 6.
  device->drawIndexedPrimitive(gpu::PT_TRIANGLELIST, static_cast<std::int32_t>(baseVertex), 0, vertexCount,
                               indexOffset / geo::indexBytes(indexSize), triangleCount);
}

const char* RenderStaticGeometry::getTypeName() const { return kRttiName; }

}  // namespace win32
}  // namespace gfx
