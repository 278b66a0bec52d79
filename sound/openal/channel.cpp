/*
 * Runs one sound source for the voice that holds it: start() queues a decoded sound or a stream,
 * the setters adjust it, and poll() tells when it has played out. Gain is the voice's volume times
 * a distance gain, which stays 1 for 2D channels. owner_ marks a channel as taken; finish() clears
 * it along with the sound and the stream, which are not freed here. paused_ holds what was asked
 * for, apart from the source's own state.
 */
#include "sound/openal/channel.h"

#include <cmath>

#include "sound/openal/decoded_sound.h"
#include "sound/openal/openal_roll_off_curve.h"
#include "sound/openal/stream.h"
#include "sound/openal/openal_device.h"

namespace sound::win32::fmod {

namespace {

using State = platform::audio::Voice::State;

// Without a curve a placed voice falls off as 1 / distance beyond 1 unit, held from 10000 on.
constexpr float kMinDistance = 1.0f;
constexpr float kMaxDistance = 10000.0f;

}  // namespace

bool Channel::start(FmodBaseSoundInstance* owner, DecodedSound* sound, Stream* stream, bool is3D) {
  if ((!sound && !stream) || !voice_.create()) return false;
  voice_.clear();
  owner_ = owner;
  sound_ = sound;
  stream_ = stream;
  is3D_ = is3D;
  curve_ = nullptr;
  volume_ = 1;
  distanceGain_ = 1;
  loopCount_ = 0;
  paused_ = true;
  voice_.setRelative(!is3D);
  voice_.setLooping(false);
  voice_.setGain(1);
  voice_.setPitch(1);
  if (sound)
    voice_.queue(sound->buffer());
  else
    stream->start(voice_, 0);
  // An empty queue means the sound or stream gave nothing to play, so the channel is handed back
  // rather than left taken.
  if (voice_.queued() > 0) return true;
  finish();
  return false;
}

void Channel::finish() {
  voice_.clear();
  owner_ = nullptr;
  sound_ = nullptr;
  stream_ = nullptr;
  curve_ = nullptr;
}

int Channel::rate() const { return sound_ ? sound_->rate() : stream_ ? stream_->rate() : 0; }

void Channel::setVolume(float volume) {
  volume_ = volume < 0 ? 0 : volume > 1 ? 1 : volume;
  applyGain();
}

void Channel::applyGain() { voice_.setGain(effectiveGain()); }

void Channel::setFrequency(float hz) {
  int r = rate();
  // Pitch is relative to the sound's own rate: 22050 Hz asked of a 44100 Hz sound gives 0.5.
  if (r > 0) voice_.setPitch(hz / static_cast<float>(r));
}

void Channel::setLoopCount(std::int32_t count) {
  loopCount_ = count;
  if (stream_) {
    stream_->setLoopCount(voice_, count);
    return;
  }
  if (!sound_) return;
  // A negative count loops without end, and the queueing below then adds nothing. A count of 2
  // with one copy queued adds two more, for three plays.
  voice_.setLooping(count < 0);
  // n loops are the sound queued n + 1 times.
  for (std::size_t q = voice_.queued(); count >= 0 && q < static_cast<std::size_t>(count) + 1; ++q)
    voice_.queue(sound_->buffer());
}

void Channel::setPaused(bool paused) {
  paused_ = paused;
  if (paused)
    voice_.pause();
  else if (voice_.state() != State::kStopped)  // an ended sound waits for the poll to end it
    voice_.play();
}

bool Channel::isPlaying() const {
  if (!inUse()) return false;
  if (voice_.state() != State::kStopped) return true;
  return stream_ && !stream_->drained();
}

void Channel::set3DAttributes(const float position[3], const float velocity[3]) {
  if (!is3D_) return;
  for (int i = 0; i < 3; ++i) position_[i] = position[i];
  voice_.setPosition(position);
  voice_.setVelocity(velocity);
  refreshDistanceGain();
}

void Channel::setRollOffCurve(const FmodRollOffCurve* curve) {
  curve_ = curve;
  refreshDistanceGain();
}

void Channel::refreshDistanceGain() {
  Win32FmodDevice* device = Win32FmodDevice::instance();
  if (!is3D_ || !device) return;
  distanceGain_ = distanceGainAt(device->listenerPosition());
  applyGain();
}

std::uint32_t Channel::getPositionPcm() const {
  if (stream_) return static_cast<std::uint32_t>(stream_->position(voice_));
  if (!sound_ || sound_->frames() == 0) return 0;
  // The offset is folded into one pass of the sound: 2500 in a sound of 1000 frames gives 500.
  return static_cast<std::uint32_t>(voice_.sampleOffset() % sound_->frames());
}

bool Channel::setPositionPcm(std::uint32_t frame) {
  if (stream_) {
    if (!stream_->seek(voice_, frame)) return false;
    if (!paused_) voice_.play();
    return true;
  }
  return sound_ && frame < sound_->frames() && voice_.setSampleOffset(frame);
}

float Channel::distanceGainAt(const float listener[3]) const {
  float dx = position_[0] - listener[0], dy = position_[1] - listener[1], dz = position_[2] - listener[2];
  float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (curve_) return curve_->evaluate(d);
  if (d <= kMinDistance) return 1;
  // At distance 4 the gain is 0.25; at 20000 it is held at 0.0001. The divisor cannot be zero, as
  // distances up to 1 have returned above.
  return kMinDistance / (d < kMaxDistance ? d : kMaxDistance);
}

bool Channel::poll(const float listener[3]) {
  if (!inUse()) return false;
  if (is3D_) {
    distanceGain_ = distanceGainAt(listener);
    applyGain();
  }
  if (!stream_) return voice_.state() != State::kStopped;
  // Refilling comes first so that freshly decoded blocks count below: the stream ends only when it
  // is drained and every queued block has finished.
  stream_->refill(voice_);
  if (voice_.state() != State::kStopped) return true;
  if (stream_->drained() && voice_.queued() == voice_.finished()) return false;
  // Starved between two updates: it goes on with what was just decoded.
  if (!paused_) voice_.play();
  return true;
}

}  // namespace sound::win32::fmod
