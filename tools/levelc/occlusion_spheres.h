#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "game/occlusion/occlusion_records.h"
#include "tools/host_file/host_file.h"
#include "tools/levelc/level_source.h"

// A level mesh's "Occlusion" section: a sphere about each of its nodes.
namespace levelc {

// The records over their storage, natively laid out; linked, they point into it.
struct SphereImage {
  SphereImage() = default;
  SphereImage(const SphereImage&) = delete;
  SphereImage& operator=(const SphereImage&) = delete;

  std::string meshName;
  std::deque<std::string> names;
  std::vector<game::occlusion::OcclusionSceneNode> nodes;
  game::occlusion::OcclusionLevelMesh mesh{};

  void addNode(const std::string& name, const math::Vector4& center, float radius);
  void link();
};

// One sphere a node of the line's mesh (an OBJ object, placed where levelc
// places it: at its box's centre), in the node's space: centred on its box,
// with the radius of its farthest vertex from that centre.
bool buildSphereImage(const LevelSource& level, std::size_t which, const std::filesystem::path& folder,
                      tools::RunFiles& run, SphereImage* out, std::string* error);
bool sphereSection(const SphereImage& image, std::vector<std::uint8_t>* section, std::string* error);
// Every occlusionspheres line's section, in line order.
bool buildOcclusionSpheres(const LevelSource& level, const std::filesystem::path& folder, tools::RunFiles& run,
                           std::vector<std::vector<std::uint8_t>>* sections, std::string* error);

}  // namespace levelc
