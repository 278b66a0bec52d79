#pragma once

#include "sound/sound_resource.h"

namespace sound {

// The silent device's resource: its voices play nothing.
class NullSoundResource : public SoundResource {
 public:
  SoundInstance* createInstance(bool is3D) override;
  void release() override;
  bool moveInstancesTo(SoundResource* replacement, MoveDoneFunction done, void* doneData) override;
  std::uint32_t typeId() const override;
};

}  // namespace sound
