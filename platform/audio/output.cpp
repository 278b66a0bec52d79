/*
 * Opens an OpenAL device with its context and then either leaves the mixing to the device or, for
 * a loopback, renders whenever advance() is called. open() uses a loopback asked for beforehand,
 * or else tries the default device and falls back to a loopback without a sink. Both ways end in
 * makeContext(), which makes the context current, and the listener and distance model calls act on
 * that current context.
 */
#include "platform/audio/output.h"

#include <cmath>
#include <utility>

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

namespace platform::audio {

namespace {

// Kept apart from the sink, because an empty sink is a valid request too.
bool gLoopbackNext = false;
RenderSink gLoopbackSink;

// Mixed at most this much at a time, so a long frame does not need a large buffer.
constexpr std::size_t kRenderChunk = 4096;

ALCdevice* asDevice(void* d) { return static_cast<ALCdevice*>(d); }

// Nothing here feeds an effect slot, and each of the context's 256 voices
// keeps filters and gains for every send it is given: 380 KiB a send in all.
constexpr int kDeviceAttributes[] = {ALC_MAX_AUXILIARY_SENDS, 0, 0};

}  // namespace

void setLoopbackForNextOutput(RenderSink sink) {
  gLoopbackNext = true;
  gLoopbackSink = std::move(sink);
}

Output::~Output() { close(); }

bool Output::open() {
  close();
  bool ok;
  if (gLoopbackNext) {
    // Cleared before the attempt, so a request serves one open() even if that fails.
    gLoopbackNext = false;
    ok = openLoopback(std::exchange(gLoopbackSink, RenderSink()));
  } else {
    // When the loopback steps in, open() succeeds while errorText() still tells why the device did
    // not.
    ok = openDevice() || openLoopback(RenderSink());
  }
  if (!ok) return false;
  // Gains are ours: OpenAL only pans and applies them.
  alDistanceModel(AL_NONE);
  return true;
}

bool Output::openDevice() {
  ALCdevice* device = alcOpenDevice(nullptr);
  if (!device) {
    error_ = "no sound device opens";
    return false;
  }
  // makeContext() reads device_, so it is set first and cleared again on failure; otherwise
  // close() would close the device a second time.
  device_ = device;
  loopback_ = false;
  if (makeContext(kDeviceAttributes)) return true;
  alcCloseDevice(device);
  device_ = nullptr;
  return false;
}

bool Output::openLoopback(RenderSink sink) {
  ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr);
  if (!device) {
    error_ = "the loopback output does not open";
    return false;
  }
  if (!alcIsRenderFormatSupportedSOFT(device, kLoopbackRate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
    alcCloseDevice(device);
    error_ = "the loopback output refuses 48 kHz float stereo";
    return false;
  }
  device_ = device;
  loopback_ = true;
  // Pairs of key and value, ended by a single zero; the zero before it is the value for the sends.
  // Channels and type must match the format checked above and the float pairs that render()
  // stores.
  const int attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                            ALC_FREQUENCY, kLoopbackRate, ALC_HRTF_SOFT, ALC_FALSE, ALC_MAX_AUXILIARY_SENDS, 0, 0};
  if (makeContext(attributes)) {
    sink_ = std::move(sink);
    carry_ = 0;
    rendered_ = 0;
    return true;
  }
  alcCloseDevice(device);
  device_ = nullptr;
  return false;
}

bool Output::makeContext(const int* attributes) {
  ALCcontext* context = alcCreateContext(asDevice(device_), attributes);
  if (!context) {
    error_ = "no sound context";
    return false;
  }
  if (!alcMakeContextCurrent(context)) {
    // context_ is not set yet, so close() would not find this context.
    alcDestroyContext(context);
    error_ = "the sound context cannot be made current";
    return false;
  }
  context_ = context;
  return true;
}

void Output::close() {
  if (context_) {
    // The context must not be current when it is destroyed, and the device is closed only after
    // its context is gone.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(static_cast<ALCcontext*>(context_));
    context_ = nullptr;
  }
  if (device_) {
    alcCloseDevice(asDevice(device_));
    device_ = nullptr;
  }
  sink_ = RenderSink();
  scratch_.clear();
  scratch_.shrink_to_fit();
  loopback_ = false;
}

void Output::advance(float seconds) {
  // Written as a negation so that NaN is turned away along with zero and negative times.
  if (!loopback_ || !context_ || !(seconds > 0)) return;
  // Calls of 0.00001 s are 0.48 frames each: the first two render nothing and carry about 0.48 and
  // 0.96, the third reaches 1.44, renders one frame and carries 0.44.
  double frames = seconds * static_cast<double>(kLoopbackRate) + carry_;
  double whole = std::floor(frames);
  carry_ = frames - whole;
  for (std::size_t left = static_cast<std::size_t>(whole); left > 0;) {
    // 10000 frames are rendered as 4096, 4096 and 1808.
    std::size_t n = left < kRenderChunk ? left : kRenderChunk;
    render(n);
    left -= n;
  }
}

void Output::render(std::size_t frames) {
  // Two floats a frame. The first call makes room for a full chunk, so later ones do not allocate.
  if (scratch_.size() < frames * 2) scratch_.resize(kRenderChunk * 2);
  alcRenderSamplesSOFT(asDevice(device_), scratch_.data(), static_cast<ALCsizei>(frames));
  rendered_ += frames;
  if (sink_) sink_(scratch_.data(), frames);
}

void Output::setListener(const float position[3], const float velocity[3], const float forward[3],
                         const float up[3]) {
  if (!context_) return;
  const float orientation[6] = {forward[0], forward[1], forward[2], up[0], up[1], up[2]};
  alListenerfv(AL_POSITION, position);
  alListenerfv(AL_VELOCITY, velocity);
  alListenerfv(AL_ORIENTATION, orientation);
}

}  // namespace platform::audio
