// Writes the seeds of the mesh fuzz target: the demo harbour's "Mesh"
// sections as levelc builds them, and a crane whose items carry a static
// geometry and a material-less entity, so the drawing paths are reached.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "gfx/geo/render_static_geometry.h"
#include "gfx/geo/vertex_layout.h"
#include "tools/levelc/level_build.h"
#include "tools/image_writer/image_writer.h"
#include "tools/levelc/mesh_builder.h"

namespace {

// The mesh with the objects of derived types its items reach, which the writer is told of.
template <typename... Extra>
bool save(const std::string& path, levelc::MeshBuilder& builder, Extra*... extra) {
  datacompile::ImageWriter writer;
  // The builder's objects and the extras are registered first, so that the writer knows them when
  // writeStream starts from the mesh.
  builder.addTo(writer);
  (writer.add(extra), ...);
  datacompile::ImageBuffer bytes;
  if (!writer.writeStream(bytes, 0, &builder.mesh())) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Closing comes before the test of ok, so a short write still closes the file, and buffered
  // bytes that fail to go out at the close count as failure.
  return std::fclose(file) == 0 && ok;
}

// An unrotated, unscaled matrix with the offset in its fourth row: at(0, 10, 0) ends in {0, 10, 0,
// 0}. The last element is 0, not the 1 of an identity.
math::Matrix44 at(float x, float y, float z) { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 0}}}; }

bool crane(const std::string& folder) {
  levelc::MeshBuilder builder("crane");
  gfx::SceneNode* root = builder.addNode("root", at(0, 0, 0));
  gfx::SceneNode* arm = builder.addNode("arm", at(0, 10, 0));
  gfx::SceneNode* hook = builder.addNode("hook", at(0, 0, 8));
  builder.setParent(arm, root);
  builder.setParent(hook, arm);
  // The geometry points at this local and an item points at the geometry, so both must live until
  // save has returned. The 24 equals the geometry's stride.
  gfx::geo::VertexLayout layout(nullptr, 0, 24);
  gfx::win32::RenderStaticGeometry geometry;
  // The counts fit a quad: 2 triangles of 3 indices make 6, over 4 vertices.
  geometry.vertexCount = 4;
  geometry.stride = 24;
  geometry.indexCount = 6;
  geometry.triangleCount = 2;
  geometry.layout = &layout;
  gfx::RenderItemData* shared = builder.addItem(arm, math::AABB{{-1, -1, -1, 0}, {1, 1, 1, 0}});
  gfx::RenderItemData* own = builder.addItem(root, math::AABB{{-2, 0, -2, 0}, {2, 1, 2, 0}});
  shared->entity = &geometry;
  builder.addToLayer(0, shared);
  builder.addToLayer(3, shared, hook, 1);
  builder.addToLayer(0, own);
  builder.addExtraItem(own);
  builder.addConstraint(levelc::ConstraintKind::kAim, root, hook);
  builder.addConstraint(levelc::ConstraintKind::kPoint, arm, hook);
  return save(folder + "/crane", builder, &geometry);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mesh_seeds <folder>\n");
    return 2;
  }
  std::string folder = argv[1];
  bool ok = crane(folder);
  levelc::LevelSource harbour;
  std::string error;
  std::ifstream text(HARBOUR_TEXT, std::ios::binary);
  ok = ok && levelc::parseLevel({std::istreambuf_iterator<char>(text), std::istreambuf_iterator<char>()}, &harbour, &error);
  tools::RunFiles files;
  std::vector<std::unique_ptr<levelc::MeshBuilder>> meshes;
  if (ok) meshes = levelc::buildLevel(harbour, std::filesystem::path(HARBOUR_TEXT).parent_path(), files, &error);
  // A level that builds no meshes counts as failure; otherwise the loop below would write nothing
  // and still report success.
  ok = ok && !meshes.empty();
  // The first failed save stops the later ones. The mesh name makes the file name, so names must
  // differ or a later seed overwrites an earlier one.
  for (auto& m : meshes) ok = ok && save(folder + "/harbour_" + m->name(), *m);
  if (!ok) std::fprintf(stderr, "mesh_seeds: cannot write the seeds into %s: %s\n", folder.c_str(), error.c_str());
  return ok ? 0 : 1;
}
