/*
 * Loads a bank image with a callback that accepts every image, and registers the bank's two types.
 */
#include "sound/engine/sound_bank.h"

#include "datacompile/type/compiled_type.h"

namespace sound::engine {

DATACOMPILE_REGISTER(SoundBank);
DATACOMPILE_REGISTER(SoundResourceInfo);

SoundBank* loadSoundBank(const char* path, const mem::PoolRef& pool) {
  return loadImage<SoundBank>(path, pool, [](SoundBank&, const datacompile::ImageRelocator&) { return true; });
}

}  // namespace sound::engine
