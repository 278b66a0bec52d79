/*
 * Plays two short tones through the sound engine and judges the mixed samples rather than the
 * state of any object. The fixture writes both tones, loads them as sound resources and hands an
 * in-memory project to the engine. The test then steps the device and the emitter in turn, and
 * reads the mix back as a string with one letter for each 10 ms window. Order, length and gap of
 * the tones are checked on that string.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sound/engine/emitter.h"
#include "sound/engine/sequence_player_resource.h"
#include "sound/engine/simple_audio_resource.h"
#include "sound/sound_engine.h"
#include "sound/system.h"
#include "sound/tests/sound_test_support.h"
#include "sound/tests/test_voice.h"

namespace {

using namespace sound::engine;
using platform::audio::FileFormat;

// The amplitude of the hz part of the left channel in [from, to).
double amplitudeAt(const soundtest::Mix& mix, double hz, std::size_t from, std::size_t to) {
  // Correlating with both cosine and sine makes the result independent of the tone's phase.
  double re = 0, im = 0;
  for (std::size_t i = from; i < to; ++i) {
    double phase = 2 * M_PI * hz * static_cast<double>(i) / soundtest::kRate;
    re += mix.frames[2 * i] * std::cos(phase);
    im += mix.frames[2 * i] * std::sin(phase);
  }
  return 2 * std::sqrt(re * re + im * im) / static_cast<double>(to - from);
}

class PlaybackOutput : public soundtest::LoopbackSound {
 protected:
  void SetUp() override {
    LoopbackSound::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so the failure has to be
    // looked for here.
    if (HasFatalFailure()) return;
    writeSound("low.ogg", soundtest::encodeTone(FileFormat::kWav16, kLow, 0.1));
    writeSound("high.ogg", soundtest::encodeTone(FileFormat::kWav16, kHigh, 0.1));
    low = sound::currentDevice()->createSoundResource("/low.wav", 0);
    high = sound::currentDevice()->createSoundResource("/high.wav", 0);
    ASSERT_TRUE(low && high);
    engine = sound::SoundEngine::create(600);
    ASSERT_NE(engine, nullptr);
    engine->setProject(&memory.project);
  }
  void TearDown() override {
    // The project refers to low and high, so the engine lets go of it before they are released.
    if (engine) {
      engine->setProject(nullptr);
      sound::destroyEngine();
    }
    if (low) low->release();
    if (high) high->release();
    LoopbackSound::TearDown();
  }

  static constexpr double kLow = 440, kHigh = 1320;
  sound::SoundResource* low = nullptr;
  sound::SoundResource* high = nullptr;
  sound::SoundResource* refs[2] = {nullptr, nullptr};
  soundtest::MemoryProject<2> memory{refs};
  sound::SoundEngine* engine = nullptr;
};

TEST_F(PlaybackOutput, ALoopSequencePlaysItsTonesBackToBack) {
  memory.infos[0].resource = low;
  memory.infos[1].resource = high;
  SimpleAudioResource tones[2];
  tones[1].soundIndex = 1;
  cstl::Pointer<char> items[2] = {{&tones[0]}, {&tones[1]}};
  LoopSequence seq;
  seq.items = {items, 2};
  // One repeat means two children: low, then high.
  seq.repeatCount = 1;
  Emitter& e = engine->emitter(engine->createEmitter());
  Emitter::Playing p = e.play(&seq);
  ASSERT_NE(p.instance, nullptr);
  ASSERT_TRUE(p.instance->resume());
  constexpr float kStep = 0.01f;
  // 40 steps of 10 ms give 0.4 s, room for two tones of 0.1 s and silence after them.
  for (int i = 0; i < 40; ++i) {
    sound::updateDevice(kStep);
    e.update();
  }
  EXPECT_TRUE(p.resourceInstance->isIdle());

  // Per window of 10 ms: which tone sounds, if any.
  constexpr std::size_t kWindow = soundtest::kRate / 100;
  std::string heard;
  for (std::size_t at = 0; at + kWindow <= mix.count(); at += kWindow) {
    double l = amplitudeAt(mix, kLow, at, at + kWindow);
    double h = amplitudeAt(mix, kHigh, at, at + kWindow);
    // A window holds 4.4 periods of 440 Hz and 13.2 of 1320 Hz, so each tone leaks a little into
    // the other's measure; hence the ratio of 4 instead of a test for zero.
    heard += l > 0.1 && l > 4 * h ? 'l' : h > 0.1 && h > 4 * l ? 'h' : l < 0.01 && h < 0.01 ? '.' : '~';
  }
  // Ten windows of each, but for the edges.
  std::size_t firstLow = heard.find('l'), lastLow = heard.rfind('l');
  std::size_t firstHigh = heard.find('h'), lastHigh = heard.rfind('h');
  ASSERT_NE(firstLow, std::string::npos) << heard;
  ASSERT_NE(firstHigh, std::string::npos) << heard;
  EXPECT_EQ(heard.substr(firstLow, lastLow - firstLow + 1).find_first_not_of('l'), std::string::npos) << heard;
  EXPECT_EQ(heard.substr(firstHigh, lastHigh - firstHigh + 1).find_first_not_of('h'), std::string::npos) << heard;
  EXPECT_GE(lastLow - firstLow + 1, 8u) << heard;
  EXPECT_GE(lastHigh - firstHigh + 1, 8u) << heard;
  // The next child starts in the update that finds the end: a gap of one update at most.
  EXPECT_LE(firstHigh - lastLow, 2u) << heard;
  EXPECT_EQ(heard.find_first_not_of('.', lastHigh + 2), std::string::npos) << heard;
}

}  // namespace
