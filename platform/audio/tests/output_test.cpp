/*
 * Runs the audio output in loopback and checks the mix as numbers. The fixture opens the output
 * and prepares a tone; each test then advances time by hand, and the stereo samples handed back
 * collect in one vector that the tests count or measure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include <AL/alc.h>
#include <AL/efx.h>

#include "platform/audio/output.h"
#include "platform/audio/sample_buffer.h"
#include "platform/audio/voice.h"

namespace {

using namespace platform::audio;

// Samples are interleaved, so channel 0 is left and 1 is right. An empty recording gives 0 instead
// of a division by zero.
double rms(const std::vector<float>& frames, int channel) {
  double sum = 0;
  std::size_t n = frames.size() / 2;
  for (std::size_t i = 0; i < n; ++i) sum += frames[2 * i + channel] * frames[2 * i + channel];
  return n ? std::sqrt(sum / n) : 0;
}

class LoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setLoopbackForNextOutput([this](const float* f, std::size_t n) { mixed.insert(mixed.end(), f, f + 2 * n); });
    ASSERT_TRUE(output.open()) << output.errorText();
    ASSERT_TRUE(output.isLoopback());
    std::vector<std::int16_t> s(48000);
    // One second of a 500 Hz tone, peaking at about 0.49 of full scale.
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::int16_t>(16000 * std::sin(2 * M_PI * 500 * i / 48000.0));
    ASSERT_TRUE(tone.fill(s.data(), s.size(), 1, 48000));
  }
  std::vector<float> mixed;
  Output output;
  SampleBuffer tone;
};

TEST_F(LoopbackTest, AdvanceMixesWholeFramesAndKeepsTheRest) {
  // The first step leaves half a frame over; with the second's 10.5 that makes 11 more, 21 in all.
  const float tenAndAHalfFrames = 10.5f / 48000;
  output.advance(tenAndAHalfFrames);
  EXPECT_EQ(output.renderedFrames(), 10u);
  output.advance(tenAndAHalfFrames);
  EXPECT_EQ(output.renderedFrames(), 21u);
  EXPECT_EQ(mixed.size(), 2 * 21u);
}

TEST_F(LoopbackTest, TheContextHasNoAuxiliarySends) {
  ALCdevice* device = alcGetContextsDevice(alcGetCurrentContext());
  ASSERT_NE(device, nullptr);
  // Starts at -1 so that a failed query cannot pass for 0.
  ALCint sends = -1;
  alcGetIntegerv(device, ALC_MAX_AUXILIARY_SENDS, 1, &sends);
  EXPECT_EQ(sends, 0);
}

TEST_F(LoopbackTest, AVoiceIsHeardUntilItsQueueEnds) {
  Voice v;
  ASSERT_TRUE(v.create());
  v.setRelative(true);
  v.queue(tone);
  v.play();
  output.advance(0.5f);
  EXPECT_GT(rms(mixed, 0), 0.05);
  EXPECT_EQ(v.state(), Voice::State::kPlaying);
  // 0.5 + 0.6 seconds runs past the one-second tone.
  output.advance(0.6f);
  EXPECT_EQ(v.state(), Voice::State::kStopped);
  EXPECT_EQ(v.finished(), 1u);
}

TEST_F(LoopbackTest, ASourceOnTheRightIsLouderRight) {
  // Facing -z with +y up puts +x on the right.
  const float zero[3] = {0, 0, 0}, forward[3] = {0, 0, -1}, up[3] = {0, 1, 0}, right[3] = {5, 0, 0};
  output.setListener(zero, zero, forward, up);
  Voice v;
  ASSERT_TRUE(v.create());
  v.setPosition(right);
  v.queue(tone);
  v.play();
  output.advance(0.2f);
  EXPECT_GT(rms(mixed, 1), 2 * rms(mixed, 0));
}

}  // namespace
