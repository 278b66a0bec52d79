#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "game/rubbish_grass/decal_data.h"
#include "tools/host_file/host_file.h"
#include "tools/levelc/decal_source.h"
#include "tools/levelc/level_source.h"

// The "Grass" and "Rubbish" sections of a level: decals scattered over the
// ground of level meshes (the triangles of the named material whose front,
// wound clockwise as the level meshes are, faces up) by the block's density
// and seed (the engine's own generator, so a seed places alike on every
// machine), each on its triangle with the triangle's normal as up and a
// prototype and the parameters A, B and C drawn from the block. Grass goes
// into a grid of cubic cells over the decals' box, the decals sorted by cell;
// its section holds the parameters' image, then the grid's. The prototypes
// name no mesh yet: a section cannot name the geometry of one.
namespace levelc {

// The records of one block, natively laid out: the roots point into the
// vectors, so the set is neither copied nor moved.
struct DecalImages {
  DecalImages() = default;
  DecalImages(const DecalImages&) = delete;
  DecalImages& operator=(const DecalImages&) = delete;

  bool grass = false;
  std::vector<game::rubbish_grass::Decal> decals;
  std::vector<game::rubbish_grass::DecalPrototype> prototypes;
  std::vector<game::rubbish_grass::DecalsVoxel> cells;
  game::rubbish_grass::Decals rubbish{};      // the rubbish image's root
  game::rubbish_grass::DecalsVoxels grid{};   // the grass grid image's root
  game::rubbish_grass::GrassParameters parameters{};
};

struct BuiltDecals {
  bool grass = false;
  std::uint32_t decalCount = 0;
  std::vector<std::uint8_t> section;
};

// Room for the decals of one block, so that a density cannot exhaust memory.
inline constexpr std::uint32_t kMaxDecals = 1u << 22;

// False with the reason when a mesh, material or file is unknown or the
// block places more than kMaxDecals.
bool scatterDecals(const DecalSource& source, const LevelSource& level, const std::filesystem::path& folder,
                   tools::RunFiles& run, DecalImages* out, std::string* error);
// The same, written as the block's section.
bool buildDecals(const DecalSource& source, const LevelSource& level, const std::filesystem::path& folder,
                 tools::RunFiles& run, BuiltDecals* out, std::string* error);

}  // namespace levelc
