#pragma once

#include <cstdint>

#include "datacompile/type/describe.h"
#include "sound/sound_resource.h"

namespace sound::engine {

// One sound of a bank: the resource id it supplies and the resource. The
// links chain it behind the other banks' entries of the same id.
struct SoundResourceInfo {
  static constexpr const char* kRttiName = "sound::engine::SoundResourceInfo";
  template <typename F>
  static void fields(F& f) {
    f(&SoundResourceInfo::resourceId, &SoundResourceInfo::resource, datacompile::runtime(&SoundResourceInfo::prev),
      datacompile::runtime(&SoundResourceInfo::next));
  }

  bool isLinked() const { return next != nullptr; }

  std::uint32_t resourceId = 0;
  SoundResource* resource = nullptr;
  SoundResourceInfo* prev = nullptr;
  SoundResourceInfo* next = nullptr;
};

}  // namespace sound::engine
