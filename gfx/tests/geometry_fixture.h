#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "datamng/data_management.h"
#include "datamng/do_nothing_pool.h"
#include "datamng/ext_pointer_table.h"
#include "datacompile/image/image_relocator.h"
#include "datacompile/writer/image_buffer.h"
#include "fs/async/mount_table.h"
#include "gfx/geo/geometry_buffer.h"
#include "gfx/geo/render_static_geometry.h"
#include "gfx/geo/vertex_attribute_tables.h"
#include "gfx/geo/vertex_layout.h"
#include "tools/image_writer/image_writer.h"

namespace gfx::testing {

// Clip-space position, colour, texture coordinate: the vertex of the GPU
// fixture's colour programs.
struct MeshVertex {
  float x, y, z;
  std::uint32_t argb;
  float u, v;
};

inline geo::VertexLayout meshVertexLayout() {
  geo::VertexLayout layout;
  layout.addAttribute(geo::kSemanticPosition, 0, geo::kTypeFloat3);
  layout.addAttribute(geo::kSemanticColor, 0, geo::kTypeColor);
  layout.addAttribute(geo::kSemanticTexCoord, 0, geo::kTypeFloat2);
  return layout;
}

// A quad over [left, right] x [bottom, top] in clip space, as two triangles of indices 0 1 2 and 2 1 3.
inline void addQuad(std::vector<MeshVertex>& out, float left, float top, float right, float bottom,
                    std::uint32_t argb) {
  out.push_back({left, top, 0.5f, argb, 0, 0});
  out.push_back({right, top, 0.5f, argb, 1, 0});
  out.push_back({left, bottom, 0.5f, argb, 0, 1});
  out.push_back({right, bottom, 0.5f, argb, 1, 1});
}

// The raw block of a mesh, the geometry buffer that names it, and a static
// entity over it, written as the data tools write them: the geometry buffer
// in an image of its own, which the entity's image names through a handle.
// load() relocates both, as the data-file loader does in block order.
class MeshImages {
 public:
  static constexpr const char* kRawName = "test.mesh.raw";
  // The name the raw block is registered under: one of its own for each mesh loaded at once.
  const char* rawName = kRawName;

  // Vertices first, then the 16-bit and the 32-bit indices; the ranges say so.
  template <typename Vertex>
  void setSource(const std::vector<Vertex>& vertices, const std::vector<std::uint16_t>& indices16,
                 const std::vector<std::uint32_t>& indices32 = {}) {
    raw.clear();
    append(vertices.data(), vertices.size() * sizeof(Vertex), &geometry.vertices);
    append(indices16.data(), indices16.size() * 2, &geometry.indices16);
    append(indices32.data(), indices32.size() * 4, &geometry.indices32);
    entity.stride = sizeof(Vertex);
    entity.vertexCount = static_cast<std::uint32_t>(vertices.size());
    entity.indexSize = 2;
    entity.indexCount = static_cast<std::uint32_t>(indices16.size());
    entity.triangleCount = entity.indexCount / 3;
  }

  // Registers the raw block under rawName and loads both images; false when
  // either is refused. more adds further objects to the entity's image.
  bool load(const std::function<void(datacompile::ImageWriter&)>& more = {}) {
    if (!datamng::ExtPointerTable::registerStatic(rawName, raw.data(), static_cast<std::uint32_t>(raw.size()),
                                                  mem::PoolRef(datamng::getDoNothingPool())))
      return false;
    entity.geometry = &handle;
    entity.layout = &layout;
    datacompile::ImageWriter geometryWriter;
    geometryWriter.add(&geometry);
    if (!geometryWriter.write(geometryImage)) return false;
    handleAt(geometryImage, geometryWriter.offsetOf(&geometry.raw))->setName(rawName);
    datacompile::ImageRelocator first;
    if (!first.relocate(geometryImage.data(), geometryImage.size())) return false;
    loadedGeometry = first.objectAt<geo::GeometryBuffer>(static_cast<std::uint64_t>(geometryWriter.offsetOf(&geometry)));
    entityWriter.add(&entity);
    if (more) more(entityWriter);
    if (!entityWriter.write(entityImage)) return false;
    datamng::ExtPointerData* bound = handleAt(entityImage, entityWriter.offsetOf(&handle));
    if (geometryName.empty())
      bound->setStatic(loadedGeometry);
    else
      bound->setName(geometryName.c_str());
    datacompile::ImageRelocator second;
    if (!second.relocate(entityImage.data(), entityImage.size())) return false;
    loadedEntity = second.objectAt<win32::RenderStaticGeometry>(static_cast<std::uint64_t>(entityWriter.offsetOf(&entity)));
    isLoaded = true;
    return loadedEntity != nullptr;
  }

  // The loaded form of an object that load() wrote into the entity's image.
  template <typename T>
  T* loaded(const T* native) {
    std::int64_t at = entityWriter.offsetOf(native);
    return at < 0 ? nullptr : reinterpret_cast<T*>(entityImage.data() + at);
  }

  void unload() {
    if (!isLoaded) return;
    datacompile::ImageRelocator undo;
    undo.unrelocate(entityImage.data(), entityImage.size());
    undo.unrelocate(geometryImage.data(), geometryImage.size());
    isLoaded = false;
  }
  ~MeshImages() { unload(); }

  std::vector<std::uint8_t> raw;
  // What the entity's handle names; empty: the loaded geometry buffer itself.
  std::string geometryName;
  geo::GeometryBuffer geometry;
  datamng::ExtPointerData handle;
  win32::RenderStaticGeometry entity;
  geo::VertexLayout layout = meshVertexLayout();
  const geo::GeometryBuffer* loadedGeometry = nullptr;
  win32::RenderStaticGeometry* loadedEntity = nullptr;

 private:
  void append(const void* bytes, std::size_t size, geo::GeometryBufferData* range) {
    range->offset = static_cast<std::uint32_t>(raw.size());
    range->size = static_cast<std::uint32_t>(size);
    raw.insert(raw.end(), static_cast<const std::uint8_t*>(bytes), static_cast<const std::uint8_t*>(bytes) + size);
  }
  static datamng::ExtPointerData* handleAt(datacompile::ImageBuffer& image, std::int64_t at) {
    return reinterpret_cast<datamng::ExtPointerData*>(image.data() + at);
  }

  datacompile::ImageWriter entityWriter;
  datacompile::ImageBuffer geometryImage, entityImage;
  bool isLoaded = false;
};

// The name table the geometry's raw blocks are registered in.
class DataTables {
 public:
  bool create() {
    return fs::async::MountTable::create() &&
           datamng::initialize("", datamng::kGameTableNodes, datamng::kGameCommonPoolSize);
  }
  ~DataTables() {
    datamng::shutdown();
    fs::async::MountTable::destroy();
  }
};

}  // namespace gfx::testing
