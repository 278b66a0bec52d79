// The output device's update of 100 playing 3D voices with roll-off curves and
// fades (gains, fades, end and stream polls), beside OpenAL Soft mixing the
// same voices for one 60 Hz frame (16.7 ms) on the loopback output; and the
// whole frame, update and mix, beside a plain OpenAL Soft program whose 100
// looping sources of the same tone OpenAL attenuates itself, on a loopback of
// the same format, so no sound device is needed on either side.
#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/mem/allocation.h"
#include "core/net/rpc/manager.h"
#include "fs/async/driver_host_path.h"
#include "fs/async/mount_table.h"
#include "platform/audio/encoder.h"
#include "platform/audio/output.h"
#include "sound/curve_point.h"
#include "sound/roll_off_curve.h"
#include "sound/sound_instance.h"
#include "sound/sound_resource.h"
#include "sound/system.h"
#include "sound/openal/openal_device.h"

namespace {

constexpr int kVoices = 100;
constexpr float kFrame = 1.0f / 60;
constexpr int kRate = platform::audio::Output::kLoopbackRate;

// The one-second tone both sides play.
std::vector<std::int16_t> tone() {
  std::vector<std::int16_t> t(kRate);
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<std::int16_t>(12000 * std::sin(0.07 * i));
  return t;
}

// Where voice i stands: a spiral out to 40 m.
void voicePosition(int i, float at[3]) {
  at[0] = std::cos(i * 0.3f) * i * 0.4f;
  at[1] = 0;
  at[2] = std::sin(i * 0.3f) * i * 0.4f;
}

// One scene for both benchmarks: the device on a loopback whose mix is dropped.
class Scene {
 public:
  Scene() {
    root_ = std::filesystem::temp_directory_path() / "velsound-bench";
    std::filesystem::create_directories(root_ / "media/sound");
    const std::vector<std::int16_t> samples = tone();
    std::vector<std::uint8_t> wav;
    platform::audio::encode(platform::audio::FileFormat::kWav16, samples.data(), samples.size(), 1, kRate, wav);
    std::ofstream(root_ / "media/sound/tone.ogg", std::ios::binary)
        .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
    fs::async::MountTable::create();
    fs::async::MountTable::get()->mount(fs::async::win32::createWin32PathDriver(2, root_.c_str(), false), "/");
    platform::audio::setLoopbackForNextOutput(platform::audio::RenderSink());
    ok_ = sound::createSystem(mem::getSystemDefaultPool(), sound::kOutputDevice);
    if (!ok_) return;
    sound::setDevicePath("/media/sound/");
    curve_ = sound::createRollOffCurve();
    const sound::CurvePoint points[] = {{0, 1, 0}, {5, 0.8f, 0}, {20, 0.3f, 0}, {50, 0, 0}};
    curve_->setPoints(points, 4);
    resource_ = sound::currentDevice()->createSoundResource("/tone.wav", 0);
    for (int i = 0; i < kVoices; ++i) {
      sound::SoundInstance* v = resource_->createInstance(true);
      float at[3];
      voicePosition(i, at);
      const float still[3] = {0, 0, 0};
      v->set3DAttributes(at, still);
      v->setRollOffCurve(curve_);
      v->setLoopCount(-1);
      v->fade(1, 0, 1e6f, 0, 0);
      voices_.push_back(v);
    }
  }
  ~Scene() {
    for (sound::SoundInstance* v : voices_) v->release();
    if (resource_) resource_->release();
    if (curve_) curve_->release();
    sound::destroySystem();
    fs::async::MountTable::destroy();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  bool ok() const { return ok_ && voices_.size() == kVoices; }

 private:
  net::rpc::Manager rpc_{4, 16384};
  std::filesystem::path root_;
  bool ok_ = false;
  sound::RollOffCurve* curve_ = nullptr;
  sound::SoundResource* resource_ = nullptr;
  std::vector<sound::SoundInstance*> voices_;
};

Scene& scene() {
  static Scene s;
  return s;
}

void moveListener(int step) {
  const float at[3] = {std::sin(step * 0.01f), 0, std::cos(step * 0.01f)};
  const float still[3] = {0, 0, 0}, forward[3] = {0, 0, -1}, up[3] = {0, 1, 0};
  sound::getListener()->setAttributes(at, still, forward, up);
}

// Our part of a frame: fades, distance gains and polls; nothing is mixed.
void BM_SoundUpdate100Voices(benchmark::State& state) {
  if (!scene().ok()) return state.SkipWithError("no sound output");
  int step = 0;
  for (auto _ : state) {
    moveListener(++step);
    sound::updateDevice(0);
  }
}
BENCHMARK(BM_SoundUpdate100Voices)->Unit(benchmark::kMicrosecond);

// The same with a frame's step, as the game's timer gives it, so the fades move.
void BM_SoundUpdate100VoicesFrameStep(benchmark::State& state) {
  if (!scene().ok()) return state.SkipWithError("no sound output");
  int step = 0;
  for (auto _ : state) {
    moveListener(++step);
    sound::updateDevice(kFrame);
  }
}
BENCHMARK(BM_SoundUpdate100VoicesFrameStep)->Unit(benchmark::kMicrosecond);

// The peer: OpenAL Soft mixing the same 100 voices for one frame.
void BM_OpenALMix100Voices16ms(benchmark::State& state) {
  if (!scene().ok()) return state.SkipWithError("no sound output");
  auto& output = sound::win32::fmod::Win32FmodDevice::instance()->output();
  for (auto _ : state) output.advance(kFrame);
}
BENCHMARK(BM_OpenALMix100Voices16ms)->Unit(benchmark::kMicrosecond);

// A whole frame: the listener moved, our update, and the frame mixed.
void BM_SoundFrame100Voices(benchmark::State& state) {
  if (!scene().ok()) return state.SkipWithError("no sound output");
  auto& output = sound::win32::fmod::Win32FmodDevice::instance()->output();
  int step = 0;
  for (auto _ : state) {
    moveListener(++step);
    sound::updateDevice(kFrame);
    output.advance(kFrame);
  }
}
BENCHMARK(BM_SoundFrame100Voices)->Unit(benchmark::kMicrosecond);

// The peer's program: its own loopback device and context, made current only
// while it runs, so the scene's context is left as it was.
class PlainOpenAL {
 public:
  PlainOpenAL() : previous_(alcGetCurrentContext()) {
    device_ = alcLoopbackOpenDeviceSOFT(nullptr);
    if (!device_) return;
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY, kRate, ALC_HRTF_SOFT, ALC_FALSE, 0};
    context_ = alcCreateContext(device_, attributes);
    if (!context_ || !alcMakeContextCurrent(context_)) return;
    // The scene's roll-off, as near as OpenAL's own model comes: full up to 5 m, silent at 50 m.
    alDistanceModel(AL_LINEAR_DISTANCE_CLAMPED);
    const std::vector<std::int16_t> samples = tone();
    alGenBuffers(1, &buffer_);
    alBufferData(buffer_, AL_FORMAT_MONO16, samples.data(), static_cast<ALsizei>(samples.size() * 2), kRate);
    sources_.resize(kVoices);
    alGenSources(kVoices, sources_.data());
    for (int i = 0; i < kVoices; ++i) {
      float at[3];
      voicePosition(i, at);
      const ALuint s = sources_[static_cast<std::size_t>(i)];
      alSourcefv(s, AL_POSITION, at);
      alSourcef(s, AL_REFERENCE_DISTANCE, 5);
      alSourcef(s, AL_MAX_DISTANCE, 50);
      alSourcei(s, AL_BUFFER, static_cast<ALint>(buffer_));
      alSourcei(s, AL_LOOPING, AL_TRUE);
      alSourcePlay(s);
    }
    ok_ = alGetError() == AL_NO_ERROR;
  }
  ~PlainOpenAL() {
    if (context_ && alcMakeContextCurrent(context_)) {
      alDeleteSources(static_cast<ALsizei>(sources_.size()), sources_.data());
      alDeleteBuffers(1, &buffer_);
    }
    alcMakeContextCurrent(previous_);
    if (context_) alcDestroyContext(context_);
    if (device_) alcCloseDevice(device_);
  }
  bool ok() const { return ok_; }
  // The listener moved as the scene's is, and one 60 Hz frame mixed.
  void frame(int step) {
    const float at[3] = {std::sin(step * 0.01f), 0, std::cos(step * 0.01f)};
    const float still[3] = {0, 0, 0}, orientation[6] = {0, 0, -1, 0, 1, 0};
    alListenerfv(AL_POSITION, at);
    alListenerfv(AL_VELOCITY, still);
    alListenerfv(AL_ORIENTATION, orientation);
    alcRenderSamplesSOFT(device_, mix_.data(), kFrameSamples);
  }

 private:
  static constexpr ALCsizei kFrameSamples = kRate / 60;
  ALCcontext* previous_ = nullptr;
  ALCdevice* device_ = nullptr;
  ALCcontext* context_ = nullptr;
  ALuint buffer_ = 0;
  std::vector<ALuint> sources_;
  std::vector<float> mix_ = std::vector<float>(static_cast<std::size_t>(kFrameSamples) * 2);
  bool ok_ = false;
};

void BM_PlainOpenALFrame100Sources(benchmark::State& state) {
  PlainOpenAL program;
  if (!program.ok()) return state.SkipWithError("the plain OpenAL program has no loopback output");
  int step = 0;
  for (auto _ : state) program.frame(++step);
}
BENCHMARK(BM_PlainOpenALFrame100Sources)->Unit(benchmark::kMicrosecond);

}  // namespace
