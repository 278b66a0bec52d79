#pragma once

#include <cstdint>

#include "datacompile/type/describe.h"
#include "game/level/mesh_layout.h"

namespace game {

// The mesh description of a prop kind, held by an "EnvironmentObject"
// section: the image stores the reference of the "Mesh" section, which
// loading turns into that section's mesh through the current import context.
// A reference that names no loaded mesh leaves the slot null (reported
// unless it was 0).
struct LevelMeshWrapper {
  static constexpr const char* kRttiName = "game::LevelMeshWrapper";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::kept(&LevelMeshWrapper::mesh));
  }
  static constexpr unsigned kPassBit = 0;
  static void pass(LevelMeshWrapper* wrapper);

  LevelMesh* mesh;
};

// A prop kind's game parameters.
struct EnvironmentGameData {
  static constexpr const char* kRttiName = "game::EnvironmentGameData";
  static constexpr std::uint32_t kFadeClasses = 4;
  template <typename F>
  static void fields(F& f) {
    f(&EnvironmentGameData::createFlag, &EnvironmentGameData::reserved, &EnvironmentGameData::breakImpulse,
      &EnvironmentGameData::partKeyCount,
      datacompile::counted(&EnvironmentGameData::partKeys, &EnvironmentGameData::partKeyCount),
      &EnvironmentGameData::partCount,
      datacompile::counted(&EnvironmentGameData::partMasses, &EnvironmentGameData::partCount),
      &EnvironmentGameData::fadeClass);
  }
  // The fade class picks one of four pairs of render settings.
  static bool check(const EnvironmentGameData& data) { return data.fadeClass < kFadeClasses; }

  // Non-zero: the importer makes an object of the kind with its section.
  std::uint32_t createFlag;
  std::uint32_t reserved;
  // Above 0 the kind's bodies break at this impulse.
  float breakImpulse;
  // The shape keys of the breakable parts; none makes each whole body breakable.
  std::uint32_t partKeyCount;
  std::uint32_t* partKeys;
  // The children the breakable list shape must have (0: any), and the mass
  // each gets when it breaks off.
  std::uint32_t partCount;
  float* partMasses;
  std::uint32_t fadeClass;
};

}  // namespace game
