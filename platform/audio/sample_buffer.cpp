/*
 * Owns one AL buffer id together with the shape of the samples in it. fill() makes the id on first
 * use and reuses it afterwards; a move hands it over and zeroes the source, so only one object
 * deletes it.
 */
#include "platform/audio/sample_buffer.h"

#include <utility>

#include <AL/al.h>
#include <AL/alc.h>

namespace platform::audio {

SampleBuffer::~SampleBuffer() { reset(); }

SampleBuffer::SampleBuffer(SampleBuffer&& other) noexcept
    : id_(std::exchange(other.id_, 0)),
      frames_(std::exchange(other.frames_, 0)),
      channels_(std::exchange(other.channels_, 0)),
      rate_(std::exchange(other.rate_, 0)) {}

SampleBuffer& SampleBuffer::operator=(SampleBuffer&& other) noexcept {
  if (this != &other) {
    // Deletes the buffer held so far, whose id would be lost when overwritten.
    reset();
    id_ = std::exchange(other.id_, 0);
    frames_ = std::exchange(other.frames_, 0);
    channels_ = std::exchange(other.channels_, 0);
    rate_ = std::exchange(other.rate_, 0);
  }
  return *this;
}

bool SampleBuffer::fill(const std::int16_t* samples, std::size_t frames, int channels, int rate) {
  if ((channels != 1 && channels != 2) || rate <= 0 || frames == 0) return false;
  std::size_t bytes = frames * static_cast<std::size_t>(channels) * sizeof(std::int16_t);
  // The size is passed as ALsizei, a signed 32-bit number.
  if (bytes > 0x7FFFFFFFu) return false;
  if (!alcGetCurrentContext()) return false;
  // Clears an error left by earlier calls, so the checks below see only their own.
  alGetError();
  if (!id_) {
    ALuint id = 0;
    alGenBuffers(1, &id);
    if (alGetError() != AL_NO_ERROR) return false;
    id_ = id;
  }
  alBufferData(id_, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, samples, static_cast<ALsizei>(bytes),
               rate);
  if (alGetError() != AL_NO_ERROR) {
    // A failed upload also gives up a buffer filled earlier, so the object ends up empty.
    reset();
    return false;
  }
  frames_ = frames;
  channels_ = channels;
  rate_ = rate;
  return true;
}

void SampleBuffer::reset() {
  // Without a current context the id is just forgotten.
  if (id_ && alcGetCurrentContext()) {
    ALuint id = id_;
    alDeleteBuffers(1, &id);
  }
  id_ = 0;
  frames_ = 0;
  channels_ = 0;
  rate_ = 0;
}

}  // namespace platform::audio
