#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "math/types/vector4.h"

// A level's race description, its "GameStat" section: the driving path of
// one lap from a polyline of positions and the lap volumes by name.
//   path file: one position "x y z" a line in driving order, '#' comments.
// Each point becomes an entry placed at it facing the next point (the last
// faces the first), put back on the road there, a checkpoint every
// checkpointEvery entries from the first, with the path length up to it.
namespace levelc {

struct RaceSource {
  std::string path;  // the polyline file, beside the level text
  std::int32_t mode = 1;
  float wrongWayDelay = 2.0f;
  std::uint32_t checkpointEvery = 10;
  std::vector<std::string> lapVolumes;
  std::uint32_t line = 0;  // 0 without a path line
};

// The fewest entries a path may have: its search window is a tenth of them.
inline constexpr std::size_t kMinPathEntries = 10;
inline constexpr std::size_t kMaxLapVolumes = 30;

// False with "line N: why" for a line that is no position.
bool parsePolyline(const std::string& text, std::vector<math::Vector4>* out, std::string* error);

struct BuiltGameStat {
  std::vector<std::uint8_t> section;
  // Byte offsets in the section of the first lapVolumes slots' volume
  // references, which the scene fills with the placing sections' references.
  std::vector<std::uint32_t> volumeSlotAt;
};

// False with the reason for fewer than 10 points, more than 30 lap volumes,
// a checkpoint spacing of 0 or two points in one place.
bool buildGameStat(const std::vector<math::Vector4>& points, const RaceSource& race, BuiltGameStat* out,
                   std::string* error);

}  // namespace levelc
