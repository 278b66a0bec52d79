/*
 * Resolves a prototype's geometry at load and, when its draw range passes the checks, records the
 * two device buffers it draws from. The record is the sign of success: containers made from the
 * prototype draw only while it is set.
 */
#include "gfx/geo/instance_proto.h"

#include "core/log/log_sink.h"
#include "core/mem/allocation.h"
#include "gfx/geo/draw_range.h"
#include "gfx/geo/geometry_buffer.h"
#include "gfx/geo/instance_container.h"

DATACOMPILE_REGISTER(gfx::InstanceProto);

namespace gfx {

void InstanceProto::pass(InstanceProto* proto) {
  proto->buffers = nullptr;
  const geo::GeometryBuffer* g = geo::resolveGeometry(proto->geometry);
  geo::DrawRange draw{proto->vertexOffset, proto->vertexCount, proto->layout.stride,
                      proto->indexOffset,  proto->indexSize,   proto->indexCount / 3};
  bool indexed = false;
  if (!checkDrawRange(kRttiName, g, draw, &indexed)) return;
  // Fewer than three indices make zero triangles: a count of 2 divides to 0 above.
  if (!indexed || proto->indexCount < 3) {
    vel::logSinkf(vel::MSG_ERROR, "gfx", "%s refused: it has no indexed triangles", kRttiName);
    return;
  }
  // The record only borrows the handles; the geometry buffer's own undo releases them.
  proto->buffers = new (MEM_NEW_IN(mem::getSystemDefaultPool()))
      Buffers{g->vertices.deviceBuffer(), g->indexRange(proto->indexSize).deviceBuffer()};
}

void InstanceProto::undoFixup(InstanceProto* proto) {
  mem::deleteFromPool(proto->buffers, mem::getSystemDefaultPool(), mem::ownCodeAddress());
  // A slot left pointing at the freed record would make the image refuse to load again.
  proto->buffers = nullptr;
}

win32::InstanceContainerImpl* InstanceProto::createContainer(std::uint32_t maxInstances,
                                                             const geo::VertexLayout& instanceLayout) {
  return win32::InstanceContainerImpl::create(this, maxInstances, instanceLayout);
}

}  // namespace gfx
