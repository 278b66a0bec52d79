/*
 * Plays short generated tones through the output device and checks the mixed signal, the listener
 * calls and the lifetimes of voices and resources. The fixture writes the tone files and opens two
 * shared resources; each test makes voices from them, advances time with run or updateDevice, then
 * measures mix or compares what a Recorder heard. Positions in mix are samples at 48,000 a second,
 * and mark gives the current one, so a test can compare the stretches before and after a change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sound/curve_point.h"
#include "sound/roll_off_curve.h"
#include "sound/sound_instance.h"
#include "sound/sound_resource.h"
#include "sound/tests/sound_test_support.h"
#include "sound/openal/openal_roll_off_curve.h"
#include "sound/openal/memory_sound_resource.h"
#include "sound/openal/streamed_sound_resource.h"
#include "sound/openal/openal_device.h"

namespace {

using platform::audio::FileFormat;
using sound::SoundInstance;
using sound::win32::fmod::MemorySoundResource;
using sound::win32::fmod::StreamedSoundResource;
using sound::win32::fmod::Win32FmodDevice;

// What a voice's listener heard, in order.
struct Heard {
  char what;  // 'e' ended, 'f' fade finished
  SoundInstance* voice;
  // Zero for an end; for a finished fade, the number that was handed to fade.
  std::uint32_t data;
  bool operator==(const Heard&) const = default;
};

// Each call is noted before onEnd runs, so the record stands even when onEnd releases voices.
struct Recorder : sound::EventListener {
  void onSoundEnded(SoundInstance* v) override {
    heard.push_back({'e', v, 0});
    if (onEnd) onEnd(v);
  }
  void onFadeFinished(SoundInstance* v, std::uint32_t data) override { heard.push_back({'f', v, data}); }
  std::vector<Heard> heard;
  std::function<void(SoundInstance*)> onEnd;
};

// Voices made through voice() are released by TearDown. A test that releases one itself must also
// call forget, or TearDown releases it a second time.
class OutputDevice : public soundtest::LoopbackSound {
 protected:
  void SetUp() override {
    LoopbackSound::SetUp();
    writeSound("tone.ogg", soundtest::encodeTone(FileFormat::kWav16, 500, 1.0));
    writeSound("short.ogg", soundtest::encodeTone(FileFormat::kWav16, 500, 0.1));
    writeSound("stereo.ogg", soundtest::encodeTone(FileFormat::kWav16, 500, 1.0, 2));
    // The resource is asked for as .wav but read from the .ogg file written above. Kind 0 gives a
    // memory resource, which several tests rely on when they cast it to MemorySoundResource.
    memory = device()->createSoundResource("/tone.wav", 0);
    shortOne = device()->createSoundResource("/short.wav", 0);
    ASSERT_TRUE(memory && shortOne);
  }
  void TearDown() override {
    // Voices go before the resources they play from, and both before the base class takes the
    // device down.
    for (SoundInstance* v : voices) v->release();
    memory->release();
    shortOne->release();
    LoopbackSound::TearDown();
  }
  static Win32FmodDevice* device() { return Win32FmodDevice::instance(); }

 public:
  SoundInstance* voice(sound::SoundResource* r, bool is3D = false) {
    SoundInstance* v = r->createInstance(is3D);
    if (v) voices.push_back(v);
    return v;
  }
  void forget(SoundInstance* v) { std::erase(voices, v); }

  sound::SoundResource* memory = nullptr;
  sound::SoundResource* shortOne = nullptr;
  std::vector<SoundInstance*> voices;
};

TEST_F(OutputDevice, HalfTheVolumeHalvesTheLevel) {
  SoundInstance* v = voice(memory);
  ASSERT_TRUE(v->play());
  run(0.2f);
  std::size_t half = mark();
  v->setVolume(0.5f);
  run(0.2f);
  // Both stretches skip their first 2,400 samples, 50 ms, so the start of the tone and the change
  // of volume do not colour the averages.
  double full = mix.rms(0, 2400, half), quiet = mix.rms(0, half + 2400);
  EXPECT_NEAR(quiet / full, 0.5, 0.02);
}

TEST_F(OutputDevice, AnOctaveUpDoublesTheZeroCrossings) {
  SoundInstance* v = voice(memory);
  ASSERT_TRUE(v->play());
  run(0.2f);
  std::size_t at = mark();
  // An octave is 1200 cents, so the factor is exp2(1) = 2.
  v->setFrequency(v->getFrequency() * std::exp2(1200 / 1200.0f));
  run(0.2f);
  // Crossings are divided by the length of their stretch, which makes the two rates comparable
  // even if the stretches differ in length.
  double before = static_cast<double>(mix.zeroCrossings(0, 0, at)) / at;
  double after = static_cast<double>(mix.zeroCrossings(0, at)) / (mark() - at);
  EXPECT_NEAR(after / before, 2.0, 0.05);
}

TEST_F(OutputDevice, AVoiceOnTheListenersRightIsLouderRight) {
  // Facing -z with +y up puts the listener's right at +x, so a voice at (3, 0, 0) is directly to
  // the right.
  const float zero[3] = {0, 0, 0}, forward[3] = {0, 0, -1}, up[3] = {0, 1, 0}, right[3] = {3, 0, 0};
  sound::getListener()->setAttributes(zero, zero, forward, up);
  SoundInstance* v = voice(memory, true);
  v->set3DAttributes(right, zero);
  ASSERT_TRUE(v->play());
  run(0.2f);
  EXPECT_GT(mix.rms(1), 2 * mix.rms(0));
}

TEST_F(OutputDevice, RollOffIsLinearBetweenPointsAndHeldAtTheEnds) {
  sound::RollOffCurve* curve = sound::createRollOffCurve();
  const sound::CurvePoint points[] = {{0, 1, 0}, {10, 0.5f, 0}};
  curve->setPoints(points, 2);
  auto* c = static_cast<sound::win32::fmod::FmodRollOffCurve*>(curve);
  // Halfway between the points, distance 5 gives 1 + 0.5 * (0.5 - 1) = 0.75. Distances -1 and 50
  // lie outside the points and take the nearest end's volume.
  struct Case {
    float distance, volume;
  } cases[] = {{-1, 1}, {0, 1}, {5, 0.75f}, {10, 0.5f}, {50, 0.5f}};
  for (const Case& k : cases) EXPECT_FLOAT_EQ(c->evaluate(k.distance), k.volume) << k.distance;

  // The same place, first at full volume, then three quarters down the curve.
  sound::RollOffCurve* flat = sound::createRollOffCurve();
  const sound::CurvePoint level[] = {{0, 1, 0}, {10, 1, 0}};
  flat->setPoints(level, 2);
  const float zero[3] = {0, 0, 0}, forward[3] = {0, 0, -1}, up[3] = {0, 1, 0}, ahead[3] = {0, 0, -5};
  sound::getListener()->setAttributes(zero, zero, forward, up);
  SoundInstance* v = voice(memory, true);
  v->set3DAttributes(ahead, zero);
  v->setRollOffCurve(flat);
  ASSERT_TRUE(v->play());
  run(0.2f);
  std::size_t at = mark();
  // The voice is stopped and played again so that the second stretch starts on a channel with the
  // new curve. At distance 5 the flat curve gives 1 and the other 0.75, hence the expected ratio.
  v->stop();
  v->setRollOffCurve(curve);
  ASSERT_TRUE(v->play());
  run(0.2f);
  EXPECT_NEAR(mix.rms(0, at + 2400) / mix.rms(0, 2400, at), 0.75, 0.03);
  v->stop();
  flat->release();
  curve->release();
}

TEST_F(OutputDevice, MoreThanSixteenPointsKeepTheFirstSixteen) {
  sound::RollOffCurve* curve = sound::createRollOffCurve();
  std::vector<sound::CurvePoint> points;
  // Point i has volume 1 - 0.01 * i. The sixteenth, i = 15, is the last one kept, so a far
  // distance reads 0.85; with all twenty it would read 0.81.
  for (int i = 0; i < 20; ++i) points.push_back({float(i), 1.0f - i * 0.01f, 0});
  curve->setPoints(points.data(), 20);
  auto* c = static_cast<sound::win32::fmod::FmodRollOffCurve*>(curve);
  EXPECT_EQ(c->count(), 16u);
  EXPECT_FLOAT_EQ(c->evaluate(100), 0.85f);
  curve->setPoints(points.data(), 0);
  EXPECT_EQ(c->count(), 0u);
  curve->release();
}

TEST_F(OutputDevice, AFadeStepsLinearlyAndFinishesOnce) {
  Recorder r;
  SoundInstance* v = voice(memory);
  v->setEventListener(&r);
  // The tone lasts 1 s and the fade 2 s. Looping keeps the end of the tone from being heard among
  // the fade's calls.
  v->setLoopCount(-1);
  ASSERT_TRUE(v->fade(1, 0, 2, 0, 77));
  std::vector<float> volumes;
  for (int i = 0; i < 4; ++i) {
    sound::updateDevice(0.5f);
    volumes.push_back(v->getVolume());
  }
  // Each 0.5 s update is a quarter of the 2 s fade and takes off 0.25. These values are exact in
  // binary, so comparing for equality is sound.
  EXPECT_EQ(volumes, (std::vector<float>{0.75f, 0.5f, 0.25f, 0}));
  EXPECT_EQ(r.heard, (std::vector<Heard>{{'f', v, 77}}));
  sound::updateDevice(0.5f);
  EXPECT_EQ(r.heard.size(), 1u);
}

TEST_F(OutputDevice, APausedFadeWaitsAndPlayJumpsToItsTarget) {
  SoundInstance* v = voice(memory);
  ASSERT_TRUE(v->fade(1, 0, 2, 0, 0));
  v->pause();
  sound::updateDevice(0.5f);
  // Had the fade run on during the pause, half a second of its two would have left 0.75.
  EXPECT_FLOAT_EQ(v->getVolume(), 1);
  EXPECT_TRUE(v->isFading());
  ASSERT_TRUE(v->play());
  EXPECT_FALSE(v->isFading());
  EXPECT_FLOAT_EQ(v->getVolume(), 0);
}

TEST_F(OutputDevice, VolumeWithoutAChannelWaitsForTheNextAndKeepsTheFade) {
  SoundInstance* v = voice(memory);
  v->setLoopCount(-1);
  ASSERT_TRUE(v->play());
  run(0.2f);
  std::size_t at = mark();
  ASSERT_TRUE(v->fade(1, 0.25f, 2, 0, 0));
  v->stop();
  // With no channel to apply it to, the volume is only stored, and the pending fade is not
  // cancelled by it.
  v->setVolume(0.5f);
  EXPECT_TRUE(v->isFading());
  EXPECT_FLOAT_EQ(v->getVolume(), 0.5f);
  // The next channel starts at the kept volume, and play ends the fade at its target.
  ASSERT_TRUE(v->play());
  EXPECT_FALSE(v->isFading());
  EXPECT_FLOAT_EQ(v->getVolume(), 0.25f);
  run(0.2f);
  EXPECT_NEAR(mix.rms(0, at + 2400) / mix.rms(0, 2400, at), 0.25, 0.02);
}

TEST_F(OutputDevice, EndsOfOneUpdateAreToldAfterItInVoiceOrder) {
  Recorder r;
  SoundInstance* a = voice(shortOne);
  SoundInstance* b = voice(shortOne);
  a->setEventListener(&r);
  b->setEventListener(&r);
  // b is started first on purpose: the ends are still told a before b, so the order is that of
  // creation, not of play.
  ASSERT_TRUE(b->play());
  ASSERT_TRUE(a->play());
  // The tone lasts 0.1 s: 0.05 s is too early for an end, and the next update takes the total to
  // 0.15 s, past both ends at once.
  sound::updateDevice(0.05f);
  EXPECT_TRUE(r.heard.empty());
  sound::updateDevice(0.1f);
  EXPECT_EQ(r.heard, (std::vector<Heard>{{'e', a, 0}, {'e', b, 0}}));
  EXPECT_TRUE(a->isStopped());
}

// Sixty ends do not fit the 1024-byte ring: it is drained on this thread as it
// fills, and every end is still told once, in voice order.
TEST_F(OutputDevice, MoreEndsThanTheRingHoldsAreAllToldInOrder) {
  Recorder r;
  std::vector<Heard> expected;
  for (int i = 0; i < 60; ++i) {
    SoundInstance* v = voice(shortOne);
    v->setEventListener(&r);
    ASSERT_TRUE(v->play());
    expected.push_back({'e', v, 0});
  }
  // One update longer than the 0.1 s tone makes all sixty voices end within it.
  sound::updateDevice(0.2f);
  EXPECT_EQ(r.heard, expected);
}

TEST_F(OutputDevice, StopNeverTellsTheListener) {
  Recorder r;
  SoundInstance* v = voice(shortOne);
  v->setEventListener(&r);
  ASSERT_TRUE(v->play());
  v->stop();
  // Runs well past the tone's 0.1 s, so an end left over from before the stop would have shown up.
  run(0.3f);
  EXPECT_TRUE(r.heard.empty());
  EXPECT_TRUE(v->isStopped());
}

TEST_F(OutputDevice, AVoiceDeletedByAnEarlierEndIsSkipped) {
  Recorder r;
  SoundInstance* a = voice(shortOne);
  SoundInstance* b = voice(shortOne);
  SoundInstance* c = voice(shortOne);
  for (SoundInstance* v : {a, b, c}) {
    v->setEventListener(&r);
    ASSERT_TRUE(v->play());
  }
  // a's listener deletes b, whose end is already queued behind a's.
  r.onEnd = [&](SoundInstance* v) {
    // c's end calls this too; without the check b would be released twice.
    if (v != a) return;
    b->release();
    forget(b);
  };
  run(0.2f);
  EXPECT_EQ(r.heard, (std::vector<Heard>{{'e', a, 0}, {'e', c, 0}}));
}

TEST_F(OutputDevice, AVoiceDeletedDuringTheFadeWalkDoesNotBreakIt) {
  struct Killer : sound::EventListener {
    void onSoundEnded(SoundInstance*) override {}
    void onFadeFinished(SoundInstance*, std::uint32_t) override {
      victim->release();
      fixture->forget(victim);
    }
    SoundInstance* victim;
    OutputDevice* fixture;
  } killer;
  SoundInstance* a = voice(memory);
  SoundInstance* b = voice(memory);
  killer.victim = b;
  killer.fixture = this;
  a->setEventListener(&killer);
  // a's fade is over within the 0.2 s update while b's 1 s fade is still running, so a's listener
  // releases b while b is still among the fading voices.
  ASSERT_TRUE(a->fade(1, 0, 0.1f, 0, 0));
  ASSERT_TRUE(b->fade(1, 0, 1, 0, 0));
  sound::updateDevice(0.2f);
  EXPECT_EQ(voices, (std::vector<SoundInstance*>{a}));
}

TEST_F(OutputDevice, LoopCountTwoPlaysThreeTimes) {
  Recorder r;
  SoundInstance* v = voice(shortOne);
  v->setEventListener(&r);
  // The count is of repeats after the first pass: 3 * 0.1 s = 0.3 s. The end is therefore absent
  // at 0.25 s and present at 0.35 s.
  v->setLoopCount(2);
  ASSERT_TRUE(v->play());
  run(0.25f);
  EXPECT_TRUE(r.heard.empty());
  run(0.1f);
  EXPECT_EQ(r.heard.size(), 1u);
  // 0.3 s of tone, then silence.
  EXPECT_GT(mix.rms(0, 0, 14000), 0.2);
  // The tone stops at 0.3 * 48,000 = 14,400 samples; the two ranges leave a margin on either side
  // of it.
  EXPECT_LT(mix.rms(0, 14600), 0.01);
}

TEST_F(OutputDevice, EndlessLoopKeepsPlaying) {
  Recorder r;
  SoundInstance* v = voice(shortOne);
  v->setEventListener(&r);
  v->setLoopCount(-1);
  ASSERT_TRUE(v->play());
  run(0.5f);
  EXPECT_TRUE(r.heard.empty());
  EXPECT_FALSE(v->isStopped());
}

TEST_F(OutputDevice, PositionHalfWayIsOneHalf) {
  SoundInstance* v = voice(memory);
  ASSERT_TRUE(v->play());
  run(0.5f);
  EXPECT_NEAR(v->getPosition(sound::kPositionFraction), 0.5f, 0.01f);
  EXPECT_NEAR(v->getPosition(sound::kPositionMs), 500, 10);
  // A quarter of the 1 s tone is 0.25 * 48,000 = 12,000 samples.
  ASSERT_TRUE(v->setPosition(0.25f, sound::kPositionFraction));
  EXPECT_NEAR(v->getPosition(sound::kPositionPcm), 12000, 1);
}

TEST_F(OutputDevice, AStreamPlaysLoopsAndEnds) {
  Recorder r;
  sound::SoundResource* stream = device()->createSoundResource("/short.wav", 2);
  SoundInstance* v = voice(stream);
  stream->release();  // goes with its last voice
  ASSERT_TRUE(v);
  v->setEventListener(&r);
  v->setLoopCount(2);
  ASSERT_TRUE(v->play());
  run(0.25f);
  EXPECT_TRUE(r.heard.empty());
  run(0.15f);
  EXPECT_EQ(r.heard.size(), 1u);
  EXPECT_GT(mix.rms(0, 0, 14000), 0.2);
}

TEST_F(OutputDevice, TwoVoicesOfOneMemoryResourceShareOneSoundOfTheirKind) {
  auto* r = static_cast<MemorySoundResource*>(memory);
  SoundInstance* a = voice(memory, true);
  auto* shared = r->sound(true);
  ASSERT_TRUE(shared);
  // Flat and 3D voices use separate sounds, and one is made only when a voice of its kind needs
  // it.
  EXPECT_EQ(r->sound(false), nullptr);
  voice(memory, true);
  EXPECT_EQ(r->sound(true), shared);
  // The last voice gone, the sound goes; the next voice decodes it again.
  for (SoundInstance* v : std::vector<SoundInstance*>(voices)) {
    // The loop walks a copy because forget erases from voices itself.
    v->release();
    forget(v);
  }
  EXPECT_EQ(r->sound(true), nullptr);
  static_cast<void>(a);
  ASSERT_TRUE(voice(memory, true));
  EXPECT_NE(r->sound(true), nullptr);
}

TEST_F(OutputDevice, ReleaseWithLiveVoicesKeepsTheSoundUntilTheLastGoes) {
  writeSound("kept.ogg", soundtest::encodeTone(FileFormat::kWav16, 300, 0.5));
  auto* r = static_cast<MemorySoundResource*>(device()->createSoundResource("/kept.wav", 0));
  // Made directly rather than through voice(), since the test releases it and TearDown must not.
  SoundInstance* v = r->createInstance(false);
  ASSERT_TRUE(v);
  r->release();
  // r may still be used after its release only because v keeps it alive; once v goes, r is gone
  // too.
  EXPECT_NE(r->sound(false), nullptr);
  ASSERT_TRUE(v->play());
  run(0.1f);
  v->release();  // the resource goes with its last voice
}

TEST_F(OutputDevice, MovingToNothingStopsEveryVoiceAndStillAnswersDone) {
  SoundInstance* a = voice(memory);
  SoundInstance* b = voice(memory);
  ASSERT_TRUE(a->play());
  ASSERT_TRUE(b->play());
  int calls = 0;
  auto done = [](void* n) {
    ++*static_cast<int*>(n);
    return true;
  };
  EXPECT_TRUE(memory->moveInstancesTo(nullptr, done, &calls));
  // done is called once for the whole move, not once per voice.
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(static_cast<MemorySoundResource*>(memory)->instances().empty());
  EXPECT_TRUE(a->isStopped());
  EXPECT_TRUE(b->isStopped());
  EXPECT_FALSE(a->play());  // no resource to play from any more
}

TEST_F(OutputDevice, MovingToAnotherResourceHandsOverVoicesAndSounds) {
  SoundInstance* a = voice(memory);
  ASSERT_TRUE(a->play());
  auto* from = static_cast<MemorySoundResource*>(memory);
  auto* to = static_cast<MemorySoundResource*>(device()->createSoundResource("/tone.wav", 0));
  auto* sound = from->sound(false);
  EXPECT_TRUE(memory->moveInstancesTo(to, [](void*) { return true; }, nullptr));
  // The very same sound changes owner, so the voices move without the file being decoded again.
  EXPECT_EQ(to->sound(false), sound);
  EXPECT_EQ(from->sound(false), nullptr);
  EXPECT_EQ(to->instances().first()->owner(), a);
  a->release();
  forget(a);
  to->release();
}

TEST_F(OutputDevice, TheHundredAndFirstVoiceStealsTheQuietest) {
  Recorder r;
  std::vector<SoundInstance*> many;
  for (int i = 0; i < 100; ++i) {
    SoundInstance* v = voice(memory);
    // Voice 42 is the only quiet one. It must lose its channel to the extra voice, while its
    // neighbour at 0.8 plays on and the count stays at 100.
    v->setVolume(i == 42 ? 0.1f : 0.8f);
    v->setEventListener(&r);
    ASSERT_TRUE(v->play());
    many.push_back(v);
  }
  EXPECT_EQ(device()->channelsInUse(), 100u);
  SoundInstance* extra = voice(memory);
  ASSERT_TRUE(extra->play());
  EXPECT_TRUE(many[42]->isStopped());
  EXPECT_FALSE(many[41]->isStopped());
  EXPECT_EQ(device()->channelsInUse(), 100u);
}

TEST_F(OutputDevice, AMissingOrBrokenFileMakesNoVoice) {
  writeSound("text.ogg", {'n', 'o', 't', ' ', 's', 'o', 'u', 'n', 'd'});
  writeSound("empty.ogg", {});
  auto wav = soundtest::encodeTone(FileFormat::kWav16, 500, 0.2);
  // Thirty bytes end inside the WAV header, before any samples.
  writeSound("cut.ogg", std::vector<std::uint8_t>(wav.begin(), wav.begin() + 30));
  for (const char* name : {"/missing.wav", "/text.wav", "/empty.wav", "/cut.wav"}) {
    sound::SoundResource* r = device()->createSoundResource(name, 0);
    // A bad file shows only when a voice is made: the resource itself is created in every case
    // here, and must still be released.
    EXPECT_EQ(r->createInstance(false), nullptr) << name;
    r->release();
    // A stream that does not open makes a voice that never plays.
    sound::SoundResource* s = device()->createSoundResource(name, 1);
    SoundInstance* v = s->createInstance(false);
    ASSERT_TRUE(v) << name;
    EXPECT_FALSE(v->play()) << name;
    v->release();
    s->release();
  }
}

TEST_F(OutputDevice, NamesResolveBelowTheDevicePathWithOgg) {
  writeSound("music/menu.ogg", soundtest::encodeTone(FileFormat::kWav16, 400, 0.2));
  sound::SoundResource* r = device()->createSoundResource("/music/menu.wav", 0);
  SoundInstance* v = r->createInstance(false);
  EXPECT_TRUE(v);
  if (v) v->release();
  r->release();
  // Kinds 0, 1 and 2 are accepted elsewhere in these tests; 3 gives no resource at all.
  EXPECT_EQ(device()->createSoundResource("/x.wav", 3), nullptr);
}

}  // namespace
