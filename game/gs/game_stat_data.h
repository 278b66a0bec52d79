#pragma once

#include <cstdint>

#include "core/cstl/array_compile.h"
#include "datacompile/cstl/compiled_arrays.h"
#include "datacompile/type/describe.h"
#include "game/gs/path_profile.h"

namespace vmrk {
struct VOLUME_DESCR;
}

// A level's race description, the "GameStat" section: the driving path of
// one lap and the volumes a car passes in each lap.
namespace gs {

// A lap volume: in the image the scene-file reference of the section that
// placed a level volume (0 for an empty slot); loading puts the volume there,
// or leaves the slot empty when the reference does not resolve.
struct VolHDL {
  static constexpr const char* kRttiName = "gs::VolHDL";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::kept(&VolHDL::volume), &VolHDL::entryIndex);
  }
  static constexpr unsigned kPassBit = 0;
  static void pass(VolHDL* slot);

  vmrk::VOLUME_DESCR* volume;
  // The first path entry inside the volume, -1 when none is.
  std::int32_t entryIndex;
};

struct GameStatEIData {
  static constexpr const char* kRttiName = "gs::GameStatEIData";
  static constexpr std::uint32_t kLapVolumes = 30;
  // What mode says of the course.
  static constexpr std::int32_t kNoStartLine = 0;
  static constexpr std::int32_t kNoTracking = 2;
  template <typename F>
  static void fields(F& f) {
    f(&GameStatEIData::path, &GameStatEIData::mode, &GameStatEIData::wrongWayDelay, &GameStatEIData::lapVolumes,
      &GameStatEIData::lapVolumeCount);
  }

  car_path::PathProfile path;
  // 0 no start line, 2 no progress tracking nor respawn points, else a circuit.
  std::int32_t mode;
  // Seconds of wrong-way driving before a report; a third of it of right-way
  // driving gives a right-way report.
  float wrongWayDelay;
  cstl::ArrayCompile<VolHDL, kLapVolumes> lapVolumes;
  // Recomputed at import.
  std::int32_t lapVolumeCount;
};

}  // namespace gs
