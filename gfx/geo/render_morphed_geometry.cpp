/*
 * Draws a mesh whose positions, and for some kinds normals and frames, are morphed on the CPU into
 * a dynamic buffer, while its other attributes come from a static one. The load pass validates the
 * data, takes the geometry's handles and makes the output buffer; updateMorph fills that buffer
 * and sets the output stride, and render draws only when the stride is non-zero. Instances share
 * geometry and shapes but own their weights and output buffer. A device reset empties the output,
 * so an update must come before the next draw.
 */
#include "gfx/geo/render_morphed_geometry.h"

#include <cstdint>
#include <optional>

#include "core/log/log_sink.h"
#include "core/mem/allocation.h"
#include "datacompile/image/create_context.h"
#include "gfx/device/device_lost_handler.h"
#include "gfx/device/render_device.h"
#include "gfx/device/vertex_declaration_setter.h"
#include "gfx/geo/device_slot.h"
#include "gfx/geo/draw_range.h"
#include "gfx/geo/geometry_buffer.h"
#include "gfx/geo/vertex_attribute_tables.h"
#include "gfx/geo/vertex_declaration_cache.h"
#include "gfx/tex/texture.h"

DATACOMPILE_REGISTER(gfx::RenderMorphedGeometry);
DATACOMPILE_REGISTER(gfx::win32::RenderMorphedGeometry);

namespace gfx {

namespace gpu = platform::gpu;

const char* RenderMorphedGeometry::getTypeName() const { return kRttiName; }

void RenderMorphedGeometry::updateMorph() {}

namespace win32 {

namespace {

bool refuse(const char* why, std::uint32_t value) {
  vel::logSinkf(vel::MSG_ERROR, "gfx", "%s refused: %s (%u)", RenderMorphedGeometry::kRttiName, why, value);
  return false;
}

bool shapeFits(const BlendShapeData* shape, std::uint32_t vertexCount) {
  return shape && shape->vertexCount >= vertexCount;
}

bool checkShapes(const RenderMorphedGeometry& e) {
  // The kind is checked first because it later indexes kMorphStrides.
  if (e.kind > geo::kMorphPositionsNormalsFrame) return refuse("an unknown morph kind", e.kind);
  if (!shapeFits(e.baseShape, e.vertexCount)) return refuse("its base shape is shorter than its vertices", e.vertexCount);
  for (std::uint32_t k = 0; k < e.targetCount; ++k)
    if (!shapeFits(&e.targets[k], e.vertexCount)) return refuse("a target shape is shorter than its vertices", k);
  return true;
}

// Builds the stream that morphVertices writes, so the attributes and their order must match its
// output. Each is three floats: positions alone take 12 bytes, with normals 24, with the tangent
// frame 48.
geo::VertexLayout morphLayout(std::uint32_t kind) {
  geo::VertexLayout layout;
  layout.addAttribute(geo::kSemanticPosition, 0, geo::kTypeFloat3);
  if (kind >= geo::kMorphPositionsNormals) layout.addAttribute(geo::kSemanticNormal, 0, geo::kTypeFloat3);
  if (kind == geo::kMorphPositionsNormalsFrame) {
    layout.addAttribute(geo::kSemanticTangent, 0, geo::kTypeFloat3);
    layout.addAttribute(geo::kSemanticBinormal, 0, geo::kTypeFloat3);
  }
  return layout;
}

}  // namespace

void RenderMorphedGeometry::pass(RenderMorphedGeometry* e) {
  // Cleared before any check, so a refused entity has no buffers and render returns at once.
  e->declaration = e->staticBuffer = e->outputBuffer = e->indexBuffer = 0;
  e->outputStride = 0;
  const geo::GeometryBuffer* g = geo::resolveGeometry(e->geometry);
  geo::DrawRange draw{e->staticOffset, e->vertexCount, e->staticStride, e->indexOffset, e->indexSize, e->triangleCount};
  bool indexed = false;
  if (!checkDrawRange(kRttiName, g, draw, &indexed) || !checkShapes(*e)) return;
  // Without indices each triangle takes three vertices of its own: 100 vertices allow 33
  // triangles, which need 99, but not 34, which need 102.
  if (!indexed && std::uint64_t{e->triangleCount} * 3 > e->vertexCount) {
    refuse("its triangles need more vertices than it morphs", e->triangleCount);
    return;
  }
  // createOutput multiplies these in 32 bits and depends on this bound.
  if (std::uint64_t{e->vertexCount} * geo::kMorphStrides[e->kind] > UINT32_MAX) {
    refuse("its morphed stream does not fit a buffer", e->vertexCount);
    return;
  }
  // A layout wider than the stride would read attributes from the following vertex.
  if (e->staticLayout.stride > e->staticStride) {
    refuse("its static layout does not fit its stride", e->staticStride);
    return;
  }
  const geo::VertexLayout streams[2] = {morphLayout(e->kind), e->staticLayout};
  if (VertexDeclarationCache::exists())
    e->declaration = geo::handleSlot(VertexDeclarationCache::get()->getDeclaration(streams, 2));
  // These handles still belong to the geometry buffer, which is why undo releases only the output.
  e->staticBuffer = g->vertices.buffer;
  if (indexed) e->indexBuffer = g->indexRange(e->indexSize).buffer;
  DeviceLostHandler::add(e);
  e->createOutput();
}

void RenderMorphedGeometry::undo(RenderMorphedGeometry* e) {
  e->releaseOutput();
  DeviceLostHandler::remove(e);
}

RenderMorphedGeometry::~RenderMorphedGeometry() { releaseOutput(); }

void RenderMorphedGeometry::createOutput() {
  gpu::Device* device = tex::loadDevice();
  gpu::BufferHandle made;
  if (device && isDrawable() &&
      device->createVertexBuffer(vertexCount * geo::kMorphStrides[kind], gpu::USAGE_DYNAMIC | gpu::USAGE_WRITEONLY,
                                 gpu::POOL_DEFAULT, &made) == gpu::OK)
    outputBuffer = geo::handleSlot(made);
}

void RenderMorphedGeometry::releaseOutput() {
  if (gpu::Device* device = tex::loadDevice(); device && outputBuffer)
    device->release(geo::slotHandle<gpu::BufferHandle>(outputBuffer));
  // Zeroing makes a second call do nothing, and there is one: destroyInstance releases the output
  // and the destructor calls this again.
  outputBuffer = 0;
}

void RenderMorphedGeometry::updateMorph() {
  gpu::Device* device = tex::loadDevice();
  if (!device || !outputBuffer || DeviceLostHandler::isDeviceLost()) return;
  void* data = nullptr;
  gpu::BufferHandle output = geo::slotHandle<gpu::BufferHandle>(outputBuffer);
  // Discarding the old contents suits a full rewrite: all vertexCount vertices the buffer was
  // sized for are morphed again.
  if (device->lock(output, 0, 0, &data, gpu::LOCK_DISCARD) != gpu::OK) return;
  geo::morphVertices(kind, *baseShape, targets, weights, targetCount, vertexCount, static_cast<float*>(data));
  device->unlock(output);
  // Set only after a successful fill, as this is what lets render draw.
  outputStride = geo::kMorphStrides[kind];
}

void RenderMorphedGeometry::render(const SceneNode*, const Camera&) {
  gpu::Device* device = system::RenderDevice::currentDevice();
  if (!device || outputStride == 0 || !outputBuffer || !VertexDeclarationSetter::exists()) return;
  VertexDeclarationSetter::get()->set(geo::slotHandle<gpu::DeclarationHandle>(declaration));
  device->setStreamSource(0, geo::slotHandle<gpu::BufferHandle>(outputBuffer), 0, outputStride);
  device->setStreamSource(1, geo::slotHandle<gpu::BufferHandle>(staticBuffer), staticOffset, staticStride);
  if (!indexBuffer) {
    device->drawPrimitive(gpu::PT_TRIANGLELIST, 0, triangleCount);
    return;
  }
  device->setIndices(geo::slotHandle<gpu::BufferHandle>(indexBuffer));
  // The byte offset becomes a first index: 600 bytes in is index 300 for two-byte indices, 150 for
  // four-byte ones.
  device->drawIndexedPrimitive(gpu::PT_TRIANGLELIST, 0, 0, vertexCount, indexOffset / geo::indexBytes(indexSize),
                               triangleCount);
}

RenderEntity* RenderMorphedGeometry::createInstance(const mem::PoolRef& pool, datacompile::CreateContext* context) {
  std::optional<datacompile::CreateContext> temporary;
  if (!context) temporary.emplace(pool ? pool : mem::getSystemDefaultPool());
  datacompile::CreateContext& c = context ? *context : *temporary;
  // The default constructor joins the device-lost list.
  auto* copy = new (MEM_NEW_IN(c.pool())) RenderMorphedGeometry();
  if (!copy) return nullptr;
  c.registerInstance(this, copy);
  copy->geometry = geometry;
  copy->staticOffset = staticOffset;
  copy->vertexCount = vertexCount;
  copy->staticStride = staticStride;
  copy->indexOffset = indexOffset;
  copy->indexCount = indexCount;
  copy->indexSize = indexSize;
  copy->triangleCount = triangleCount;
  if (targetCount) {
    // Each copy gets its own weights so that it can be morphed apart from the original; they come
    // from the system default pool whatever pool the copy is in, and destroyInstance returns them
    // there.
    copy->weights = new (MEM_NEW_IN(mem::getSystemDefaultPool())) float[targetCount];
    if (copy->weights)
      for (std::uint32_t k = 0; k < targetCount; ++k) copy->weights[k] = weights[k];
  }
  // If the weights could not be allocated the copy has no targets, so the null array is not paired
  // with a count.
  copy->targetCount = copy->weights ? targetCount : 0;
  copy->declaration = declaration;
  copy->staticBuffer = staticBuffer;
  copy->indexBuffer = indexBuffer;
  copy->staticLayout = staticLayout;
  copy->baseShape = baseShape;
  copy->targets = targets;
  copy->kind = kind;
  // Comes last because it sizes the buffer from the fields copied above. outputStride is not
  // copied, as the new buffer holds nothing until the copy's own updateMorph.
  copy->createOutput();
  return copy;
}

void RenderMorphedGeometry::destroyInstance(const mem::PoolRef& pool, datacompile::CreateContext* context) {
  std::optional<datacompile::CreateContext> temporary;
  if (!context) temporary.emplace(pool ? pool : mem::getSystemDefaultPool());
  datacompile::CreateContext& c = context ? *context : *temporary;
  c.registerInstance(this, this);
  releaseOutput();
  mem::deleteArrayFromPool(weights, mem::getSystemDefaultPool(), mem::ownCodeAddress());
  weights = nullptr;
  mem::deleteFromPool(this, c.pool(), mem::ownCodeAddress());
}

const char* RenderMorphedGeometry::getTypeName() const { return kRttiName; }

int RenderMorphedGeometry::onDeviceLost() {
  releaseOutput();
  return 0;
}

int RenderMorphedGeometry::onDeviceReset() {
  createOutput();
  // The new buffer holds nothing yet: the mesh waits for its next update.
  outputStride = 0;
  return 0;
}

}  // namespace win32
}  // namespace gfx
