/*
 * Checks how playable resources become instances and voices, and when those go away again. An
 * emitter's play makes an instance in the stopped state under a resource instance, and resume or a
 * timed play sets it going. Test sound resources hand out voices whose ends and fades the tests
 * trigger by hand, so every step is deterministic. Players keep their cursor or draw history in
 * the resource, shared by all its instances. The last tests put a counting pool beneath the system
 * to watch what playing takes from it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <thread>
#include <vector>

#include "core/mem/allocation.h"
#include "core/mem/pools/wrapping_pool.h"
#include "datacompile/type/layout.h"
#include "math/random/random.h"
#include "sound/engine/audio_event_listener.h"
#include "sound/engine/blend_audio_instance.h"
#include "sound/engine/blend_audio_resource.h"
#include "sound/engine/composite_audio_instance.h"
#include "sound/engine/emitter.h"
#include "sound/engine/random_shuffle_player_resource.h"
#include "sound/engine/random_standard_player_resource.h"
#include "sound/engine/sequence_player_resource.h"
#include "sound/engine/simple_audio_instance.h"
#include "sound/engine/simple_audio_resource.h"
#include "sound/sound_engine.h"
#include "sound/tests/sound_test_support.h"
#include "sound/tests/test_voice.h"

namespace {

using namespace sound::engine;
using soundtest::TestSoundResource;
using soundtest::TestVoice;
using soundtest::size32;

// The numbers are those of a 32-bit layout, whatever the pointer size of the machine that runs the
// test. The offsets pin the trailing fields: blocked at 100 in a record of 104 bytes fills its
// last four, as does repeatCount at 92 in the 96 bytes of LoopSequence.
TEST(PlayableRecords, SizesOfThe32BitLayout) {
  struct Row {
    const char* type;
    std::uint32_t size;
    std::uint32_t expected;
  } rows[] = {
      {"AudioResource", size32<AudioResource>(), 80},
      {"SimpleAudioResource", size32<SimpleAudioResource>(), 100},
      {"RandomShufflePlayerResource", size32<RandomShufflePlayerResource>(), 104},
      {"RandomStandardPlayerResource", size32<RandomStandardPlayerResource>(), 104},
      {"BlendAudioResource", size32<BlendAudioResource>(), 80},
      {"PingPongSequence", size32<PingPongSequence>(), 96},
      {"LoopSequence", size32<LoopSequence>(), 96},
      {"PlayList", size32<PlayList>(), 8},
  };
  for (const Row& r : rows) EXPECT_EQ(r.size, r.expected) << r.type;
  EXPECT_EQ(datacompile::layoutOffsetOf(&SimpleAudioResource::soundIndex, datacompile::layout32()), 92);
  EXPECT_EQ(datacompile::layoutOffsetOf(&RandomShufflePlayerResource::blocked, datacompile::layout32()), 100);
  EXPECT_EQ(datacompile::layoutOffsetOf(&RandomStandardPlayerResource::repeatCount, datacompile::layout32()), 100);
  EXPECT_EQ(datacompile::layoutOffsetOf(&LoopSequence::repeatCount, datacompile::layout32()), 92);
}

// The two sequences are the exception to the rule: neither id comes from its own class name.
// PingPongSequence has the key of SequencePlayerResource itself and LoopSequence has that key plus
// 3, so the two stay distinct though they share one name.
TEST(PlayableRecords, TypeIdsAreTheKeysOfTheirNames) {
  auto key = datacompile::makeRttiDef;
  SimpleAudioResource simple;
  RandomShufflePlayerResource shuffle;
  RandomStandardPlayerResource standard;
  BlendAudioResource blend;
  LoopSequence loop;
  PingPongSequence pingPong;
  EXPECT_EQ(simple.typeId(), key("sound::engine::SimpleAudioResource"));
  EXPECT_EQ(shuffle.typeId(), key("sound::engine::RandomShufflePlayerResource"));
  EXPECT_EQ(standard.typeId(), key("sound::engine::RandomStandardPlayerResource"));
  EXPECT_EQ(blend.typeId(), key("sound::engine::BlendAudioResource"));
  EXPECT_EQ(loop.typeId(), key("sound::engine::SequencePlayerResource") + 3);
  EXPECT_EQ(pingPong.typeId(), key("sound::engine::SequencePlayerResource"));
  EXPECT_TRUE(simple.isAudioResource());
  EXPECT_NE(datacompile::recordOf<SimpleAudioResource>(), nullptr);
  EXPECT_NE(datacompile::recordOf<LoopSequence>(), nullptr);
}

// The silent device, an engine of 600 slots, and a project in memory whose
// sound resources 0 to 3 are test resources.
class Playback : public soundtest::SilentSound {
 protected:
  void SetUp() override {
    SilentSound::SetUp();
    if (HasFatalFailure()) return;
    engine = sound::SoundEngine::create(600);
    ASSERT_NE(engine, nullptr);
    engine->setProject(&memory.project);
    for (int i = 0; i < 4; ++i) simple[i].soundIndex = static_cast<std::uint32_t>(i);
    // A fixed seed makes the random players draw the same series in every run, so the statistical
    // checks below cannot fail now and then.
    math::srand15(1);
  }
  void TearDown() override {
    // When SetUp gave up early there is no engine and the pointer is still null.
    if (sound::isEngineCreated()) {
      engine->setProject(nullptr);
      sound::destroyEngine();
    }
    SilentSound::TearDown();
  }
  Emitter& newEmitter() { return engine->emitter(engine->createEmitter()); }
  // Plays resource on e at once; the instance or null.
  AudioInstance* start(Emitter& e, AudioResource* resource) {
    Emitter::Playing p = e.play(resource);
    // play alone leaves the instance stopped; tests that need that state call e.play themselves
    // instead of start.
    if (p.instance) p.instance->resume();
    return p.instance;
  }
  // A voice counts until it is released, so one whose fade-out has finished is still in the number
  // until its emitter updates.
  int liveVoices() const {
    std::size_t n = 0;
    for (const TestSoundResource& s : sounds) n += s.live().size();
    return static_cast<int>(n);
  }
  // Points items at storage, filled with consecutive entries of simple from first on. The storage
  // is the caller's and has to live as long as the items are used; first + N must not pass 4.
  template <std::size_t N>
  void itemsOf(Array<cstl::Pointer<char>>& items, cstl::Pointer<char> (&storage)[N], int first = 0) {
    for (std::size_t i = 0; i < N; ++i) storage[i].object = &simple[first + static_cast<int>(i)];
    items = {storage, static_cast<std::uint32_t>(N)};
  }

  // The order of these three members matters: soundRefs takes the addresses of sounds, and memory
  // is built from soundRefs.
  TestSoundResource sounds[4];
  sound::SoundResource* const soundRefs[4] = {&sounds[0], &sounds[1], &sounds[2], &sounds[3]};
  soundtest::MemoryProject<4> memory{soundRefs};
  SimpleAudioResource simple[4];
  EmitterParameters noValues;
  sound::SoundEngine* engine = nullptr;
};

// Zero and negative limits mean no limit, so all three plays start. With a limit of 2 the third
// play is refused. The count belongs to the emitter: b can still play the resource after a has
// used up its share.
TEST_F(Playback, AnInstanceLimitHoldsPerEmitter) {
  struct Case {
    std::int32_t maxInstances;
    int playsThatStart;  // of three on one emitter
  } cases[] = {{1, 1}, {2, 2}, {0, 3}, {-1, 3}};
  for (const Case& c : cases) {
    simple[0].maxInstances = c.maxInstances;
    Emitter& a = newEmitter();
    Emitter& b = newEmitter();
    int started = 0;
    for (int i = 0; i < 3; ++i) started += a.play(&simple[0]).instance ? 1 : 0;
    EXPECT_EQ(started, c.playsThatStart) << c.maxInstances;
    Emitter::Playing other = b.play(&simple[0]);
    EXPECT_NE(other.instance, nullptr) << c.maxInstances;
    EXPECT_EQ(other.resourceInstance, b.findResourceInstance(&simple[0]));
    EXPECT_EQ(a.findResourceInstance(&simple[0])->count(), c.playsThatStart);
    a.stopAll();
    b.stopAll();
  }
  EXPECT_EQ(liveVoices(), 0);
}

// Index 9 lies beyond the four sounds of the project. The refusal must leave no empty resource
// instance behind in the emitter.
TEST_F(Playback, ARefusedPlayChangesNothing) {
  simple[0].soundIndex = 9;  // no sound supplies it
  Emitter& e = newEmitter();
  Emitter::Playing p = e.play(&simple[0]);
  EXPECT_EQ(p.instance, nullptr);
  EXPECT_EQ(p.resourceInstance, nullptr);
  EXPECT_TRUE(e.resourceInstances.empty());
}

// Offsets of parent and child are added before they are converted. Volume is 2^(dB/6): -6 and -6
// give -12, hence 2^-2 = 0.25. Pitch is 2^(cents/1200), with the sum held to 2500 either way: 3000
// cents play as 2500, hence 2^(2500/1200) = 4.2378526, and -3000 as -2500, its reciprocal.
TEST_F(Playback, VolumeAndPitchSumUpTheChain) {
  struct Case {
    float parentDb, childDb, parentCents, childCents;
    float volume, frequencyFactor;
  } cases[] = {
      {-6, -6, 0, 0, 0.25f, 1},
      {0, 0, 0, 1200, 1, 2},
      {0, 0, 600, 600, 1, 2},
      {0, 0, 0, 3000, 1, 4.2378526f},
      {0, 0, -1000, -2000, 1, 0.23596857f},
      {0, 0, 0, -1200, 1, 0.5f},
      {3, 3, 0, 0, 1, 1},  // a positive total plays at 1
  };
  for (const Case& c : cases) {
    ParamsModifierResource parent;
    parent.volume.offset = c.parentDb;
    parent.pitch.offset = c.parentCents;
    simple[0].parent = &parent;
    simple[0].volume.offset = c.childDb;
    simple[0].pitch.offset = c.childCents;
    Emitter& e = newEmitter();
    ASSERT_NE(e.play(&simple[0]).instance, nullptr);
    TestVoice* v = sounds[0].newest();
    EXPECT_FLOAT_EQ(v->volume, c.volume) << c.childDb << " " << c.childCents;
    EXPECT_NEAR(v->frequency, 44100 * c.frequencyFactor, 0.01) << c.childCents;
    // The instances have to stop and the link be cut within the pass, because parent is a local
    // that ends with it.
    e.stopAll();
    simple[0].parent = nullptr;
  }
}

// An offset of 6 dB is a factor of 2^(6/6) = 2. A voice is set to at most 1, yet the fade aims at
// the full 2.
TEST_F(Playback, AFadeInTargetsTheUnlimitedVolume) {
  simple[0].volume.offset = 6;
  Emitter& e = newEmitter();
  AudioInstance* a = e.play(&simple[0]).instance;
  ASSERT_NE(a, nullptr);
  TestVoice* v = sounds[0].newest();
  EXPECT_FLOAT_EQ(v->volume, 1);
  EXPECT_EQ(a->state(), kStateStopped);
  EXPECT_TRUE(a->play(0.5f, 4));
  EXPECT_EQ(a->state(), kStatePlaying);
  EXPECT_FLOAT_EQ(v->lastFade.start, 0);  // it was not playing
  EXPECT_FLOAT_EQ(v->lastFade.target, 2);
  EXPECT_FLOAT_EQ(v->lastFade.seconds, 0.5f);
  EXPECT_EQ(v->lastFade.data, 0u);
}

// The fade carries its purpose in its data, and the voice's report of the finished fade is what
// turns the instance to paused. Until then the state reads 13, against 11 for a fade that will
// stop.
TEST_F(Playback, AFadeOutToPauseShowsItsBitsThenPauses) {
  Emitter& e = newEmitter();
  AudioInstance* a = start(e, &simple[0]);
  ASSERT_NE(a, nullptr);
  TestVoice* v = sounds[0].newest();
  // A volume the parameters would not give, since they work out to 1, shows that the fade starts
  // from what the voice has at that moment.
  v->volume = 0.8f;
  EXPECT_TRUE(a->fadeOut(1.5f, 4, kFadePause));
  EXPECT_EQ(a->state(), 13u);
  EXPECT_FLOAT_EQ(v->lastFade.start, 0.8f);
  EXPECT_FLOAT_EQ(v->lastFade.target, 0);
  EXPECT_FLOAT_EQ(v->lastFade.seconds, 1.5f);
  EXPECT_EQ(v->lastFade.data, static_cast<std::uint32_t>(kFadePause));
  v->finishFade();
  EXPECT_EQ(a->state(), kStatePaused);
  EXPECT_TRUE(a->isPaused());
  EXPECT_FALSE(a->isStopped());
  // No time: the bits are set and nothing fades.
  ResourceInstance* ri = e.findResourceInstance(&simple[0]);
  ri->resume(0);
  EXPECT_EQ(a->state(), kStatePlaying);
  // Cleared so that a length of zero afterwards proves that no new fade reached the voice. The
  // false result tells the caller that there is no fade whose end would do the stopping.
  v->lastFade = {};
  EXPECT_FALSE(a->fadeOut(0, 4, kFadeStop));
  EXPECT_EQ(a->state(), 11u);
  EXPECT_FLOAT_EQ(v->lastFade.seconds, 0);
  EXPECT_EQ(v->state, TestVoice::kPlaying);
}

// Without a fade the instances are gone when stop returns. With one, two things must happen in
// order: the fade finishes, then the emitter updates. The resource instance itself survives being
// emptied and takes the next plays.
TEST_F(Playback, StopWithoutFadeReleasesInTheCallAndWithAFadeAfterIt) {
  Emitter& e = newEmitter();
  ASSERT_NE(start(e, &simple[0]), nullptr);
  ASSERT_NE(start(e, &simple[0]), nullptr);
  ResourceInstance* ri = e.findResourceInstance(&simple[0]);
  ASSERT_EQ(ri->count(), 2);
  ri->stop(0);
  EXPECT_EQ(ri->count(), 0);
  EXPECT_TRUE(ri->isIdle());
  EXPECT_EQ(liveVoices(), 0);

  start(e, &simple[0]);
  start(e, &simple[0]);
  ri->stop(0.25f);
  ASSERT_EQ(liveVoices(), 2);
  for (TestVoice* v : sounds[0].live()) {
    EXPECT_EQ(v->lastFade.data, static_cast<std::uint32_t>(kFadeStop));
    EXPECT_FLOAT_EQ(v->lastFade.seconds, 0.25f);
  }
  // An update in the middle of the fade must not release anything.
  e.update();
  EXPECT_EQ(ri->count(), 2);  // still fading
  std::vector<TestVoice*> fading = sounds[0].live();
  for (TestVoice* v : fading) v->finishFade();
  // The end of the fade alone releases nothing; the voices stay until the update below.
  EXPECT_EQ(liveVoices(), 2);
  e.update();
  EXPECT_EQ(ri->count(), 0);
  EXPECT_EQ(liveVoices(), 0);
}

// A resume with a fade rises from 0, although the voice was paused at volume 1. A resume without
// one puts the voice back to playing at once, even after a pause that was reached by fading.
TEST_F(Playback, PauseAndResumeWithAndWithoutFades) {
  Emitter& e = newEmitter();
  AudioInstance* a = start(e, &simple[0]);
  TestVoice* v = sounds[0].newest();
  ResourceInstance* ri = e.findResourceInstance(&simple[0]);
  ri->pause(0);
  EXPECT_EQ(a->state(), kStatePaused);
  EXPECT_EQ(v->state, TestVoice::kPaused);
  ri->resume(0.5f);
  EXPECT_EQ(a->state(), kStatePlaying);
  EXPECT_FLOAT_EQ(v->lastFade.start, 0);
  EXPECT_FLOAT_EQ(v->lastFade.target, 1);
  ri->pause(1);
  EXPECT_EQ(v->lastFade.data, static_cast<std::uint32_t>(kFadePause));
  v->finishFade();
  EXPECT_EQ(v->state, TestVoice::kPaused);
  ri->resume(0);
  EXPECT_EQ(v->state, TestVoice::kPlaying);
}

// The end of a voice releases its instance within the callback, with no update in between, and
// also takes it off the resource's own list. The resource instance stays findable while idle; ri
// must not be used after releaseIdleInstances.
TEST_F(Playback, AnEndedVoiceLeavesItsResourceInstanceIdle) {
  Emitter& e = newEmitter();
  ASSERT_NE(start(e, &simple[0]), nullptr);
  ResourceInstance* ri = e.findResourceInstance(&simple[0]);
  sounds[0].newest()->end();
  EXPECT_EQ(ri->count(), 0);
  EXPECT_EQ(liveVoices(), 0);
  EXPECT_TRUE(simple[0].instances.empty());
  EXPECT_EQ(e.findResourceInstance(&simple[0]), ri);
  e.releaseIdleInstances();
  EXPECT_EQ(e.findResourceInstance(&simple[0]), nullptr);
}

// The first child is not a repeat, so repeatCount + 1 children play. With 2, the start makes one
// child, the first two ends make one each, and the third end finishes the sequence. A count of -1
// never finishes: 12 ends leave the thirteenth child playing.
TEST_F(Playback, ASequencePlaysRepeatCountMoreChildrenThenEndsOnce) {
  LoopSequence seq;
  cstl::Pointer<char> items[2];
  itemsOf(seq.items, items);
  struct Case {
    std::int32_t repeatCount;
    int ends;          // of children the test makes
    int childrenMade;  // then
    bool ended;
  } cases[] = {{2, 3, 3, true}, {0, 1, 1, true}, {-1, 12, 13, false}};
  for (const Case& c : cases) {
    seq.repeatCount = c.repeatCount;
    // The cursor is in the resource and would carry over from the last case. Starting at 0 lets
    // the loop below find child i at sounds[i % 2].
    seq.cursor = 0;
    int before = sounds[0].made + sounds[1].made;
    Emitter& e = newEmitter();
    AudioInstance* a = start(e, &seq);
    ASSERT_NE(a, nullptr);
    ResourceInstance* ri = e.findResourceInstance(&seq);
    for (int i = 0; i < c.ends; ++i) {
      TestVoice* v = sounds[i % 2].newest();
      ASSERT_NE(v, nullptr) << c.repeatCount << " " << i;
      EXPECT_EQ(v->state, TestVoice::kPlaying);
      v->end();
    }
    EXPECT_EQ(sounds[0].made + sounds[1].made - before, c.childrenMade) << c.repeatCount;
    EXPECT_EQ(ri->count(), c.ended ? 0 : 1) << c.repeatCount;
    e.stopAll();
    EXPECT_EQ(liveVoices(), 0);
  }
}

// No child exists between play and resume, so the sequence instance has to keep the position and
// pass it on to each child it makes. Two repeats give three children, on sounds 0, 1 and 0, and
// each gets the attributes exactly once.
TEST_F(Playback, APositionGivenBeforeTheFirstChildReachesEveryChild) {
  LoopSequence seq;
  cstl::Pointer<char> items[2];
  itemsOf(seq.items, items);
  seq.repeatCount = 2;
  Emitter& e = newEmitter();
  AudioInstance* a = e.play(&seq).instance;
  ASSERT_NE(a, nullptr);
  const float position[4] = {1, 2, 3, 0};
  const float velocity[4] = {0, 0, -4, 0};
  a->set3DAttributes(position, velocity);
  ASSERT_TRUE(a->resume());
  for (int i = 0; i < 3; ++i) {
    TestVoice* v = sounds[i % 2].newest();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->attributeSets, 1) << i;
    EXPECT_FLOAT_EQ(v->position[2], 3) << i;
    EXPECT_FLOAT_EQ(v->velocity[2], -4) << i;
    v->end();
  }
  EXPECT_TRUE(e.findResourceInstance(&seq)->isIdle());
}

// The emitter keeps the values as well as passing them on: the second sound starts after the call
// and still gets both position and velocity.
TEST_F(Playback, AnEmitterPositionReachesWhatPlaysAndWhatStartsLater) {
  std::int32_t slot = engine->createEmitter();
  Emitter& e = engine->emitter(slot);
  start(e, &simple[0]);
  const float position[4] = {5, 6, 7, 0};
  const float velocity[4] = {1, 0, 0, 0};
  engine->setEmitterPosition(slot, position, velocity);
  EXPECT_FLOAT_EQ(sounds[0].newest()->position[0], 5);
  start(e, &simple[1]);
  EXPECT_FLOAT_EQ(sounds[1].newest()->position[1], 6);
  EXPECT_FLOAT_EQ(sounds[1].newest()->velocity[0], 1);
}

// Turns each drawn item into its index by its distance from base, so all items must be elements of
// that one array. A player with nothing to give yields -1.
template <typename Player>
std::vector<int> drawIndices(Player& p, const SimpleAudioResource* base, int draws) {
  std::vector<int> out;
  for (int i = 0; i < draws; ++i) {
    AudioResource* r = p.nextItem();
    out.push_back(r ? static_cast<int>(static_cast<const SimpleAudioResource*>(r) - base) : -1);
  }
  return out;
}

// The end items are not played twice at a turn, so n items repeat after 2(n - 1) draws: 4 draws
// for three items, and plain alternation for two. The loop sequence jumps from its last item to
// its first instead.
TEST_F(Playback, APingPongSequenceTurnsAtBothEnds) {
  PingPongSequence seq;
  cstl::Pointer<char> items[3];
  itemsOf(seq.items, items);
  EXPECT_EQ(drawIndices(seq, simple, 9), (std::vector<int>{0, 1, 2, 1, 0, 1, 2, 1, 0}));
  PingPongSequence two;
  cstl::Pointer<char> pair[2];
  itemsOf(two.items, pair);
  EXPECT_EQ(drawIndices(two, simple, 5), (std::vector<int>{0, 1, 0, 1, 0}));
  LoopSequence loop;
  cstl::Pointer<char> four[4];
  itemsOf(loop.items, four);
  EXPECT_EQ(drawIndices(loop, simple, 6), (std::vector<int>{0, 1, 2, 3, 0, 1}));
}

// Each start draws from the one cursor in seq, whichever emitter it is on. Three starts take items
// 0, 1 and 2, and the cursor has then wrapped to 0.
TEST_F(Playback, TwoInstancesOfOneSequenceTakeTurns) {
  LoopSequence seq;
  cstl::Pointer<char> items[3];
  itemsOf(seq.items, items);
  Emitter& a = newEmitter();
  Emitter& b = newEmitter();
  start(a, &seq);
  start(b, &seq);
  start(a, &seq);
  EXPECT_EQ(sounds[0].live().size(), 1u);
  EXPECT_EQ(sounds[1].live().size(), 1u);
  EXPECT_EQ(sounds[2].live().size(), 1u);
  EXPECT_EQ(seq.cursor, 0);
  a.stopAll();  // before seq goes
  b.stopAll();
}

// 10000 draws from four items are 2500 passes, each of which must hold all four. Between passes,
// noRepeat keeps the last item from coming first again, also when it is larger than the list, as 9
// is. With 0 about one boundary in four would repeat, so a repeat is bound to turn up.
TEST_F(Playback, AShuffleNeverRepeatsAcrossPassesAndEachPassIsAPermutation) {
  struct Case {
    std::uint32_t noRepeat;
    bool repeatsAtBoundary;  // ever, over the draws
  } cases[] = {{1, false}, {3, false}, {9, false}, {0, true}};
  for (const Case& c : cases) {
    RandomShufflePlayerResource shuffle;
    cstl::Pointer<char> items[4];
    itemsOf(shuffle.items, items);
    shuffle.noRepeat = c.noRepeat;
    std::vector<int> d = drawIndices(shuffle, simple, 10000);
    bool repeated = false;
    for (std::size_t pass = 0; pass + 4 <= d.size(); pass += 4) {
      std::set<int> seen(d.begin() + pass, d.begin() + pass + 4);
      ASSERT_EQ(seen.size(), 4u) << c.noRepeat << " pass at " << pass;
      if (pass > 0 && d[pass] == d[pass - 1]) repeated = true;
    }
    EXPECT_EQ(repeated, c.repeatsAtBoundary) << c.noRepeat;
  }
}

// With three items and the last two shut out, just one choice is left, so any three draws in a row
// differ. A noRepeat of 5 exceeds what three items allow and has to behave like 2 rather than
// leave no choice.
TEST_F(Playback, AStandardPlayerAvoidsItsLastChoices) {
  RandomStandardPlayerResource standard;
  cstl::Pointer<char> items[3];
  itemsOf(standard.items, items);
  for (std::uint32_t noRepeat : {2u, 5u}) {
    standard.noRepeat = noRepeat;
    // The history is kept in the resource and would otherwise run on from the previous setting.
    standard.excluded = standard.position = 0;
    std::vector<int> d = drawIndices(standard, simple, 10000);
    for (std::size_t i = 4; i < d.size(); ++i) {
      std::set<int> window{d[i - 2], d[i - 1], d[i]};
      ASSERT_EQ(window.size(), 3u) << noRepeat << " at " << i;
    }
  }
  standard.noRepeat = 0;
  standard.excluded = standard.position = 0;
  std::vector<int> d = drawIndices(standard, simple, 3000);
  // With noRepeat at 0 the player records no history at all.
  EXPECT_EQ(standard.excluded, 0u);
  EXPECT_EQ(standard.position, 0u);
  int repeats = 0;
  std::vector<int> counts(3);
  for (std::size_t i = 0; i < d.size(); ++i) {
    ++counts[static_cast<std::size_t>(d[i])];
    if (i > 0 && d[i] == d[i - 1]) ++repeats;
  }
  // 3000 free draws give about 1000 repeats and about 1000 of each item; the bounds leave wide
  // room below that.
  EXPECT_GT(repeats, 700);  // a free choice repeats about a third of the time
  for (int n : counts) EXPECT_GT(n, 800);
}

// An empty player still yields an instance, so callers learn of the missing child only from the
// false result of resume or play. Such an instance counts as stopped and paused at the same time.
TEST_F(Playback, EmptyChoicesGiveNoChildAndOneItemPingPongsInPlace) {
  RandomShufflePlayerResource shuffle;
  RandomStandardPlayerResource standard;
  LoopSequence loop;
  PingPongSequence pingPong;
  shuffle.noRepeat = standard.noRepeat = 1;
  EXPECT_EQ(shuffle.nextItem(), nullptr);
  EXPECT_EQ(standard.nextItem(), nullptr);
  EXPECT_EQ(loop.nextItem(), nullptr);
  EXPECT_EQ(pingPong.nextItem(), nullptr);
  // A composite without a child refuses to play, and its emitter drops it.
  Emitter& e = newEmitter();
  AudioInstance* a = e.play(&shuffle).instance;
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(a->resume());
  EXPECT_FALSE(a->play(0, 4));
  EXPECT_TRUE(a->isStopped());
  EXPECT_TRUE(a->isPaused());
  EXPECT_EQ(a->state(), kStateStopped);
  e.update();
  EXPECT_EQ(e.findResourceInstance(&shuffle)->count(), 0);

  cstl::Pointer<char> one[1];
  itemsOf(pingPong.items, one, 2);
  // With one item both ends coincide, and a step in either direction would leave the list.
  EXPECT_EQ(drawIndices(pingPong, simple, 4), (std::vector<int>{2, 2, 2, 2}));
  // Cursors an image brought in out of range start over.
  pingPong.cursor = -7;
  EXPECT_EQ(drawIndices(pingPong, simple, 1), (std::vector<int>{2}));
  itemsOf(shuffle.items, one, 1);
  shuffle.position = 5;
  shuffle.blocked = 3;
  // noRepeat is still 1 here, and the only item has to be given all the same.
  EXPECT_EQ(drawIndices(shuffle, simple, 3), (std::vector<int>{1, 1, 1}));
}

// A blend makes its children in play, not in resume, which is why two voices exist while it is
// still stopped. A child that cannot play keeps a null entry, so child indices stay those of the
// resource's list.
TEST_F(Playback, ABlendPlaysEveryChildAndSkipsThoseThatCannot) {
  simple[3].soundIndex = 77;  // no sound: its entry stays empty
  BlendAudioResource blend;
  ParamsModifierResourcePtr children[3] = {{&simple[0]}, {&simple[3]}, {&simple[1]}};
  blend.children = {children, 3};
  Emitter& e = newEmitter();
  auto* b = static_cast<BlendAudioInstance*>(e.play(&blend).instance);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->state(), kStateStopped);
  ASSERT_EQ(b->childCount(), 3u);
  EXPECT_EQ(b->child(1), nullptr);
  EXPECT_EQ(liveVoices(), 2);
  EXPECT_TRUE(b->resume());
  EXPECT_EQ(b->state(), kStatePlaying);
  EXPECT_EQ(sounds[0].newest()->state, TestVoice::kPlaying);
  EXPECT_EQ(sounds[1].newest()->state, TestVoice::kPlaying);
  // The children's ends are no blend's end.
  sounds[0].newest()->end();
  e.update();
  EXPECT_EQ(e.findResourceInstance(&blend)->count(), 1);
  b->pause();
  EXPECT_EQ(b->state(), kStatePaused);
  EXPECT_EQ(sounds[1].newest()->state, TestVoice::kPaused);
  // Nothing is heard while paused, so there is nothing to fade: the blend is stopped at once and
  // the result is false. The release is left to the next update.
  EXPECT_FALSE(b->fadeOut(1, 4, kFadeStop));
  EXPECT_EQ(b->state(), kStateStopped);
  e.update();
  EXPECT_EQ(e.findResourceInstance(&blend)->count(), 0);
  EXPECT_EQ(liveVoices(), 0);

  // This instance is made without an emitter, so nobody else would release it.
  BlendAudioResource empty;
  AudioInstance* none = empty.play(noValues);
  ASSERT_NE(none, nullptr);
  EXPECT_FALSE(none->resume());
  none->release();
}

// A node already in the engine's dirty list ends the walk at once, on the assumption that its
// children were reached when it was listed. Here group is queued by hand without them, which makes
// the early end visible: the children stay unlinked until the list is cleared and the walk can
// start anew.
TEST_F(Playback, MarkChangedStopsAtAListedNode) {
  ParamsModifierResource group;
  ParamsModifierResourcePtr kids[2] = {{&simple[0]}, {&simple[1]}};
  group.children = {kids, 2};
  engine->queueDirtyNode(&group);
  group.markChanged();
  EXPECT_FALSE(simple[0].isLinked());
  EXPECT_FALSE(simple[1].isLinked());
  engine->dirtyNodes().clear();
  group.markChanged();
  EXPECT_TRUE(group.isLinked());
  EXPECT_TRUE(simple[0].isLinked());
  EXPECT_TRUE(simple[1].isLinked());
  // The list links the nodes themselves, and group is a local, so the list has to be emptied
  // before it goes.
  engine->dirtyNodes().clear();
}

// The flag chooses between adding and replacing: false twice with 3 gives 6, then true with -2
// gives -2 and not 4. Pitch follows the same rule: 100 and 50 add up to 150, then -300 replaces
// them.
TEST_F(Playback, OffsetSettersAddOrReplaceAndMarkTheNode) {
  simple[0].setVolumeOffset(3, false);
  simple[0].setVolumeOffset(3, false);
  EXPECT_FLOAT_EQ(simple[0].volume.offset, 6);
  EXPECT_TRUE(simple[0].isLinked());
  simple[0].setVolumeOffset(-2, true);
  EXPECT_FLOAT_EQ(simple[0].volume.offset, -2);
  simple[0].setPitchOffset(100, false);
  simple[0].setPitchOffset(50, false);
  EXPECT_FLOAT_EQ(simple[0].pitch.offset, 150);
  simple[0].setPitchOffset(-300, true);
  EXPECT_FLOAT_EQ(simple[0].pitch.offset, -300);
  engine->dirtyNodes().clear();
}

// Each instance draws its random part once, when it starts, and keeps it apart from the fixed
// part. A change of parameters renews only the fixed part; a new draw would make a playing sound
// jump. The voice gets both together: with a draw of -3 the volume is 2^((-6 - 3) / 6), about
// 0.354.
TEST_F(Playback, ARefreshKeepsTheRandomDraws) {
  simple[0].volume = {};
  simple[0].volume.min = -12;
  simple[0].volume.max = 0;
  simple[0].pitch.min = -100;
  simple[0].pitch.max = 100;
  Emitter& e = newEmitter();
  start(e, &simple[0]);
  start(e, &simple[0]);
  auto* a = static_cast<SimpleAudioInstance*>(simple[0].instances.first()->owner());
  float volumeRandom = a->volumeRandom;
  float pitchRandom = a->pitchRandom;
  // The upper bound is excluded, so a draw from -12 to 0 is below 0.
  EXPECT_NE(volumeRandom, 0);
  EXPECT_GE(volumeRandom, -12);
  EXPECT_LT(volumeRandom, 0);
  simple[0].volume.offset = -6;
  simple[0].onParametersChanged();
  for (PlayListItem* i = simple[0].instances.first(); i != PlayList::end(); i = i->next) {
    auto* s = static_cast<SimpleAudioInstance*>(i->owner());
    EXPECT_FLOAT_EQ(s->volumeFixed, -6);
  }
  EXPECT_EQ(a->volumeRandom, volumeRandom);
  EXPECT_EQ(a->pitchRandom, pitchRandom);
  EXPECT_FLOAT_EQ(static_cast<TestVoice*>(a->voice())->volume, std::exp2((-6 + volumeRandom) / 6));
}

// The emitter has no value for speed at first, so the parameter's default applies and the curve
// gives -24 dB, hence 2^(-24/6) = 1/16. At 1 the curve gives 0 dB, hence full volume.
TEST_F(Playback, EmitterValuesDriveTheControls) {
  GameParameter speed;
  speed.max = 1;
  sound::CurvePoint points[2] = {{0, -24, 4}, {1, 0, 4}};
  sound::Curve curve{2, points, 0};
  RealTimeParameterControl control;
  control.rtpcCurve.curve = &curve;
  control.parameter = &speed;
  simple[0].volume.controls = {&control, 1};
  Emitter& e = newEmitter();
  start(e, &simple[0]);
  TestVoice* v = sounds[0].newest();
  EXPECT_FLOAT_EQ(v->volume, 1.0f / 16);
  ASSERT_TRUE(e.parameters.set(&speed, 1));
  // The playing voice takes up the new value through this call.
  e.notifyParametersChanged();
  EXPECT_FLOAT_EQ(v->volume, 1);
}

// createEmitter counts as the first reference and addRefEmitter as the second, so the first
// release changes nothing and the second ends everything. The slot stays in the engine, so e can
// still be read afterwards.
TEST_F(Playback, TheLastReleaseDestroysTheVoicesAndFreesTheValues) {
  GameParameter speed;
  speed.max = 1;
  std::int32_t slot = engine->createEmitter();
  Emitter& e = engine->emitter(slot);
  ASSERT_TRUE(e.parameters.set(&speed, 0.5f));
  start(e, &simple[0]);
  start(e, &simple[1]);
  engine->addRefEmitter(slot);
  engine->releaseEmitter(slot);
  EXPECT_EQ(liveVoices(), 2);
  engine->releaseEmitter(slot);
  EXPECT_EQ(liveVoices(), 0);
  EXPECT_TRUE(e.resourceInstances.empty());
  EXPECT_EQ(e.parameters.first(), nullptr);
  EXPECT_TRUE(simple[0].instances.empty());
}

// The voices have to go first because they play sounds that the project supplies. The emitters
// keep their references and stay usable, but a play finds no sound until a project is set again.
TEST_F(Playback, ClearStopsEveryVoiceBeforeTheProjectGoes) {
  std::int32_t slot = engine->createEmitter();
  Emitter& e = engine->emitter(slot);
  start(e, &simple[0]);
  start(newEmitter(), &simple[1]);
  engine->clear();
  EXPECT_EQ(engine->project(), nullptr);
  EXPECT_EQ(liveVoices(), 0);
  EXPECT_TRUE(e.resourceInstances.empty());
  EXPECT_TRUE(simple[0].instances.empty());
  EXPECT_EQ(e.refCount.load(), 1);  // the emitters stay
  EXPECT_EQ(e.play(&simple[0]).instance, nullptr);  // nothing supplies the sound now
}

TEST_F(Playback, IdleResourceInstancesGoOnEveryActiveSlot) {
  Emitter& a = newEmitter();
  Emitter& b = newEmitter();
  start(a, &simple[0]);
  start(b, &simple[0]);
  start(b, &simple[1]);
  // The oldest live voice of sound 0 is the one on a. After these two ends a is idle for resource
  // 0 and b for resource 1, while b still plays resource 0.
  sounds[0].live()[0]->end();
  sounds[1].newest()->end();
  // Only the engine's thread touches the voices: a pool that runs out elsewhere leaves them.
  std::thread([] { sound::releaseIdleInstances(); }).join();
  EXPECT_NE(a.findResourceInstance(&simple[0]), nullptr);
  sound::releaseIdleInstances();
  EXPECT_EQ(a.findResourceInstance(&simple[0]), nullptr);
  // Being in use protects a resource instance, even next to an idle one on the same emitter.
  EXPECT_NE(b.findResourceInstance(&simple[0]), nullptr);
  EXPECT_EQ(b.findResourceInstance(&simple[1]), nullptr);
}

// A host that counts what the sound pool asks of it, and refuses on demand.
class CountingHost : public mem::pools::WrappingPool {
 public:
  CountingHost() : WrappingPool(mem::getSystemDefaultPool(), "CountingHost", "counting") {}
  const char* getClassName() const override { return "CountingHost"; }
  // Made with new: the last release deletes it.
  void destroy(std::uint32_t) override { Pool::destroy(1); }
  // Counts allocations and reallocations, including refused ones; frees are not counted.
  int asked = 0;
  // How many of the next allocations return null. Each refusal takes one off, and reallocations
  // are never refused.
  int refuse = 0;

 protected:
  void* doAllocate(std::size_t size, std::size_t align, mem::CodeAddress addr, std::uint32_t kind) override {
    ++asked;
    if (refuse > 0) {
      --refuse;
      return nullptr;
    }
    return getWrappedPool()->allocate(size, align, addr, kind);
  }
  void* doReallocate(void* b, std::size_t s, std::size_t a, mem::CodeAddress addr, std::uint32_t k) override {
    ++asked;
    return getWrappedPool()->reallocate(b, s, a, addr, k);
  }
  void doFree(void* b, mem::CodeAddress addr, std::uint32_t k) override { getWrappedPool()->free(b, addr, k); }
};

// The silent device over a counting host, with the engine and the project
// in memory; the test voices come from the test resources, not the pool.
class PlaybackOnHost : public ::testing::Test {
 protected:
  void SetUp() override {
    // The host must exist before the system, which is created over it.
    host.reset(new CountingHost());
    ASSERT_TRUE(sound::createSystem(host, sound::kSilentDevice));
    engine = sound::SoundEngine::create(600);
    ASSERT_NE(engine, nullptr);
    engine->setProject(&memory.project);
    for (int i = 0; i < 2; ++i) simple[i].soundIndex = static_cast<std::uint32_t>(i);
    items[0].object = &simple[0];
    items[1].object = &simple[1];
    loop.items = {items, 2};
  }
  void TearDown() override {
    if (sound::isEngineCreated()) {
      engine->setProject(nullptr);
      sound::destroyEngine();
    }
    // The engine goes before the system it was created in.
    sound::destroySystem();
  }
  // The cast holds because SetUp puts nothing but a CountingHost in host.
  CountingHost& counting() { return *static_cast<CountingHost*>(host.get()); }

  // Declared first and so destroyed last: the host outlasts the other members.
  mem::PoolRef host;
  TestSoundResource sounds[2];
  sound::SoundResource* const soundRefs[2] = {&sounds[0], &sounds[1]};
  soundtest::MemoryProject<2> memory{soundRefs};
  SimpleAudioResource simple[2];
  cstl::Pointer<char> items[2];
  LoopSequence loop;
  sound::SoundEngine* engine = nullptr;
};

// The first cycle may make the sound pool grow; after that, released instances must give back
// enough for the next ones. A cycle covers a plain sound and a sequence, whose instance makes a
// child of its own.
TEST_F(PlaybackOnHost, WarmPlaysTakeNothingFromTheHost) {
  Emitter& e = engine->emitter(engine->createEmitter());
  auto cycle = [&] {
    // An ASSERT in here leaves only the lambda, not the test, but still marks the test as failed.
    for (AudioResource* r : {static_cast<AudioResource*>(&simple[0]), static_cast<AudioResource*>(&loop)}) {
      Emitter::Playing p = e.play(r);
      ASSERT_NE(p.instance, nullptr);
      ASSERT_TRUE(p.instance->resume());
      p.resourceInstance->stop(0);
    }
  };
  cycle();
  int warm = counting().asked;
  for (int i = 0; i < 1000; ++i) cycle();
  EXPECT_EQ(counting().asked, warm);
}

// While the engine exists, the pool can call on it to give up idle resource instances when memory
// runs short.
TEST_F(PlaybackOnHost, TheEngineKeepsThePoolsIdleReleaseWhileItExists) {
  Emitter& e = engine->emitter(engine->createEmitter());
  Emitter::Playing p = e.play(&simple[0]);
  ASSERT_NE(p.instance, nullptr);
  p.resourceInstance->stop(0);
  ASSERT_TRUE(p.resourceInstance->isIdle());
  // A request the host refuses once makes the pool drop idle instances and try again.
  counting().refuse = 1;
  void* block = sound::memoryPool->allocate(64, 8, MEM_CALLER_ADDRESS(), mem::kKindRaw);
  EXPECT_NE(block, nullptr);
  sound::memoryPool->free(block, MEM_CALLER_ADDRESS(), mem::kKindRaw);
  EXPECT_EQ(e.findResourceInstance(&simple[0]), nullptr);
}

}  // namespace
