#pragma once

#include <cstddef>
#include <cstdint>

// Decodes a sound file held in memory (WAV, Ogg Vorbis, FLAC, through
// libsndfile) into interleaved 16-bit frames. The bytes stay the caller's and
// must outlive the decoder.
namespace platform::audio {

class Decoder {
 public:
  // Channels beyond this are refused: the output plays mono and stereo.
  static constexpr int kMaxChannels = 2;

  Decoder() = default;
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // False, with errorText(), for anything that is not a sound of one or two
  // channels with at least one frame.
  bool open(const void* bytes, std::size_t size);
  void close();
  const char* errorText() const { return error_; }

  int channels() const { return channels_; }
  int rate() const { return rate_; }
  std::uint64_t frames() const { return frames_; }

  // Decodes up to `frames` frames; returns how many it wrote (0 at the end or
  // on a decoding error, which errorText() then names).
  std::size_t read(std::int16_t* out, std::size_t frames);
  bool rewind() { return seek(0); }
  bool seek(std::uint64_t frame);

  // The read position, from the current offset of the byte range.
  struct Range {
    const std::uint8_t* bytes;
    std::int64_t size;
    std::int64_t at;
  };

 private:
  void* file_ = nullptr;
  Range range_{nullptr, 0, 0};
  int channels_ = 0;
  int rate_ = 0;
  std::uint64_t frames_ = 0;
  const char* error_ = "";
};

}  // namespace platform::audio
