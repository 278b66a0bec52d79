// The dog, the frog, the hiding car and the seagull at fixed 1/60 s steps:
// levelc kinds with animclip clips, a two-polygon navbuild surface, test
// cars behind the vehicles port and a sound log. Every scenario runs twice
// from the same seed and must leave the same trace.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "anim/network/network.h"
#include "anim/network/state_machine_node.h"
#include "game/environment/scene_instance.h"
#include "game/environment/tests/environment_fixture.h"
#include "game/npc/dog.h"
#include "game/npc/frog.h"
#include "game/npc/hiding_car.h"
#include "game/npc/npc_records.h"
#include "game/npc/seagull.h"
#include "game/npc/tests/navigation_section.h"
#include "game/npc/tests/npc_fixture.h"
#include "gfx/scene/scene_node.h"
#include "math/random/random.h"
#include "nav/nav_mesh.h"
#include "platform/physics/world.h"

namespace game::npc {
namespace {

using envtest::Box;
using envtest::obj;
using npctest::count;
using npctest::Garage;
using npctest::TestCar;

// Scenarios count frames, so a time in seconds becomes a count by multiplying by 60: 0.5 s is 30
// frames.
constexpr float kStep = 1.0f / 60.0f;

// Inside a scenario, which answers its trace: a failed requirement ends it.
#define REQUIRE(cond)                                \
  do {                                               \
    if (!(cond)) {                                   \
      ADD_FAILURE() << "required: " #cond;           \
      return std::string();                          \
    }                                                \
  } while (0)
// Both arguments are evaluated twice, so a call with an effect, such as sounds->take(), which
// empties the log, must not stand here.
#define REQUIRE_EQ(a, b)                             \
  do {                                               \
    EXPECT_EQ(a, b);                                 \
    if (!((a) == (b))) return std::string();         \
  } while (0)
// The comparison is negated so that a NaN, which fails <=, ends the scenario too. The arguments
// are evaluated more than once here as well.
#define REQUIRE_NEAR(a, b, e)                        \
  do {                                               \
    EXPECT_NEAR(a, b, e);                            \
    if (!(std::fabs((a) - (b)) <= (e))) return std::string(); \
  } while (0)
constexpr std::uint32_t kSeed = 1234;

// Two 10 x 10 cells side by side along x.
const char kSurface[] =
    "point 0 0 0\npoint 0 0 10\npoint 10 0 10\npoint 10 0 0\npoint 20 0 10\npoint 20 0 0\n"
    "polygon 0 1 2 3\npolygon 3 2 4 5\nclass 0.3\n";

// The kinds are made by name only; the ground, its top at y 0, is made with
// the level. The frog's kind has no bodies, so that its rays meet only the world.
const char kLevel[] = R"(level animals
prop dog dog.obj create 0
body dog hull motion=6 mass=0
prop frog frog.obj create 0
prop mute mute.obj create 0
prop gull gull.obj create 0
prop hidecar hidecar.obj create 0
body hidecar hull motion=6 mass=0
prop ground ground.obj
body ground mesh motion=7 mass=0
clips dog dog.clips
clips frog frog.clips
clips gull gull.clips
clips hidecar hidecar.clips
)";

std::string clip(const char* name, float duration, const char* bone, const char* keys) {
  return std::string("clip ") + name + "\n  duration " + std::to_string(duration) + "\n  rate 1\n  keys 2\n" +
         "  translation " + bone + " " + keys + "\nend\n";
}

// The clip lengths set the scenarios' frame counts: dog_catch_car lasts 2 s to hold the grab at
// 0.8 s and the release at 1.45 s, and the frog's jump lasts 0.5 s. The mute kind gets a mesh but
// no clips, so a frog made of it has no jump to play. The hiding car's mesh stands at z 100, well
// off the navigation surface, which ends at z 10.
std::map<std::string, std::string> levelFiles() {
  std::string dogClips = "bones jaws\n";
  for (const char* name : {"dog_run", "dog_idle_breathe", "dog_barking", "dog_run_scared"})
    dogClips += clip(name, 1, "jaws", "0 0 0.8");
  dogClips += clip("dog_catch_car", 2, "jaws", "0 0 0.8");
  dogClips += clip("dog_hurt", 1, "jaws", "0 0 0.8");
  return {{"dog.obj", obj({{"dog", 0, 0.5f, 0, 0.5f}, {"jaws", 0, 0.5f, 0.8f, 0.1f}})},
          {"frog.obj", obj({{"frog", 0, 0.1f, 0, 0.1f}, {"legs", 0, 0.1f, 0.1f, 0.05f}})},
          {"mute.obj", obj({{"mute", 0, 0.1f, 0, 0.1f}})},
          {"gull.obj", obj({{"gull", 0, 0.3f, 0, 0.2f}, {"wings", 0, 0.4f, 0, 0.1f}})},
          {"hidecar.obj", obj({{"hidecar", 0, 0.5f, 100, 0.5f}})},
          {"ground.obj", obj({{"ground", 100, -150, 0, 150}})},
          {"dog.clips", dogClips},
          {"frog.clips", "bones legs\n" + clip("frog_jump", 0.5f, "legs", "0 0 0.1") +
                             clip("frog_breath", 1, "legs", "0 0 0.1")},
          {"gull.clips", "bones wings\n" + clip("run", 6.2f, "wings", "0 0.1 0")},
          // Four seconds from x 0 to x 40 along z 100.
          {"hidecar.clips", "bones hidecar\nclip route\n  duration 4\n  rate 0.25\n  keys 2\n"
                            "  translation hidecar 0 0.5 100  40 0.5 100\nend\n"}};
}

const std::vector<std::string>& soundNames() {
  static const std::vector<std::string> names = {
      Dog::kIdleSound,       Dog::kStopIdleSound, Dog::kBarkSound,       Dog::kStopBarkSound,
      Dog::kGrowlSound,      Dog::kHitSound,      Dog::kHurtSound,       Dog::kStopSounds,
      Frog::kJumpSound,      HidingCar::kPassBySound, HidingCar::kStopPassBySound,
      Seagull::kScreamSound, Seagull::kFlySound};
  return names;
}

// Vectors are rows here, so the translation is the fourth row; w is set to 0.
math::Vector4 translationOf(const math::Matrix44& m) { return {m.m[3][0], m.m[3][1], m.m[3][2], 0}; }

// Hexadecimal floats are exact, so two traces match only when the values agree to the last bit;
// rounded decimals would hide a small drift between the runs.
std::string hex(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%a", static_cast<double>(v));
  return b;
}

std::string where(const math::Vector4& v) { return hex(v.x) + "," + hex(v.y) + "," + hex(v.z); }

// A direction normalised from a unit vector is that vector to within the
// processor's reciprocal square-root estimate, which differs between makers.
::testing::AssertionResult sameDirection(const math::Vector4& a, const math::Vector4& b) {
  const float e = 1e-6f;
  if (std::fabs(a.x - b.x) <= e && std::fabs(a.y - b.y) <= e && std::fabs(a.z - b.z) <= e)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << where(a) << " is not " << where(b);
}

// A dog whose state and path a test may set.
class TestDog : public Dog {
 public:
  using Dog::Dog;
  // Sets the state alone: the network, the sounds and the timer stay as they were, unlike after
  // changeState.
  void force(State s) { state_ = s; }
  // Lays a path without a search. The length is computed after the last point is in, and distance_
  // starts at 0 so that the run covers the path from its beginning.
  void layPath(const std::vector<r3dV>& points) {
    path_.clear();
    for (const r3dV& p : points) path_.addPoint(p, -1, nullptr);
    path_.computeLength();
    distance_ = 0;
    hasPath_ = true;
  }
};

class TestFrog : public Frog {
 public:
  using Frog::Frog;
  // A negative time makes the frog due at once, a large one keeps it from leaving by itself.
  void setTimer(float t) { timer_ = t; }
};

// Keeps the animals and their records apart: an animal holds a pointer to its record, so each
// record has its own heap block, which does not move when the vector grows, and TearDown clears
// the animals but not the records. frame() drives whatever animals exist, and the helpers return
// references that hold until the matching vector is cleared.
class AnimalsTest : public npctest::ScenarioTest {
 protected:
  // The order follows what needs what: the mesh before its surface, the level before its kinds are
  // looked up. A fatal failure in the base returns from the base alone, hence the check. The seed
  // comes last, so random draws made while loading do not shift those of the scenario.
  void SetUp() override {
    EnvironmentSceneTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(nav::NavMesh::create());
    ASSERT_EQ(loadLevel(kLevel, levelFiles()), 0);
    navigation.load(kSurface);
    garage = std::make_unique<Garage>();
    sounds = std::make_unique<npctest::SoundLog>(soundNames());
    ASSERT_TRUE(sounds->ok);
    math::srand15(kSeed);
  }
  // Animals and walls go while the physics world and the level still stand, the cars and the sound
  // log after the animals that use them, and the surface before the mesh that holds it. The base
  // comes last, as it came first in SetUp.
  void TearDown() override {
    dogs.clear();
    frogs.clear();
    gulls.clear();
    cars.clear();
    for (auto& w : walls) PhysicsWorld::get()->removePhysicsSystem(w.get());
    walls.clear();
    garage.reset();
    sounds.reset();
    navigation.unload();
    nav::NavMesh::destroy();
    EnvironmentSceneTest::TearDown();
  }

  // The radii set the scenarios' distances: within throwRadius 4 a car is grabbed, up to
  // barkRadius 10 it is barked at, beyond that it is ignored. standTime 100 outlasts the
  // scenarios, so the dog does not set off on its own.
  static DogEIData dogRecord() {
    DogEIData r{};
    std::strcpy(r.meshName, "dog");
    std::strcpy(r.throwBindNode, "jaws");
    r.radius = 0.3f;
    r.walkSpeed = 2;
    r.runAwaySpeed = 5;
    r.barkRadius = 10;
    r.barkSpeed = 3;
    r.rotationSpeed = 180;
    r.throwAngleY = 30;
    r.throwAngleXZ = 20;
    r.throwSpeed = 2;
    r.throwRadius = 4;
    r.throwImpulse = 5000;
    r.maximumVehicleYDist = 10;
    r.hitSpeed = 5;
    r.fearTime = 2;
    r.animationMixTime = 0.2f;
    r.standTime = 100;
    return r;
  }
  TestDog& dog(const DogEIData& record, const math::Vector4& at) {
    dogRecords.push_back(std::make_unique<DogEIData>(record));
    dogs.push_back(std::make_unique<TestDog>(dogRecords.back().get(), kind("dog")));
    dogs.back()->placeAt(at);
    return *dogs.back();
  }

  // Equal minimum and maximum distances fix the jump at 6 m, so landings can be predicted although
  // the distance is drawn at random. The spline is a straight line from 0 at the first knot to 1
  // at the last.
  static FrogEIData frogRecord() {
    FrogEIData r{};
    std::strcpy(r.meshName, "frog");
    r.rotationSpeed = 90;
    r.minDistance = 6;
    r.maxDistance = 6;
    r.jumpHeightKoef = 0.5f;
    r.maxJumpTargetNormalAngle = 45;
    r.maxHeightDiff = 2;
    r.scanRadius = 20;
    r.panicRadius = 3;
    r.wanderingRadius = 50;
    r.extrusion = 0.05f;
    r.animationMixTime = 0.1f;
    r.standTime = 1;
    for (int i = 0; i < kCurvePoints; ++i) r.jumpSpline[i] = static_cast<float>(i) / (kCurvePoints - 1);
    return r;
  }
  TestFrog& frog(const FrogEIData& record, const math::Vector4& at, const char* kindName = "frog") {
    frogRecords.push_back(std::make_unique<FrogEIData>(record));
    frogs.push_back(std::make_unique<TestFrog>(frogRecords.back().get(), kind(kindName)));
    frogs.back()->placeFacing(at, {0, 0, 1, 0});
    return *frogs.back();
  }

  // Round figures at 60 frames a second: rotationSpeed 30 turns 0.5 degrees a frame and flySpeed 6
  // covers 0.1 m. panicRadius 5 takes in the cars parked 4 m away, and respawnRadius 20 is the
  // distance a local player has to leave behind.
  static SeagullEIData gullRecord() {
    SeagullEIData r{};
    std::strcpy(r.meshName, "gull");
    r.radius = 0.3f;
    r.walkSpeed = 1;
    r.flySpeed = 6;
    r.rotationSpeed = 30;
    r.panicRadius = 5;
    r.respawnRadius = 20;
    r.wanderingRadius = 3;
    r.animationMixTime = 0.2f;
    r.standTime = 100;
    return r;
  }
  Seagull& gull(const SeagullEIData& record, const math::Vector4& at, const math::Vector4& facing) {
    gullRecords.push_back(std::make_unique<SeagullEIData>(record));
    gulls.push_back(std::make_unique<Seagull>(gullRecords.back().get(), kind("gull")));
    gulls.back()->placeFacing(at, facing);
    return *gulls.back();
  }

  HidingCar& hidingCar(float respawnRadius) {
    HidingCarEIData r{};
    std::strcpy(r.meshName, "hidecar");
    std::strcpy(r.clipName, "route");
    r.respawnRadius = respawnRadius;
    carRecords.push_back(std::make_unique<HidingCarEIData>(r));
    cars.push_back(std::make_unique<HidingCar>(carRecords.back().get(), kind("hidecar")));
    return *cars.back();
  }

  // A fixed box of half sizes h about c, in the main world.
  void wall(const math::Vector4& c, const math::Vector4& h) {
    cstl::RefPtr<platform::physics::Shape> box = platform::physics::Shape::createBox({h.x, h.y, h.z, 0});
    platform::physics::RigidBodyInfo info;
    info.shape = box.get();
    info.name = "wall";
    info.motionType = platform::physics::kMotionFixed;
    info.mass = 0;
    info.transform.translation = {c.x, c.y, c.z, 0};
    cstl::RefPtr<platform::physics::RigidBody> body = platform::physics::RigidBody::create(info);
    cstl::RefPtr<platform::physics::System> system = platform::physics::System::create();
    system->addRigidBody(body.get());
    PhysicsWorld::get()->addPhysicsSystem(system.get());
    walls.push_back(system);
  }

  // The level's frame: the objects before the step, the step, after it;
  // between runs after the animation (and its events), before the step.
  void frame(const std::function<void()>& between = nullptr) {
    for (auto& o : dogs) o->update(kStep);
    for (auto& o : frogs) o->update(kStep);
    for (auto& o : gulls) o->update(kStep);
    for (auto& o : cars) o->update(kStep);
    if (between) between();
    PhysicsWorld::get()->stepWorldOnce();
    for (auto& o : dogs) o->postPhysics(kStep);
    for (auto& o : frogs) o->postPhysics(kStep);
    for (auto& o : gulls) o->postPhysics(kStep);
    for (auto& o : cars) o->postPhysics(kStep);
  }
  TestCar& car(float x, float z) { return garage->car(x, 0.5f, z); }

  npctest::NavigationSection navigation;
  std::unique_ptr<Garage> garage;
  std::unique_ptr<npctest::SoundLog> sounds;
  std::vector<std::unique_ptr<DogEIData>> dogRecords;
  std::vector<std::unique_ptr<FrogEIData>> frogRecords;
  std::vector<std::unique_ptr<SeagullEIData>> gullRecords;
  std::vector<std::unique_ptr<HidingCarEIData>> carRecords;
  std::vector<std::unique_ptr<TestDog>> dogs;
  std::vector<std::unique_ptr<TestFrog>> frogs;
  std::vector<std::unique_ptr<Seagull>> gulls;
  std::vector<std::unique_ptr<HidingCar>> cars;
  std::vector<cstl::RefPtr<platform::physics::System>> walls;
};

// Answers "-" when the network, its state machine or the current state is missing, so that a
// comparison fails with readable text instead of crashing. Just the first state machine is read.
std::string stateOf(const anim::Network* n) {
  const anim::StateMachineNode* m = n ? n->stateMachines().head() : nullptr;
  return m && m->currentState() ? m->currentState()->name() : "-";
}

// ---- Dog ----

TEST_F(AnimalsTest, DogBarksAndThrowsAtACarThatStopsNearAndFallsSilentWhenItLeaves) {
  twice([&]() -> std::string {
    std::string trace;
    TestDog& d = dog(dogRecord(), {5, 0, 5, 0});
    EXPECT_TRUE(d.placed());
    EXPECT_EQ(d.state(), Dog::kIdle);
    EXPECT_EQ(stateOf(d.network()), "idle");
    EXPECT_EQ(sounds->take(), std::vector<std::string>{Dog::kIdleSound});
    // 3 m away: inside barkRadius 10 and throwRadius 4 alike, so the bark leads straight on to the
    // throw.
    TestCar& c = car(5, 8);
    frame();
    // Barked at and thrown in one frame's decisions.
    EXPECT_EQ(d.state(), Dog::kThrow);
    EXPECT_EQ(stateOf(d.network()), "throw");
    EXPECT_EQ(sounds->take(), (std::vector<std::string>{Dog::kBarkSound, Dog::kStopIdleSound, Dog::kStopBarkSound}));
    EXPECT_EQ(d.target(), npctest::asVehicle(c));
    trace += where(d.direction());

    // A second dog barks at a car 7 m away, out of throwing reach, and
    // falls silent when it drives 15 m off.
    garage->clear();
    dogs.clear();
    TestDog& e = dog(dogRecord(), {5, 0, 5, 0});
    sounds->take();
    TestCar& far = car(5, 12);
    frame();
    EXPECT_EQ(e.state(), Dog::kBark);
    EXPECT_EQ(sounds->take(), (std::vector<std::string>{Dog::kBarkSound, Dog::kStopIdleSound}));
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(e.state(), Dog::kBark) << "still barking at a car that stays";
    // Turned toward the car, which stands along +z.
    EXPECT_NEAR(e.direction().z, 1, 1e-3f);
    Garage::park(far, 5, 0.5f, 20);
    frame();
    EXPECT_EQ(e.state(), Dog::kIdle);
    EXPECT_EQ(stateOf(e.network()), "idle");
    EXPECT_EQ(sounds->take(), (std::vector<std::string>{Dog::kIdleSound, Dog::kStopBarkSound}));
    trace += where(e.direction()) + where(e.position());
    return trace;
  });
}

TEST_F(AnimalsTest, DogGrabsCarriesAndFlingsTheCarAlongTheThrowDirection) {
  twice([&]() -> std::string {
    std::string trace;
    TestDog& d = dog(dogRecord(), {5, 0, 5, 0});
    TestCar& c = car(5, 8);
    frame();
    REQUIRE_EQ(d.state(), Dog::kThrow);
    sounds->take();
    int grabbed = -1, released = -1;
    platform::physics::Vector4 before{}, after{};
    // 150 frames are 2.5 s, longer than the 2 s clip, so a missed release ends the loop with
    // released at -1 and fails below instead of hanging.
    for (int f = 0; f < 150 && released < 0; ++f) {
      bool held = c.held;
      // The release applies its impulse during the animation update. Taking one velocity ahead of
      // the frame and the other between update and physics step isolates that impulse; a sample
      // after the step would include what the step adds, such as gravity. The loop stops at the
      // release, so both values belong to that frame.
      before = c.chassis->linearVelocity();
      frame([&] { after = c.chassis->linearVelocity(); });
      if (!held && c.held) grabbed = f;
      if (held && !c.held) released = f;
      trace += std::to_string(d.state()) + where(translationOf(game::physics::toMatrix44(c.chassis->transform())));
    }
    // "throwGrab" at 0.8 s and "throwRelease" at 1.45 s into the clip.
    EXPECT_NEAR(grabbed, 47, 2);
    EXPECT_NEAR(released, 86, 2);
    EXPECT_EQ(count(sounds->take(), Dog::kGrowlSound), 1);
    EXPECT_GT(c.placements, 30) << "carried on the jaws";
    // The fling: the change of velocity is the throw direction times impulse / mass.
    const math::Matrix44& node = d.instance()->root->world;
    // The heading is read from the node's third row, with its height dropped and the rest brought
    // back to length 1.
    math::Vector4 f = {node.m[2][0], 0, node.m[2][2], 0};
    math::normalize3(f, f);
    const DogEIData& r = *d.record();
    // launchDirection turns by minus its first angle, so the throw goes throwAngleXZ back from the
    // heading: for a dog facing +z, at 90 degrees, the angle is 20 - 90 = -70 and the car flies
    // off at 70 degrees.
    float a = r.throwAngleXZ * 0.017453292f - std::atan2(f.z, f.x);
    math::Vector4 dir = TargetingNpcBase::launchDirection(a, r.throwAngleY * 0.017453292f);
    // 5000 / 1000 gives 5 m/s, of which a rise of 30 degrees puts 2.5 m/s into y.
    float dv = r.throwImpulse / 1000.0f;
    EXPECT_NEAR(after.x - before.x, dir.x * dv, 1e-3f);
    EXPECT_NEAR(after.y - before.y, dir.y * dv, 1e-3f);
    EXPECT_NEAR(after.z - before.z, dir.z * dv, 1e-3f);
    // "throwFinished" brings it back to idle.
    for (int i = 0; i < 40 && d.state() != Dog::kIdle; ++i) frame();
    EXPECT_EQ(d.state(), Dog::kIdle);
    return trace;
  });
}

TEST_F(AnimalsTest, DogWhoseTargetLeftTheThrowingReachGrabsNothing) {
  twice([&]() -> std::string {
    TestDog& d = dog(dogRecord(), {5, 0, 5, 0});
    TestCar& c = car(5, 8);
    frame();
    REQUIRE_EQ(d.state(), Dog::kThrow);
    Garage::park(c, 5, 0.5f, 16);  // 11 m: out of the throw's reach and the bark's
    sounds->take();
    std::string trace;
    // The reach is tested again when the grab event comes at 0.8 s, 48 frames in, so 60 frames are
    // enough to see the throw given up.
    for (int f = 0; f < 60 && d.state() == Dog::kThrow; ++f) {
      frame();
      trace += std::to_string(d.state());
    }
    EXPECT_EQ(d.state(), Dog::kIdle);
    EXPECT_FALSE(c.held);
    EXPECT_EQ(c.placements, 0);
    std::vector<std::string> heard = sounds->take();
    EXPECT_EQ(count(heard, Dog::kStopSounds), 1);
    EXPECT_EQ(count(heard, Dog::kGrowlSound), 0);
    return trace;
  });
}

TEST_F(AnimalsTest, DogIsHitOnlyOutsideItsBusyStatesAndRunsAwayForFearTime) {
  // The states a hit passes over.
  TestDog& d = dog(dogRecord(), {5, 0, 5, 0});
  struct Case {
    Dog::State state;
    bool hittable;
  } cases[] = {{Dog::kIdle, true},   {Dog::kWalk, true},  {Dog::kBark, false},   {Dog::kThrow, false},
               {Dog::kCarry, false}, {Dog::kHit, false}, {Dog::kRunAway, false}};
  for (const Case& k : cases) {
    d.force(k.state);
    EXPECT_EQ(d.canBeHit(), k.hittable) << k.state;
  }
  dogs.clear();

  twice([&]() -> std::string {
    std::string trace;
    // A fast car into a barking dog: passed over.
    TestDog& barking = dog(dogRecord(), {5, 0, 5, 0});
    car(5, 12);
    frame();
    REQUIRE_EQ(barking.state(), Dog::kBark);
    sounds->take();
    TestCar& fast = car(5, 2.45f);
    // 15 m/s is three times hitSpeed, so the speed is no reason to pass the hit over. The car
    // heads for the dog and covers 0.25 m in one step.
    fast.chassis->setLinearVelocity({0, 0, 15, 0});
    frame();
    EXPECT_NE(barking.state(), Dog::kHit);
    EXPECT_EQ(count(sounds->take(), Dog::kHurtSound), 0);
    garage->clear();
    dogs.clear();

    // A hit in idle: hurt, then away for fearTime along a 40 m path at 5 m/s.
    TestDog& hurt = dog(dogRecord(), {1, 0, 1, 0});
    sounds->take();
    // Called directly, so the hurt and the flight can be followed without a collision.
    hurt.onHit(10);
    EXPECT_EQ(hurt.state(), Dog::kHit);
    EXPECT_EQ(stateOf(hurt.network()), "hit");
    EXPECT_EQ(sounds->take(),
              (std::vector<std::string>{Dog::kHitSound, Dog::kHurtSound, Dog::kStopIdleSound}));
    // 18 + 8 + 14 = 40 m, four times what 2 s at 5 m/s cover, so fearTime ends the run and not the
    // path.
    hurt.layPath({{1, 0, 1}, {19, 0, 1}, {19, 0, 9}, {5, 0, 9}});
    REQUIRE_NEAR(hurt.path().length, 40, 1e-4f);
    int runFrames = 0;
    for (int f = 0; f < 400 && hurt.state() != Dog::kIdle; ++f) {
      frame();
      if (hurt.state() == Dog::kRunAway) ++runFrames;
      trace += std::to_string(hurt.state()) + where(hurt.position());
    }
    EXPECT_EQ(hurt.state(), Dog::kIdle);
    EXPECT_NEAR(runFrames, 120, 1) << "2 s of running";
    EXPECT_NEAR(hurt.distance(), 10, 0.2f);
    return trace;
  });
}

TEST_F(AnimalsTest, DogRunAwayWithoutAPathStandsInstead) {
  TestDog& d = dog(dogRecord(), {5, 0, 5, 0});
  d.onHit(10);
  d.force(Dog::kHit);
  sounds->take();
  // No path has been laid and no frame has run to find one. The call still answers true, because
  // the state did change, to idle in place of the flight.
  EXPECT_TRUE(d.changeState(Dog::kRunAway));
  EXPECT_EQ(d.state(), Dog::kIdle);
  EXPECT_EQ(sounds->take(), std::vector<std::string>{Dog::kIdleSound});
  // Idle while idle is refused and changes nothing.
  float timer = d.timer();
  EXPECT_FALSE(d.changeState(Dog::kIdle));
  EXPECT_EQ(d.timer(), timer);
  EXPECT_TRUE(sounds->take().empty());
}

// ---- Frog ----

TEST_F(AnimalsTest, FrogArcFindsLandingPointsOnlyWhereThePartAllows) {
  // The cases stand 20 m apart along z because walls stay in the world until TearDown; with half
  // depths of 1 m a box does not reach into the neighbouring case's arc.
  struct Case {
    const char* what;
    math::Vector4 at;
    std::vector<std::pair<math::Vector4, math::Vector4>> boxes;  // centre, half sizes
    float maxNormalAngle, maxHeightDiff, wandering;
    bool found;
    float targetY;
  } cases[] = {
      {"flat ground: the arc comes down about d ahead", {200, 0.5f, 0, 0}, {}, 45, 2, 50, true, 0},
      {"a wall met at o = 3, short of 2/3 d", {200, 0.5f, 20, 0}, {{{203, 2, 20, 0}, {1, 1, 1, 0}}}, 90, 2, 50, false, 0},
      {"a wall first met at o = 6", {200, 0.5f, 40, 0}, {{{206, 2, 40, 0}, {1, 1, 1, 0}}}, 90, 2, 50, true, 1.1f},
      {"the same wall too steep to land on", {200, 0.5f, 60, 0}, {{{206, 2, 60, 0}, {1, 1, 1, 0}}}, 45, 2, 50, false, 0},
      {"a landing 1.2 m higher than maxHeightDiff 1", {200, 0.5f, 80, 0}, {{{208, 0.65f, 80, 0}, {4, 0.65f, 1, 0}}},
       45, 1, 50, false, 0},
      {"the same landing within maxHeightDiff 1.3", {200, 0.5f, 100, 0}, {{{208, 0.65f, 100, 0}, {4, 0.65f, 1, 0}}},
       45, 1.3f, 50, true, 1.3f},
      {"beyond wanderingRadius", {200, 0.5f, 120, 0}, {}, 45, 2, 5, false, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    for (const auto& [c, h] : k.boxes) wall(c, h);
    FrogEIData r = frogRecord();
    r.maxJumpTargetNormalAngle = k.maxNormalAngle;
    r.maxHeightDiff = k.maxHeightDiff;
    r.wanderingRadius = k.wandering;
    TestFrog& f = frog(r, k.at);
    EXPECT_NEAR(f.position().y, 0.1f, 1e-3f) << "snapped onto the ground";
    // Angle 0 searches along +x, where the boxes stand. A landing counts from 2/3 of the distance
    // on, which for 6 m is the 4 m tested below.
    EXPECT_EQ(f.chooseJumpTarget(0), k.found);
    if (k.found) {
      // The broad box's top is 0.65 + 0.65 = 1.3 and the frog sits at 0.1, a rise of 1.2: too much
      // for maxHeightDiff 1, allowed by 1.3.
      EXPECT_NEAR(f.target().y, k.targetY, 1e-3f);
      EXPECT_GT(f.target().x, k.at.x + 4);
      EXPECT_EQ(f.targetAngle(), 0);
    }
  }
}

TEST_F(AnimalsTest, FrogSnapsToTheGroundBelowOrTheCeilingAbove) {
  FrogEIData r = frogRecord();
  TestFrog& down = frog(r, {150, 7, 10, 0});
  EXPECT_NEAR(down.position().y, 0.1f, 1e-3f);
  EXPECT_EQ(down.up().y, 1.0f);
  // Off the ground's edge, under a slab: the slab's underside, its normal turned up.
  wall({400, 5.5f, 0, 0}, {2, 0.5f, 2, 0});
  TestFrog& up = frog(r, {400, 2, 0, 0});
  // The underside is at 5.5 - 0.5 = 5; the frog keeps the same 0.1 above that height as above the
  // ground.
  EXPECT_NEAR(up.position().y, 5.1f, 1e-3f);
  EXPECT_NEAR(up.up().y, 1.0f, 1e-5f);
  // Nothing above or below: it stays.
  TestFrog& none = frog(r, {500, 2, 0, 0});
  EXPECT_EQ(none.position().y, 2.0f);
  // The mesh sits extrusion above the ground along the normal, from the next frame on.
  frame();
  EXPECT_NEAR(translationOf(down.instance()->root->world).y, 0.15f, 1e-3f);
}

TEST_F(AnimalsTest, FrogSplineSamplesAndNeverDividesByZero) {
  FrogEIData r = frogRecord();
  // Squares rise by a different amount between each pair of knots, so reading a wrong interval
  // shows. The last knot holds 11 x 11 = 121, which a sample at 1 must return without going past
  // the table.
  for (int i = 0; i < kCurvePoints; ++i) r.jumpSpline[i] = static_cast<float>(i * i);
  TestFrog& f = frog(r, {150, 0.5f, 30, 0});
  EXPECT_EQ(f.sampleJumpSpline(0), 0.0f);
  EXPECT_EQ(f.sampleJumpSpline(1), 121.0f);
  // Between knots 2 (4) and 3 (9): 2.5 / 11 is halfway.
  EXPECT_NEAR(f.sampleJumpSpline(2.5f / 11), 6.5f, 1e-4f);
  EXPECT_NEAR(f.sampleJumpSpline(3.0f / 11), 9.0f, 1e-4f);

  // minDistance 0 and maxDistance 0: no search finds a target, nothing becomes NaN.
  FrogEIData zero = frogRecord();
  zero.minDistance = 0;
  zero.maxDistance = 0;
  TestFrog& z = frog(zero, {150, 0.5f, 50, 0});
  // A timer below 0 makes the jump due at once, so what holds the frog back for these 60 frames is
  // the missing target and not the wait.
  z.setTimer(-1);
  for (int i = 0; i < 60; ++i) frame();
  EXPECT_FALSE(z.hasTarget());
  EXPECT_EQ(z.state(), Frog::kIdle);
  EXPECT_TRUE(std::isfinite(z.position().x) && std::isfinite(z.position().y) && std::isfinite(z.position().z));
  // A frog whose kind has no "frog_jump" stays idle whatever it found.
  TestFrog& mute = frog(frogRecord(), {150, 0.5f, 70, 0}, "mute");
  // The target has to be found first; otherwise the refusal below could come from a missing target
  // and not from the missing clip.
  ASSERT_TRUE(mute.chooseJumpTarget(0));
  EXPECT_FALSE(mute.changeState(Frog::kJump));
  EXPECT_EQ(mute.state(), Frog::kIdle);
}

TEST_F(AnimalsTest, FrogOutsideItsWanderingRadiusSearchesOneDirectionAFrame) {
  twice([&]() -> std::string {
    FrogEIData r = frogRecord();
    // Jumps of 6 m land at least 4 m away, outside a radius of 2, so no landing fits and the frog
    // goes on searching.
    r.wanderingRadius = 2;
    TestFrog& f = frog(r, {150, 0.5f, 90, 0});
    math::srand15(kSeed);
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_FALSE(f.hasTarget());
    // Two draws a frame: the distance, then the direction.
    math::srand15(kSeed);
    // Ten frames at two draws each use up 20 numbers, so the one after them is the 21st. Running
    // the frog from the same seed must leave the generator at that point; a second direction tried
    // in a frame would shift it. The distance is drawn even though its minimum and maximum are
    // equal.
    for (int i = 0; i < 20; ++i) math::rand15();
    int expected = math::rand15();
    math::srand15(kSeed);
    for (int i = 0; i < 10; ++i) frame();
    int next = math::rand15();
    EXPECT_EQ(next, expected);
    return where(f.position()) + where(f.facing());
  });
}

TEST_F(AnimalsTest, FrogIgnoresAFarCarAndJumpsAtOnceFromANearOne) {
  twice([&]() -> std::string {
    std::string trace;
    TestFrog& f = frog(frogRecord(), {150, 0.5f, 110, 0});
    // Keeps the frog's own timer from starting a jump, so the jump below can come from the car
    // alone.
    f.setTimer(100);
    frame();
    REQUIRE(f.hasTarget());
    float angle = f.targetAngle();
    math::Vector4 target = f.target();
    TestCar& c = car(200, 110);
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(f.targetAngle(), angle) << "50 m is beyond scanRadius 20";
    EXPECT_EQ(where(f.target()), where(target));
    EXPECT_EQ(f.state(), Frog::kIdle);
    sounds->take();
    // 2 m off along -x: the next jump turns away from it, at once.
    Garage::park(c, 148, 0.5f, 110);
    frame();
    EXPECT_EQ(f.state(), Frog::kJump);
    EXPECT_EQ(sounds->take(), std::vector<std::string>{Frog::kJumpSound});
    EXPECT_GT(f.target().x, 150) << "away from the car";
    // It lands on the target after the clip's 0.5 s.
    int frames = 0;
    for (; frames < 100 && f.state() == Frog::kJump; ++frames) {
      frame();
      trace += where(f.position());
    }
    EXPECT_EQ(f.state(), Frog::kIdle);
    EXPECT_NEAR(frames, 30, 1);
    EXPECT_NEAR(f.position().x, f.jumpStart().x, 1e-4f);
    return trace;
  });
}

// ---- Hiding car ----

TEST_F(AnimalsTest, HidingCarReplaysItsRouteOnlyWhenTheLocalPlayersAreAway) {
  twice([&]() -> std::string {
    std::string trace;
    HidingCar& h = hidingCar(20);
    EXPECT_TRUE(h.playing());
    EXPECT_EQ(sounds->take(), std::vector<std::string>{HidingCar::kPassBySound});
    // The clip alone places it.
    math::Vector4 start = translationOf(h.carNode()->world);
    math::Matrix44 m = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {7, 7, 7, 1}}};
    h.setTransform(m);
    h.placeFacing({9, 9, 9, 0}, {1, 0, 0, 0});
    EXPECT_EQ(where(translationOf(h.carNode()->world)), where(start));
    // 40 m in 4 s is 10 m/s, so 0.1 m means the route is 0.01 s under way.
    EXPECT_NEAR(start.x, 0.1f, 1e-3f);
    // A local player parked 10 m past the route's end.
    TestCar& player = car(50, 100);
    player.local = true;
    // Driving: the emitter's velocity is the node's motion over the step;
    // out of the world it still drives.
    h.setVisible(false);
    frame();
    frame();
    EXPECT_NEAR(npctest::SoundLog::velocity(h.emitter().id())[0], 10, 0.01f);
    int finished = -1;
    // The route ends near frame 234; the rest of the 400 show that the car stays at its end while
    // the player is near.
    for (int f = 0; f < 400; ++f) {
      frame();
      trace += where(translationOf(h.carNode()->world));
      if (finished < 0 && !h.playing()) finished = f;
    }
    // 3.95 s are 237 frames; two ran before the loop and counting starts at 0, which leaves 234.
    EXPECT_NEAR(finished, 234, 2) << "animFinished 0.05 s before the clip's 4 s";
    EXPECT_FALSE(h.playing());
    EXPECT_NEAR(translationOf(h.carNode()->world).x, 40, 1e-3f);
    EXPECT_EQ(sounds->take(), std::vector<std::string>{HidingCar::kStopPassBySound});
    // 21.2 m from both ends: the route starts again, without the pass-by sound.
    Garage::park(player, 20, 0.5f, 107);
    frame();
    EXPECT_TRUE(h.playing());
    EXPECT_LT(translationOf(h.carNode()->world).x, 1);
    frame();
    EXPECT_TRUE(sounds->take().empty());
    return trace;
  });
}

TEST_F(AnimalsTest, HidingCarIsNotHeldByAnAICar) {
  HidingCar& h = hidingCar(20);
  // 3 m from the route's end, where a local player would keep the car waiting.
  TestCar& ai = car(40, 103);
  ai.kind = ports::kAiController;
  // The route ends and starts again in the same frame: no local player keeps it.
  int restarted = -1;
  float last = translationOf(h.carNode()->world).x;
  for (int f = 0; f < 300 && restarted < 0; ++f) {
    frame();
    float x = translationOf(h.carNode()->world).x;
    // x grows along the whole route, so a smaller value marks the jump back to its start.
    if (x < last) restarted = f;
    last = x;
    // The end and the new start fall in one frame, so playing() is not seen false between frames.
    EXPECT_TRUE(h.playing());
  }
  EXPECT_NEAR(restarted, 236, 2);
  std::vector<std::string> heard = sounds->take();
  EXPECT_EQ(count(heard, HidingCar::kStopPassBySound), 1);
  // The single pass-by sound is the one made on construction; the restart adds none.
  EXPECT_EQ(count(heard, HidingCar::kPassBySound), 1);
}

// ---- Seagull ----

TEST_F(AnimalsTest, SeagullWithoutLocalPlayersIsScaredByAnyCarAndNeverReturns) {
  twice([&]() -> std::string {
    std::string trace;
    Seagull& g = gull(gullRecord(), {5, 0, 5, 0}, {0, 0, 1, 0});
    EXPECT_EQ(g.state(), Seagull::kIdle);
    EXPECT_TRUE(sameDirection(g.flyDirection(), {0, 0, 1, 0}));
    // The body starts along +x while the flight is to go along +z, which gives the turn measured
    // below.
    EXPECT_EQ(where(g.direction()), where({1, 0, 0, 0}));
    // No car at all: nothing to flee from.
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(g.state(), Seagull::kIdle);
    TestCar& c = car(5, 9);
    c.kind = ports::kAiController;
    frame();
    EXPECT_EQ(g.state(), Seagull::kFlyUp);
    EXPECT_EQ(sounds->take(), (std::vector<std::string>{Seagull::kScreamSound, Seagull::kFlySound}));
    // Turning toward +z by rotationSpeed x dt a frame.
    float degrees = std::atan2(g.direction().z, g.direction().x) * 57.295776f;
    EXPECT_NEAR(degrees, 0.5f, 1e-3f);
    frame();
    degrees = std::atan2(g.direction().z, g.direction().x) * 57.295776f;
    EXPECT_NEAR(degrees, 1.0f, 1e-3f);
    // "flyUpFinished" at 5.55 s of "run", 1.45 s into the take-off.
    int up = 0;
    // 1.45 s are 87 frames, two of which have already run, so about 85 are left.
    for (; up < 200 && g.state() == Seagull::kFlyUp; ++up) frame();
    EXPECT_EQ(g.state(), Seagull::kFly);
    EXPECT_NEAR(up, 85, 2);
    math::Vector4 before = g.position();
    frame();
    float moved = std::hypot(g.position().x - before.x, g.position().z - before.z);
    EXPECT_NEAR(moved, 6 * kStep, 1e-4f);
    Garage::park(c, 200, 0.5f, 200);
    // Two seconds with the car far beyond respawnRadius 20: an AI car's distance does not bring
    // the gull home.
    for (int i = 0; i < 120; ++i) {
      frame();
      trace += where(g.position());
    }
    EXPECT_EQ(g.state(), Seagull::kFly) << "no local player ever brings it back";
    return trace;
  });
}

TEST_F(AnimalsTest, SeagullIsBackHomeOnceTheLocalPlayersLeave) {
  twice([&]() -> std::string {
    std::string trace;
    Seagull& g = gull(gullRecord(), {5, 0, 5, 0}, {0, 0, 1, 0});
    math::Vector4 home = g.home();
    TestCar& player = car(5, 9);
    player.local = true;
    frame();
    REQUIRE_EQ(g.state(), Seagull::kFlyUp);
    // About 87 frames are needed; the bound turns a take-off that never ends into a failed
    // requirement.
    for (int i = 0; i < 200 && g.state() != Seagull::kFly; ++i) frame();
    REQUIRE_EQ(g.state(), Seagull::kFly);
    // The player is 4 m from home, well inside respawnRadius 20, so a second of flight must not
    // end in a return.
    for (int i = 0; i < 60; ++i) frame();
    EXPECT_EQ(g.state(), Seagull::kFly) << "the player is still near home";
    // More than 130 m from home. The gull is put back within the next frame, not flown back.
    Garage::park(player, 100, 0.5f, 100);
    frame();
    EXPECT_EQ(g.state(), Seagull::kIdle);
    EXPECT_EQ(stateOf(g.network()), "idle");
    EXPECT_NEAR(g.position().x, home.x, 1e-4f);
    EXPECT_NEAR(g.position().z, home.z, 1e-4f);
    trace += where(g.position()) + where(g.direction());
    return trace;
  });
}

TEST_F(AnimalsTest, SeagullWandersWithinItsRadiusOfHome) {
  Seagull& g = gull(gullRecord(), {5, 0, 5, 0}, {1, 0, 0, 0});
  const math::Vector4 h = g.home();
  EXPECT_TRUE(g.acceptsDestination({h.x + 3, h.y, h.z, 0})) << "exactly wanderingRadius";
  EXPECT_FALSE(g.acceptsDestination({h.x + 3.001f, h.y, h.z, 0}));
  nav::StraightPath none;
  EXPECT_TRUE(g.acceptsPath(none));
  // setTransform faces along the matrix's third row.
  math::Matrix44 m = {{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {12, 0, 4, 1}}};
  // The new place lies in the surface's second cell, x from 10 to 20, and becomes the new home.
  g.setTransform(m);
  EXPECT_TRUE(sameDirection(g.flyDirection(), {1, 0, 0, 0}));
  EXPECT_NEAR(g.home().x, 12, 1e-5f);
}

}  // namespace
}  // namespace game::npc
