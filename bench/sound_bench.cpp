// The output device's update of 100 playing 3D voices with roll-off curves and
// fades (gains, fades, end and stream polls), beside OpenAL Soft mixing the
// same voices for one 60 Hz frame (16.7 ms) on the loopback output.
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

// One scene for both benchmarks: the device on a loopback whose mix is dropped.
class Scene {
 public:
  Scene() {
    root_ = std::filesystem::temp_directory_path() / "velsound-bench";
    std::filesystem::create_directories(root_ / "media/sound");
    std::vector<std::int16_t> tone(48000);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<std::int16_t>(12000 * std::sin(0.07 * i));
    std::vector<std::uint8_t> wav;
    platform::audio::encode(platform::audio::FileFormat::kWav16, tone.data(), tone.size(), 1, 48000, wav);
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
      const float at[3] = {std::cos(i * 0.3f) * i * 0.4f, 0, std::sin(i * 0.3f) * i * 0.4f}, still[3] = {0, 0, 0};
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

// The peer: OpenAL Soft mixing the same 100 voices for one frame.
void BM_OpenALMix100Voices16ms(benchmark::State& state) {
  if (!scene().ok()) return state.SkipWithError("no sound output");
  auto& output = sound::win32::fmod::Win32FmodDevice::instance()->output();
  for (auto _ : state) output.advance(kFrame);
}
BENCHMARK(BM_OpenALMix100Voices16ms)->Unit(benchmark::kMicrosecond);

}  // namespace
