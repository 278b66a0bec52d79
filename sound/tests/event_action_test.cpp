/*
 * Follows event actions from their stored records to the voices they move. The first tests fix
 * sizes, offsets, kind numbers and scope rules; the others post events to emitters of a real
 * engine over test sounds. Posting merely queues: an update takes the events, runs their actions
 * or holds delayed ones in the emitter's pending list, so a test posts, calls at() to move the
 * clock and update once, then looks at the voices. Actions are used through pointers, so they and
 * the nodes they target must outlive the updates that run them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

#include "datacompile/type/layout.h"
#include "math/random/random.h"
#include "sound/emitter_handle.h"
#include "sound/engine/event.h"
#include "sound/engine/event_action.h"
#include "sound/engine/game_parameter.h"
#include "sound/engine/hash_name.h"
#include "sound/engine/project.h"
#include "sound/engine/simple_audio_resource.h"
#include "sound/sound_engine.h"
#include "sound/tests/image_files.h"
#include "sound/tests/sound_test_support.h"
#include "sound/tests/test_voice.h"

namespace {

using namespace sound::engine;
using soundtest::TestSoundResource;
using soundtest::TestVoice;
using soundtest::size32;

TEST(EventActionRecords, SizesAndOffsetsOfThe32BitLayout) {
  struct Row {
    const char* type;
    std::uint32_t size;
    std::uint32_t expected;
  } rows[] = {
      {"EventAction", size32<EventAction>(), 16},
      {"PlayEventAction", size32<PlayEventAction>(), 28},
      {"StopEventAction", size32<StopEventAction>(), 28},
      {"PauseEventAction", size32<PauseEventAction>(), 28},
      {"ResumeEventAction", size32<ResumeEventAction>(), 28},
      {"ChangeParamEventAction", size32<ChangeParamEventAction>(), 44},
      {"ChangeVolumeEventAction", size32<ChangeVolumeEventAction>(), 44},
      {"ChangePitchEventAction", size32<ChangePitchEventAction>(), 44},
  };
  for (const Row& r : rows) EXPECT_EQ(r.size, r.expected) << r.type;
  // Offsets are those of the 32-bit layout, independent of the host. The fade's 12 bytes from 16
  // bring a play to 28; a change has 12 bytes at 16, 12 more at 28, and the flag at 40 padded to
  // 44.
  auto at = [](auto member) { return datacompile::layoutOffsetOf(member, datacompile::layout32()); };
  EXPECT_EQ(at(&EventAction::scope), 4);
  EXPECT_EQ(at(&EventAction::allEmitters), 5);
  EXPECT_EQ(at(&EventAction::delay), 8);
  EXPECT_EQ(at(&EventAction::target), 12);
  EXPECT_EQ(at(&PlayEventAction::fade), 16);
  EXPECT_EQ(at(&ChangeParamEventAction::unused), 16);
  EXPECT_EQ(at(&ChangeParamEventAction::value), 28);
  EXPECT_EQ(at(&ChangeParamEventAction::absolute), 40);
}

// The base classes report kNone and the concrete ones a fixed number. The type id has to equal
// makeRttiDef of the full name, which makes that string part of the type's identity.
TEST(EventActionRecords, KindsAndTypeIds) {
  auto key = datacompile::makeRttiDef;
  EventAction plain;
  PlayEventAction play;
  StopEventAction stop;
  PauseEventAction pause;
  ResumeEventAction resume;
  ChangeParamEventAction change;
  ChangeVolumeEventAction volume;
  ChangePitchEventAction pitch;
  struct Row {
    const EventAction* action;
    std::int32_t kind;
    const char* name;
  } rows[] = {
      {&plain, EventAction::kNone, "sound::engine::EventAction"},
      {&play, 0, "sound::engine::PlayEventAction"},
      {&stop, 1, "sound::engine::StopEventAction"},
      {&pause, 2, "sound::engine::PauseEventAction"},
      {&resume, 3, "sound::engine::ResumeEventAction"},
      {&change, EventAction::kNone, "sound::engine::ChangeParamEventAction"},
      {&volume, 8, "sound::engine::ChangeVolumeEventAction"},
      {&pitch, 12, "sound::engine::ChangePitchEventAction"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.action->kind(), r.kind) << r.name;
    EXPECT_EQ(r.action->typeId(), key(r.name)) << r.name;
  }
  EXPECT_NE(datacompile::recordOf<PlayEventAction>(), nullptr);
  EXPECT_NE(datacompile::recordOf<ChangePitchEventAction>(), nullptr);
}

// Scope 0 accepts the target itself, 1 accepts both nodes, 2 accepts the node that is not the
// target, and the value 3 beyond them accepts neither.
TEST(EventActionRecords, AScopeAcceptsItsTargetItsOthersOrAll) {
  ParamsModifierResource a, b;
  struct Case {
    std::uint8_t scope;
    bool acceptsA, acceptsB;
  } cases[] = {{0, true, false}, {1, true, true}, {2, false, true}, {3, false, false}};
  for (const Case& c : cases) {
    PlayEventAction play;
    play.target = &a;
    play.scope = c.scope;
    EXPECT_EQ(play.accepts(&a), c.acceptsA) << int(c.scope);
    EXPECT_EQ(play.accepts(&b), c.acceptsB) << int(c.scope);
  }
}

// The engine takes its time source as a plain function, so the time lives in a global and not in
// the fixture.
std::uint64_t gClock = 0;
std::uint64_t testClock() { return gClock; }

// The silent device, an engine of 600 slots on a clock the test moves, and a
// project in memory whose sound resources 0 to 3 are test resources, with
// events the test fills.
class EventActions : public soundtest::SilentSound {
 protected:
  void SetUp() override {
    SilentSound::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so the failure has to be
    // checked here before going on.
    if (HasFatalFailure()) return;
    // Set before the engine is created, and added again in at(), so tests can count engine time
    // from 0.
    gClock = 5000;
    sound::SoundEngine::setTimeSource(&testClock);
    engine = sound::SoundEngine::create(600);
    ASSERT_NE(engine, nullptr);
    engine->setProject(&memory.project);
    for (int i = 0; i < 4; ++i) {
      simple[i].soundIndex = static_cast<std::uint32_t>(i);
      simple[i].id = static_cast<std::uint32_t>(i);
    }
    // A fixed seed keeps random draws the same from run to run.
    math::srand15(1);
  }
  void TearDown() override {
    // SetUp may have failed before there was an engine. Otherwise the project is detached first,
    // as it belongs to the fixture, and the engine goes before the device its voices come from.
    if (sound::isEngineCreated()) {
      engine->setProject(nullptr);
      sound::destroyEngine();
    }
    sound::SoundEngine::setTimeSource(nullptr);
    SilentSound::TearDown();
  }
  // An event of these actions; it lives as long as the test.
  const Event* event(std::vector<EventAction*> actions) {
    // The deque keeps earlier elements in place as it grows, so event pointers handed out before
    // stay valid.
    TestEvent& t = events.emplace_back();
    for (EventAction* a : actions) t.pointers.push_back(cstl::Pointer<char>{a});
    // Taken once the pushes are done, because growing the vector would move the array that the
    // event points to.
    t.event.actions = {t.pointers.data(), static_cast<std::uint32_t>(t.pointers.size())};
    return &t.event;
  }
  // Sets engine time to an absolute value in milliseconds and runs one update.
  void at(std::uint32_t engineTime) {
    gClock = 5000 + engineTime;
    engine->update();
  }
  // Counts voices that are sounding; live() also counts paused ones and those in any other state.
  int playing(int sound) const {
    int n = 0;
    for (const TestVoice* v : sounds[sound].live()) n += v->state == TestVoice::kPlaying ? 1 : 0;
    return n;
  }
  int live(int sound) const { return static_cast<int>(sounds[sound].live().size()); }

  TestSoundResource sounds[4];
  // Members are initialized in the order they are declared, so these addresses have to come before
  // the project that is built from them.
  sound::SoundResource* const soundRefs[4] = {&sounds[0], &sounds[1], &sounds[2], &sounds[3]};
  soundtest::MemoryProject<4> memory{soundRefs};
  SimpleAudioResource simple[4];
  struct TestEvent {
    std::vector<cstl::Pointer<char>> pointers;
    Event event;
  };
  std::deque<TestEvent> events;
  sound::SoundEngine* engine = nullptr;
};

TEST_F(EventActions, ADelayedActionRunsInTheFirstUpdateAfterItsTime) {
  PlayEventAction play;
  play.target = &simple[0];
  play.delay = 10;
  std::int32_t slot = engine->createEmitter();
  engine->postEvent(slot, event({&play}));
  EXPECT_EQ(live(0), 0);  // nothing before the update
  // This update takes the event, and the delay counts from here, not from the posting at time 0:
  // the action is due at 1010 and runs once the clock is past that.
  at(1000);
  EXPECT_EQ(live(0), 0);
  at(1010);  // due exactly now: waits
  EXPECT_EQ(live(0), 0);
  at(1011);
  EXPECT_EQ(playing(0), 1);
  EXPECT_TRUE(engine->emitter(slot).pendingActions.empty());
  at(2000);
  EXPECT_EQ(playing(0), 1);  // ran once
}

// Play, stop and play again within one update leave one voice. Had the stop run last, there would
// be none; had it run first, two.
TEST_F(EventActions, ActionsWithoutDelayRunInTheUpdateInArrayOrder) {
  PlayEventAction play;
  play.target = &simple[0];
  StopEventAction stop;
  stop.target = &simple[0];
  std::int32_t slot = engine->createEmitter();
  engine->postEvent(slot, event({&play, &stop}));
  engine->postEvent(slot, event({&play}));
  at(1);
  EXPECT_EQ(playing(0), 1);  // the first event's play was stopped, the second one plays
}

TEST_F(EventActions, RequestsForAReleasedSlotAreDroppedAndItsIndexWaits) {
  PlayEventAction play;
  play.target = &simple[0];
  PlayEventAction later = play;
  later.delay = 100;
  struct Case {
    const char* what;
    bool releaseBeforeUpdate;
  } cases[] = {{"released before the update", true}, {"released with a delayed play queued", false}};
  for (const Case& c : cases) {
    std::int32_t slot = engine->createEmitter();
    engine->postEvent(slot, event({&later}));
    if (c.releaseBeforeUpdate) {
      // The index is held back until an update returns it, so a new emitter made now must get
      // another one.
      engine->releaseEmitter(slot);
      EXPECT_NE(engine->createEmitter(), slot) << c.what;
      at(1);
    } else {
      at(1);
      EXPECT_FALSE(engine->emitter(slot).pendingActions.empty()) << c.what;
      // The release itself empties the pending list, without waiting for an update.
      engine->releaseEmitter(slot);
      EXPECT_TRUE(engine->emitter(slot).pendingActions.empty()) << c.what;
    }
    // Well past the delay of 100, so a play that had survived the release would be heard by now.
    at(500);
    EXPECT_EQ(live(0), 0) << c.what;
  }
}

// A release that lands between an update's taking of the events and of the
// released slots frees the index while the event is still queued; the
// slot's next owner must not hear it.
TEST_F(EventActions, AnEventNeverReachesTheSlotsNextOwner) {
  PlayEventAction play;
  play.target = &simple[0];
  std::int32_t slot = engine->createEmitter();
  engine->postEvent(slot, event({&play}));
  engine->releaseEmitter(slot);
  // Called directly to free the index while the event is still queued, the state that the timing
  // described above would produce.
  engine->returnReleasedSlots();
  // The test proves something just when the same index comes back, hence the assertion.
  ASSERT_EQ(engine->createEmitter(), slot);
  at(1);
  EXPECT_EQ(live(0), 0);
  // The next owner's own events still fire.
  engine->postEvent(slot, event({&play}));
  at(2);
  EXPECT_EQ(playing(0), 1);
}

TEST_F(EventActions, AStopCancelsAQueuedPlayButNotOneOfScopeTwo) {
  struct Case {
    std::uint8_t playScope;
    int playsAfter;
  } cases[] = {{EventAction::kTarget, 0}, {EventAction::kEverything, 0}, {EventAction::kAllButTarget, 1}};
  for (const Case& c : cases) {
    PlayEventAction play;
    play.target = &simple[0];
    play.delay = 500;
    play.scope = c.playScope;
    StopEventAction stop;
    stop.target = &simple[0];
    std::int32_t slot = engine->createEmitter();
    engine->postEvent(slot, event({&play}));
    engine->postEvent(slot, event({&stop}));
    // Both events are taken in this update: the play is queued for 510, then the stop runs and
    // removes it if its scope allows. The update at 1000 shows whether it was still there.
    at(10);
    at(1000);
    EXPECT_EQ(playing(0), c.playsAfter) << int(c.playScope);
    // Silences the emitter so that the next case counts from zero.
    engine->emitter(slot).stopAll();
  }
}

TEST_F(EventActions, AStopOfANodeWithChildrenStopsEveryDescendant) {
  // root -> group -> simple[0], simple[1]; simple[2] plays outside it.
  ParamsModifierResource root, group;
  ParamsModifierResourcePtr rootChildren[] = {{&group}};
  ParamsModifierResourcePtr groupChildren[] = {{&simple[0]}, {&simple[1]}};
  root.children = {rootChildren, 1};
  group.children = {groupChildren, 2};
  // The tree is linked by hand in both directions, children downwards and parent upwards.
  group.parent = &root;
  simple[0].parent = simple[1].parent = &group;
  PlayEventAction plays[3];
  for (int i = 0; i < 3; ++i) plays[i].target = &simple[i];
  StopEventAction stop;
  stop.target = &root;
  std::int32_t slot = engine->createEmitter();
  std::int32_t other = engine->createEmitter();
  engine->postEvent(slot, event({&plays[0], &plays[1], &plays[2]}));
  engine->postEvent(other, event({&plays[0]}));
  at(1);
  // Three voices on the first emitter and one on the second. The stop leaves allEmitters unset, so
  // it concerns the first emitter's voices under root.
  ASSERT_EQ(playing(0) + playing(1) + playing(2), 4);
  engine->postEvent(slot, event({&stop}));
  at(2);
  EXPECT_EQ(playing(0), 1);  // the other emitter's
  EXPECT_EQ(playing(1), 0);
  EXPECT_EQ(playing(2), 1);
  // The nodes belong to the fixture while group is a local, so the links are cut before it goes
  // out of scope.
  simple[0].parent = simple[1].parent = nullptr;
}

TEST_F(EventActions, AStopOfAllEmittersWithAFadeFadesEachThenStops) {
  PlayEventAction play;
  play.target = &simple[0];
  StopEventAction stop;
  stop.target = &simple[0];
  stop.allEmitters = 1;
  // A base of 0.25 seconds with a random range from 0 to 0, hence a fixed length.
  stop.fade = {0.25f, 0, 0};
  std::int32_t a = engine->createEmitter();
  std::int32_t b = engine->createEmitter();
  engine->postEvent(a, event({&play}));
  engine->postEvent(b, event({&play}));
  at(1);
  ASSERT_EQ(playing(0), 2);
  engine->postEvent(a, event({&stop}));
  at(2);
  ASSERT_EQ(live(0), 2);
  // A copy of the list, so that ending fades cannot disturb the loop.
  std::vector<TestVoice*> fading = sounds[0].live();
  for (TestVoice* v : fading) {
    EXPECT_FLOAT_EQ(v->lastFade.seconds, 0.25f);
    // The fade's user data tells the listener what to do at its end, here to stop. Until
    // finishFade reports that end, both voices stay alive.
    EXPECT_EQ(v->lastFade.data, static_cast<std::uint32_t>(kFadeStop));
    v->finishFade();
  }
  at(3);
  EXPECT_EQ(live(0), 0);
}

TEST_F(EventActions, PauseAndResumeReachWhatTheirScopeSays) {
  struct Case {
    std::uint8_t scope;
    int pausedOfTarget, pausedOfOther;
  } cases[] = {{EventAction::kTarget, 1, 0}, {EventAction::kEverything, 1, 1}, {EventAction::kAllButTarget, 0, 0}};
  for (const Case& c : cases) {
    PlayEventAction play0, play1;
    play0.target = &simple[0];
    play1.target = &simple[1];
    PauseEventAction pause;
    pause.target = &simple[0];
    pause.scope = c.scope;
    ResumeEventAction resume;
    resume.target = &simple[0];
    resume.scope = c.scope;
    std::int32_t slot = engine->createEmitter();
    engine->postEvent(slot, event({&play0, &play1}));
    engine->postEvent(slot, event({&pause}));
    at(1);
    // The case played one voice of each sound, so 1 - playing() is 1 when that voice is paused and
    // 0 when it sounds. The stopAll at the end of the loop keeps this true for the next case.
    EXPECT_EQ(1 - playing(0), c.pausedOfTarget) << int(c.scope);
    EXPECT_EQ(1 - playing(1), c.pausedOfOther) << int(c.scope);
    engine->postEvent(slot, event({&resume}));
    at(2);
    EXPECT_EQ(playing(0) + playing(1), 2) << int(c.scope);
    engine->emitter(slot).stopAll();
  }
}

TEST_F(EventActions, AResumeDuringAPausingFadeReachesTheVoice) {
  PlayEventAction play;
  play.target = &simple[0];
  PauseEventAction pause;
  pause.target = &simple[0];
  pause.fade = {1, 0, 0};
  ResumeEventAction resume;
  resume.target = &simple[0];
  resume.fade = {0.5f, 0, 0};
  std::int32_t slot = engine->createEmitter();
  engine->postEvent(slot, event({&play}));
  engine->postEvent(slot, event({&pause}));
  at(1);
  TestVoice* v = sounds[0].newest();
  ASSERT_NE(v, nullptr);
  // The voice is still playing while it fades; the pause is due when a fade with this mark ends.
  EXPECT_EQ(v->lastFade.data, static_cast<std::uint32_t>(kFadePause));
  engine->postEvent(slot, event({&resume}));
  at(2);
  EXPECT_FLOAT_EQ(v->lastFade.seconds, 0.5f);  // faded in again
  EXPECT_FLOAT_EQ(v->lastFade.target, 1);
  // The new fade carries no mark, so its end neither pauses nor stops the voice.
  EXPECT_EQ(v->lastFade.data, 0u);
  EXPECT_EQ(v->state, TestVoice::kPlaying);
}

TEST_F(EventActions, APauseCancelsQueuedResumesAndAResumeQueuedPauses) {
  PlayEventAction play;
  play.target = &simple[0];
  PauseEventAction pause, laterPause;
  pause.target = laterPause.target = &simple[0];
  laterPause.delay = 100;
  ResumeEventAction laterResume;
  laterResume.target = &simple[0];
  laterResume.delay = 100;
  ResumeEventAction resume;
  resume.target = &simple[0];
  std::int32_t slot = engine->createEmitter();
  // The resume is queued for 101 in the first update. The second event's pause runs in that same
  // update and removes it, which is why the voice is still paused at 500.
  engine->postEvent(slot, event({&play, &pause, &laterResume}));
  engine->postEvent(slot, event({&pause}));
  at(1);
  at(500);
  EXPECT_EQ(playing(0), 0);  // the resume went with the second pause
  // The mirror case: the pause queued at 501 for 601 is removed by the resume that follows it, so
  // the voice still plays at 1000.
  engine->postEvent(slot, event({&laterPause}));
  engine->postEvent(slot, event({&resume}));
  at(501);
  at(1000);
  EXPECT_EQ(playing(0), 1);
}

// A change without absolute adds to the node's offset, giving 1, 2, 3 over three runs; an absolute
// one sets it, so 1200 stays 1200 when repeated. The offset lies in the node, not in an emitter.
TEST_F(EventActions, ChangesMoveTheTargetsOffsetsForEveryEmitter) {
  ChangeVolumeEventAction louder;
  louder.target = &simple[0];
  louder.value = {1, 0, 0};
  ChangePitchEventAction pitch;
  pitch.target = &simple[0];
  pitch.value = {1200, 0, 0};
  pitch.absolute = 1;
  std::int32_t slot = engine->createEmitter();
  for (int i = 1; i <= 3; ++i) {
    engine->postEvent(slot, event({&louder}));
    at(static_cast<std::uint32_t>(i));
    EXPECT_FLOAT_EQ(simple[0].volume.offset, static_cast<float>(i));
  }
  for (int i = 0; i < 2; ++i) {
    engine->postEvent(slot, event({&pitch}));
    at(10);
    EXPECT_FLOAT_EQ(simple[0].pitch.offset, 1200);
  }
}

TEST_F(EventActions, AChangeRefreshesEveryLiveInstanceOfTheNode) {
  PlayEventAction play;
  play.target = &simple[0];
  ChangeVolumeEventAction quieter;
  quieter.target = &simple[0];
  quieter.value = {-6, 0, 0};
  quieter.absolute = 1;
  std::int32_t a = engine->createEmitter();
  std::int32_t b = engine->createEmitter();
  engine->postEvent(a, event({&play}));
  engine->postEvent(b, event({&play}));
  at(1);
  // Posted to one emitter, yet the voices of both must follow, because the node they share has
  // changed. At 6 decibels per doubling, -6 is a volume of 0.5.
  engine->postEvent(a, event({&quieter}));
  at(2);
  ASSERT_EQ(live(0), 2);
  for (TestVoice* v : sounds[0].live()) EXPECT_FLOAT_EQ(v->volume, 0.5f);
}

TEST_F(EventActions, AValueRangeIsDrawnAnewOnEachRun) {
  ChangeVolumeEventAction change;
  change.target = &simple[0];
  change.value = {-3, -2, 2};
  change.absolute = 1;
  std::int32_t slot = engine->createEmitter();
  math::srand15(7);
  std::vector<float> expected;
  // The base -3, plus a draw between -2 and 2 in steps of 4 / 1024. A draw of 512 gives -5 + 2 =
  // -3, and results run from -5 to just under -1.
  for (int i = 0; i < 4; ++i) expected.push_back(-3 + -2 + static_cast<float>(math::rand15() & 1023) / 1024.0f * 4);
  // Seeding again lets the engine repeat the sequence drawn above. This holds as long as a run of
  // the action takes exactly one number and nothing else draws in between.
  math::srand15(7);
  for (int i = 0; i < 4; ++i) {
    engine->postEvent(slot, event({&change}));
    at(static_cast<std::uint32_t>(i + 1));
    EXPECT_FLOAT_EQ(simple[0].volume.offset, expected[i]);
  }
}

TEST_F(EventActions, AThirdPlayOfANodeLimitedToTwoMakesNothing) {
  simple[0].maxInstances = 2;
  PlayEventAction play;
  play.target = &simple[0];
  std::int32_t slot = engine->createEmitter();
  // Three separate events in one update, so the limit has to count voices started moments before.
  for (int i = 0; i < 3; ++i) engine->postEvent(slot, event({&play}));
  at(1);
  EXPECT_EQ(playing(0), 2);
  // The refused play does not even ask the resource for a voice.
  EXPECT_EQ(sounds[0].made, 2);
}

TEST_F(EventActions, APlainActionAndAPlayOfNoPlayableNodeDoNothing) {
  ParamsModifierResource group;
  EventAction plain;
  plain.target = &simple[0];
  PlayEventAction play;
  play.target = &group;
  PlayEventAction none;
  std::int32_t slot = engine->createEmitter();
  // One action of no kind, one play whose target is a bare group, and one play with a null target;
  // none may leave an instance behind.
  engine->postEvent(slot, event({&plain, &play, &none}));
  at(1);
  EXPECT_TRUE(engine->emitter(slot).resourceInstances.empty());
}

// Node 0 under a group listens to two parameters; node 1 plays on two emitters.
TEST_F(EventActions, AChangedValueRefreshesWhatItReachesOnceAnUpdate) {
  ParamsModifierResource group;
  ParamsModifierResourcePtr children[] = {{&simple[0]}};
  group.children = {children, 1};
  simple[0].parent = &group;
  cstl::Pointer<char> groupListener[] = {{&group}};
  cstl::Pointer<char> nodeListener[] = {{&simple[0]}};
  GameParameter first, second, own;
  // The ranges reach up to 1, so they take in the values 0.25, 0.5 and 1 that are set below.
  first.max = second.max = own.max = 1;
  first.listeners = {groupListener, 1};
  second.listeners = {nodeListener, 1};
  PlayEventAction play0, play1;
  play0.target = &simple[0];
  play1.target = &simple[1];
  std::int32_t a = engine->createEmitter();
  std::int32_t b = engine->createEmitter();
  // Sound 0 gets two voices here and its third from the other emitter; sound 1 gets one from each.
  // The index checks below rely on this order.
  engine->postEvent(a, event({&play0, &play0, &play1}));
  engine->postEvent(b, event({&play0, &play1}));
  at(1);
  ASSERT_EQ(live(0), 3);
  ASSERT_EQ(live(1), 2);
  // Takes the count of volume settings per voice, to be compared before and after an update.
  auto sets = [this](int sound) {
    std::vector<int> n;
    for (const TestVoice* v : sounds[sound].live()) n.push_back(v->volumeSets);
    return n;
  };
  std::vector<int> before0 = sets(0), before1 = sets(1);
  // Three settings reach node 0, two by way of its listening parent and one directly, yet the
  // update must set its volume once. Node 1 hears neither parameter and stays untouched.
  engine->setGameParameter(&first, 0.5f);
  engine->setGameParameter(&second, 0.5f);
  engine->setGameParameter(&first, 0.25f);
  at(2);
  for (std::size_t i = 0; i < before0.size(); ++i) EXPECT_EQ(sets(0)[i], before0[i] + 1) << i;
  EXPECT_EQ(sets(1), before1);
  // An emitter's own value: only its instances, of every node.
  before0 = sets(0);
  // This parameter has no listeners, and still the emitter's two voices are refreshed: the third
  // of sound 0 and the second of sound 1.
  engine->setEmitterParameter(b, &own, 1);
  at(3);
  const std::vector<TestVoice*>& voices0 = sounds[0].live();
  for (std::size_t i = 0; i < voices0.size(); ++i) EXPECT_EQ(sets(0)[i], before0[i] + (i == 2 ? 1 : 0)) << i;
  EXPECT_EQ(sets(1)[0], before1[0]);
  EXPECT_EQ(sets(1)[1], before1[1] + 1);
  simple[0].parent = nullptr;
}

// A project file whose one event plays its one node after 100 ms.
TEST_F(EventActions, ClearDropsTheQueuedActionsWithTheImageTheyLieIn) {
  SimpleAudioResource node;
  ParamsModifierResourcePtr resources[] = {{&node}};
  PlayEventAction play;
  play.target = &node;
  play.delay = 100;
  cstl::Pointer<char> actions[] = {{&play}};
  Event e;
  e.nameHash = hashName("play_later");
  e.actions = {actions, 1};
  ResourceChain chains[1];
  Project p;
  p.events = {&e, 1};
  p.resources = {resources, 1};
  p.resourceChains = {chains, 1};
  datacompile::ImageWriter writer;
  writer.add(&p);
  // The project refers to the node and the action through pointers, so both objects are given to
  // the writer as well for those pointers to have a place in the image.
  writer.add(&node);
  writer.add(&play);
  soundtest::writeFile(root / "sound.prj", soundtest::blobOf(writer, &p));

  // Detaches the fixture's in-memory project before one is loaded from the file.
  engine->setProject(nullptr);
  ASSERT_TRUE(sound::loadProject("/sound.prj"));
  sound::EmitterHandle h;
  EXPECT_EQ(h.postEvent("play_later"), 0);
  // Takes the event; its action now waits for 101 and points into the loaded image.
  at(1);
  EXPECT_FALSE(engine->emitter(h.id()).pendingActions.empty());
  // Clearing lets the project go, so a queued action left behind would point into freed memory.
  // The emitter survives, with the handle still holding its one reference.
  sound::clearEngine();
  EXPECT_TRUE(engine->emitter(h.id()).pendingActions.empty());
  EXPECT_EQ(engine->emitter(h.id()).refCount.load(), 1);
}

TEST_F(EventActions, AHandlePostsByNameOrHashAndAnUnknownNameStillMakesItsEmitter) {
  PlayEventAction play;
  play.target = &simple[0];
  const Event* e = event({&play});
  // event() hands out a const pointer to an object that is not const itself, so casting it away to
  // give the event a name is allowed.
  const_cast<Event*>(e)->nameHash = hashName("play_thing");
  memory.project.events = {const_cast<Event*>(e), 1};
  sound::EmitterHandle h;
  // The result is 0 for known and unknown names alike, so it does not tell whether anything will
  // play.
  EXPECT_EQ(h.postEvent("no_such_event"), 0);
  EXPECT_NE(h.id(), -1);
  at(1);
  EXPECT_EQ(live(0), 0);
  // hashName folds capitals, so this spelling finds the same event; together with the post by hash
  // it makes two voices.
  EXPECT_EQ(h.postEvent("Play_Thing"), 0);
  EXPECT_EQ(h.postEventByHash(hashName("play_thing")), 0);
  at(2);
  EXPECT_EQ(playing(0), 2);
  // The voices are gone as soon as the handle is released, with no update in between.
  h.release();
  EXPECT_TRUE(sounds[0].live().empty());
}

}  // namespace
