/*
 * Makes channels for voices, either from a resource's decoded sound or from a stream the factory
 * opens for itself. Both kinds go through startChannel(), which takes a channel from the device,
 * starts it and then places it. The positioning policy picks 2D or 3D playback, and the 3D one
 * keeps the position and velocity that each new channel gets. Null comes back when there is no
 * device, no sound or no channel to be had.
 */
#include "sound/openal/channel_factory.h"

#include "sound/openal/channel.h"
#include "sound/openal/decoded_sound.h"
#include "sound/openal/memory_sound_resource.h"
#include "sound/openal/stream.h"
#include "sound/openal/streamed_sound_resource.h"
#include "sound/openal/openal_device.h"

namespace sound::win32::fmod {

namespace {

template <typename Positionable>
Channel* startChannel(const Positionable& place, FmodBaseSoundInstance* owner, DecodedSound* sound, Stream* stream) {
  Win32FmodDevice* device = Win32FmodDevice::instance();
  // The device is asked only when there is something to play, so no channel is taken for nothing.
  Channel* channel = device && (sound || stream) ? device->acquireChannel() : nullptr;
  if (!channel || !channel->start(owner, sound, stream, Positionable::k3D)) return nullptr;
  // Placing must follow start(), since set3DAttributes() ignores a channel not yet marked as 3D.
  place.place(*channel);
  return channel;
}

}  // namespace

void Fmod3DPositionable::place(Channel& channel) const { channel.set3DAttributes(position, velocity); }

void Fmod3DPositionable::setAttributes(const float p[3], const float v[3]) {
  for (int i = 0; i < 3; ++i) {
    position[i] = p[i];
    velocity[i] = v[i];
  }
}

template <typename P>
Channel* MemoryChannelFactory<P>::createChannel(FmodBaseSoundInstance* owner) {
  if (!resource_) return nullptr;
  return startChannel<P>(*this, owner, resource_->sound(P::k3D), nullptr);
}

template <typename P>
bool MemoryChannelFactory<P>::setResource(SoundResource* resource) {
  resource_ = static_cast<MemorySoundResource*>(resource);
  return resource_ != nullptr;
}

template <typename P>
float MemoryChannelFactory<P>::defaultVolume() const {
  return resource_ ? resource_->defaultVolume() : 0;
}

template <typename P>
float MemoryChannelFactory<P>::defaultFrequency() const {
  return resource_ ? resource_->defaultFrequency() : 0;
}

template <typename P>
std::uint32_t MemoryChannelFactory<P>::lengthMs() const {
  if (!resource_) return 0;
  // Either decoded form will do, since mixing down to mono keeps the frame count and so the
  // length.
  DecodedSound* sound = resource_->sound(false) ? resource_->sound(false) : resource_->sound(true);
  return sound ? sound->lengthMs() : 0;
}

template <typename P>
StreamedChannelFactory<P>::StreamedChannelFactory(StreamedSoundResource* resource) : resource_(resource) {
  stream_ = resource ? Stream::open(resource->fileName(), P::k3D) : nullptr;
  if (!stream_) return;
  defaultVolume_ = 1;
  defaultFrequency_ = static_cast<float>(stream_->rate());
}

template <typename P>
StreamedChannelFactory<P>::~StreamedChannelFactory() {
  // Channels only borrow the stream, so a channel playing it has to be finished before this runs.
  if (stream_) stream_->release();
}

template <typename P>
Channel* StreamedChannelFactory<P>::createChannel(FmodBaseSoundInstance* owner) {
  return startChannel<P>(*this, owner, nullptr, stream_);
}

template <typename P>
bool StreamedChannelFactory<P>::setResource(SoundResource* resource) {
  resource_ = static_cast<StreamedSoundResource*>(resource);
  return resource_ != nullptr;
}

template <typename P>
std::uint32_t StreamedChannelFactory<P>::lengthMs() const {
  return stream_ ? stream_->lengthMs() : 0;
}

// The header declares these four as extern templates, so their members are instantiated here; a
// new policy needs its lines in both places.
template class MemoryChannelFactory<Fmod2DPositionable>;
template class MemoryChannelFactory<Fmod3DPositionable>;
template class StreamedChannelFactory<Fmod2DPositionable>;
template class StreamedChannelFactory<Fmod3DPositionable>;

}  // namespace sound::win32::fmod
