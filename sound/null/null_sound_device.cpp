/*
 * Hands out silent resources and roll-off curves, each allocated from the pool of getMemoryPool();
 * the file name and kind are ignored, so no file is opened.
 */
#include "sound/null/null_sound_device.h"

#include "core/mem/allocation.h"
#include "sound/null/null_roll_off_curve.h"
#include "sound/null_sound_resource.h"

namespace sound::null {

SoundResource* NullSoundDevice::createSoundResource(const char*, std::int32_t) {
  return new (MEM_NEW_IN(getMemoryPool()), alignof(NullSoundResource)) NullSoundResource();
}

RollOffCurve* NullSoundDevice::createRollOffCurve() {
  return new (MEM_NEW_IN(getMemoryPool()), alignof(NullRollOffCurve)) NullRollOffCurve();
}

}  // namespace sound::null
