#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/audio/decoder.h"
#include "platform/audio/sample_buffer.h"
#include "sound/openal/sound_file.h"

namespace platform::audio {
class Voice;
}

namespace sound::win32::fmod {

// A sound file read whole and decoded while it plays, a few blocks ahead of
// the voice; 3D streams are mixed down to mono as they decode.
class Stream {
 public:
  static constexpr std::size_t kBlocks = 4;
  static constexpr std::size_t kBlockFrames = 16384;

  // Null, with a report, when the file is missing or does not decode.
  static Stream* open(const char* fileName, bool is3D);
  void release();

  int rate() const { return decoder_.rate(); }
  std::uint64_t frames() const { return decoder_.frames(); }
  std::uint32_t lengthMs() const;

  // Queues the voice from the current position; the stream then plays
  // loopCount more passes after this one (-1: without end).
  void start(platform::audio::Voice& voice, std::int32_t loopCount);
  // Counts from the pass that plays now; queues the passes a drained stream lacked.
  void setLoopCount(platform::audio::Voice& voice, std::int32_t loopCount);
  // Takes back the blocks the voice has played and queues new ones.
  void refill(platform::audio::Voice& voice);
  // No data is left to queue.
  bool drained() const { return drained_; }
  // The frame of the file the voice plays.
  std::uint64_t position(const platform::audio::Voice& voice) const;
  // Starts the queue again at a frame of the file.
  bool seek(platform::audio::Voice& voice, std::uint64_t frame);

 private:
  struct Block {
    platform::audio::SampleBuffer buffer;
    std::uint64_t start = 0;
  };

  bool decodeInto(Block& block);
  void queueFree(platform::audio::Voice& voice);

  SoundFile file_;
  platform::audio::Decoder decoder_;
  Block blocks_[kBlocks];
  // Blocks in the voice's queue, oldest first, as indices into blocks_.
  std::size_t queue_[kBlocks] = {};
  std::size_t queued_ = 0;
  std::uint64_t at_ = 0;  // the next frame to decode
  std::int32_t passesLeft_ = 0;
  bool drained_ = false;
  bool mono_ = false;
  std::int16_t* scratch_ = nullptr;
};

}  // namespace sound::win32::fmod
