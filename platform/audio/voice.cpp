/*
 * Wraps one OpenAL source behind an id, where 0 means no source: until create() succeeds, and
 * again after destroy(), setters and playback calls do nothing and queries answer 0, false or
 * idle. Buffers go in through queue(), are played in order, and come back through
 * unqueueFinished() once processed, or all at once through clear().
 */
#include "platform/audio/voice.h"

#include <AL/al.h>
#include <AL/alc.h>

#include "platform/audio/sample_buffer.h"

namespace platform::audio {

Voice::~Voice() { destroy(); }

bool Voice::create() {
  if (id_) return true;
  if (!alcGetCurrentContext()) return false;
  // Clears an older error, so the check below judges only alGenSources.
  alGetError();
  ALuint id = 0;
  alGenSources(1, &id);
  if (alGetError() != AL_NO_ERROR || id == 0) return false;
  id_ = id;
  return true;
}

void Voice::destroy() {
  if (!id_) return;
  // Without a current context there is nothing to make the AL calls on; the id is then just
  // forgotten.
  if (alcGetCurrentContext()) {
    ALuint id = id_;
    alSourceStop(id);
    // Releases the queued buffers, which OpenAL will not delete while a source holds them. It
    // refuses this on a playing source, hence the stop first.
    alSourcei(id, AL_BUFFER, 0);
    alDeleteSources(1, &id);
  }
  id_ = 0;
}

void Voice::setRelative(bool relative) {
  if (!id_) return;
  alSourcei(id_, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
  // For a relative source the origin is the listener itself. Turning relative off leaves the
  // position there until setPosition().
  if (relative) alSource3f(id_, AL_POSITION, 0, 0, 0);
}

void Voice::setPosition(const float position[3]) {
  if (id_) alSourcefv(id_, AL_POSITION, position);
}

void Voice::setVelocity(const float velocity[3]) {
  if (id_) alSourcefv(id_, AL_VELOCITY, velocity);
}

void Voice::setGain(float gain) {
  // OpenAL refuses a negative gain and would keep the old one.
  if (id_) alSourcef(id_, AL_GAIN, gain < 0 ? 0 : gain);
}

void Voice::setPitch(float pitch) {
  // OpenAL refuses a pitch of 0 or below; the slowest it takes stands in.
  if (id_) alSourcef(id_, AL_PITCH, pitch > 1e-3f ? pitch : 1e-3f);
}

void Voice::setLooping(bool looping) {
  if (id_) alSourcei(id_, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
}

void Voice::queue(const SampleBuffer& buffer) {
  if (!id_ || !buffer) return;
  ALuint id = buffer.id();
  alSourceQueueBuffers(id_, 1, &id);
}

std::size_t Voice::unqueueFinished(std::uint32_t* ids, std::size_t capacity) {
  std::size_t n = finished();
  // OpenAL rejects a whole request for more buffers than are processed, so the count never exceeds
  // finished().
  if (n > capacity) n = capacity;
  if (n == 0) return 0;
  ALuint taken[64];
  std::size_t done = 0;
  while (done < n) {
    // Goes in batches of 64 at most: 100 ids take one of 64 and one of 36.
    std::size_t step = n - done < 64 ? n - done : 64;
    alSourceUnqueueBuffers(id_, static_cast<ALsizei>(step), taken);
    for (std::size_t i = 0; i < step; ++i) ids[done + i] = taken[i];
    done += step;
  }
  return done;
}

void Voice::clear() {
  if (!id_) return;
  // Rewound, the source is as new: the next play starts it.
  alSourceRewind(id_);
  alSourcei(id_, AL_BUFFER, 0);
}

std::size_t Voice::queued() const {
  if (!id_) return 0;
  ALint n = 0;
  alGetSourcei(id_, AL_BUFFERS_QUEUED, &n);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// Stopping a source marks its whole queue processed, so after stop() this equals queued().
std::size_t Voice::finished() const {
  if (!id_) return 0;
  ALint n = 0;
  alGetSourcei(id_, AL_BUFFERS_PROCESSED, &n);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// Resumes a paused source, but restarts one already playing from the start of its queue.
void Voice::play() {
  if (id_) alSourcePlay(id_);
}

void Voice::pause() {
  if (id_) alSourcePause(id_);
}

void Voice::stop() {
  if (id_) alSourceStop(id_);
}

Voice::State Voice::state() const {
  if (!id_) return State::kIdle;
  // A failed query leaves this value and reads as kIdle.
  ALint s = AL_INITIAL;
  alGetSourcei(id_, AL_SOURCE_STATE, &s);
  switch (s) {
    case AL_PLAYING:
      return State::kPlaying;
    case AL_PAUSED:
      return State::kPaused;
    case AL_STOPPED:
      return State::kStopped;
    default:
      return State::kIdle;
  }
}

std::uint64_t Voice::sampleOffset() const {
  if (!id_) return 0;
  ALint offset = 0;
  alGetSourcei(id_, AL_SAMPLE_OFFSET, &offset);
  return offset > 0 ? static_cast<std::uint64_t>(offset) : 0;
}

bool Voice::setSampleOffset(std::uint64_t frame) {
  // The offset is passed as a signed 32-bit ALint, so larger frames are refused here. OpenAL
  // itself refuses one past the queue's end, which also gives false.
  if (!id_ || frame > 0x7FFFFFFFu) return false;
  alGetError();
  alSourcei(id_, AL_SAMPLE_OFFSET, static_cast<ALint>(frame));
  return alGetError() == AL_NO_ERROR;
}

}  // namespace platform::audio
