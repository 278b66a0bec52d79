#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// The sound output over OpenAL Soft: one device and its context, the listener,
// and the voices' shared state. Sources and buffers (voice.h, sample_buffer.h)
// belong to the open output. Main thread only.
namespace platform::audio {

// What a loopback output hands on after each render: interleaved stereo floats.
using RenderSink = std::function<void(const float* frames, std::size_t frameCount)>;

// Makes the next open output a loopback rendered by advance() (48 kHz float
// stereo, HRTF off), whose frames go to the sink; for tests.
void setLoopbackForNextOutput(RenderSink sink);

class Output {
 public:
  static constexpr int kLoopbackRate = 48000;

  Output() = default;
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Opens the default device; when no device opens (no sound card, no server),
  // a loopback that mixes into a discarded buffer, so voices still play and end.
  // Distances do not attenuate here: the caller computes every gain.
  bool open();
  void close();
  bool isOpen() const { return context_ != nullptr; }
  bool isLoopback() const { return loopback_; }
  const char* errorText() const { return error_; }

  // Mixes a loopback output forward by the given time; the fraction of a
  // frame left over is carried to the next call. A device mixes on its own.
  void advance(float seconds);
  // Frames a loopback has mixed since it opened.
  std::uint64_t renderedFrames() const { return rendered_; }

  // The listener in the game's coordinates (OpenAL is right-handed as well).
  void setListener(const float position[3], const float velocity[3], const float forward[3], const float up[3]);

 private:
  bool openDevice();
  bool openLoopback(RenderSink sink);
  bool makeContext(const int* attributes);
  void render(std::size_t frames);

  void* device_ = nullptr;
  void* context_ = nullptr;
  bool loopback_ = false;
  RenderSink sink_;
  double carry_ = 0;
  std::uint64_t rendered_ = 0;
  std::vector<float> scratch_;
  const char* error_ = "";
};

}  // namespace platform::audio
