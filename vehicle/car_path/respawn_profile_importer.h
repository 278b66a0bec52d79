#pragma once

#include <cstdint>

#include "game/gs/path_profile.h"
#include "scene/datacompile_single_importer.h"

namespace car_path {

// The level's respawn profile: the one "RespawnProfile" section (version 0)
// of a level, a compiled PathProfile. Made at start-up, gone at shutdown.
class RespawnProfileImporter final
    : public sbf2::ext::DatacompileSingleImporter<RespawnProfileImporter, PathProfile> {
 public:
  static constexpr const char* kTypeName = "RespawnProfile";
  static constexpr std::uint32_t kVersion = 0;

  RespawnProfileImporter() : DatacompileSingleImporter(kTypeName, kVersion) {}

  // A list whose count, links or ends disagree is refused.
  const char* check(const PathProfile& profile) const override { return entriesProblem(profile.entries); }
};

}  // namespace car_path
