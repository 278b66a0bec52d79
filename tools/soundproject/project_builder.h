#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "datacompile/type/layout.h"
#include "tools/soundproject/description.h"

namespace tools::soundproject {

// The files of one description: the project and bank images in blob form,
// and each bank sound as "<name>.ogg".
struct Output {
  std::vector<std::uint8_t> project;
  std::vector<std::uint8_t> bank;
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> sounds;
  // The description and the sound files it was made from: no output replaces them.
  std::vector<std::string> inputs;
};

// Roll-off curves of the device hold this many points.
inline constexpr std::size_t kMaxAttenuationPoints = 16;

// Checks the description as a whole (names known and unique, no two of one
// hash, no cycle among the groups, attenuations the device can hold, readable
// sources) and lays the images out in the given layout. False, each problem
// reported, when anything is wrong.
bool build(const Description& d, const datacompile::Layout& layout, Output* out, Problems* problems);

// Writes sound.prj, sound.bnk and sound/<name>.ogg into a host folder.
bool writeOutput(const Output& out, const std::string& folder, Problems* problems);

}  // namespace tools::soundproject
