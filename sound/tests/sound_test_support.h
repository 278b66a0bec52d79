#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/log/log_tracer.h"
#include "core/mem/allocation.h"
#include "core/net/rpc/manager.h"
#include "datacompile/type/layout.h"
#include "fs/async/driver_host_path.h"
#include "fs/async/mount_table.h"
#include "platform/audio/encoder.h"
#include "platform/audio/output.h"
#include "sound/system.h"

namespace soundtest {

// A record's size in the stored 32-bit layout.
template <typename T>
std::uint32_t size32() {
  return static_cast<std::uint32_t>(datacompile::layoutOf<T>(datacompile::layout32()).size);
}

constexpr int kRate = 48000;

// Keeps the log's lines while it lives.
struct LogCapture : vel::LogTracer {
  LogCapture() { vel::registerLogTracer(this); }
  ~LogCapture() override { vel::unregisterLogTracer(this); }
  void trace(const vel::LogRecord& r) override { lines.push_back(r.text ? r.text : ""); }
  bool saw(const std::string& part) const {
    for (const std::string& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> lines;
};

// A sine tone of 16-bit frames, one or two channels (the right one an octave up).
inline std::vector<std::int16_t> tone(double hz, double seconds, int channels = 1, int rate = kRate,
                                      double amplitude = 0.5) {
  auto frames = static_cast<std::size_t>(seconds * rate);
  std::vector<std::int16_t> s(frames * channels);
  for (std::size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      s[i * channels + c] =
          static_cast<std::int16_t>(std::lround(32767 * amplitude * std::sin(2 * M_PI * hz * (c + 1) * i / rate)));
  return s;
}

inline std::vector<std::uint8_t> encodeTone(platform::audio::FileFormat format, double hz, double seconds,
                                            int channels = 1, int rate = kRate) {
  auto s = tone(hz, seconds, channels, rate);
  std::vector<std::uint8_t> bytes;
  platform::audio::encode(format, s.data(), s.size() / channels, channels, rate, bytes);
  return bytes;
}

// Interleaved stereo frames of the loopback output.
struct Mix {
  std::vector<float> frames;
  std::size_t count() const { return frames.size() / 2; }
  double rms(int channel, std::size_t from = 0, std::size_t to = SIZE_MAX) const {
    to = std::min(to, count());
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += frames[2 * i + channel] * frames[2 * i + channel];
    return to > from ? std::sqrt(sum / (to - from)) : 0;
  }
  std::size_t zeroCrossings(int channel, std::size_t from = 0, std::size_t to = SIZE_MAX) const {
    to = std::min(to, count());
    std::size_t n = 0;
    for (std::size_t i = from + 1; i < to; ++i)
      n += (frames[2 * (i - 1) + channel] < 0) != (frames[2 * i + channel] < 0) ? 1 : 0;
    return n;
  }
  // Writes the mix as a 16-bit WAV, for a failing test's reader.
  void save(const std::string& path) const {
    std::vector<std::int16_t> s(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
      s[i] = static_cast<std::int16_t>(std::lround(std::clamp(frames[i], -1.0f, 1.0f) * 32767));
    std::vector<std::uint8_t> bytes;
    if (!platform::audio::encode(platform::audio::FileFormat::kWav16, s.data(), count(), 2, kRate, bytes)) return;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
};

// The file tree over a fresh folder, the RPC manager, and the sound system on
// a loopback output whose mix the test reads. A failing test leaves its mix as
// "<test>.wav" beside the test program in the build tree.
class LoopbackSound : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::filesystem::temp_directory_path() /
           ("velsound-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(root);
    ASSERT_TRUE(fs::async::MountTable::create());
    auto driver = fs::async::win32::createWin32PathDriver(2, root.c_str(), false);
    ASSERT_TRUE(driver);
    ASSERT_TRUE(fs::async::MountTable::get()->mount(driver, "/"));
    platform::audio::setLoopbackForNextOutput(
        [this](const float* f, std::size_t n) { mix.frames.insert(mix.frames.end(), f, f + 2 * n); });
    ASSERT_TRUE(sound::createSystem(mem::getSystemDefaultPool(), sound::kOutputDevice));
    sound::setDevicePath("/media/sound/");
  }
  void TearDown() override {
    sound::destroySystem();
    fs::async::MountTable::destroy();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    // A failing test's mix goes into the working folder (CTest's is the build folder).
    if (HasFailure())
      mix.save(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".wav");
  }
  // Puts a sound file where "/media/sound" + name (with ".ogg") is found.
  void writeSound(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::path p = root / "media/sound" / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  void run(float seconds, float step = 0.05f) {
    for (float t = 0; t < seconds - 1e-6f; t += step) sound::updateDevice(step);
  }
  std::size_t mark() const { return mix.count(); }

  std::filesystem::path root;
  net::rpc::Manager rpc{4, 16384};
  Mix mix;
};

// The file tree over a fresh folder, and the silent device.
class SilentSound : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::filesystem::temp_directory_path() /
           ("velsndsilent-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(root);
    ASSERT_TRUE(fs::async::MountTable::create());
    auto driver = fs::async::win32::createWin32PathDriver(2, root.c_str(), false);
    ASSERT_TRUE(driver);
    ASSERT_TRUE(fs::async::MountTable::get()->mount(driver, "/"));
    ASSERT_TRUE(sound::createSystem(mem::getSystemDefaultPool(), sound::kSilentDevice));
  }
  void TearDown() override {
    sound::destroySystem();
    fs::async::MountTable::destroy();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }

  std::filesystem::path root;
};

}  // namespace soundtest
