#pragma once

#include <cstdint>

#include "datamng/ext_pointer_data.h"
#include "datacompile/type/compiled_type.h"
#include "gfx/device/device_lost_resource.h"
#include "gfx/geo/blend_shape.h"
#include "gfx/geo/vertex_layout.h"
#include "gfx/scene/render_entity.h"

namespace gfx {

// A mesh whose positions (and normals, tangents, binormals) are blended on
// the processor from a base shape and weighted targets into a stream of their
// own, drawn beside the static stream of the mesh's other attributes. The
// owner of an instance changes its weights and calls updateMorph before the
// instance draws.
class RenderMorphedGeometry : public RenderEntity {
 public:
  static constexpr const char* kRttiName = "gfx::RenderMorphedGeometry";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<RenderEntity>, datacompile::runtime(&RenderMorphedGeometry::listNext),
      datacompile::runtime(&RenderMorphedGeometry::listPrevious), &RenderMorphedGeometry::geometry,
      &RenderMorphedGeometry::staticOffset, &RenderMorphedGeometry::vertexCount, &RenderMorphedGeometry::staticStride,
      &RenderMorphedGeometry::indexOffset, &RenderMorphedGeometry::indexCount, &RenderMorphedGeometry::indexSize,
      &RenderMorphedGeometry::triangleCount,
      datacompile::counted(&RenderMorphedGeometry::weights, &RenderMorphedGeometry::targetCount),
      &RenderMorphedGeometry::targetCount);
  }

  RenderMorphedGeometry() = default;
  explicit RenderMorphedGeometry(const datacompile::FieldVisitor& v) : RenderEntity(v) {}

  const char* getTypeName() const override;
  // Recomputes the morphed stream from the weights; the base has none.
  virtual void updateMorph();

  // Links of the morph list the data format keeps room for; no list here.
  void* listNext = nullptr;
  void* listPrevious = nullptr;
  datamng::ExtPointerData* geometry = nullptr;  // resolves to a geo::GeometryBuffer
  std::uint32_t staticOffset = 0;               // bytes into the vertex range
  std::uint32_t vertexCount = 0;
  std::uint32_t staticStride = 0;
  std::uint32_t indexOffset = 0;
  std::uint32_t indexCount = 0;  // carried, not drawn from
  std::uint32_t indexSize = 2;   // 2: the 16-bit range, any other value the 32-bit one
  std::uint32_t triangleCount = 0;
  float* weights = nullptr;  // one per target
  std::uint32_t targetCount = 0;
};

namespace win32 {

// The morphed geometry that draws: the morphed stream is a dynamic buffer of
// the default pool (stream 0), the mesh's static vertices stream 1. Until the
// first update, and again after the device was lost (the new buffer is
// empty), it draws nothing. Data whose draw would read past its buffers or
// whose shapes are shorter than its vertices is refused at load, reported
// once, and neither updates nor draws.
class RenderMorphedGeometry : public gfx::RenderMorphedGeometry, public IDeviceLostResource {
 public:
  static constexpr const char* kRttiName = "gfx::win32::RenderMorphedGeometry";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<gfx::RenderMorphedGeometry>, datacompile::base<IDeviceLostResource>,
      datacompile::runtime(&RenderMorphedGeometry::declaration), datacompile::runtime(&RenderMorphedGeometry::staticBuffer),
      datacompile::runtime(&RenderMorphedGeometry::outputBuffer), datacompile::runtime(&RenderMorphedGeometry::indexBuffer),
      &RenderMorphedGeometry::staticLayout, &RenderMorphedGeometry::baseShape,
      datacompile::counted(&RenderMorphedGeometry::targets,
                           static_cast<std::uint32_t RenderMorphedGeometry::*>(&gfx::RenderMorphedGeometry::targetCount)), &RenderMorphedGeometry::kind,
      &RenderMorphedGeometry::outputStride);
  }
  static constexpr unsigned kPassBit = 0;
  static void pass(RenderMorphedGeometry* entity);
  static void undo(RenderMorphedGeometry* entity);

  RenderMorphedGeometry() = default;
  explicit RenderMorphedGeometry(const datacompile::FieldVisitor& v)
      : gfx::RenderMorphedGeometry(v), IDeviceLostResource(v) {}
  ~RenderMorphedGeometry() override;

  void render(const SceneNode* node, const Camera& camera) override;
  // A copy from the context's pool with its own weights and morphed stream.
  RenderEntity* createInstance(const mem::PoolRef& pool, datacompile::CreateContext* context) override;
  void destroyInstance(const mem::PoolRef& pool, datacompile::CreateContext* context) override;
  const char* getTypeName() const override;
  void updateMorph() override;

  int onDeviceLost() override;
  int onDeviceReset() override;

  bool isDrawable() const { return staticBuffer != 0; }

  std::uintptr_t declaration = 0;
  std::uintptr_t staticBuffer = 0;
  std::uintptr_t outputBuffer = 0;
  std::uintptr_t indexBuffer = 0;  // 0: drawn without indices
  geo::VertexLayout staticLayout;
  BlendShapeData* baseShape = nullptr;
  BlendShapeData* targets = nullptr;  // targetCount shapes
  std::uint32_t kind = geo::kMorphPositions;
  std::uint32_t outputStride = 0;  // 0 until the first update

 private:
  void createOutput();
  void releaseOutput();
};

}  // namespace win32
}  // namespace gfx
