#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/water/water_data.h"

// The "water" block of a level's text, its lines up to "end":
//   NAME V...            a value of the water record by the name of the
//                        parameter it feeds ("WaveBlendFactor", "Color" R G B A,
//                        "FresnelMinValue", "WaterHeight", "FoamDelta" ...) or,
//                        for what feeds none, by its own: "Wave1" and "Wave2"
//                        ANGLE SCALE STRETCH SPEED (radians, world units,
//                        repeats a second), "ReflectionBlur" FIRST SECOND,
//                        "FresnelIndex" 2..5, "MaxDepth", "HalfWayLength" A B C,
//                        "CausticsSpeed" (frames a second), "CausticsScale",
//                        "WavePeriod", "FoamPeriod1", "FoamPeriod2" (seconds)
//   foam FILE            the shore's foam picture
//   normalmap FILE       the waves' normal map
//   caustics FILE...     the caustics animation's frames, in order (repeatable)
//   water MESH...        level meshes whose items draw as the water surface
//   shore MESH...        level meshes whose items draw as the shore line
// Pictures beside the level text become "TexItem" sections (texconv). The
// periods, the depth, the half-way lengths and the caustics scale are above
// 0; there is at least one caustics frame.
namespace levelc {

struct WaterSource {
  game::WaterData record{};
  std::string foam, normalMap;
  std::vector<std::string> caustics;
  std::vector<std::string> waterMeshes, shoreMeshes;
  std::uint32_t line = 0;  // 0 without a water block
};

// The bucket layers the water's and the shore's items go to.
inline constexpr std::uint32_t kWaterLayer = 3;
inline constexpr std::uint32_t kShoreLayer = 4;

// The record's values before the block's lines: every divisor 1, no blur,
// the Fresnel index 2, the waves still.
void startWaterSource(WaterSource* out, std::uint32_t line);
// Takes one line of the block; false with the reason for a line it cannot.
bool parseWaterLine(const std::vector<std::string>& words, WaterSource* out, std::string* why);
// False with the reason for a block the importer would refuse.
bool checkWaterSource(const WaterSource& source, std::string* why);

}  // namespace levelc
