/*
 * Reads OBJ text into indexed triangles grouped by material, and reorders them for drawing.
 * parseObj checks the text and has tinyobj split it into shapes; MeshFill then turns the shapes'
 * corners into distinct vertices and indices. loadObj runs one MeshFill over all shapes, so they
 * share vertices and groups, while loadObjObjects starts a new one for each shape. optimise works
 * on a finished mesh and relies on its indices being in range, which the checks during filling
 * provide.
 */
#include "tools/meshc/obj_mesh.h"

#include <sys/stat.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <tuple>

#include <meshoptimizer.h>
#include <tiny_obj_loader.h>

#include "tools/host_file/host_file.h"

namespace meshc {

namespace {

// The overdraw pass may make the cache order this much worse.
constexpr float kOverdrawThreshold = 1.05f;

using Corner = std::tuple<int, int, int>;

// The position is required; a negative normal or texture index means none was given and leaves
// zeros. The bound is on the last float read: with two positions, 6 floats, index 1 reads up to 5
// and passes, index 2 would need 8 and fails.
bool cornerVertex(const tinyobj::attrib_t& a, const tinyobj::index_t& i, Vertex* v) {
  if (i.vertex_index < 0 || static_cast<std::size_t>(i.vertex_index) * 3 + 2 >= a.vertices.size()) return false;
  if (i.normal_index >= 0 && static_cast<std::size_t>(i.normal_index) * 3 + 2 >= a.normals.size()) return false;
  if (i.texcoord_index >= 0 && static_cast<std::size_t>(i.texcoord_index) * 2 + 1 >= a.texcoords.size()) return false;
  *v = Vertex{};
  for (int k = 0; k < 3; ++k) v->position[k] = a.vertices[i.vertex_index * 3 + k];
  if (i.normal_index >= 0)
    for (int k = 0; k < 3; ++k) v->normal[k] = a.normals[i.normal_index * 3 + k];
  if (i.texcoord_index >= 0) {
    v->uv[0] = a.texcoords[i.texcoord_index * 2];
    // OBJ counts v from the bottom; textures here are held top row first.
    v->uv[1] = 1.0f - a.texcoords[i.texcoord_index * 2 + 1];
  }
  return true;
}

// The slash is kept so that a file name can be appended directly. A bare name gives an empty
// folder, which leaves appended names relative to the working directory.
std::string folderOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The first line whose position, normal or texture coordinate is no finite
// float (NaN, an infinity, or too large); 0 when there is none.
int nonFiniteLine(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::istringstream words(line);
    std::string kind, word;
    words >> kind;
    if (kind != "v" && kind != "vn" && kind != "vt") continue;
    while (words >> word) {
      char* end = nullptr;
      double v = std::strtod(word.c_str(), &end);
      // Reading stops at the first word that is no number, such as a comment at the line's end.
      if (end == word.c_str()) break;
      // The word is parsed as a double, so 1e39 is still finite here and only the comparison with
      // FLT_MAX catches it.
      if (!std::isfinite(v) || std::fabs(v) > FLT_MAX) return number;
    }
  }
  return 0;
}

// Material files read beside the OBJ file: one that is not there is left
// out, as tinyobj does, but a folder or a device stops the load.
class MaterialFiles : public tinyobj::MaterialReader {
 public:
  explicit MaterialFiles(std::string folder) : folder_(std::move(folder)) {}
  bool operator()(const std::string& name, std::vector<tinyobj::material_t>* materials,
                  std::map<std::string, int>* names, std::string* warn, std::string* err) override {
    std::string text;
    std::string why = tools::readHostFile(folder_ + name, &text);
    if (!why.empty()) {
      // If stat succeeds, something exists under that name but could not be read. The reason is
      // kept in refused, because tinyobj may treat a failed material file as a mere warning.
      struct stat st;
      if (::stat((folder_ + name).c_str(), &st) == 0) refused = why;
      *warn += why + "\n";
      return false;
    }
    std::istringstream in(text);
    tinyobj::LoadMtl(names, materials, &in, warn, err);
    return true;
  }
  std::string refused;

 private:
  std::string folder_;
};

}  // namespace

std::uint32_t ObjMesh::triangleCount() const {
  std::uint32_t n = 0;
  for (const MaterialGroup& g : groups) n += static_cast<std::uint32_t>(g.indices.size() / 3);
  return n;
}

namespace {

struct ParsedObj {
  tinyobj::attrib_t attrib;
  std::vector<tinyobj::shape_t> shapes;
  std::vector<tinyobj::material_t> materials;
};

bool parseObj(const std::string& path, ParsedObj* obj, std::string* error) {
  std::string text;
  if (std::string why = tools::readHostFile(path, &text); !why.empty()) {
    *error = why;
    return false;
  }
  // Done on the text before tinyobj sees it, while the line number is still at hand for the
  // message.
  if (int line = nonFiniteLine(text)) {
    *error = path + ":" + std::to_string(line) + ": a coordinate that is not a finite number";
    return false;
  }
  std::string warn, why;
  std::istringstream in(text);
  MaterialFiles materialFiles(folderOf(path));
  // The true asks tinyobj to triangulate, which MeshFill::add depends on; the false turns off its
  // default vertex colours, which are not used here.
  bool loaded =
      tinyobj::LoadObj(&obj->attrib, &obj->shapes, &obj->materials, &warn, &why, &in, &materialFiles, true, false);
  // Tested before loaded, since the load can succeed although a material file was refused.
  if (!materialFiles.refused.empty()) {
    *error = materialFiles.refused;
    return false;
  }
  if (!loaded) {
    *error = path + ": " + (why.empty() ? "cannot be read" : why);
    return false;
  }
  return true;
}

// Appends shapes' triangles to a mesh, sharing the vertices of corners seen before.
class MeshFill {
 public:
  // The path and the parsed file are kept by reference and the mesh by pointer, so all three must
  // outlive the object.
  MeshFill(const std::string& path, const ParsedObj& obj, ObjMesh* mesh) : path_(path), obj_(obj), mesh_(mesh) {}

  bool add(const tinyobj::shape_t& shape, std::string* error) {
    const tinyobj::mesh_t& m = shape.mesh;
    std::size_t corner = 0;
    for (std::size_t f = 0; f < m.num_face_vertices.size(); ++f) {
      const std::size_t n = m.num_face_vertices[f];
      // The second test keeps the three reads from m.indices below within its bounds.
      if (n != 3 || corner + 3 > m.indices.size()) {
        *error = path_ + ": shape \"" + shape.name + "\" has a face that is not a triangle";
        return false;
      }
      // A face with no material, or with an id beyond the list, counts as -1; such faces gather in
      // one unnamed white group.
      int id = f < m.material_ids.size() ? m.material_ids[f] : -1;
      if (id >= static_cast<int>(obj_.materials.size())) id = -1;
      // The number stored for a new material is the group count before the push below, which is
      // the place the group then takes. This also keeps groups in order of first appearance.
      auto [at, added] = groupOf_.emplace(id, mesh_->groups.size());
      if (added) {
        MaterialGroup g;
        if (id >= 0) {
          const tinyobj::material_t& material = obj_.materials[id];
          g.material = material.name;
          for (int k = 0; k < 3; ++k) g.diffuse[k] = material.diffuse[k];
          g.diffuse[3] = material.dissolve;
          if (!material.diffuse_texname.empty()) g.texture = folderOf(path_) + material.diffuse_texname;
        }
        mesh_->groups.push_back(g);
      }
      for (std::size_t k = 0; k < 3; ++k, ++corner) {
        const tinyobj::index_t& i = m.indices[corner];
        Corner key{i.vertex_index, i.normal_index, i.texcoord_index};
        auto found = seen_.find(key);
        // The key is the whole triple: a corner written 1//1, 1//3 and 1//5 gives three vertices,
        // since the normals differ, while a repeated 1//1 reuses the first.
        if (found == seen_.end()) {
          Vertex v;
          if (!cornerVertex(obj_.attrib, i, &v)) {
            *error = path_ + ": shape \"" + shape.name + "\" names a vertex the file does not have";
            return false;
          }
          found = seen_.emplace(key, static_cast<std::uint32_t>(mesh_->vertices.size())).first;
          mesh_->vertices.push_back(v);
        }
        mesh_->groups[at->second].indices.push_back(found->second);
      }
    }
    return true;
  }

 private:
  const std::string& path_;
  const ParsedObj& obj_;
  ObjMesh* mesh_;
  std::map<Corner, std::uint32_t> seen_;
  std::map<int, std::size_t> groupOf_;
};

}  // namespace

// The output is cleared only once parsing has succeeded; a failure while filling leaves a partial
// mesh in it.
bool loadObj(const std::string& path, ObjMesh* mesh, std::string* error) {
  ParsedObj obj;
  if (!parseObj(path, &obj, error)) return false;
  *mesh = ObjMesh{};
  MeshFill fill(path, obj, mesh);
  for (const tinyobj::shape_t& shape : obj.shapes)
    if (!fill.add(shape, error)) return false;
  if (mesh->vertices.empty()) {
    *error = path + ": no triangles";
    return false;
  }
  return true;
}

bool loadObjObjects(const std::string& path, std::vector<ObjObject>* objects, std::string* error) {
  ParsedObj obj;
  if (!parseObj(path, &obj, error)) return false;
  objects->clear();
  for (const tinyobj::shape_t& shape : obj.shapes) {
    ObjObject& object = objects->emplace_back();
    object.name = shape.name;
    // A new MeshFill for each shape makes its indices start at 0 again. It is finished with
    // object.mesh before the next emplace_back, which may move the objects.
    MeshFill fill(path, obj, &object.mesh);
    if (!fill.add(shape, error)) return false;
  }
  if (objects->empty()) {
    *error = path + ": no objects";
    return false;
  }
  return true;
}

void optimise(ObjMesh& mesh) {
  const std::size_t count = mesh.vertices.size();
  for (MaterialGroup& g : mesh.groups) {
    // The cache pass has to come first, because the overdraw pass expects cache-ordered triangles
    // and gives up at most 5% of that order. Both passes write back over their input.
    meshopt_optimizeVertexCache(g.indices.data(), g.indices.data(), g.indices.size(), count);
    meshopt_optimizeOverdraw(g.indices.data(), g.indices.data(), g.indices.size(), mesh.vertices[0].position, count,
                             sizeof(Vertex), kOverdrawThreshold);
  }
  // One remap over every group's indices, in group order, so the vertices stay shared.
  std::vector<std::uint32_t> all;
  for (const MaterialGroup& g : mesh.groups) all.insert(all.end(), g.indices.begin(), g.indices.end());
  std::vector<std::uint32_t> remap(count);
  // Vertices are numbered by first use, so ones that no index names would be dropped and used
  // would be less than count.
  std::size_t used = meshopt_optimizeVertexFetchRemap(remap.data(), all.data(), all.size(), count);
  std::vector<Vertex> vertices(used);
  meshopt_remapVertexBuffer(vertices.data(), mesh.vertices.data(), count, sizeof(Vertex), remap.data());
  // The indices must go through the same remap as the vertices, or they would point at the old
  // places.
  for (MaterialGroup& g : mesh.groups) meshopt_remapIndexBuffer(g.indices.data(), g.indices.data(), g.indices.size(), remap.data());
  mesh.vertices = std::move(vertices);
}

}  // namespace meshc
