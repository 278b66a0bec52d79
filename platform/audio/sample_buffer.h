#pragma once

#include <cstddef>
#include <cstdint>

// A block of 16-bit samples held by the open output (an AL buffer).
namespace platform::audio {

class SampleBuffer {
 public:
  SampleBuffer() = default;
  ~SampleBuffer();
  SampleBuffer(const SampleBuffer&) = delete;
  SampleBuffer& operator=(const SampleBuffer&) = delete;
  SampleBuffer(SampleBuffer&& other) noexcept;
  SampleBuffer& operator=(SampleBuffer&& other) noexcept;

  // Copies interleaved frames of one or two channels; false when the output
  // refuses them (no output, another channel count, out of memory).
  bool fill(const std::int16_t* samples, std::size_t frames, int channels, int rate);
  void reset();

  std::uint32_t id() const { return id_; }
  std::size_t frames() const { return frames_; }
  int channels() const { return channels_; }
  int rate() const { return rate_; }
  explicit operator bool() const { return id_ != 0; }

 private:
  std::uint32_t id_ = 0;
  std::size_t frames_ = 0;
  int channels_ = 0;
  int rate_ = 0;
};

}  // namespace platform::audio
