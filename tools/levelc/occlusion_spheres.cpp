/*
 * Gives the nodes of a level mesh a bounding sphere and writes them as section bytes.
 * buildOcclusionSpheres goes through the level's lines: buildSphereImage measures the OBJ objects
 * into a SphereImage and links it, then sphereSection writes it. As link() stores pointers into
 * the image's own containers, it comes after the last addNode.
 */
#include "tools/levelc/occlusion_spheres.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tools/image_writer/image_writer.h"
#include "tools/meshc/obj_mesh.h"
#include "tools/scene/scene_writer.h"

namespace levelc {

void SphereImage::addNode(const std::string& name, const math::Vector4& center, float radius) {
  names.push_back(name);
  game::occlusion::OcclusionSceneNode node{};
  node.boundingVolume.sphere.center = center;
  node.boundingVolume.sphere.radius = radius;
  nodes.push_back(node);
}

// Names and nodes are paired by index. The pointers hold only while the image stays where it is
// and no node is added.
void SphereImage::link() {
  mesh.meshName = meshName.c_str();
  for (std::size_t i = 0; i < nodes.size(); ++i) nodes[i].sceneNodeId = names[i].c_str();
  mesh.nodeCount = static_cast<std::uint32_t>(nodes.size());
  mesh.nodes = nodes.empty() ? nullptr : nodes.data();
}

bool buildSphereImage(const LevelSource& level, std::size_t which, const std::filesystem::path& folder,
                      tools::RunFiles& run, SphereImage* out, std::string* error) {
  const OcclusionSphereSource& line = level.occlusionSpheres[which];
  // Takes the first mesh with the line's name; later ones with the same name are not looked at.
  auto source = std::find_if(level.meshes.begin(), level.meshes.end(),
                             [&](const MeshSource& m) { return m.name == line.mesh; });
  if (source == level.meshes.end()) {
    *error = "line " + std::to_string(line.line) + ": no mesh \"" + line.mesh + "\" for the occlusion spheres";
    return false;
  }
  std::vector<meshc::ObjObject> objects;
  if (!meshc::loadObjObjects((folder / source->obj).string(), &objects, error)) return false;
  run.addInput((folder / source->obj).string());
  out->meshName = line.mesh;
  for (const meshc::ObjObject& o : objects) {
    float lo[3], hi[3];
    for (int k = 0; k < 3; ++k) lo[k] = std::numeric_limits<float>::max(), hi[k] = std::numeric_limits<float>::lowest();
    for (const meshc::Vertex& v : o.mesh.vertices)
      for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], v.position[k]), hi[k] = std::max(hi[k], v.position[k]);
    // An object without vertices keeps its entry, with a sphere of radius 0; its lo and hi are
    // still the starting extremes and must not be used.
    if (o.mesh.vertices.empty()) {
      out->addNode(o.name, {0, 0, 0, 0}, 0);
      continue;
    }
    // The node stands at its box's centre, so the box is centred on the node.
    const float centre[3] = {(lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f};
    float radius = 0;
    // Taken over the vertices, not the box corners, so the sphere can be smaller than one around
    // the box. A box of 2 x 4 x 4 with a vertex in a corner gives sqrt(1 + 4 + 4) = 3.
    for (const meshc::Vertex& v : o.mesh.vertices)
      radius = std::max(radius, std::hypot(v.position[0] - centre[0], v.position[1] - centre[1],
                                           v.position[2] - centre[2]));
    out->addNode(o.name, {0, 0, 0, 0}, radius);
  }
  out->link();
  return true;
}

bool sphereSection(const SphereImage& image, std::vector<std::uint8_t>* section, std::string* error) {
  datacompile::ImageWriter writer;
  writer.add(&image.mesh);
  if (!tools::scene::imageSection(writer, &image.mesh, section))
    return *error = "the occlusion spheres cannot be written as an image", false;
  return true;
}

bool buildOcclusionSpheres(const LevelSource& level, const std::filesystem::path& folder, tools::RunFiles& run,
                           std::vector<std::vector<std::uint8_t>>* sections, std::string* error) {
  // Starts from an empty list and stops at the first failure, so the list is complete only on
  // true.
  sections->clear();
  for (std::size_t i = 0; i < level.occlusionSpheres.size(); ++i) {
    SphereImage image;
    if (!buildSphereImage(level, i, folder, run, &image, error) || !sphereSection(image, &sections->emplace_back(), error))
      return false;
  }
  return true;
}

}  // namespace levelc
