#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "game/occlusion2/occlusion2_records.h"
#include "math/types/aabb.h"
#include "tools/host_file/host_file.h"
#include "tools/levelc/level_source.h"
#include "tools/levelc/static_shadows_bake.h"

// A level mesh's "Occlusion2" scene: a grid of view cells over the level,
// each with the mesh's nodes that cannot be seen from anywhere inside it,
// found by ray tests of the physics layer against the level's triangles.
namespace levelc {

// A scene's records over their storage, natively laid out: the records
// point into the containers, so the image is neither copied nor moved once
// linked.
struct OcclusionImage {
  OcclusionImage() = default;
  OcclusionImage(const OcclusionImage&) = delete;
  OcclusionImage& operator=(const OcclusionImage&) = delete;

  std::string meshName;
  std::deque<std::string> names;  // one a node
  std::vector<game::occlusion2::SceneNode> nodes;
  // One a cell in the grid's order; an empty bitmap is a cell without data.
  std::vector<std::vector<std::uint32_t>> bitmaps;
  std::vector<game::occlusion2::ViewVoxel> voxels;
  std::vector<game::occlusion2::ViewVoxel*> cells;
  game::occlusion2::Scene scene{};

  // A node named name with its box and sphere about its own place.
  void addNode(const std::string& name, const math::AABB& box, const math::Vector4& center, float radius);
  // Points the records at the storage: the mesh's name and nodes, a voxel
  // for every non-empty bitmap, the grid's cell table. Call once all is in.
  void link();
};

// One node of the occluded mesh: its name, its triangles (xyz triples of
// the world) and where it is placed.
struct OcclusionNode {
  std::string name;
  GroundMesh triangles;
  math::Vector4 at{};
};

// Node j is hidden from a cell when every segment from one of the cell's 9
// samples (corners and centre) to one of the 15 of j's world box (corners,
// face centres, centre) hits the level's triangles other than j's own. The
// cells of `cell` cover the bounds (minimum and maximum corners) grown to
// whole cells. A cell hiding nothing has no data; the scene has no occluders.
bool bakeOcclusion(const std::string& meshName, const std::vector<OcclusionNode>& nodes, const GroundMesh& others,
                   float cell, const math::AABB& bounds, OcclusionImage* out, std::string* error);

// The image of the level's occlusion line `which`: the nodes are the
// objects of its mesh's OBJ file, the other triangles those of the level's
// meshes that are no prop kinds (the level's own mesh among the props
// counts), and the bounds the line's or, without, those of all triangles.
bool buildOcclusionImage(const LevelSource& level, std::size_t which, const std::filesystem::path& folder,
                         tools::RunFiles& run, OcclusionImage* out, std::string* error);
bool occlusionSection(const OcclusionImage& image, std::vector<std::uint8_t>* section, std::string* error);
// Every occlusion line's section, in line order.
bool buildOcclusion(const LevelSource& level, const std::filesystem::path& folder, tools::RunFiles& run,
                    std::vector<std::vector<std::uint8_t>>* sections, std::string* error);

}  // namespace levelc
