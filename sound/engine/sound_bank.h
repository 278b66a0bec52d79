#pragma once

#include "core/mem/pool.h"
#include "sound/engine/array.h"
#include "sound/engine/serializable.h"
#include "sound/engine/sound_resource_info.h"
#include "sound/intrusive_dlist.h"

namespace sound::engine {

// The root of a bank image: the sound resources it supplies, by resource id.
// Its link puts it on its project's list of banks.
struct SoundBank : Serializable, IntrusiveDListItem<SoundBank> {
  static constexpr const char* kRttiName = "sound::engine::SoundBank";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<Serializable>, datacompile::base<IntrusiveDListItem<SoundBank>>, &SoundBank::resources);
  }

  Array<SoundResourceInfo> resources;
};

// Loads the bank image at path of the file tree into a block of pool; null
// (reported) when it is missing, short or refused.
SoundBank* loadSoundBank(const char* path, const mem::PoolRef& pool);

}  // namespace sound::engine
