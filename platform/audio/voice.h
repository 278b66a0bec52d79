#pragma once

#include <cstddef>
#include <cstdint>

// One source of the open output (an AL source): a queue of sample buffers,
// played with a gain, a pitch and a place. Main thread only.
namespace platform::audio {

class SampleBuffer;

class Voice {
 public:
  enum class State { kIdle, kPlaying, kPaused, kStopped };

  Voice() = default;
  ~Voice();
  Voice(const Voice&) = delete;
  Voice& operator=(const Voice&) = delete;

  // False when the output has no source left or is not open.
  bool create();
  void destroy();
  explicit operator bool() const { return id_ != 0; }

  // Relative voices sit on the listener (2D); others are placed in the world.
  void setRelative(bool relative);
  void setPosition(const float position[3]);
  void setVelocity(const float velocity[3]);
  void setGain(float gain);
  void setPitch(float pitch);
  void setLooping(bool looping);

  void queue(const SampleBuffer& buffer);
  // Takes back the buffers the voice has finished; returns how many ids it wrote.
  std::size_t unqueueFinished(std::uint32_t* ids, std::size_t capacity);
  // Stops the voice, empties its queue and makes it new again.
  void clear();
  std::size_t queued() const;
  std::size_t finished() const;

  void play();
  void pause();
  void stop();
  State state() const;

  // The frame the voice plays, counted from the start of its queue.
  std::uint64_t sampleOffset() const;
  bool setSampleOffset(std::uint64_t frame);

 private:
  std::uint32_t id_ = 0;
};

}  // namespace platform::audio
