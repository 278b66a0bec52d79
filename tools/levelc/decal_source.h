#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A "grass" or "rubbish" block of a level's text, its lines up to "end":
//   ground MESH MATERIAL   the level mesh's triangles of that OBJ material (repeatable)
//   density N              decals per square metre of ground
//   seed N                 the placement's random seed (the same seed places alike)
//   prototype OBJ MATERIAL a mesh beside the level text and its material's name (repeatable)
//   scale LO HI            parameter A of each decal, drawn from the range
//   turn LO HI             parameter B, radians about up
//   tint LO HI             parameter C
//   shader LIST            the shader list (tools/shaderspec) whose
//                          "GrassInstanced" or "RubbishInstanced" the
//                          prototypes draw in, from a geometry file of their
//                          meshes beside the scene; without it they draw nothing
// and for grass:
//   cell SIZE              the edge of the grid's cubic cells, metres
//   recovery S, hold S, distance M, strength S   the grass parameters
namespace levelc {

struct DecalSource {
  bool grass = false;
  std::vector<std::pair<std::string, std::string>> ground;      // mesh, material
  std::vector<std::pair<std::string, std::string>> prototypes;  // OBJ file, material
  float density = 1.0f;
  std::uint32_t seed = 1;
  float scale[2] = {1, 1}, turn[2] = {0, 0}, tint[2] = {1, 1};
  std::string shader;  // the shader list, beside the level text; empty for none
  float cell = 4.0f;
  float recovery = 3.0f, hold = 1.0f, distance = 40.0f, strength = 0.8f;
  std::uint32_t line = 0;
};

// Takes one line of a block; false with the reason for a line it cannot.
bool parseDecalLine(const std::vector<std::string>& words, DecalSource* out, std::string* why);
// False with the reason for a block that cannot be built (no ground or prototype).
bool checkDecalSource(const DecalSource& source, std::string* why);

}  // namespace levelc
