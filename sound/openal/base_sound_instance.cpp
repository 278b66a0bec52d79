/*
 * Drives one voice through a channel borrowed from its factory, and keeps the settings on the
 * voice so that they outlive the channel. play(), fade() and setPosition() start a channel when
 * none is held, update() moves a fade along, and stop() and onChannelEnd() let the channel go.
 * state_ tells a started voice from an ended one, so an end is handled once per start. A derived
 * voice supplies the factory and calls takeDefaults() once it is built.
 */
#include "sound/openal/base_sound_instance.h"

#include "core/mem/allocation.h"
#include "datacompile/rtti/rtti_table.h"
#include "sound/system.h"
#include "sound/openal/base_sound_resource.h"
#include "sound/openal/channel.h"
#include "sound/openal/channel_factory.h"
#include "sound/openal/openal_roll_off_curve.h"
#include "sound/openal/openal_device.h"

namespace sound::win32::fmod {

std::uint32_t BaseSoundInstance::typeId() const { return datacompile::makeRttiDef(kRttiName); }

FmodBaseSoundInstance::FmodBaseSoundInstance() {
  if (Win32FmodDevice* device = Win32FmodDevice::instance()) handleIndex_ = device->addVoice(this);
}

FmodBaseSoundInstance::~FmodBaseSoundInstance() {
  if (channel_) channel_->finish();
  if (Win32FmodDevice* device = Win32FmodDevice::instance()) device->removeVoice(this);
}

// Not done in the constructor, because factory() is pure virtual there and the derived voice's
// factory does not exist yet.
void FmodBaseSoundInstance::takeDefaults() {
  volume_ = factory().defaultVolume();
  frequency_ = factory().defaultFrequency();
}

bool FmodBaseSoundInstance::startChannel(bool paused) {
  Channel* c = factory().createChannel(this);
  if (!c) return false;
  channel_ = c;
  // Only the output's curves place voices; a silent device's curve leaves the default fall-off.
  c->setRollOffCurve(dynamic_cast<const FmodRollOffCurve*>(rollOffCurve_));
  // Channel::start() resets gain, pitch and loops, so the voice's own values are applied again;
  // the pause state comes last, once they are all in place.
  c->setVolume(volume_);
  c->setFrequency(frequency_);
  c->setLoopCount(loopCount_);
  c->setPaused(paused);
  state_ = 0;
  return true;
}

void FmodBaseSoundInstance::endFade() {
  fadeLeft_ = 0;
  volume_ = fadeTarget_;
}

// A fade left behind by a stopped channel ends too, and a new channel starts:
// answering true with nothing playing would hide that the voice is silent.
bool FmodBaseSoundInstance::play() {
  if (isFading()) endFade();
  if (channel_) {
    channel_->setVolume(volume_);
    channel_->setPaused(false);
    return true;
  }
  return startChannel(false);
}

void FmodBaseSoundInstance::pause() {
  if (channel_) channel_->setPaused(true);
}

void FmodBaseSoundInstance::stop() {
  if (!channel_) return;
  state_ = 1;
  channel_->finish();
  channel_ = nullptr;
}

bool FmodBaseSoundInstance::fade(float startVolume, float targetVolume, float seconds, std::int32_t,
                                 std::uint32_t userData) {
  volume_ = startVolume;
  fadeTarget_ = targetVolume;
  fadeLeft_ = seconds > 0 ? seconds : 0;
  listenerData_ = userData;
  if (channel_) {
    channel_->setVolume(startVolume);
    channel_->setPaused(false);
  } else {
    startChannel(false);
  }
  return true;
}

void FmodBaseSoundInstance::setPaused(bool paused) {
  if (paused)
    pause();
  else
    play();
}

bool FmodBaseSoundInstance::isPaused() { return !channel_ || channel_->getPaused(); }

bool FmodBaseSoundInstance::isStopped() {
  if (!channel_) return true;
  if (channel_->isPlaying()) return false;
  return !channel_->getPaused();
}

float FmodBaseSoundInstance::getPosition(std::int32_t unit) {
  if (!channel_) return 0;
  std::uint32_t pcm = channel_->getPositionPcm();
  int rate = channel_->rate();
  // The product is widened to 64 bits, as 32 would overflow past 4,294,967 frames, about 97
  // seconds at 44100 Hz. 66150 frames at that rate give 1500 ms.
  std::uint32_t ms = rate > 0 ? static_cast<std::uint32_t>(static_cast<std::uint64_t>(pcm) * 1000 / rate) : 0;
  switch (unit) {
    case kPositionPcm:
      return static_cast<float>(pcm);
    case kPositionMs:
      return static_cast<float>(ms);
    case kPositionFraction: {
      std::uint32_t length = factory().lengthMs();
      return length ? static_cast<float>(ms) / static_cast<float>(length) : 0;
    }
    default:
      return 0;
  }
}

bool FmodBaseSoundInstance::setPosition(float value, std::int32_t unit) {
  // The new channel starts paused, so seeking a stopped voice does not make it heard; a later
  // play() goes on from there.
  if (!channel_ && !startChannel(true)) return false;
  int rate = channel_->rate();
  double ms;
  switch (unit) {
    case kPositionPcm:
      return value >= 0 && channel_->setPositionPcm(static_cast<std::uint32_t>(value));
    case kPositionMs:
      ms = static_cast<double>(static_cast<std::uint32_t>(value > 0 ? value : 0));
      break;
    case kPositionFraction:
      ms = static_cast<double>(static_cast<std::uint32_t>(value > 0 ? value * factory().lengthMs() : 0));
      break;
    default:
      return false;
  }
  return channel_->setPositionPcm(static_cast<std::uint32_t>(ms * rate / 1000));
}

void FmodBaseSoundInstance::rewind() {
  if (channel_) setPosition(0, kPositionPcm);
}

bool FmodBaseSoundInstance::setLoopCount(std::int32_t count) {
  loopCount_ = count;
  if (channel_) channel_->setLoopCount(count);
  return true;
}

void FmodBaseSoundInstance::setVolume(float volume) {
  volume_ = volume;
  if (!channel_) return;
  // An explicit volume cancels a running fade, since the next update() would otherwise overwrite
  // it; the listener is not told.
  fadeLeft_ = 0;
  channel_->setVolume(volume);
}

void FmodBaseSoundInstance::setFrequency(float hz) {
  frequency_ = hz;
  if (channel_) channel_->setFrequency(hz);
}

void FmodBaseSoundInstance::release() {
  // The channel is given up before the voice leaves its resource, since removing the last voice
  // may delete that resource.
  stop();
  if (BaseSoundResource* resource = owningResource()) resource->removeInstance(this);
  mem::deleteFromPool(this, getMemoryPool(), mem::ownCodeAddress());
}

void FmodBaseSoundInstance::update(float seconds) {
  if (isPaused() || !isFading()) return;
  float left = fadeLeft_ - seconds;
  if (left <= 0) {
    endFade();
    if (channel_) channel_->setVolume(volume_);
    if (listener_) listener_->onFadeFinished(this, listenerData_);
    return;
  }
  // Scaling the remaining difference by left / fadeLeft_ keeps the fade linear: from 1 to 0 over 2
  // seconds, steps of 0.5 give 0.75, then 0.75 * 1.0 / 1.5 = 0.5.
  volume_ = fadeTarget_ + (volume_ - fadeTarget_) * left / fadeLeft_;
  fadeLeft_ = left;
  if (channel_) channel_->setVolume(volume_);
}

bool FmodBaseSoundInstance::setResource(SoundResource* resource) {
  if (!factory().setResource(resource)) stop();
  return true;
}

void FmodBaseSoundInstance::onChannelEnd(bool notify) {
  // After loseChannel() state_ is still 0, which lets the end through once; after stop() it is 1
  // and no end is reported.
  if (state_ == 1) return;
  if (isFading()) endFade();
  // A channel started after the end was found goes with it.
  if (channel_) channel_->finish();
  channel_ = nullptr;
  state_ = 1;
  // The state is settled before this call, so a play() made by the listener is not undone
  // afterwards.
  if (notify && listener_) listener_->onSoundEnded(this);
}

}  // namespace sound::win32::fmod
