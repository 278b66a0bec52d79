/*
 * Turns a mesh into the blocks of a data file: the raw vertex and index bytes, the geometry image
 * over them and, for a full mesh, the image of its render items. Both public functions go through
 * addGeometry first, which hands back the byte offset of every group's indices and the index
 * width. writeMesh then fills local records that point at one another and gives them to the image
 * writer, so those records must stay where they are until the image is written. Blocks are added
 * as they are made, so a later failure leaves the earlier ones in the writer.
 */
#include "tools/meshc/mesh_writer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "gfx/geo/geometry_buffer.h"
#include "gfx/geo/mesh_items.h"
#include "gfx/geo/render_static_geometry.h"
#include "gfx/geo/vertex_attribute_tables.h"
#include "gfx/scene/render_item.h"
#include "gfx/material/material.h"
#include "gfx/shader/hw_shader.h"
#include "math/types/color.h"
#include "gfx/tex/texture.h"
#include "math/types/aabb.h"
#include "tools/texconv/texconv.h"

namespace meshc {

namespace {

// 16-bit indices address this many vertices.
constexpr std::size_t kShortIndexVertices = 65536;

// Copies the elements' memory as it stands, so T must be plain data without pointers, and numbers
// keep the byte order of the machine that runs the tool.
template <typename T>
void appendBytes(std::string& raw, const T* data, std::size_t count) {
  raw.append(reinterpret_cast<const char*>(data), count * sizeof(T));
}

// The attributes follow the members of Vertex in order, 3 + 3 + 2 floats or 32 bytes. A change to
// that struct has to be made here too.
gfx::geo::VertexLayout vertexLayout() {
  gfx::geo::VertexLayout layout;
  layout.addAttribute(gfx::geo::kSemanticPosition, 0, gfx::geo::kTypeFloat3);
  layout.addAttribute(gfx::geo::kSemanticNormal, 0, gfx::geo::kTypeFloat3);
  layout.addAttribute(gfx::geo::kSemanticTexCoord, 0, gfx::geo::kTypeFloat2);
  return layout;
}

// The box starts inside out, the largest float as minimum and its negative as maximum, so the
// first vertex replaces both. Each corner is walked as three floats from its x, which needs x, y
// and z to lie next to each other.
math::AABB boundsOf(const ObjMesh& mesh, const MaterialGroup& group) {
  math::AABB box{};
  float* lo = &box.min.x;
  float* hi = &box.max.x;
  for (int k = 0; k < 3; ++k) lo[k] = std::numeric_limits<float>::max(), hi[k] = -lo[k];
  for (std::uint32_t i : group.indices)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], mesh.vertices[i].position[k]);
      hi[k] = std::max(hi[k], mesh.vertices[i].position[k]);
    }
  return box;
}

// The block name of a map: the mesh's name and the file's stem.
std::string textureName(const std::string& mesh, const std::string& path) {
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is kept.
  // Mesh "board" with the map "/tmp/wood.tga" gives "board.wood".
  std::string file = path.substr(path.find_last_of('/') + 1);
  return mesh + "." + file.substr(0, file.find_last_of('.'));
}

// The pixel block and the record image of a map; false with the reason.
bool addTexture(const std::string& path, const std::string& block, tools::datafile::DataFileWriter& out,
                std::string* error) {
  tools::texconv::Picture picture;
  tools::texconv::Converted converted;
  if (!tools::texconv::loadPicture(path, &picture, error) ||
      !tools::texconv::convert({picture}, tools::texconv::Options{}, &converted, error))
    return false;
  out.addRaw(block, std::string(converted.pixels.begin(), converted.pixels.end()));
  // The record is given the name of the pixel block and is itself stored under that name with
  // ".texture" added, which is the name a material's handle refers to.
  gfx::tex::win32::Texture record(converted.width, converted.height, block.c_str(), converted.format, converted.cube,
                                  converted.levels);
  if (out.addImage(block + ".texture", &record)) return true;
  *error = out.error();
  return false;
}

// The raw block and the geometry image over it; the offset of every group's
// indices after the vertices.
bool addGeometry(const ObjMesh& mesh, const std::string& rawName, const std::string& geometryName,
                 tools::datafile::DataFileWriter& out, std::vector<std::uint32_t>* groupOffsets,
                 std::uint32_t* indexSize, std::string* error) {
  const std::size_t bytesPerVertex = sizeof(Vertex);
  // At 32 bytes a vertex the limit is 134,217,727 vertices. Checking it before the bytes are
  // gathered keeps the 32-bit cast of vertexBytes exact.
  if (mesh.vertices.size() > std::numeric_limits<std::uint32_t>::max() / bytesPerVertex) {
    *error = geometryName + ": too many vertices";
    return false;
  }
  // At most 65,535 vertices take the short form, so the highest 16-bit index written is 65,534.
  const bool shortIndices = mesh.vertices.size() < kShortIndexVertices;
  *indexSize = shortIndices ? 2 : 4;

  std::string raw;
  appendBytes(raw, mesh.vertices.data(), mesh.vertices.size());
  const std::uint32_t vertexBytes = static_cast<std::uint32_t>(raw.size());
  for (const MaterialGroup& g : mesh.groups) {
    // Offsets are in bytes and count from the end of the vertices, not from the start of the
    // block. With 16-bit indices, a first group of 30 puts the second at 60.
    groupOffsets->push_back(static_cast<std::uint32_t>(raw.size()) - vertexBytes);
    if (shortIndices) {
      // Nothing is lost in narrowing, since the indices are below the vertex count and that is
      // below 65,536 here.
      std::vector<std::uint16_t> narrow(g.indices.begin(), g.indices.end());
      appendBytes(raw, narrow.data(), narrow.size());
    } else {
      appendBytes(raw, g.indices.data(), g.indices.size());
    }
  }
  // The offsets above were cast before the total was known. Refusing an oversized block here keeps
  // a cut-off offset from being returned with success.
  if (raw.size() > std::numeric_limits<std::uint32_t>::max()) {
    *error = geometryName + ": the mesh does not fit one block";
    return false;
  }
  out.addRaw(rawName, raw);

  gfx::geo::GeometryBuffer geometry;
  geometry.vertices = {0, vertexBytes, 0};
  // Only the range of the chosen width is filled; the other one keeps its default. The index range
  // starts where the vertices end.
  gfx::geo::GeometryBufferData& indices = shortIndices ? geometry.indices16 : geometry.indices32;
  indices = {vertexBytes, static_cast<std::uint32_t>(raw.size()) - vertexBytes, 0};
  if (!out.addImage(geometryName, &geometry, {{&geometry.raw, rawName}})) {
    *error = out.error();
    return false;
  }
  return true;
}

}  // namespace

// Here the image takes the name itself, without ".geo", so that a handle to the name finds the
// geometry. The group offsets are dropped: a reader gets one index range over all groups. The
// summary is set only on success.
bool writeGeometry(const ObjMesh& mesh, const std::string& name, tools::datafile::DataFileWriter& out,
                   MeshSummary* summary, std::string* error) {
  std::vector<std::uint32_t> groupOffsets;
  std::uint32_t indexSize = 2;
  if (!addGeometry(mesh, name + ".raw", name, out, &groupOffsets, &indexSize, error)) return false;
  *summary = {static_cast<std::uint32_t>(mesh.vertices.size()), mesh.triangleCount(),
              static_cast<std::uint32_t>(mesh.groups.size()), indexSize};
  return true;
}

bool writeMesh(const ObjMesh& mesh, const std::string& name, tools::datafile::DataFileWriter& out,
               MeshSummary* summary, std::string* error, gfx::HWShader* shader) {
  const std::size_t bytesPerVertex = sizeof(Vertex);
  std::vector<std::uint32_t> groupOffsets;
  std::uint32_t indexSize = 2;
  if (!addGeometry(mesh, name + ".raw", name + ".geo", out, &groupOffsets, &indexSize, error)) return false;

  const std::size_t n = mesh.groups.size();
  // The entities share this one handle, so a single reference on the image block serves every
  // group.
  datamng::ExtPointerData handle;
  gfx::geo::VertexLayout layout = vertexLayout();
  gfx::SceneNode node;
  // These vectors get their full size now and never grow, because the items keep the addresses of
  // their elements.
  std::vector<gfx::win32::RenderStaticGeometry> entities(n);
  std::vector<math::AABB> bounds(n);
  std::vector<gfx::RenderItemData> items(n);
  std::vector<std::unique_ptr<gfx::Material>> materials(n);
  std::vector<std::string> textureBlocks;
  std::vector<tools::datafile::Handle> textureReferences;
  // Without a shader the loop does not run, and the materials stay null in the items.
  for (std::size_t g = 0; g < n && shader; ++g) {
    materials[g].reset(shader->createMaterial());
    if (!materials[g]) {
      *error = name + ": no material of its shader can be made";
      return false;
    }
    const float* d = mesh.groups[g].diffuse;
    if (materials[g]->hasParam(kDiffuseParam))
      materials[g]->setColorByName(kDiffuseParam, math::Color{d[0], d[1], d[2], d[3]});
    const std::string& map = mesh.groups[g].texture;
    if (!map.empty() && materials[g]->hasParam(kTextureParam)) {
      const std::string block = textureName(name, map);
      // Groups may share a map. Its pixels and record are added once, while each material still
      // gets a reference of its own for its handle.
      if (std::find(textureBlocks.begin(), textureBlocks.end(), block) == textureBlocks.end()) {
        if (!addTexture(map, block, out, error)) return false;
        textureBlocks.push_back(block);
      }
      const gfx::Shader::ParamInfo* param = shader->getParam(materials[g]->getParamIndex(kTextureParam));
      textureReferences.push_back({materials[g]->getTextureHandle(param->textureSlot), block + ".texture"});
    }
  }
  gfx::geo::MeshItems root(mem::getSystemDefaultPool());
  if (!root.setCapacity(static_cast<std::uint32_t>(n), mem::PoolRef::null(), MEM_CALLER_ADDRESS())) {
    *error = name + ": out of memory";
    return false;
  }
  // Each entity spans the whole vertex range but only its group's part of the indices, so vertices
  // shared between groups need no copies.
  for (std::size_t g = 0; g < n; ++g) {
    gfx::win32::RenderStaticGeometry& e = entities[g];
    e.geometry = &handle;
    e.vertexCount = static_cast<std::uint32_t>(mesh.vertices.size());
    e.stride = static_cast<std::uint32_t>(bytesPerVertex);
    e.indexOffset = groupOffsets[g];
    e.indexCount = static_cast<std::uint32_t>(mesh.groups[g].indices.size());
    e.indexSize = indexSize;
    e.triangleCount = e.indexCount / 3;
    e.layout = &layout;
    bounds[g] = boundsOf(mesh, mesh.groups[g]);
    items[g] = {materials[g].get(), &e, &node, &bounds[g], 0, 0};
    root.pushBack(&items[g]);
  }
  // The shader and the entities go in first: materials and items point at them through their bases.
  datacompile::ImageWriter writer;
  if (shader) writer.add(shader);
  writer.add(entities.data(), n);
  writer.add(&root);
  datacompile::ImageBuffer image;
  if (!writer.write(image)) {
    *error = name + ": the image of its render items cannot be written";
    return false;
  }
  tools::datafile::Block block;
  block.name = name + ".mesh";
  block.tag = datamng::kImageTag;
  block.data.assign(reinterpret_cast<const std::uint8_t*>(image.data()),
                    reinterpret_cast<const std::uint8_t*>(image.data()) + image.size());
  // The low bits of the image's first byte hold the alignment as a power of two: a value of 4
  // there means 16 bytes.
  block.alignment = std::uint32_t{1} << (static_cast<std::uint32_t>(block.data[0]) & datacompile::kImageAlignmentMask);
  // The list of items is not the first object in the image, so the block has to say where it lies.
  block.rootOffset = static_cast<std::uint32_t>(writer.offsetOf(&root));
  // A reference pairs a handle's place inside the image with the block it is to name, hence the
  // lookup by the handle's address here in memory.
  block.references.push_back({static_cast<std::uint32_t>(writer.offsetOf(&handle)), name + ".geo"});
  for (const tools::datafile::Handle& t : textureReferences)
    block.references.push_back({static_cast<std::uint32_t>(writer.offsetOf(t.first)), t.second});
  out.add(std::move(block));
  *summary = {static_cast<std::uint32_t>(mesh.vertices.size()), mesh.triangleCount(), static_cast<std::uint32_t>(n),
              indexSize};
  return true;
}

}  // namespace meshc
