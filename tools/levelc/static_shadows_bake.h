#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "game/static_shadows/shadow_grid.h"
#include "tools/host_file/host_file.h"
#include "tools/levelc/level_source.h"

// The level's "StaticShadowsExporter" grid: baked from the level meshes'
// triangles by ray tests of the physics layer, or copied from a picture.
namespace levelc {

// A grid's record over its values, natively laid out: the record points into
// the vector, so the image is neither copied nor moved.
struct ShadowImage {
  ShadowImage() = default;
  ShadowImage(const ShadowImage&) = delete;
  ShadowImage& operator=(const ShadowImage&) = delete;

  std::vector<char> values;
  game::static_shadows::ShadowGrid grid{};
};

// Triangles as xyz triples and three indices each.
struct GroundMesh {
  std::vector<float> vertices;
  std::vector<std::uint32_t> indices;
};

// Cells of `cell` over the triangles' x-z bounds, grown to whole cells: from
// above each cell's centre a ray down finds the highest triangle, and from
// 0.05 over that point a ray toward the light (along the direction the
// lighting presets derive from the two angles) makes the cell `shade` when it hits a triangle, 255 when
// it does not; a cell above no triangle is 255. False with the reason when
// there is nothing to bake.
bool bakeShadows(const GroundMesh& ground, float cell, std::uint8_t shade, float xzAngle, float yAngle,
                 ShadowImage* out, std::string* error);

// The picture's grey bytes, row r of the grid its row r, over the bounds.
bool shadowsFromPicture(const std::string& file, const std::string& bytes, const float (&bounds)[4],
                        ShadowImage* out, std::string* error);

// The level's grid by its staticshadows line, which it must have. The bake
// takes the triangles of the level's meshes that are no prop kinds, and of
// the level's own mesh among the props.
bool buildShadowImage(const LevelSource& level, const std::filesystem::path& folder, tools::RunFiles& run,
                      ShadowImage* out, std::string* error);
// The same as its section; none (true, empty) without a staticshadows line.
bool buildStaticShadows(const LevelSource& level, const std::filesystem::path& folder, tools::RunFiles& run,
                        std::vector<std::uint8_t>* section, std::string* error);
bool shadowSection(const ShadowImage& image, std::vector<std::uint8_t>* section, std::string* error);

}  // namespace levelc
