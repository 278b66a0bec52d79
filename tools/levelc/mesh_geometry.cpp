/*
 * Packs the objects of one level mesh into a single raw block and writes it as a data file with
 * the GeometryBuffer image that describes it. The sizes are added up first, which settles the
 * index width and whether the offsets fit 32 bits. Then the vertices of the objects go in,
 * followed by their indices, while the byte offsets are noted as ranges for MeshBuilder::draw.
 */
#include "tools/levelc/mesh_geometry.h"

#include <limits>

#include "gfx/geo/geometry_buffer.h"
#include "tools/datafile/data_file_writer.h"

namespace levelc {

namespace {

constexpr std::size_t kShortIndexVertices = 65536;

template <typename T>
void append(std::string& raw, const T& value) {
  raw.append(reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

bool buildMeshGeometry(const std::vector<meshc::ObjObject>& objects, const std::vector<math::Vector4>& centres,
                       const std::string& name, MeshGeometry* out, std::string* error) {
  *out = MeshGeometry{};
  out->stride = sizeof(meshc::Vertex);
  std::uint64_t vertices = 0;
  bool shortIndices = true;
  for (const meshc::ObjObject& o : objects) {
    vertices += o.mesh.vertices.size();
    // One large object widens the indices of the whole file: 65,535 vertices still fit 2 bytes,
    // with 65,534 the highest index, while 65,536 give 4.
    shortIndices = shortIndices && o.mesh.vertices.size() < kShortIndexVertices;
  }
  out->indexSize = shortIndices ? 2 : 4;
  std::uint64_t indices = 0;
  for (const meshc::ObjObject& o : objects)
    for (const meshc::MaterialGroup& g : o.mesh.groups) indices += g.indices.size();
  if (vertices * out->stride + indices * out->indexSize > std::numeric_limits<std::uint32_t>::max()) {
    *error = name + ": the mesh does not fit one block";
    return false;
  }

  std::string raw;
  std::vector<std::uint32_t> firstVertex;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    firstVertex.push_back(static_cast<std::uint32_t>(raw.size()));
    const math::Vector4& c = centres[i];
    for (meshc::Vertex v : objects[i].mesh.vertices) {
      // centres must have an entry for each object. v is a copy, so the source keeps its
      // positions.
      v.position[0] -= c.x, v.position[1] -= c.y, v.position[2] -= c.z;
      append(raw, v);
    }
  }
  const auto vertexBytes = static_cast<std::uint32_t>(raw.size());
  for (std::size_t i = 0; i < objects.size(); ++i) {
    std::vector<GroupRange>& ranges = out->groups.emplace_back();
    const auto count = static_cast<std::uint32_t>(objects[i].mesh.vertices.size());
    for (const meshc::MaterialGroup& g : objects[i].mesh.groups) {
      // The range is noted before its indices are appended, so raw.size() is still the group's
      // start: after a first group of 6 short indices the next starts at 12.
      ranges.push_back({firstVertex[i], count, static_cast<std::uint32_t>(raw.size()) - vertexBytes,
                        static_cast<std::uint32_t>(g.indices.size())});
      for (std::uint32_t index : g.indices) {
        if (shortIndices)
          append(raw, static_cast<std::uint16_t>(index));
        else
          append(raw, index);
      }
    }
  }

  tools::datafile::DataFileWriter writer;
  writer.addRaw(name + ".raw", raw);
  gfx::geo::GeometryBuffer geometry;
  geometry.vertices = {0, vertexBytes, 0};
  gfx::geo::GeometryBufferData& range = shortIndices ? geometry.indices16 : geometry.indices32;
  range = {vertexBytes, static_cast<std::uint32_t>(raw.size()) - vertexBytes, 0};
  if (!writer.addImage(name, &geometry, {{&geometry.raw, name + ".raw"}}) || !writer.write(&out->file)) {
    *error = name + ": " + writer.error();
    return false;
  }
  return true;
}

}  // namespace levelc
