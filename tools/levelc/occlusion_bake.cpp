/*
 * Works out which nodes of a mesh are hidden from the cells of a view grid, and writes the result
 * as section bytes. buildOcclusion takes the level's occlusion lines in turn: buildOcclusionImage
 * loads the OBJ triangles, bakeOcclusion runs the ray tests and fills an OcclusionImage, and
 * occlusionSection turns that into bytes. For the tests a RayWorld is set up per node from the
 * triangles that are not the node's own. An image is filled first and linked last, because link()
 * stores pointers into its containers and a later addNode could leave them stale.
 */
#include "tools/levelc/occlusion_bake.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/environment/environment_object.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/shape.h"
#include "platform/physics/world.h"
#include "tools/image_writer/image_writer.h"
#include "tools/meshc/obj_mesh.h"
#include "tools/scene/scene_writer.h"

namespace levelc {

namespace {

namespace pp = platform::physics;
using game::occlusion2::SceneNode;

// Cells of a grid at most: each costs a ray test per node and sample pair.
constexpr double kMaxCells = 1 << 22;
// Each segment stops this share of its length short of both ends, so that a
// sample lying on a face does not count as hidden by that face.
constexpr float kEndShare = 1e-4f;

// The level's triangles without those of one node, in a world of their own.
class RayWorld {
 public:
  // True with no world made when there is less than one triangle; blocked() then finds nothing in
  // the way. Each creation step runs only if the one before it gave an object, so a single failure
  // leaves body_ empty and the last line returns false.
  bool build(const GroundMesh& mesh, float reach) {
    if (mesh.indices.size() < 3) return true;  // nothing to hide behind
    triangles_ = pp::Shape::createTriangleMesh(mesh.vertices.data(), static_cast<int>(mesh.vertices.size() / 3),
                                               mesh.indices.data(), static_cast<int>(mesh.indices.size() / 3));
    tree_ = triangles_ ? pp::Shape::createBvTree(triangles_.get()) : cstl::RefPtr<pp::Shape>();
    pp::WorldCinfo cinfo;
    // reach is the largest absolute coordinate in play, so the world spans twice that to either
    // side plus a margin: a reach of 50 gives a half extent of 110.
    cinfo.broadPhaseHalfExtent = 2 * reach + 10;
    cinfo.broadPhaseBorderBehaviour = pp::kBorderDoNothing;
    world_ = tree_ ? pp::World::create(cinfo) : cstl::RefPtr<pp::World>();
    pp::RigidBodyInfo info;
    info.shape = tree_.get();
    info.motionType = pp::kMotionFixed;
    info.mass = 0;
    body_ = world_ ? pp::RigidBody::create(info) : cstl::RefPtr<pp::RigidBody>();
    return body_ && world_->addRigidBody(body_.get());
  }
  // The body leaves the world while both are still held; the members are then released in reverse
  // order of declaration, the body first and the shapes last.
  ~RayWorld() {
    if (world_ && body_) world_->removeRigidBody(body_.get());
  }
  bool blocked(const math::Vector4& a, const math::Vector4& b) const {
    if (!world_) return false;
    float d[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    // Two samples at the same place have no segment between them, so they count as seeing each
    // other and the node stays visible.
    if (d[0] == 0 && d[1] == 0 && d[2] == 0) return false;
    // The cut is relative to the length: a segment of 100 is tested from 0.01 to 99.99, one of 1
    // from 0.0001 to 0.9999.
    pp::Vector4 from = {a.x + d[0] * kEndShare, a.y + d[1] * kEndShare, a.z + d[2] * kEndShare, 0};
    pp::Vector4 to = {b.x - d[0] * kEndShare, b.y - d[1] * kEndShare, b.z - d[2] * kEndShare, 0};
    pp::CastHit hit{};
    return world_->castRay(from, to, 0, hit);
  }

 private:
  cstl::RefPtr<pp::Shape> triangles_, tree_;
  cstl::RefPtr<pp::World> world_;
  cstl::RefPtr<pp::RigidBody> body_;
};

// For a mesh without vertices the box stays inside out, with its minimum at the largest float and
// its maximum at the lowest; callers check for empty vertices before they rely on the box. All
// vertices count, also those no triangle uses.
math::AABB boundsOf(const GroundMesh& mesh) {
  math::AABB box{};
  // Walks x, y and z as an array, which relies on the three lying one after another in Vector4.
  float* lo = &box.min.x;
  float* hi = &box.max.x;
  for (int k = 0; k < 3; ++k) lo[k] = std::numeric_limits<float>::max(), hi[k] = std::numeric_limits<float>::lowest();
  for (std::size_t i = 0; i + 2 < mesh.vertices.size(); i += 3)
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], mesh.vertices[i + k]), hi[k] = std::max(hi[k], mesh.vertices[i + k]);
  return box;
}

void append(GroundMesh& to, const GroundMesh& from) {
  // The count of vertices already in `to`, taken before the insert: with 8 there, index 2 of
  // `from` becomes 10.
  auto base = static_cast<std::uint32_t>(to.vertices.size() / 3);
  to.vertices.insert(to.vertices.end(), from.vertices.begin(), from.vertices.end());
  for (std::uint32_t i : from.indices) to.indices.push_back(base + i);
}

// The 8 corners and the centre of a box, and with faces its 6 face centres.
std::vector<math::Vector4> samplesOf(const math::AABB& box, bool faces) {
  const float lo[3] = {box.min.x, box.min.y, box.min.z}, hi[3] = {box.max.x, box.max.y, box.max.z};
  const float mid[3] = {(lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f};
  std::vector<math::Vector4> out;
  // The bits of k pick the side on each axis: k = 5 is binary 101, so high x, low y, high z.
  for (int k = 0; k < 8; ++k) out.push_back({(k & 1) ? hi[0] : lo[0], (k & 2) ? hi[1] : lo[1], (k & 4) ? hi[2] : lo[2], 0});
  out.push_back({mid[0], mid[1], mid[2], 0});
  if (faces)
    for (int axis = 0; axis < 3; ++axis)
      for (const float* side : {lo, hi}) {
        float p[3] = {mid[0], mid[1], mid[2]};
        p[axis] = side[axis];
        out.push_back({p[0], p[1], p[2], 0});
      }
  return out;
}

// A single clear segment is enough to make the node visible, so the loops stop at the first one; a
// hidden node costs all 9 x 15 = 135 rays. Empty sample lists would count as hidden, which is why
// nodes without vertices are skipped before this call.
bool hiddenFrom(const RayWorld& world, const std::vector<math::Vector4>& cell, const std::vector<math::Vector4>& node) {
  for (const math::Vector4& a : cell)
    for (const math::Vector4& b : node)
      if (!world.blocked(a, b)) return false;
  return true;
}

// A mesh that is no prop belongs to the level; a prop does so only when its name is the level
// mesh's, compared without regard to case.
bool isLevelMesh(const MeshSource& m) {
  return !m.prop || strcasecmp(m.name.c_str(), game::EnvironmentObject::kLevelMeshName) == 0;
}

}  // namespace

void OcclusionImage::addNode(const std::string& name, const math::AABB& box, const math::Vector4& center,
                             float radius) {
  // The name and the node go in at the same index, which link() relies on to pair them. The id is
  // left null until then.
  names.push_back(name);
  SceneNode node{};
  node.box.min = {box.min.x, box.min.y, box.min.z, 0};
  node.box.max = {box.max.x, box.max.y, box.max.z, 0};
  node.sphere.center = center;
  node.sphere.radius = radius;
  nodes.push_back(node);
}

void OcclusionImage::link() {
  // c_str() may point into the string object itself for a short name, so moving the image after
  // this would leave the pointer dangling.
  scene.mesh.meshName = meshName.c_str();
  for (std::size_t i = 0; i < nodes.size(); ++i) nodes[i].id = names[i].c_str();
  scene.mesh.nodeCount = static_cast<std::uint32_t>(nodes.size());
  scene.mesh.nodes = nodes.empty() ? nullptr : nodes.data();
  // All voxels are pushed before the address of one is taken below, since a growing vector moves
  // its elements. Clearing both tables first lets link() run again after a change.
  voxels.clear();
  for (auto& bits : bitmaps)
    if (!bits.empty()) voxels.push_back({{bits.data(), static_cast<std::uint32_t>(bits.size())}});
  cells.clear();
  // next counts only the non-empty bitmaps, in the order the voxels were pushed: bitmaps {empty,
  // A, empty, B} give the cells null, &voxels[0], null, &voxels[1].
  std::size_t next = 0;
  for (auto& bits : bitmaps) cells.push_back(bits.empty() ? nullptr : &voxels[next++]);
  scene.grid.voxels.count = static_cast<std::uint32_t>(cells.size());
  scene.grid.voxels.cells = cells.empty() ? nullptr : cells.data();
}

bool bakeOcclusion(const std::string& meshName, const std::vector<OcclusionNode>& nodes, const GroundMesh& others,
                   float cell, const math::AABB& bounds, OcclusionImage* out, std::string* error) {
  // Written as !(cell > 0) so that a NaN is refused too. The comma form used for errors here sets
  // the message and then returns false.
  if (!(cell > 0) || !std::isfinite(cell)) return *error = "the occlusion cell is a size above 0", false;
  const float lo[3] = {bounds.min.x, bounds.min.y, bounds.min.z}, hi[3] = {bounds.max.x, bounds.max.y, bounds.max.z};
  std::int32_t size[3];
  double cells = 1;
  for (int k = 0; k < 3; ++k) {
    if (!std::isfinite(lo[k]) || !std::isfinite(hi[k]) || !(hi[k] >= lo[k]))
      return *error = "the occlusion bounds are no box", false;
    // At least one cell per axis, so flat bounds are allowed. An extent of 10 with cells of 4
    // gives ceil(2.5) = 3 cells, which cover 12. The difference is taken in double so that two
    // large floats cannot overflow.
    double n = std::max(1.0, std::ceil((static_cast<double>(hi[k]) - lo[k]) / cell));
    cells *= n;
    // Tested after every axis and before the cast: each factor is at least 1, so n is no larger
    // than the product and fits the 32-bit size.
    if (cells > kMaxCells) return *error = "the occlusion cells are too small for the bounds", false;
    size[k] = static_cast<std::int32_t>(n);
  }
  out->meshName = meshName;
  // One index list for everything: the others' triangles first, then the nodes' in order. Node j
  // owns the indices from firstIndex[j] up to firstIndex[j + 1]; the extra entry pushed after the
  // loop closes the last node's range.
  GroundMesh all = others;
  std::vector<std::size_t> firstIndex;
  for (const OcclusionNode& node : nodes) {
    firstIndex.push_back(all.indices.size());
    append(all, node.triangles);
  }
  firstIndex.push_back(all.indices.size());
  math::AABB reachBox = boundsOf(all);
  float reach = 0;
  for (float v : {reachBox.min.x, reachBox.min.y, reachBox.min.z, reachBox.max.x, reachBox.max.y, reachBox.max.z,
                  lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]})
    if (std::isfinite(v)) reach = std::max(reach, std::fabs(v));

  const auto nodeCount = static_cast<std::uint32_t>(nodes.size());
  const std::size_t cellCount = static_cast<std::size_t>(cells);
  // One bitmap per cell, left empty until the first node is found hidden from it.
  std::vector<std::vector<std::uint32_t>> hidden(cellCount);
  for (std::uint32_t j = 0; j < nodeCount; ++j) {
    const OcclusionNode& node = nodes[j];
    math::AABB box = boundsOf(node.triangles);
    // Measured from the node's place, not from its box, because the sphere is stored with its
    // centre at the node's origin.
    float radius = 0;
    for (std::size_t v = 0; v + 2 < node.triangles.vertices.size(); v += 3) {
      float dx = node.triangles.vertices[v] - node.at.x, dy = node.triangles.vertices[v + 1] - node.at.y,
            dz = node.triangles.vertices[v + 2] - node.at.z;
      radius = std::max(radius, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    math::AABB local = box;
    // From the world into the node's own space: a box from 4 to 8 on x with the node at 6 becomes
    // -2 to 2.
    local.min = {box.min.x - node.at.x, box.min.y - node.at.y, box.min.z - node.at.z, 0};
    local.max = {box.max.x - node.at.x, box.max.y - node.at.y, box.max.z - node.at.z, 0};
    out->addNode(node.name, local, {0, 0, 0, 0}, radius);
    // The node has been added all the same, so that bit j of the bitmaps keeps meaning entry j of
    // the node table.
    if (node.triangles.vertices.empty()) continue;  // nothing to see, nothing hidden

    // Everything but node j, so that a node cannot hide itself. The vertices are kept whole, since
    // the remaining indices still count from the start of the full list. Declared before the
    // world, so these arrays outlive the shapes built over them.
    GroundMesh rest;
    rest.vertices = all.vertices;
    rest.indices.assign(all.indices.begin(), all.indices.begin() + static_cast<std::ptrdiff_t>(firstIndex[j]));
    rest.indices.insert(rest.indices.end(), all.indices.begin() + static_cast<std::ptrdiff_t>(firstIndex[j + 1]),
                        all.indices.end());
    RayWorld world;
    if (!world.build(rest, reach)) return *error = "no physics world to bake the occlusion in", false;
    std::vector<math::Vector4> targets = samplesOf(box, true);
    for (std::int32_t x = 0; x < size[0]; ++x)
      for (std::int32_t y = 0; y < size[1]; ++y)
        for (std::int32_t z = 0; z < size[2]; ++z) {
          math::AABB c{};
          // Computed from the cell's index rather than by adding up steps, so rounding does not
          // build up across the grid.
          c.min = {lo[0] + static_cast<float>(x) * cell, lo[1] + static_cast<float>(y) * cell,
                   lo[2] + static_cast<float>(z) * cell, 0};
          c.max = {c.min.x + cell, c.min.y + cell, c.min.z + cell, 0};
          if (!hiddenFrom(world, samplesOf(c, false), targets)) continue;
          // z runs fastest, then y, then x: in a grid of 4 x 3 x 2, cell (1, 2, 1) is at (1 * 3 +
          // 2) * 2 + 1 = 11.
          std::vector<std::uint32_t>& bits = hidden[(static_cast<std::size_t>(x) * size[1] + y) * size[2] + z];
          // The first hidden node sizes the bitmap with zeroed words; later calls change nothing.
          // With 40 nodes it has 2 words, and node 37 is bit 5 of word 1.
          bits.resize((nodeCount + 31) / 32);
          bits[j / 32] |= 1u << (j % 32);
        }
  }
  // The bitmaps must be in their final place before link() below takes pointers to their words.
  out->bitmaps = std::move(hidden);
  out->scene.grid.origin = {lo[0], lo[1], lo[2], 0};
  out->scene.grid.cellSize = cell;
  out->scene.grid.sizeX = size[0];
  out->scene.grid.sizeY = size[1];
  out->scene.grid.sizeZ = size[2];
  out->link();
  return true;
}

// `which` must be a valid index into level.occlusion. Every mesh with the line's name supplies
// nodes, even if it is a prop; of the rest, only level meshes are loaded, as things to hide
// behind.
bool buildOcclusionImage(const LevelSource& level, std::size_t which, const std::filesystem::path& folder,
                         tools::RunFiles& run, OcclusionImage* out, std::string* error) {
  const OcclusionSource& line = level.occlusion[which];
  // Safe to call with *error itself as the reason, as the end of the function does: the whole new
  // text is built before it is assigned.
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(line.line) + ": " + why;
    return false;
  };
  GroundMesh others;
  std::vector<OcclusionNode> nodes;
  bool found = false;
  for (const MeshSource& m : level.meshes) {
    bool occluded = m.name == line.mesh;
    if (!occluded && !isLevelMesh(m)) continue;
    std::vector<meshc::ObjObject> objects;
    // The loader's own message is passed on without the line number.
    if (!meshc::loadObjObjects((folder / m.obj).string(), &objects, error)) return false;
    run.addInput((folder / m.obj).string());
    found = found || occluded;
    for (const meshc::ObjObject& o : objects) {
      GroundMesh triangles;
      for (const meshc::Vertex& v : o.mesh.vertices)
        triangles.vertices.insert(triangles.vertices.end(), v.position, v.position + 3);
      // The material groups are flattened into one index list, as materials play no part in
      // hiding.
      for (const meshc::MaterialGroup& g : o.mesh.groups) triangles.indices.insert(triangles.indices.end(), g.indices.begin(), g.indices.end());
      if (!occluded) {
        append(others, triangles);
        continue;
      }
      // levelc places a node at the centre of its object's box.
      math::AABB box = boundsOf(triangles);
      math::Vector4 at = triangles.vertices.empty()
                             ? math::Vector4{0, 0, 0, 0}
                             : math::Vector4{(box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f,
                                             (box.min.z + box.max.z) * 0.5f, 0};
      // The triangles stay in world coordinates; only the box and sphere are later made relative
      // to `at`.
      nodes.push_back({o.name, std::move(triangles), at});
    }
  }
  if (!found) return fail("no mesh \"" + line.mesh + "\" to bake the occlusion of");
  math::AABB bounds{};
  if (line.bounded) {
    bounds.min = {line.bounds[0], line.bounds[1], line.bounds[2], 0};
    bounds.max = {line.bounds[3], line.bounds[4], line.bounds[5], 0};
  } else {
    // Without bounds on the line the grid covers all loaded triangles, the nodes' own included.
    GroundMesh all = others;
    for (const OcclusionNode& n : nodes) append(all, n.triangles);
    if (all.vertices.empty()) return fail("no triangles to bake the occlusion over");
    bounds = boundsOf(all);
  }
  if (!bakeOcclusion(line.mesh, nodes, others, line.cell, bounds, out, error)) return fail(*error);
  return true;
}

// Takes an image that link() has been called on, as that sets the scene's pointers to its nodes
// and cells.
bool occlusionSection(const OcclusionImage& image, std::vector<std::uint8_t>* section, std::string* error) {
  datacompile::ImageWriter writer;
  writer.add(&image.scene);
  if (!tools::scene::imageSection(writer, &image.scene, section))
    return *error = "the occlusion cannot be written as an image", false;
  return true;
}

// Stops at the first line that fails. The sections written before it stay in the list, so the list
// is complete only when this returns true.
bool buildOcclusion(const LevelSource& level, const std::filesystem::path& folder, tools::RunFiles& run,
                    std::vector<std::vector<std::uint8_t>>* sections, std::string* error) {
  sections->clear();
  for (std::size_t i = 0; i < level.occlusion.size(); ++i) {
    // A fresh image for each line, since addNode appends to what is there.
    OcclusionImage image;
    if (!buildOcclusionImage(level, i, folder, run, &image, error) ||
        !occlusionSection(image, &sections->emplace_back(), error))
      return false;
  }
  return true;
}

}  // namespace levelc
