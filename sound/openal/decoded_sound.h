#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/audio/sample_buffer.h"

namespace sound::win32::fmod {

// A sound file decoded once and kept by the output: with the file's channels
// for 2D voices, mixed down to mono for 3D ones (only mono sounds are placed).
class DecodedSound {
 public:
  // Null, with a report, when the file is missing or does not decode.
  static DecodedSound* open(const char* fileName, bool is3D);
  void release();

  const platform::audio::SampleBuffer& buffer() const { return buffer_; }
  int rate() const { return buffer_.rate(); }
  std::uint64_t frames() const { return buffer_.frames(); }
  std::uint32_t lengthMs() const;

 private:
  platform::audio::SampleBuffer buffer_;
};

// Mixes interleaved stereo frames down to mono in place.
void downmixToMono(std::int16_t* samples, std::size_t frames);

}  // namespace sound::win32::fmod
