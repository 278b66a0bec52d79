#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/audio/decoder.h"

namespace {

// The child program is built beside this one; the test writes into its
// working folder, where CTest runs it.
std::string child() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "sound_wave_child").string();
}

// The real output path, device and all: OpenAL Soft's wave writer stands in
// for a sound card, and the file it wrote must hold the tone at its pitch.
TEST(WaveOutput, AChildPlaysAToneIntoTheWaveWriter) {
  std::filesystem::path dir = std::filesystem::current_path() / "wave_output_test";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::filesystem::path wav = dir / "out.wav", conf = dir / "alsoft.conf";
  std::ofstream(conf) << "[wave]\nfile = " << wav.string() << "\n";
  std::string command = "ALSOFT_DRIVERS=wave ALSOFT_CONF=" + conf.string() + " " + child() + " " +
                        (dir / "tree").string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  std::ifstream in(wav, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  platform::audio::Decoder d;
  ASSERT_TRUE(d.open(bytes.data(), bytes.size())) << d.errorText();
  std::vector<std::int16_t> s(d.frames() * d.channels());
  ASSERT_EQ(d.read(s.data(), d.frames()), d.frames());
  // The stretch where the first channel is loud, and its zero crossings.
  int c = d.channels();
  std::size_t first = 0, last = 0;
  for (std::size_t i = 0; i < d.frames(); ++i) {
    if (std::abs(s[i * c]) < 4000) continue;
    if (!first) first = i;
    last = i;
  }
  ASSERT_GT(last, first);
  std::size_t crossings = 0;
  for (std::size_t i = first + 1; i <= last; ++i) crossings += (s[(i - 1) * c] < 0) != (s[i * c] < 0) ? 1 : 0;
  double seconds = static_cast<double>(last - first) / d.rate();
  EXPECT_NEAR(crossings / 2.0 / seconds, 500, 5);
  EXPECT_NEAR(seconds, 0.5, 0.02);
}

// Where no output opens at all, the device mixes into a discarded buffer: it
// still starts, and voices still play out and end in time.
TEST(WaveOutput, WithoutAnyOutputTheToneStillPlaysOut) {
  std::filesystem::path dir = std::filesystem::current_path() / "no_output_test";
  std::filesystem::remove_all(dir);
  std::string command = "ALSOFT_DRIVERS=no-such-driver " + child() + " " + (dir / "tree").string();
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::filesystem::remove_all(dir);
}

}  // namespace
