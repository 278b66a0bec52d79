// The fishermen, the people and the importers at fixed 1/60 s steps:
// levelc kinds with animclip clips, a two-polygon navbuild surface, test
// cars behind the vehicles port and a sound log; the importers fed levelc's
// npc records through the scene loader. Scenarios run twice from one seed
// and must leave the same trace.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "anim/clip/clip.h"
#include "anim/event/event.h"
#include "anim/event/fired_events.h"
#include "anim/network/network.h"
#include "anim/network/state_machine_node.h"
#include "core/log/log_level.h"
#include "core/tests/log_capture.h"
#include "game/environment/scene_instance.h"
#include "game/environment/tests/environment_fixture.h"
#include "game/npc/loop_aux_node.h"
#include "game/npc/npc_importers.h"
#include "game/npc/tests/navigation_section.h"
#include "game/npc/tests/npc_fixture.h"
#include "gfx/scene/scene_node.h"
#include "math/random/random.h"
#include "nav/nav_mesh.h"
#include "scene/records/obj_importer.h"
#include "tools/levelc/level_source.h"
#include "tools/scene/scene_writer.h"

namespace game::npc {
namespace {

using envtest::obj;
using npctest::count;
using npctest::Garage;
using npctest::TestCar;

// Loop counts below are in these steps: 60 iterations are one second, so a 2 s clip needs about
// 120 and an event at 1.2 s falls near the 72nd.
constexpr float kStep = 1.0f / 60.0f;
// SetUp() seeds the generator with this as its last act; the fisherman test seeds with it again to
// compare single draws.
constexpr std::uint32_t kSeed = 4321;
constexpr const char* kSplashSound = "play_splash_in_water";

// Stands in for ASSERT_* inside the scenario lambdas: those return a std::string, and a fatal
// assertion expands to a bare return, which does not compile there. It records the failure and
// ends the run with an empty trace. The do/while makes it one statement, so it needs its semicolon
// and nests under an if.
#define REQUIRE(cond)                          \
  do {                                         \
    if (!(cond)) {                             \
      ADD_FAILURE() << "required: " #cond;     \
      return std::string();                    \
    }                                          \
  } while (0)

// Three 10 x 10 cells in a row along x.
const char kSurface[] =
    "point 0 0 0\npoint 0 0 10\npoint 10 0 10\npoint 10 0 0\npoint 20 0 10\npoint 20 0 0\n"
    "point 30 0 10\npoint 30 0 0\n"
    "polygon 0 1 2 3\npolygon 3 2 4 5\npolygon 5 4 6 7\nclass 0.3\n";

// The .obj and .clips names must be keys of levelFiles(), and the prop names are what make()
// passes to kind() and what the records carry as mesh names. There is no prop called pier_a,
// pier_b or nowhere; the fishing point and hiding car tests name those as things that cannot be
// found. Dog01 differs from dog in more than case, so that "dog01" matches neither.
const char kLevel[] = R"(level people
prop fisher fisher.obj create 0
body fisher hull motion=6 mass=0
prop sitter sitter.obj create 0
body sitter hull motion=6 mass=0
prop MAN_02 man.obj create 0
body MAN_02 hull motion=6 mass=0
prop woman01 woman.obj create 0
body woman01 hull motion=6 mass=0
prop sitwoman sitwoman.obj create 0
prop chair chair.obj create 0
prop dog dog.obj create 0
prop Dog01 dog01.obj create 0
prop frog frog.obj create 0
prop mute mute.obj create 0
prop hidecar hidecar.obj create 0
body hidecar hull motion=6 mass=0
prop ground ground.obj
body ground mesh motion=7 mass=0
clips fisher fisher.clips
clips sitter sitter.clips
clips MAN_02 person.clips
clips woman01 woman.clips
clips sitwoman sitwoman.clips
clips hidecar hidecar.clips
)";

// std::to_string writes six decimals, so a duration of 0.5 goes out as 0.500000.
std::string clip(const char* name, float duration, const char* bone, const char* keys) {
  return std::string("clip ") + name + "\n  duration " + std::to_string(duration) + "\n  rate 1\n  keys 2\n" +
         "  translation " + bone + " " + keys + "\nend\n";
}

// All clips of one file share the bone and the key text and differ in name and duration alone,
// since the tests depend on when clips end and not on the pose.
std::string clips(const char* bone, const char* keys, std::vector<std::pair<const char*, float>> list) {
  std::string text = std::string("bones ") + bone + "\n";
  for (auto& [name, duration] : list) text += clip(name, duration, bone, keys);
  return text;
}

std::map<std::string, std::string> levelFiles() {
  // Shared by the man and the woman, so both have the same timing: at 60 steps a second the throw
  // clip lasts 180 steps and the kick clip 90.
  const std::vector<std::pair<const char*, float>> person = {
      {"walk", 1}, {"stand", 1}, {"kick", 1.5f}, {"throw", 3}, {"jump", 1}};
  // The extra small boxes (foot, lhand, rhand, hand, arm) give the clips a named part to move, and
  // the hands are also the bind nodes named in the records. The hiding car's geometry and route
  // lie at z = 100, away from the surface, which ends at z = 10, so it stays clear of the people
  // and their cars.
  return {{"fisher.obj", obj({{"fisher", 0, 1, 0, 0.5f}, {"foot", 0, 0.2f, 0.3f, 0.1f}})},
          {"sitter.obj", obj({{"sitter", 0, 1, 0, 0.5f}, {"lhand", 0.8f, 1, 0, 0.1f}, {"rhand", -0.8f, 1, 0, 0.1f}})},
          {"man.obj", obj({{"MAN_02", 0, 1, 0, 0.5f}, {"hand", 0, 1, 0.8f, 0.1f}})},
          {"woman.obj", obj({{"woman01", 0, 1, 0, 0.5f}, {"hand", 0, 1, 0.8f, 0.1f}})},
          {"sitwoman.obj", obj({{"sitwoman", 0, 1, 0, 0.5f}, {"arm", 0, 1, 0.3f, 0.1f}})},
          {"chair.obj", obj({{"chair", 0, 0.5f, 0, 0.5f}})},
          {"dog.obj", obj({{"dog", 0, 0.5f, 0, 0.5f}})},
          {"dog01.obj", obj({{"Dog01", 0, 0.5f, 0, 0.5f}})},
          {"frog.obj", obj({{"frog", 0, 0.1f, 0, 0.1f}})},
          {"mute.obj", obj({{"mute", 0, 0.1f, 0, 0.1f}})},
          {"hidecar.obj", obj({{"hidecar", 0, 0.5f, 100, 0.5f}})},
          {"ground.obj", obj({{"ground", 100, -150, 0, 150}})},
          {"fisher.clips", clips("foot", "0 0 0.3",
                                 {{"walk", 1}, {"stand_c", 1}, {"kick_right", 2}, {"kick_left", 2}, {"jump", 1},
                                  {"fishing_breathe", 2}, {"stand", 1}, {"stand_b", 1}})},
          {"sitter.clips",
           clips("lhand", "0.8 0 0", {{"stand", 1}, {"kick_right", 2}, {"kick_left", 2}, {"jump", 1}, {"fall", 1}})},
          {"person.clips", clips("hand", "0 0 0.8", person)},
          {"woman.clips", clips("hand", "0 0 0.8", person)},
          {"sitwoman.clips", clips("arm", "0 0 0.3",
                                   {{"sit_idle", 1}, {"sitStart", 0.5f}, {"sitRotate", 0.5f}, {"sit", 1}, {"sitEnd", 0.5f}})},
          {"hidecar.clips", "bones hidecar\nclip route\n  duration 4\n  rate 0.25\n  keys 2\n"
                            "  translation hidecar 0 0.5 100  40 0.5 100\nend\n"}};
}

const std::vector<std::string>& soundNames() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid
  // through the repeated SetUp() calls of the importer test.
  static const std::vector<std::string> names = {
      StandingFisherman::kHurtSound,        StandingFisherman::kHitSound,     StandingFisherman::kKickSound,
      StandingFisherman::kStopSounds,       SittingFisherman::kThrowSound,    WalkingNPC::kWomanVoice.hurt,
      WalkingNPC::kManVoice.throwVehicle,   WalkingNPC::kWomanVoice.throwVehicle, WalkingNPC::kManVoice.kickVehicle,
      WalkingNPC::kWomanVoice.kickVehicle,  kSplashSound,                     HidingCar::kPassBySound,
      HidingCar::kStopPassBySound};
  return names;
}

// Matrices here are laid out for row vectors: the translation sits in the fourth row, the same
// place placedAt() writes it. The w of 0 makes the result a plain offset.
math::Vector4 translationOf(const math::Matrix44& m) { return {m.m[3][0], m.m[3][1], m.m[3][2], 0}; }

// Hexadecimal floats lose no bits, so two traces match only if the runs agree exactly; a decimal
// print with few digits would hide small drift. The sign of zero shows too: -0 and 0 give
// different text.
std::string hex(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%a", static_cast<double>(v));
  return b;
}
// Leaves w out, so vectors that differ in w alone compare as equal.
std::string where(const math::Vector4& v) { return hex(v.x) + "," + hex(v.y) + "," + hex(v.z); }

// Reads the first state machine of the network. A null network, one with no machine or a machine
// with no current state gives "-", so a trace can be built at any moment.
std::string stateOf(const anim::Network* n) {
  const anim::StateMachineNode* m = n ? n->stateMachines().head() : nullptr;
  return m && m->currentState() ? m->currentState()->name() : "-";
}

// Identity rotation with the position in the fourth row, so the object keeps its unrotated facing,
// forward along +z.
math::Matrix44 placedAt(float x, float y, float z) { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}}; }

class TestStandingFisherman : public StandingFisherman {
 public:
  using StandingFisherman::StandingFisherman;
  // Assigns the state alone: no transition runs, and neither the network nor the timers are
  // touched. That is enough to choose which state a knock interrupts, but the animation does not
  // match until the next real transition.
  void force(State s) { state_ = s; }
};

class TestWalkingNPC : public WalkingNPC {
 public:
  using WalkingNPC::WalkingNPC;
};

// The described-record importers, a scene of the kinds, and the NPC
// importers over them; records arrive through loaders of their own.
class PeopleTest : public npctest::ScenarioTest {
 protected:
  void SetUp() override {
    EnvironmentSceneTest::SetUp();
    // A fatal assertion inside the base SetUp() returns from that function only, so the failure
    // has to be checked here before anything is built on a half-made scene.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(sei::createImporter<DescrPeopleEIData>());
    ASSERT_TRUE(sei::createImporter<DescrSeagullEIData>());
    ASSERT_TRUE(sei::createImporter<DescrHidingCarEIData>());
    ASSERT_TRUE(sei::createImporter<DescrDogEIData>());
    ASSERT_TRUE(sei::createImporter<DescrFrogEIData>());
    ASSERT_TRUE(sei::createImporter<DescrStandingFishermanEIData>());
    ASSERT_TRUE(sei::createImporter<DescrSittingFishermanEIData>());
    // The mesh must exist before navigation.load() adds the surface to it; TearDown() unloads the
    // section before it destroys the mesh.
    ASSERT_TRUE(nav::NavMesh::create());
    ASSERT_EQ(loadLevel(kLevel, levelFiles()), 0);
    navigation.load(kSurface);
    garage = std::make_unique<Garage>();
    sounds = std::make_unique<npctest::SoundLog>(soundNames());
    ASSERT_TRUE(sounds->ok);
    ASSERT_TRUE(createNPCImporters());
    // Seeded last, so that numbers drawn during the setup cannot shift the sequence a test sees.
    math::srand15(kSeed);
  }
  // Roughly the reverse of SetUp(). The objects go first because they hold raw pointers to their
  // records; the loaders go next, while the NPC importers still exist to drop the NPCs made from
  // the released records; the described-record importers go after the NPC importers built over
  // them. The importer test also calls this by hand between its cases, so it must leave the
  // fixture ready for another SetUp().
  void TearDown() override {
    objects.clear();
    loaders.clear();
    destroyNPCImporters();
    garage.reset();
    sounds.reset();
    navigation.unload();
    nav::NavMesh::destroy();
    sei::destroyImporter<DescrPeopleEIData>();
    sei::destroyImporter<DescrSeagullEIData>();
    sei::destroyImporter<DescrHidingCarEIData>();
    sei::destroyImporter<DescrDogEIData>();
    sei::destroyImporter<DescrFrogEIData>();
    sei::destroyImporter<DescrStandingFishermanEIData>();
    sei::destroyImporter<DescrSittingFishermanEIData>();
    EnvironmentSceneTest::TearDown();
  }
  // Copies the record to the heap, because the object is given a raw pointer and the callers pass
  // temporaries or locals. The fixture owns both; the returned reference dies at the next
  // objects.clear(). kindName must be a prop of kLevel.
  template <typename T, typename R>
  T& make(const R& record, const char* kindName) {
    auto* r = new R(record);
    // The deleter casts back to R: deleting through void* is undefined, and the vector mixes
    // record types. A lambda without captures converts to the plain function pointer the element
    // type asks for.
    records.emplace_back(r, [](void* p) { delete static_cast<R*>(p); });
    auto* o = new T(r, kind(kindName));
    objects.emplace_back(o);
    return *o;
  }

  // The npc blocks of a level text through levelc, into a scene of their
  // own loaded on a loader of its own; the load's result.
  std::int32_t loadRecords(const std::string& blocks) {
    levelc::LevelSource source;
    std::string error;
    // The blocks have no header of their own, so a level line is put in front. EXPECT is used
    // since the function returns a value and ASSERT would not compile.
    EXPECT_TRUE(levelc::parseLevel("level records\n" + blocks, &source, &error)) << error;
    tools::scene::SceneWriter w;
    std::vector<std::uint16_t> roots;
    for (const levelc::NpcRecord& npc : source.npcs)
      roots.push_back(w.addSection({npc.type, npc.versionWord, 0, 0, {}, npc.bytes}));
    // All sections are listed as roots, in block order, because no other section refers to them.
    w.setRootDependencies(roots);
    // Numbered by the loaders held, so a second load in one test writes records1.sbf beside
    // records0.sbf. The same number is the index a test uses to release that load, as in
    // loaders[0].reset().
    std::string name = "records" + std::to_string(loaders.size()) + ".sbf";
    write(w, name);
    // Kept in the fixture because destroying the loader releases its records and the NPCs made
    // from them.
    loaders.push_back(std::make_unique<sbf2::SBF_LOADER_FAST>(0, 0));
    EXPECT_EQ(loaders.back()->LoadPrimarySBF(name.c_str()), 1);
    return run(*loaders.back());
  }

  // Every update comes before the one physics step and every postPhysics after it, so no object
  // sees a world that others have already seen advance. A car parked before frame() is therefore
  // noticed within that same frame().
  void frame() {
    for (auto& o : objects) o->update(kStep);
    for (auto* o : extra) o->update(kStep);
    PhysicsWorld::get()->stepWorldOnce();
    for (auto& o : objects) o->postPhysics(kStep);
    for (auto* o : extra) o->postPhysics(kStep);
  }
  TestCar& car(float x, float z) { return garage->car(x, 0.5f, z); }

  // The braces zero the fields that are not set. kickRadius 4 reaches the cars placed 3.5 m away,
  // and the two marker names match nothing in kLevel, so he has points to draw but none he can
  // walk to.
  static StandingFishermanEIData fisherRecord() {
    StandingFishermanEIData r{};
    std::strcpy(r.meshName, "fisher");
    r.walkTime = 1;
    r.fishingTime = 5;
    std::strcpy(r.fishingPointMarkerNames[0], "pier_a");
    std::strcpy(r.fishingPointMarkerNames[1], "pier_b");
    r.fishingPointMarkerNameCount = 2;
    r.walkSpeed = 1.5f;
    r.radius = 0.3f;
    r.rotationSpeed = 90;
    r.kickAngleXZ = 30;
    r.kickAngleY = 20;
    r.kickSpeed = 2;
    r.kickRadius = 4;
    r.kickImpulse = 3000;
    r.maximumVehicleYDist = 10;
    r.hitSpeed = 100;
    r.animationMixTime = 0.2f;
    // 100 s is 6000 steps, longer than the loops that use this value, so he does not start walking
    // in the middle of a kick or knock test. The walking test lowers it to 0.1 s, about 6 steps.
    r.standTime = 100;
    return r;
  }
  // The car tests lean on these distances: 2.5 m is inside throwRadius 3, 10 m is inside
  // respawnRadius 20 and 35 m is outside it, and a car 60 m up is beyond maximumVehicleYDist 10.
  static SittingFishermanEIData sitterRecord() {
    SittingFishermanEIData r{};
    std::strcpy(r.meshName, "sitter");
    std::strcpy(r.throwLBindNode, "lhand");
    std::strcpy(r.throwRBindNode, "rhand");
    r.throwAngleXZ = 40;
    r.throwAngleY = 30;
    r.throwSpeed = 2;
    r.throwRadius = 3;
    r.throwImpulse = 4000;
    r.maximumVehicleYDist = 10;
    // Together with fallSpeed this makes two bands: a hit of 7 lies between 5 and 10 and staggers
    // him, a hit of 15 is over 10 and knocks him off.
    r.hitSpeed = 5;
    r.fallSpeed = 10;
    r.respawnRadius = 20;
    r.animationMixTime = 0.2f;
    return r;
  }
  // One record serves walking and sitting people; the chair and fearRadius matter to the sitting
  // ones. A car 3 m away is inside fearRadius 5.
  static PeopleEIData personRecord(const char* mesh) {
    PeopleEIData r{};
    std::strcpy(r.meshName, mesh);
    std::strcpy(r.throwBindNode, "hand");
    r.walkSpeed = 1.5f;
    r.radius = 0.3f;
    r.rotationSpeed = 180;
    r.throwAngle = 30;
    r.throwSpeed = 5;
    // Smaller than kickRadius on purpose of the tests: at 2.5 m a slow car is in reach of both and
    // gets thrown, at 3.5 m it is in reach of the kick alone.
    r.throwRadius = 3;
    r.throwImpulse = 4000;
    r.kickAngle = 20;
    r.kickSpeed = 5;
    r.kickRadius = 4;
    r.kickImpulse = 3000;
    r.maximumVehicleYDist = 10;
    r.hitSpeed = 100;
    r.animationMixTime = 0.2f;
    r.standTime = 100;
    std::strcpy(r.chairMeshName, "chair");
    r.fearRadius = 5;
    return r;
  }

  npctest::NavigationSection navigation;
  std::unique_ptr<Garage> garage;
  std::unique_ptr<npctest::SoundLog> sounds;
  // Declared before objects, so that on destruction, which runs in reverse order, the records
  // outlive the objects pointing at them. The function pointer is the deleter that knows the real
  // type.
  std::vector<std::unique_ptr<void, void (*)(void*)>> records;
  std::vector<std::unique_ptr<EnvironmentObject>> objects;
  // Made by the importers, which own them.
  std::vector<EnvironmentObject*> extra;
  // Releasing one is how a test takes records away; an entry may be reset to null in place so that
  // the other indexes hold.
  std::vector<std::unique_ptr<sbf2::SBF_LOADER_FAST>> loaders;
};

// ---- LoopAuxNode ----

TEST(LoopAuxNodeTest, TenLoopsOfATwoSecondClipRaiseTheEventEveryTwentySeconds) {
  // Ten loops of 2 s make 20 s, or 1200 steps, between events.
  anim::Clip clip(anim::kClipUniform, 2.0f, 0, 0, -1);
  LoopAuxNode node(&clip, nullptr, "fishing1Finished", 10);
  anim::FiredEvents fired(8);
  std::vector<int> frames;
  // 61 s is 3660 steps: room for the events at 1200, 2400 and 3600 with a margin, but not for a
  // fourth at 4800.
  for (int f = 1; f <= 61 * 60; ++f) {
    // Cleared at each step so that contains() answers for this step alone; otherwise one event
    // would be counted on all later steps.
    fired.clear();
    node.evaluate(nullptr, fired, kStep);
    if (fired.contains("fishing1Finished")) frames.push_back(f);
  }
  ASSERT_EQ(frames.size(), 3u);
  // One step of slack, because adding 1/60 in floats may cross the clip's end a step early or
  // late.
  EXPECT_NEAR(frames[0], 1200, 1);
  EXPECT_NEAR(frames[1], 2400, 1);
  EXPECT_NEAR(frames[2], 3600, 1);
  // Reset counts from 0 again; the clone copies loops and name, counting from 0.
  for (int f = 0; f < 300; ++f) {
    fired.clear();
    node.evaluate(nullptr, fired, kStep);
  }
  // About 6 s have passed since the third event (60 steps left over plus 300), some three loops,
  // so the count is above 0 and still short of 10.
  EXPECT_GT(node.count(), 0);
  std::unique_ptr<anim::Node> copy(node.clone(nullptr));
  auto* loop = static_cast<LoopAuxNode*>(copy.get());
  EXPECT_EQ(loop->loops(), 10);
  EXPECT_STREQ(loop->eventName(), "fishing1Finished");
  EXPECT_EQ(loop->count(), 0);
  // The clone needs an inner node of its own; sharing one would let two networks advance the same
  // clip.
  EXPECT_NE(loop->inner(), node.inner());
  EXPECT_EQ(loop->typeName(), datacompile::makeRttiDef(anim::Node::kRttiName));
  node.reset();
  EXPECT_EQ(node.count(), 0);
}

// ---- Standing fisherman ----

TEST_F(PeopleTest, StandingFishermanWithNoReachableFishingPointStandsAndWalksAgain) {
  // Run twice from one seed by twice(), which compares the returned traces.
  twice([&]() -> std::string {
    std::string trace;
    StandingFishermanEIData r = fisherRecord();
    r.standTime = 0.1f;
    TestStandingFisherman& f = make<TestStandingFisherman>(r, "fisher");
    f.placeAt({15, 0, 5, 0});
    REQUIRE(f.placed());
    int restarts = 0;
    float last = f.phaseTimer();
    for (int i = 0; i < 600; ++i) {
      frame();
      EXPECT_NE(f.state(), StandingFisherman::kToFishing);
      // The timer runs down, so a value above the last step's means it was set anew. It must then
      // read exactly walkTime, with no step taken off yet, and he must be back in idle instead of
      // heading for a fishing point.
      if (f.phaseTimer() > last) {
        ++restarts;
        EXPECT_EQ(f.phaseTimer(), r.walkTime);
        EXPECT_EQ(f.state(), StandingFisherman::kIdle);
      }
      last = f.phaseTimer();
      trace += std::to_string(f.state()) + where(f.position());
    }
    EXPECT_GE(restarts, 2) << "a new walk time each time it ran out";
    // With no names he never draws one.
    StandingFishermanEIData none = fisherRecord();
    none.fishingPointMarkerNameCount = 0;
    TestStandingFisherman& g = make<TestStandingFisherman>(none, "fisher");
    g.placeAt({15, 0, 5, 0});
    // Seeding before and after compares the first number drawn after the call with the first
    // number of the seed. One hidden draw inside chooseFishingPoint() would shift the sequence by
    // one and show here.
    math::srand15(kSeed);
    EXPECT_FALSE(g.chooseFishingPoint());
    int next = math::rand15();
    math::srand15(kSeed);
    EXPECT_EQ(next, math::rand15()) << "count 0 draws nothing";
    return trace;
  });
}

TEST_F(PeopleTest, StandingFishermanGetsUpIntoWhatTheKnockInterrupted) {
  twice([&]() -> std::string {
    std::string trace;
    struct Case {
      // A knocked fisherman resumes fishing, with the network in "fishing3", but an interrupted
      // walk is not resumed: he ends up in idle.
      StandingFisherman::State before, after;
      const char* animation;
    } cases[] = {{StandingFisherman::kFishing, StandingFisherman::kFishing, "fishing3"},
                 {StandingFisherman::kWalk, StandingFisherman::kIdle, "idle"}};
    for (const Case& k : cases) {
      TestStandingFisherman& f = make<TestStandingFisherman>(fisherRecord(), "fisher");
      f.placeAt({5, 0, 5, 0});
      f.force(k.before);
      // take() returns the log and empties it, so the next take() holds just what onHit() played.
      sounds->take();
      EXPECT_TRUE(f.canBeHit());
      f.onHit(20);
      EXPECT_EQ(f.state(), StandingFisherman::kJump);
      // While he is in the air he cannot be hit again, so one collision lasting several steps
      // knocks him once.
      EXPECT_FALSE(f.canBeHit());
      EXPECT_EQ(stateOf(f.network()), "jump");
      EXPECT_EQ(sounds->take(),
                (std::vector<std::string>{StandingFisherman::kHurtSound, StandingFisherman::kHitSound}));
      // Two seconds at most for a jump clip of one; the state check ends the loop early, and the
      // expectation below fails if he never lands.
      for (int i = 0; i < 120 && f.state() == StandingFisherman::kJump; ++i) frame();
      EXPECT_EQ(f.state(), k.after);
      EXPECT_EQ(stateOf(f.network()), k.animation);
      trace += std::to_string(f.state()) + where(f.direction());
      // Removes him before the next case places another in the same spot. The reference f is dead
      // from here on.
      objects.clear();
    }
    return trace;
  });
}

// The side is the sign of y in h x t, with heading h = (1, 0, 0) and t from him to the car, y =
// hz*tx - hx*tz. For the car at z 8.5, t = (0, 0, 3.5) gives -3.5 and the right kick; at z 1.5 it
// gives +3.5 and the left. Straight ahead gives 0, which counts as right.
TEST_F(PeopleTest, StandingFishermanKicksLeftOnlyWhenTheCarIsOnHisLeft) {
  struct Case {
    const char* what;
    float x, z;
    StandingFisherman::State kick;
  } cases[] = {{"ahead: h x t has y 0", 8.5f, 5, StandingFisherman::kKickR},
               {"along +z: y negative", 5, 8.5f, StandingFisherman::kKickR},
               {"along -z: y positive", 5, 1.5f, StandingFisherman::kKickL}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TestStandingFisherman& f = make<TestStandingFisherman>(fisherRecord(), "fisher");
    f.placeAt({5, 0, 5, 0});
    // The cases assume a heading of exactly +x. The compare is on bits, so a tiny turn, which
    // could tip the straight-ahead case to the left, fails here first.
    ASSERT_EQ(where(f.direction()), where({1, 0, 0, 0}));
    // Held still, so that the side is exactly as placed.
    TestCar& c = garage->car(k.x, 0.5f, k.z, platform::physics::kMotionFixed);
    sounds->take();
    frame();
    EXPECT_EQ(f.state(), k.kick);
    EXPECT_EQ(f.previousState(), StandingFisherman::kIdle);
    EXPECT_EQ(sounds->take(), std::vector<std::string>{StandingFisherman::kKickSound});
    // "kickPerformed" at 1.2 s kicks the car; once it is gone "kickFinished" brings him back.
    int performed = -1;
    // The kick began in the frame() above, so 1.2 s, or 72 steps, later is index 71 of this loop.
    // It ends when the car receives its first sound.
    for (int i = 0; i < 200 && c.sounds.empty(); ++i) {
      frame();
      performed = i;
    }
    EXPECT_NEAR(performed, 71, 2);
    EXPECT_EQ(c.sounds, std::vector<std::string>{TargetingNpcBase::kKickSound});
    // Well out of kickRadius, so that when the kick ends he returns to idle and does not start
    // another.
    Garage::park(c, 50, 0.5f, 50);
    for (int i = 0; i < 200 && f.state() == k.kick; ++i) frame();
    EXPECT_EQ(f.state(), StandingFisherman::kIdle);
    objects.clear();
    garage->clear();
  }
}

// ---- Sitting fisherman ----

TEST_F(PeopleTest, SittingFishermanFallsSplashesOnceAndComesBackOnlyWhenCarsAreFar) {
  twice([&]() -> std::string {
    std::string trace;
    SittingFisherman& s = make<SittingFisherman>(sitterRecord(), "sitter");
    s.setTransform(placedAt(5, 1, 5));
    EXPECT_EQ(s.state(), SittingFisherman::kIdle);
    EXPECT_NEAR(s.referencePoint().x, 5, 1e-4f);
    EXPECT_NE(s.throwLNode(), nullptr);
    EXPECT_NE(s.throwRNode(), nullptr);
    // One whole fall: drops earlier sounds, hits him above fallSpeed, steps until he vanishes and
    // returns what was heard. He is back in idle as soon as he is hidden, so visibility and not
    // the state tells whether he is away.
    auto fall = [&] {
      sounds->take();
      s.onHit(15);
      EXPECT_EQ(s.state(), SittingFisherman::kFall);
      for (int i = 0; i < 120 && s.isVisible(); ++i) frame();
      EXPECT_FALSE(s.isVisible());
      EXPECT_EQ(s.state(), SittingFisherman::kIdle);
      return sounds->take();
    };
    std::vector<std::string> heard = fall();
    EXPECT_EQ(count(heard, kSplashSound), 1);
    EXPECT_EQ(count(heard, SittingFisherman::kHurtSound), 1);
    // No car at all: he stays away.
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_FALSE(s.isVisible());
    // A car 10 m off, inside respawnRadius: still away; one 60 m up is no car of his.
    TestCar& near = car(15, 5);
    // Held fixed, or it would drop towards him during the wait. It stands right over him and stays
    // there for the next check too, so his return also shows that a car beyond the height limit
    // does not keep him away.
    TestCar& above = garage->car(5, 60, 5, platform::physics::kMotionFixed);
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_FALSE(s.isVisible());
    // Farther than respawnRadius: back.
    Garage::park(near, 40, 0.5f, 5);
    frame();
    EXPECT_TRUE(s.isVisible());
    trace += where(s.referencePoint());
    (void)above;
    // A second fall makes no splash.
    garage->clear();
    EXPECT_EQ(count(fall(), kSplashSound), 0);
    // A hit below fallSpeed staggers him.
    s.setVisible(true);
    s.onHit(7);
    EXPECT_EQ(s.state(), SittingFisherman::kHit);
    return trace;
  });
}

TEST_F(PeopleTest, SittingFishermanThrowsACarWithTheHandOnItsSide) {
  // The side rule is the one of the standing fisherman with f = (0, 0, 1): the car at +x gives y =
  // fz*tx = 2.5, positive, so the left hand. That hand is modelled at x = +0.8, the car's side.
  twice([&]() -> std::string {
    std::string trace;
    SittingFisherman& s = make<SittingFisherman>(sitterRecord(), "sitter");
    s.setTransform(placedAt(5, 1, 5));
    // His forward is +z; a car at +x is on the side where f x t points up.
    TestCar& c = car(7.5f, 5);
    sounds->take();
    frame();
    EXPECT_EQ(s.state(), SittingFisherman::kThrowL);
    EXPECT_EQ(sounds->take(), std::vector<std::string>{SittingFisherman::kThrowSound});
    for (int i = 0; i < 60 && s.state() == SittingFisherman::kThrowL; ++i) frame();
    EXPECT_EQ(s.state(), SittingFisherman::kCarryL);
    // The car hangs from the bind node, so it must be the node of the hand that started the throw.
    EXPECT_EQ(s.bindNode(), s.throwLNode());
    EXPECT_TRUE(c.held);
    // Traces the car's path while it is carried, so that the carry, and not just the outcome, has
    // to repeat exactly in the second run.
    for (int i = 0; i < 200 && c.held; ++i) {
      frame();
      trace += where(translationOf(physics::toMatrix44(c.chassis->transform())));
    }
    EXPECT_FALSE(c.held) << "thrown";
    for (int i = 0; i < 120 && s.state() != SittingFisherman::kIdle; ++i) frame();
    EXPECT_EQ(s.state(), SittingFisherman::kIdle);
    return trace;
  });
}

// ---- People ----

TEST_F(PeopleTest, APersonThrowsACarSlowAndNearEnoughForBothAndSpeaksWithItsVoice) {
  twice([&]() -> std::string {
    std::string trace;
    TestWalkingNPC& man = make<TestWalkingNPC>(personRecord("MAN_02"), "MAN_02");
    man.placeAt({5, 0, 5, 0});
    // Compares addresses: the voice has to be the shared table itself and not one with equal
    // contents.
    EXPECT_EQ(&man.voice(), &WalkingNPC::kManVoice);
    // 2.5 m away and at rest: within both throwRadius 3 and kickRadius 4 and below both speed
    // limits, so the test shows that the throw wins.
    TestCar& c = car(7.5f, 5);
    sounds->take();
    frame();
    EXPECT_EQ(man.state(), WalkingNPC::kThrow);
    EXPECT_EQ(sounds->take(), std::vector<std::string>{WalkingNPC::kManVoice.throwVehicle});
    for (int i = 0; i < 100 && man.state() == WalkingNPC::kThrow; ++i) frame();
    EXPECT_EQ(man.state(), WalkingNPC::kCarry);
    EXPECT_TRUE(c.held);
    for (int i = 0; i < 200 && man.state() != WalkingNPC::kIdle; ++i) {
      frame();
      trace += where(translationOf(physics::toMatrix44(c.chassis->transform())));
    }
    EXPECT_FALSE(c.held);
    EXPECT_EQ(man.state(), WalkingNPC::kIdle);

    // No frame() runs after she is placed, so her state and the two sounds come from onHit()
    // alone.
    TestWalkingNPC& woman = make<TestWalkingNPC>(personRecord("woman01"), "woman01");
    woman.placeAt({15, 0, 5, 0});
    EXPECT_EQ(&woman.voice(), &WalkingNPC::kWomanVoice);
    sounds->take();
    REQUIRE(woman.canBeHit());
    woman.onHit(10);
    EXPECT_EQ(woman.state(), WalkingNPC::kJump);
    EXPECT_EQ(sounds->take(), (std::vector<std::string>{WalkingNPC::kHitSound, WalkingNPC::kWomanVoice.hurt}));
    return trace;
  });
}

TEST_F(PeopleTest, APersonWhoseTargetLeftBeforeTheGrabGrabsNothing) {
  TestWalkingNPC& man = make<TestWalkingNPC>(personRecord("MAN_02"), "MAN_02");
  man.placeAt({5, 0, 5, 0});
  TestCar& c = car(7.5f, 5);
  frame();
  ASSERT_EQ(man.state(), WalkingNPC::kThrow);
  // 14 m away, after the throw has begun but before the grab, so the target has to be checked
  // again at the moment of grabbing.
  Garage::park(c, 19, 0.5f, 5);
  sounds->take();
  for (int i = 0; i < 100 && man.state() == WalkingNPC::kThrow; ++i) frame();
  EXPECT_EQ(man.state(), WalkingNPC::kIdle);
  EXPECT_FALSE(c.held);
  // A grab would have placed the car in his hand. Garage::park() does not add to this count, so 0
  // means he never moved it.
  EXPECT_EQ(c.placements, 0);
  EXPECT_EQ(count(sounds->take(), WalkingNPC::kStopSounds), 1);
  // A slow car only within kicking reach is kicked.
  Garage::park(c, 8.5f, 0.5f, 5);
  // At 3.5 m the car is past throwRadius 3 but within kickRadius 4.
  frame();
  EXPECT_EQ(man.state(), WalkingNPC::kKick);
}

TEST_F(PeopleTest, ASittingPersonStaysScaredBesideACarAndSitsDownFromFearedIdle) {
  twice([&]() -> std::string {
    std::string trace;
    SittingNPC& p = make<SittingNPC>(personRecord("sitwoman"), "sitwoman");
    REQUIRE(p.chair() != nullptr);
    p.placeFacing({5, 0, 5, 0}, {0, 0, 1, 0});
    EXPECT_EQ(where(translationOf(p.chair()->instance()->root->world)),
              where(translationOf(p.instance()->root->world)))
        << "the chair stands where she sits";
    // 3 m from her, inside fearRadius 5.
    TestCar& c = car(8, 5);
    // Startled and scared take a step each here because the network is in idle and accepts
    // "fearedTo" at once. The later part of the test shows the wait when it is not.
    frame();
    EXPECT_EQ(p.state(), SittingNPC::kStartled);
    frame();
    EXPECT_EQ(p.state(), SittingNPC::kScared);
    EXPECT_EQ(stateOf(p.network()), "fearedTo");
    for (int i = 0; i < 120; ++i) frame();
    EXPECT_EQ(p.state(), SittingNPC::kScared) << "the car stays";
    EXPECT_EQ(stateOf(p.network()), "fearedIdle");
    // Leaving just after she was startled again: she sits down once "fearedIdle" is reached.
    Garage::park(c, 30, 0.5f, 30);
    frame();
    EXPECT_EQ(p.state(), SittingNPC::kCalming);
    frame();
    EXPECT_EQ(p.state(), SittingNPC::kCalm);
    EXPECT_EQ(stateOf(p.network()), "fearedFrom");
    // Back at once: startled, but "fearedTo" waits until the network is back in idle.
    Garage::park(c, 8, 0.5f, 5);
    // The car came back while "fearedFrom" was still playing, so she stays startled until the
    // network can take the request. More than 5 steps proves a wait, against the single step of
    // the first scare.
    int startled = 0;
    for (int i = 0; i < 120 && p.state() != SittingNPC::kScared; ++i) {
      frame();
      startled += p.state() == SittingNPC::kStartled;
    }
    EXPECT_EQ(p.state(), SittingNPC::kScared);
    EXPECT_GT(startled, 5);
    Garage::park(c, 30, 0.5f, 30);
    // The car leaves in the step she became scared, with "fearedTo" barely begun. The request to
    // sit down is refused until "fearedIdle", so she spends over 30 steps, half a second, calming,
    // against one step earlier.
    int calming = 0;
    for (int i = 0; i < 200 && p.state() != SittingNPC::kCalm; ++i) {
      frame();
      if (p.state() == SittingNPC::kCalming) {
        ++calming;
        EXPECT_NE(stateOf(p.network()), "fearedIdle") << "fearedIdle takes the request at once";
      }
      trace += std::to_string(p.state()) + stateOf(p.network());
    }
    EXPECT_GT(calming, 30) << "refused until the network reached fearedIdle";
    EXPECT_EQ(p.state(), SittingNPC::kCalm);
    return trace;
  });
}

TEST_F(PeopleTest, ASittingPersonWhoseChairIsGoneDestroysNothingTwice) {
  SittingNPC& p = make<SittingNPC>(personRecord("sitwoman"), "sitwoman");
  ASSERT_NE(p.chair(), nullptr);
  // Counts her and her chair as two objects, hence the -1 after the chair is deleted and the -2
  // after both are gone.
  const std::uint32_t before = environment().count();
  // Deleted behind her back. She must then report no chair, because her destructor would otherwise
  // delete it a second time.
  delete p.chair();
  EXPECT_EQ(p.chair(), nullptr);
  EXPECT_EQ(environment().count(), before - 1);
  objects.clear();
  EXPECT_EQ(environment().count(), before - 2);
  // A chair still listed goes with her.
  make<SittingNPC>(personRecord("sitwoman"), "sitwoman");
  EXPECT_EQ(environment().count(), before);
  objects.clear();
  // Only she is in the objects list, so a drop by two shows that she took her chair with her.
  EXPECT_EQ(environment().count(), before - 2);
}

// ---- Importers ----

std::string dogBlock(const char* mesh, float radius) {
  // 0.3f is written as 0.300000 and reads back as the same float, which lets a case below compare
  // the radius with EXPECT_EQ.
  return std::string("npc Dog ") + mesh + "\nradius " + std::to_string(radius) + "\nstandTime 100\nend\n";
}

TEST_F(PeopleTest, ImportersKeepMakeAndDestroyTheirNPCs) {
  testing_output::LogCapture traces{"trace", vel::MSG_INFO};
  // Counts captured lines containing the text, so a case can tell a message given once from one
  // repeated per record.
  auto traced = [&](const std::string& part) {
    int n = 0;
    for (const std::string& line : traces.lines) n += line.find(part) != std::string::npos;
    return n;
  };
  struct Case {
    const char* what;
    std::function<void()> run;
  };
  const std::vector<Case> cases = {
      {"a 33rd record is refused",
       [&] {
         std::string blocks;
         // One more than the table's 32 slots. The load as a whole reports failure, and the trace
         // appears once.
         for (int i = 0; i < 33; ++i) blocks += dogBlock("dog", 0.3f);
         EXPECT_NE(loadRecords(blocks), 0);
         EXPECT_EQ(traced(">Dog: OnDataImport() failed (try to reexport scene)"), 1);
       }},
      {"two records of one mesh: the lower slot builds",
       [&] {
         ASSERT_EQ(loadRecords(dogBlock("dog", 0.3f) + dogBlock("dog", 0.5f)), 0);
         Dog* d = DogFactory::createByName("dog");
         ASSERT_NE(d, nullptr);
         EXPECT_EQ(d->record(), DogImport::get()->recordAt(0));
         // 0.3 belongs to the first block and 0.5 to the second, so the radius shows which slot
         // was searched first.
         EXPECT_EQ(d->radius(), 0.3f);
         EXPECT_EQ(DogImport::get()->liveCount(), 1);
       }},
      {"names match with case",
       [&] {
         ASSERT_EQ(loadRecords(dogBlock("Dog01", 0.3f)), 0);
         EXPECT_EQ(DogFactory::createByName("dog01"), nullptr);
         EXPECT_NE(DogFactory::createByName("Dog01"), nullptr);
       }},
      {"a released frog record takes its frogs, also those made twice",
       [&] {
         // Two loads and not one, so that the first can be released alone: its record is in slot 0
         // and the mute one's in slot 1.
         ASSERT_EQ(loadRecords("npc Frog frog\nstandTime 1\nend\n"), 0);
         ASSERT_EQ(loadRecords("npc Frog mute\nstandTime 1\nend\n"), 0);
         ASSERT_NE(FrogFactory::createByName("frog"), nullptr);
         ASSERT_NE(FrogFactory::createByName("frog"), nullptr);
         Frog* other = FrogFactory::createByName("mute");
         ASSERT_NE(other, nullptr);
         const std::uint32_t listed = environment().count();
         // Takes both frogs built from the one record. The third NPC keeps instance slot 2 and
         // record slot 1: slots are emptied in place and not moved up.
         loaders[0].reset();
         EXPECT_EQ(FrogImport::get()->liveCount(), 1);
         EXPECT_EQ(FrogImport::get()->instanceAt(2), other);
         EXPECT_EQ(environment().count(), listed - 2);
         EXPECT_EQ(FrogImport::get()->recordAt(0), nullptr);
         EXPECT_NE(FrogImport::get()->recordAt(1), nullptr);
       }},
      {"a hiding car without environment data is stored, made not, and fails",
       [&] {
         // A hiding car is made during the import itself, without a factory call. When its mesh
         // name finds nothing the import fails, but the record stays in its slot.
         EXPECT_NE(loadRecords("npc HidingCar nowhere\nclipName route\nend\n"), 0);
         EXPECT_EQ(traced(">HidingCar: OnDataImport() failed (try to reexport scene)"), 1);
         EXPECT_NE(HidingCarImport::get()->recordAt(0), nullptr);
         EXPECT_EQ(HidingCarImport::get()->liveCount(), 0);
       }},
      {"the 33rd live NPC is refused",
       [&] {
         ASSERT_EQ(loadRecords(dogBlock("dog", 0.3f)), 0);
         // Fills the 32 live slots from a single record; the limit on NPCs is separate from the
         // one on records.
         for (int i = 0; i < 32; ++i) ASSERT_NE(DogFactory::createByName("dog"), nullptr) << i;
         const std::uint32_t listed = environment().count();
         EXPECT_EQ(DogFactory::createByName("dog"), nullptr);
         EXPECT_EQ(environment().count(), listed) << "nothing made";
         loaders[0].reset();
         EXPECT_EQ(DogImport::get()->liveCount(), 0);
       }},
      {"a full table makes no hiding car",
       [&] {
         std::string blocks;
         for (int i = 0; i < 33; ++i) blocks += "npc HidingCar hidecar\nclipName route\nrespawnRadius 20\nend\n";
         EXPECT_NE(loadRecords(blocks), 0);
         // The first 32 records have built their cars by the time the 33rd is refused, and the
         // failed load does not undo them.
         EXPECT_EQ(HidingCarImport::get()->liveCount(), 32);
         EXPECT_EQ(traced(">HidingCar: OnDataImport() failed (try to reexport scene)"), 1);
         loaders.clear();
         EXPECT_EQ(HidingCarImport::get()->liveCount(), 0) << "every car went with its record";
       }},
      {"people by name, each kind",
       [&] {
         ASSERT_EQ(loadRecords("npc NPC MAN_02\nradius 0.3\nend\nnpc NPC sitwoman\nchairMeshName chair\nend\n"), 0);
         WalkingNPC* w = WalkingNPCFactory::createByName("MAN_02");
         SittingNPC* s = SittingNPCFactory::createByName("sitwoman");
         ASSERT_NE(w, nullptr);
         ASSERT_NE(s, nullptr);
         // Both kinds are counted by one importer, although each has its own factory.
         EXPECT_EQ(PeopleNPCImport::get()->liveCount(), 2);
         EXPECT_EQ(WalkingNPCFactory::createByName("man_02"), nullptr);
         loaders.clear();
         EXPECT_EQ(PeopleNPCImport::get()->liveCount(), 0);
       }},
      {"before the importers exist every factory answers null",
       [&] {
         // The records are loaded first, so the nulls for dog and MAN_02 come from the missing
         // importers and not from unknown names.
         ASSERT_EQ(loadRecords(dogBlock("dog", 0.3f) + "npc NPC MAN_02\nend\n"), 0);
         // TearDown() after this case calls it again, so destroying importers that are already
         // gone has to be harmless.
         destroyNPCImporters();
         EXPECT_EQ(DogFactory::createByName("dog"), nullptr);
         EXPECT_EQ(FrogFactory::createByName("frog"), nullptr);
         EXPECT_EQ(SeagullFactory::createByName("gull"), nullptr);
         EXPECT_EQ(StandingFishermanFactory::createByName("fisher"), nullptr);
         EXPECT_EQ(SittingFishermanFactory::createByName("sitter"), nullptr);
         EXPECT_EQ(WalkingNPCFactory::createByName("MAN_02"), nullptr);
         EXPECT_EQ(SittingNPCFactory::createByName("sitwoman"), nullptr);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Each case counts its own messages; lines left from the one before would add to them.
    traces.lines.clear();
    k.run();
    // Gives each case empty tables, and ends with a live fixture for the TearDown() that gtest
    // runs itself. An ASSERT inside a case returns from its lambda only, so these two calls still
    // run and the remaining cases are tried.
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace game::npc
