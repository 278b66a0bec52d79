#pragma once

#include <new>

#include "core/mem/allocation.h"
#include "sound/system.h"

#include "sound/openal/base_sound_instance.h"
#include "sound/openal/channel.h"
#include "sound/openal/channel_factory.h"

namespace sound::win32::fmod {

// A voice of one channel factory: memory or stream, on the listener or placed.
template <typename Factory, typename Resource>
class FmodSoundInstance final : public FmodBaseSoundInstance {
 public:
  explicit FmodSoundInstance(Resource* resource) : factory_(resource), resource_(resource) { takeDefaults(); }
  // The channel goes before the factory's stream.
  ~FmodSoundInstance() override { stop(); }

  void set3DAttributes(const float position[3], const float velocity[3]) override {
    factory_.setAttributes(position, velocity);
    if (channel()) factory_.place(*channel());
  }
  bool setResource(SoundResource* resource) override {
    resource_ = static_cast<Resource*>(resource);
    return FmodBaseSoundInstance::setResource(resource);
  }

 protected:
  ChannelFactory& factory() override { return factory_; }
  const ChannelFactory& factory() const override { return factory_; }
  BaseSoundResource* owningResource() override { return resource_; }

 private:
  Factory factory_;
  Resource* resource_;
};

// A new voice of the resource, on the listener or placed, in the sound pool.
template <template <typename> class Factory, typename Resource>
FmodBaseSoundInstance* makeVoice(Resource* resource, bool is3D) {
  using Voice2D = FmodSoundInstance<Factory<Fmod2DPositionable>, Resource>;
  using Voice3D = FmodSoundInstance<Factory<Fmod3DPositionable>, Resource>;
  if (is3D) return new (MEM_NEW_IN(getMemoryPool()), alignof(Voice3D)) Voice3D(resource);
  return new (MEM_NEW_IN(getMemoryPool()), alignof(Voice2D)) Voice2D(resource);
}

}  // namespace sound::win32::fmod
