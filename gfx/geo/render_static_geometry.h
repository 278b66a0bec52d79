#pragma once

#include <cstdint>

#include "datamng/ext_pointer_data.h"
#include "datacompile/type/compiled_type.h"
#include "gfx/geo/vertex_layout.h"
#include "gfx/scene/render_entity.h"

namespace gfx {

// A range of a geometry buffer drawn as a triangle list: the record the
// data names, drawing nothing until it is the device's kind below.
class RenderStaticGeometry : public RenderEntity {
 public:
  static constexpr const char* kRttiName = "gfx::RenderStaticGeometry";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<RenderEntity>, &RenderStaticGeometry::geometry, &RenderStaticGeometry::vertexOffset,
      &RenderStaticGeometry::vertexCount, &RenderStaticGeometry::stride, &RenderStaticGeometry::indexOffset,
      &RenderStaticGeometry::indexCount, &RenderStaticGeometry::indexSize, &RenderStaticGeometry::triangleCount);
  }

  RenderStaticGeometry() = default;
  explicit RenderStaticGeometry(const datacompile::FieldVisitor& v) : RenderEntity(v) {}

  // The loaded object is the run-time entity.
  RenderEntity* createInstance(const mem::PoolRef& pool, datacompile::CreateContext* context) override;
  const char* getTypeName() const override;

  datamng::ExtPointerData* geometry = nullptr;  // resolves to a geo::GeometryBuffer
  std::uint32_t vertexOffset = 0;  // bytes into the vertex range
  std::uint32_t vertexCount = 0;
  std::uint32_t stride = 0;
  std::uint32_t indexOffset = 0;  // bytes into the index range
  std::uint32_t indexCount = 0;   // carried, not drawn from
  std::uint32_t indexSize = 2;    // 2: the 16-bit range, any other value the 32-bit one
  std::uint32_t triangleCount = 0;
};

namespace win32 {

// The static geometry that draws: once its image is in place it takes its
// geometry buffer's device buffers and the declaration of its layout. A draw
// that would read past those buffers (or a stride of 0) is refused at load,
// reported once, and then draws nothing.
class RenderStaticGeometry : public gfx::RenderStaticGeometry {
 public:
  static constexpr const char* kRttiName = "gfx::win32::RenderStaticGeometry";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<gfx::RenderStaticGeometry>, datacompile::runtime(&RenderStaticGeometry::declaration),
      datacompile::runtime(&RenderStaticGeometry::vertexBuffer), datacompile::runtime(&RenderStaticGeometry::indexBuffer),
      &RenderStaticGeometry::layout);
  }
  static constexpr unsigned kPassBit = 0;
  static void pass(RenderStaticGeometry* entity);

  RenderStaticGeometry() = default;
  explicit RenderStaticGeometry(const datacompile::FieldVisitor& v) : gfx::RenderStaticGeometry(v) {}

  void render(const SceneNode* node, const Camera& camera) override;
  const char* getTypeName() const override;
  bool isDrawable() const { return vertexBuffer != 0; }

  std::uintptr_t declaration = 0;
  std::uintptr_t vertexBuffer = 0;
  std::uintptr_t indexBuffer = 0;  // 0: drawn without indices
  geo::VertexLayout* layout = nullptr;
};

}  // namespace win32
}  // namespace gfx
