/*
 * Sends generated sounds through the encoder and back through the decoder, and hand-built or cut
 * bytes through the decoder alone. 16-bit WAV loses nothing and is compared exactly; Vorbis is
 * lossy, so the decoded samples are compared with what the oggdec program makes of the same file.
 * That test needs oggdec on the path and a writable temporary directory. The remaining tests cover
 * refusals and float samples outside the 16-bit range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <unistd.h>
#include <vector>

#include "platform/audio/decoder.h"
#include "platform/audio/encoder.h"

namespace {

using platform::audio::Decoder;
using platform::audio::FileFormat;
using Bytes = std::vector<std::uint8_t>;

// The second channel has twice the frequency of the first, so swapped or mixed channels would
// show. The amplitude of 12000 stays well inside 16 bits.
std::vector<std::int16_t> tone(double hz, int rate, std::size_t frames, int channels) {
  std::vector<std::int16_t> s(frames * static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      s[i * channels + c] = static_cast<std::int16_t>(std::lround(12000 * std::sin(2 * M_PI * hz * (c + 1) * i / rate)));
  return s;
}

std::vector<std::int16_t> decodeAll(const Bytes& file, int* channels = nullptr) {
  Decoder d;
  // EXPECT and not ASSERT, which cannot be used in a function that returns a value. After a failed
  // open the frame count is 0 and the result is empty.
  EXPECT_TRUE(d.open(file.data(), file.size())) << d.errorText();
  std::vector<std::int16_t> out(d.frames() * d.channels());
  std::size_t n = d.read(out.data(), d.frames());
  EXPECT_EQ(n, d.frames());
  if (channels) *channels = d.channels();
  return out;
}

TEST(Codec, WavRoundTripIsExact) {
  auto samples = tone(440, 22050, 2205, 2);
  Bytes wav;
  ASSERT_TRUE(platform::audio::encode(FileFormat::kWav16, samples.data(), 2205, 2, 22050, wav));
  int channels = 0;
  // The decoder's rounding gives each value back: -3 is read as -3/32768, scaled to -3, raised to
  // -2.5 and floored to -3.
  EXPECT_EQ(decodeAll(wav, &channels), samples);
  EXPECT_EQ(channels, 2);
}

TEST(Codec, RewindDecodesTheSameFramesAgain) {
  auto samples = tone(300, 8000, 800, 1);
  Bytes wav;
  ASSERT_TRUE(platform::audio::encode(FileFormat::kWav16, samples.data(), 800, 1, 8000, wav));
  Decoder d;
  ASSERT_TRUE(d.open(wav.data(), wav.size()));
  std::vector<std::int16_t> first(800), second(800);
  ASSERT_EQ(d.read(first.data(), 800), 800u);
  // At the end a read returns 0 until the decoder is rewound.
  EXPECT_EQ(d.read(second.data(), 800), 0u);
  ASSERT_TRUE(d.rewind());
  ASSERT_EQ(d.read(second.data(), 800), 800u);
  EXPECT_EQ(first, second);
}

// oggdec is the reference decoder of the format: ours must agree with it.
TEST(Codec, OggDecodesWithinOneStepOfOggdec) {
  auto samples = tone(523.25, 44100, 22050, 1);
  Bytes ogg;
  ASSERT_TRUE(platform::audio::encode(FileFormat::kOggVorbis, samples.data(), 22050, 1, 44100, ogg));
  // The process id keeps runs that share the directory from overwriting each other's files.
  std::string base = ::testing::TempDir() + "codec_oggdec_" + std::to_string(::getpid());
  std::ofstream(base + ".ogg", std::ios::binary).write(reinterpret_cast<const char*>(ogg.data()), ogg.size());
  // Asks for raw signed 16-bit little-endian samples without a header, the layout that the loop
  // below puts together.
  std::string command = "oggdec -Q -b 16 -e 0 -s 1 -R -o " + base + ".raw " + base + ".ogg";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream raw(base + ".raw", std::ios::binary);
  Bytes ref((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
  auto ours = decodeAll(ogg);
  ASSERT_EQ(ref.size(), ours.size() * 2);
  int worst = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    // The low byte comes first: FE FF makes 0xFFFE, which the cast turns into -2.
    auto r = static_cast<std::int16_t>(ref[2 * i] | ref[2 * i + 1] << 8);
    worst = std::max(worst, std::abs(r - ours[i]));
  }
  EXPECT_LE(worst, 1);
  // After a failure both files stay, so they can be compared by hand.
  if (!HasFailure()) {
    std::remove((base + ".ogg").c_str());
    std::remove((base + ".raw").c_str());
  }
}

TEST(Codec, MalformedFilesAreRefused) {
  auto samples = tone(440, 22050, 2205, 1);
  Bytes wav, ogg;
  ASSERT_TRUE(platform::audio::encode(FileFormat::kWav16, samples.data(), 2205, 1, 22050, wav));
  ASSERT_TRUE(platform::audio::encode(FileFormat::kOggVorbis, samples.data(), 2205, 1, 22050, ogg));
  Bytes text{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
  Bytes noise(4096);
  // Computed from the index, so the bytes are the same in every run.
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
  // The cuts fall on format boundaries: 20 bytes end just before the content of the fmt chunk, 44
  // are the whole header of a plain PCM file, and 58 are the first Ogg page, with 27 bytes of
  // header, one segment length and 30 bytes of Vorbis identification.
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"text", text},
      {"noise", noise},
      {"wav header cut", Bytes(wav.begin(), wav.begin() + 20)},
      {"wav without data", Bytes(wav.begin(), wav.begin() + 44)},
      {"ogg first page only", Bytes(ogg.begin(), ogg.begin() + 58)},
  };
  for (const Case& c : cases) {
    Decoder d;
    EXPECT_FALSE(d.open(c.bytes.data(), c.bytes.size())) << c.name;
    EXPECT_STRNE(d.errorText(), "") << c.name;
  }
}

// A mono 8 kHz WAV file of 32-bit float samples, as a sound editor writes it.
Bytes floatWav(const std::vector<float>& samples) {
  Bytes b;
  // Least significant byte first, as RIFF wants it: 0x01020304 is stored as 04 03 02 01.
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto put16 = [&](std::uint16_t v) { b.push_back(v & 0xFF), b.push_back(v >> 8); };
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(t[i]));
  };
  std::uint32_t data = static_cast<std::uint32_t>(4 * samples.size());
  // The 36 bytes are the WAVE tag (4), the fmt chunk (24) and the data chunk's header (8). Four
  // samples are 16 bytes of data, so the field holds 52 and the file has 60 bytes.
  tag("RIFF"), put32(36 + data), tag("WAVE");
  // Format 3 is IEEE float; 32000 bytes a second are 8000 frames of 4 bytes each.
  tag("fmt "), put32(16), put16(3), put16(1), put32(8000), put32(32000), put16(4), put16(32);
  tag("data"), put32(data);
  for (float s : samples) {
    std::uint32_t bits;
    std::memcpy(&bits, &s, 4);
    put32(bits);
  }
  return b;
}

// NaN has no 16-bit value (the cast would be undefined): decoding stops
// before it and names why; infinities clip as any loud sample does.
TEST(Codec, AFloatSampleThatIsNoNumberEndsTheData) {
  Bytes good = floatWav({0.5f, INFINITY, -INFINITY, 0.25f});
  Decoder d;
  ASSERT_TRUE(d.open(good.data(), good.size())) << d.errorText();
  std::int16_t out[4] = {};
  EXPECT_EQ(d.read(out, 4), 4u);
  EXPECT_EQ(out[1], 32767);
  EXPECT_EQ(out[2], -32768);

  Bytes bad = floatWav({0.5f, 0.25f, std::nanf(""), 0.125f});
  // Opened on the same decoder, which closes the first file by itself.
  ASSERT_TRUE(d.open(bad.data(), bad.size())) << d.errorText();
  // The two samples before the NaN are delivered, the valid one after it is not.
  EXPECT_EQ(d.read(out, 4), 2u);
  EXPECT_STREQ(d.errorText(), "a sample that is not a number");
}

// No frames, three channels and a rate of zero are each turned down before libsndfile is called.
TEST(Codec, EncoderRefusesWhatItCannotWrite) {
  std::int16_t s[4] = {};
  Bytes out;
  EXPECT_FALSE(platform::audio::encode(FileFormat::kWav16, s, 0, 1, 8000, out));
  EXPECT_FALSE(platform::audio::encode(FileFormat::kWav16, s, 2, 3, 8000, out));
  EXPECT_FALSE(platform::audio::encode(FileFormat::kWav16, s, 2, 1, 0, out));
}

}  // namespace
