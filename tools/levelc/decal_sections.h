#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/level/level_geometry.h"
#include "game/rubbish_grass/decal_data.h"
#include "gfx/geo/instance_proto.h"
#include "gfx/material/material.h"
#include "tools/host_file/host_file.h"
#include "tools/image_writer/image_writer.h"
#include "tools/levelc/mesh_geometry.h"
#include "tools/meshc/mesh_shader.h"
#include "tools/levelc/decal_source.h"
#include "tools/levelc/level_source.h"

// The "Grass" and "Rubbish" sections of a level: decals scattered over the
// ground of level meshes (the triangles of the named material whose front,
// wound clockwise as the level meshes are, faces up) by the block's density
// and seed (the engine's own generator, so a seed places alike on every
// machine), each on its triangle with the triangle's normal as up and a
// prototype and the parameters A, B and C drawn from the block. Grass goes
// into a grid of cubic cells over the decals' box, the decals sorted by cell;
// its section holds the parameters' image, then the grid's. With the block's
// shader list the prototypes' meshes go into one geometry file beside the
// scene, each prototype an instanced mesh over its material's triangles in a
// material of the block's program (the material's diffuse colour, both sides
// drawn, depth tested and written, no blending; for grass "TuftHeight" the
// mesh's height); without it they name no mesh and draw nothing.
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
  // With a shader list: the program, the geometry file the prototypes'
  // meshes draw from, their instanced meshes and their materials.
  std::unique_ptr<meshc::MeshShader> shader;
  std::string geometryName;
  MeshGeometry geometry;
  game::LevelGeometry geometryRecord;
  std::deque<gfx::InstanceProto> protos;
  std::vector<std::unique_ptr<gfx::Material>> materials;
};

struct BuiltDecals {
  bool grass = false;
  std::uint32_t decalCount = 0;
  std::vector<std::uint8_t> section;
  std::string geometryFileName;  // beside the scene; empty without a shader list
  std::vector<std::uint8_t> geometryFile;
};

// The records a prototype-carrying image holds before its root, in the
// order their load passes need; nothing without a shader list.
void addDecalPrototypes(const DecalImages& images, datacompile::ImageWriter& writer);

// Where the game finds the geometry file of a level's grass or rubbish.
std::string decalGeometryName(const LevelSource& level, bool grass);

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
