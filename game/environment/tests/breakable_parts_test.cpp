// Breakable props of levelc kinds: the preparation of their bodies, the
// break-off of parts fired at, the flight and fade of the pieces, the game
// events and sounds of breaks and collisions, and splashes into water.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/orn/game_event_manager.h"
#include "game/environment/breakable_parts.h"
#include "game/environment/environment_importer.h"
#include "game/environment/scene_instance.h"
#include "game/environment/tests/environment_fixture.h"
#include "game/physics/body_properties.h"
#include "game/physics/shape_functions.h"
#include "game/ports/vehicles.h"
#include "game/ports/volumes.h"
#include "game/ports/water.h"
#include "game/vmrk/volume.h"
#include "gfx/scene/scene_node.h"
#include "platform/physics/group_filter.h"
#include "platform/physics/system.h"

namespace game {
namespace {

namespace pp = platform::physics;
using envtest::Box;
using envtest::obj;

// A fixed fence of three planks side by side along x, a dynamic barrel of
// three staves, a ball and a cone that roll, and a watermelon.
std::string level(const std::string& fenceBreak, const std::string& extra = "") {
  // The break text is pasted into the fence's own line, so each test picks the impulse, keys and
  // masses there. The translate offsets repeat the part positions of the obj files relative to
  // their prop: stave0 at x 19.6 and the barrel at 20 give -0.4.
  return "level parts\n"
         "prop fence fence.obj " + fenceBreak + " type 33\n"
         "parent plank0 fence\nparent plank1 fence\nparent plank2 fence\n"
         "shape p0 hull obj=plank0\nshape p0t translate p0 -1.2 0 0\n"
         "shape p1 hull obj=plank1\n"
         "shape p2 hull obj=plank2\nshape p2t translate p2 1.2 0 0\n"
         "shape planks list p0t p1 p2t\n"
         "body fence planks motion=7 mass=0\n"
         "prop barrel barrel.obj break 5 keys 0 1 2 masses 1 1 1 type 11\n"
         "parent stave0 barrel\nparent stave1 barrel\nparent stave2 barrel\n"
         "shape s0 hull obj=stave0\nshape s0t translate s0 -0.4 0 0\n"
         "shape s1 hull obj=stave1\n"
         "shape s2 hull obj=stave2\nshape s2t translate s2 0.4 0 0\n"
         "shape staves list s0t s1 s2t\n"
         "body barrel staves mass=6\n"
         "prop cone cone.obj type 10\nbody cone hull mass=1\n"
         "prop ball ball.obj type 12\nbody ball hull mass=1\n" + extra;
}

const std::map<std::string, std::string>& files() {
  // The props stand far apart along x: the fence at 0, the barrel at 20, the cone and ball at -20
  // with the ball 2 m higher. Nothing in this level lies under the last two, so they fall as soon
  // as the world runs.
  static const std::map<std::string, std::string> f = {
      {"fence.obj", obj({{"fence", 0, 1, 0, 0.05f},
                         {"plank0", -1.2f, 1, 0},
                         {"plank1", 0, 1, 0},
                         {"plank2", 1.2f, 1, 0}})},
      {"barrel.obj", obj({{"barrel", 20, 1, 0, 0.05f},
                          {"stave0", 19.6f, 1, 0, 0.2f},
                          {"stave1", 20, 1, 0, 0.2f},
                          {"stave2", 20.4f, 1, 0, 0.2f}})},
      {"cone.obj", obj({{"cone", -20, 1, 0}})},
      {"ball.obj", obj({{"ball", -20, 3, 0}})},
      {"ring.obj", obj({{"ring", 0, -50, 0}})},
  };
  return f;
}

// Recognises one body as a chassis, the one a test sets. The Vehicle pointer it returns is only
// the address of an int, good for comparing and not to be dereferenced.
struct FakeVehicles final : ports::Vehicles {
  VehicleEntry* findVehicleEntryByObject(const void*) override { return nullptr; }
  Vehicle* findVehicleByChassis(const pp::RigidBody* body) override {
    return body && body == chassis ? reinterpret_cast<Vehicle*>(&vehicle) : nullptr;
  }
  void setShownFlag(Vehicle*) override {}
  bool isLocalPlayer(Vehicle*) override { return local; }
  const pp::RigidBody* chassis = nullptr;
  bool local = true;
  int vehicle = 0;
};

// Turns each event into a text such as "player 33", so that one vector shows kind, origin and
// order. The last vehicle changes only with a player's break.
struct RecordingEvents final : orn::GameEventHandler {
  void onPlayerBrokeObject(Vehicle* vehicle, int kind, float) override {
    calls.push_back("player " + std::to_string(kind));
    last = vehicle;
  }
  void onAiBrokeObject(float, int kind, float) override { calls.push_back("ai " + std::to_string(kind)); }
  std::vector<std::string> calls;
  Vehicle* last = nullptr;
};

struct WaterVolume final : ports::Volumes {
  // The box spans x -30 to -10 with its top at y 0.2, so the cone and ball at x -20 drop into it
  // while the fence and the barrel stay outside.
  WaterVolume() {
    water.type = vmrk::kBox;
    water.box = {{-30, -10, -5}, {-10, 0.2f, 5}};
  }
  const r3dBVOL* volumeShapeByName(const char* name) override {
    return std::string(name) == "vol_resp" ? &water : nullptr;
  }
  r3dBVOL water{};
};

struct RecordingWater final : ports::Water {
  void addRing(const EnvironmentEntry& kind, const math::Vector4& position) override {
    kinds.push_back(&kind);
    positions.push_back(position);
  }
  std::vector<const EnvironmentEntry*> kinds;
  std::vector<math::Vector4> positions;
};

// Adds a break-off system to the environment fixture. Tests either simulate, with a fired box and
// timed runs, or put chosen contacts to the break-off rule directly.
class BreakablePartsTest : public envtest::EnvironmentSceneTest {
 protected:
  void SetUp() override {
    EnvironmentSceneTest::SetUp();
    // A failed ASSERT in the base class returns only from its own SetUp, so it has to be noticed
    // here.
    if (HasFatalFailure()) return;
    propSections.clear();
    ASSERT_TRUE(BreakOffPartsSystem::create());
    PhysicsWorld& physics = *PhysicsWorld::get();
    // The worlds are made anew because the break-off system is passed in at their creation, so it
    // must exist by now.
    physics::releaseLevelWorlds(physics);
    physics::createLevelWorlds(physics, nullptr, BreakOffPartsSystem::get());
    environment().setSceneRoot(&root);
    system().setListener(&environment());
  }
  void TearDown() override {
    // Pieces refer to parts owned by the props, so the system lets go of them before the scene is
    // torn down. The check covers a SetUp that stopped early. Some tests call TearDown and SetUp
    // between cases, so both must bear repeating.
    if (BreakOffPartsSystem* s = BreakOffPartsSystem::get()) s->clear();
    EnvironmentSceneTest::TearDown();
    BreakOffPartsSystem::destroy();
    orn::GameEventManager::destroy();
    // Tests install ports that live on their own stack; removing them keeps the next test from
    // reaching one that is gone.
    ports::installVehicles(nullptr);
    ports::installVolumes(nullptr);
    ports::installWater(nullptr);
  }

  BreakOffPartsSystem& system() { return *BreakOffPartsSystem::get(); }
  PhysicsWorld& physics() { return *PhysicsWorld::get(); }
  pp::RigidBody* bodyOf(const char* kind) { return objectOf(kind)->getPhysicsSystem()->rigidBodies()[0].get(); }
  pp::Shape* listOf(const char* kind) { return physics::getListShape(*bodyOf(kind)); }

  // A box of 0.25 m fired at the fence's middle plank from +z.
  cstl::RefPtr<pp::RigidBody> fire(float x, float speed) {
    cstl::RefPtr<pp::Shape> shape = pp::Shape::createBox({0.25f, 0.25f, 0.25f, 0});
    pp::RigidBodyInfo info;
    info.shape = shape.get();
    // The box starts 0.8 m from the fence's centre plane; at 20 m/s it needs at most 0.04 s to
    // reach the fence.
    info.transform = pp::Transform::translated(x, 1, 0.8f);
    info.mass = 2;
    info.linearVelocity = {0, 0, -speed, 0};
    cstl::RefPtr<pp::RigidBody> box = pp::RigidBody::create(info);
    EXPECT_TRUE(physics().addEntity(box.get()));
    return box;
  }
  void run(float seconds) {
    // Physics goes first, so that pieces, fades and props are updated from the new positions. The
    // margin of 1e-4 keeps rounding in the summed steps from adding one more step.
    for (float t = 0; t < seconds - 1e-4f; t += PhysicsWorld::kFixedStep) {
      physics().step(PhysicsWorld::kFixedStep);
      system().update(PhysicsWorld::kFixedStep);
      NodeFadeRegistry::get()->update(PhysicsWorld::kFixedStep);
      environment().postPhysics(PhysicsWorld::kFixedStep);
    }
  }
  // A contact point on the key, pushing in along -z at the fence's face.
  static pp::BreakOffPoint point(int key, float impulse = 10.0f, pp::CollisionObject* other = nullptr) {
    return {{0, 1, 0.5f, 0}, {0, 0, 1, 0}, impulse, key, 0, other};
  }
  int breakDirectly(pp::RigidBody* body, std::vector<pp::BreakOffPoint> points, pp::BreakOffKeys* keys,
                    pp::BreakOffBodies* bodies) {
    // Asks the rule without a simulated contact. It only hands the new bodies out, so they are put
    // into the world here for the pieces to fly.
    pp::BreakOffEvent event{body, points.data(), static_cast<int>(points.size())};
    int result = system().breakOffSubPart(event, *keys, *bodies);
    for (const auto& b : *bodies) physics().addEntity(b.get());
    return result;
  }
  static int enabled(const pp::Shape& list) { return physics::countEnabledChildren(list); }

  gfx::SceneNode root;
};

TEST_F(BreakablePartsTest, PreparationBindsThePartsAndPutsTheBodyOnTheBreakableLayer) {
  ASSERT_EQ(loadLevel(level("break 20 keys 0 1 2 masses 3 3 3"), files()), 0);
  EnvironmentObject* fence = objectOf("fence");
  ASSERT_NE(fence, nullptr);
  ASSERT_EQ(fence->partCount(), 3u);
  pp::RigidBody* body = bodyOf("fence");
  EXPECT_EQ(pp::GroupFilter::layerOf(body->filterWord()), 5);
  // The mark equals the impulse of "break 20", and wholly_breakable is 0 because the fence names
  // its part keys.
  float mark = 0;
  EXPECT_TRUE(physics().breakOffUtil()->markOf(*body, 2, &mark));
  EXPECT_EQ(mark, 20.0f);
  EXPECT_EQ(physics::getBodyProperty(*body, physics::propertyKey("wholly_breakable")), 0u);
  // The body property numbered like a child holds the address of that child's part, so a key leads
  // straight to its part.
  for (std::uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(fence->part(i).mass, 3.0f);
    EXPECT_EQ(fence->part(i).homeParent, fence->bodyNode(0));
    EXPECT_EQ(physics::getBodyProperty(*body, i), reinterpret_cast<std::uintptr_t>(&fence->part(i)));
  }
  EXPECT_EQ(fence->part(0).node, fence->instance()->index->findFirst("plank0")) << "children in order";

  // A copy of the body carries the part properties: preparing it stops at
  // the first part and leaves it unmarked on its layer.
  cstl::RefPtr<pp::RigidBody> copy = body->clone();
  // Layer 4 is set first so that a move to the breakable layer 5 would show.
  copy->setFilterWord(pp::GroupFilter::calcFilterInfo(4));
  fence->makeBreakable(copy.get(), fence->bodyNode(0));
  EXPECT_EQ(fence->partCount(), 3u);
  EXPECT_FALSE(physics().breakOffUtil()->markOf(*copy, 1, &mark));
  EXPECT_EQ(pp::GroupFilter::layerOf(copy->filterWord()), 4);

  // An object made by name owns a clone without the template's bookkeeping
  // and is prepared afresh.
  EnvironmentObject* owned = EnvironmentFactory::createByName("fence");
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(owned->partCount(), 3u);
  pp::RigidBody* ownedBody = owned->getPhysicsSystem()->rigidBodies()[0].get();
  EXPECT_EQ(physics::getBodyProperty(*ownedBody, 0), reinterpret_cast<std::uintptr_t>(&owned->part(0)));
  EXPECT_NE(physics::getListShape(*ownedBody), physics::getListShape(*body)) << "a list of its own";
  delete owned;
}

struct FireCase {
  const char* name;
  const char* fenceBreak;
  float speed;
  bool breaks;
};

TEST_F(BreakablePartsTest, AFiredBoxBreaksAPlankAboveItsImpulseAndNotBelow) {
  // Speed is the same in both cases; only the break impulse differs, 2 against 500, so the
  // threshold alone decides.
  const FireCase cases[] = {
      {"above", "break 2 keys 0 1 2 masses 3 3 3", 20.0f, true},
      {"below", "break 500 keys 0 1 2 masses 3 3 3", 20.0f, false},
  };
  for (const FireCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A break changes the fence's list, so each case starts from a fresh fixture and level.
    TearDown();
    SetUp();
    ASSERT_EQ(loadLevel(level(c.fenceBreak), files()), 0);
    cstl::RefPtr<pp::RigidBody> box = fire(0, c.speed);
    run(0.5f);
    pp::Shape* list = listOf("fence");
    EXPECT_EQ(list->isChildEnabled(1), !c.breaks);
    EXPECT_TRUE(list->isChildEnabled(0)) << "the neighbours stay";
    EXPECT_TRUE(list->isChildEnabled(2));
    EXPECT_EQ(system().pieceCount(), c.breaks ? 1u : 0u);
    if (!c.breaks) continue;
    // The piece remembers the body it came from and the one that hit it, takes its mass of 3 from
    // the level text and flies on layer 6 instead of the fence's 5.
    const BreakablePart& plank = objectOf("fence")->part(1);
    ASSERT_NE(plank.newBody, nullptr);
    EXPECT_EQ(plank.sourceBody, bodyOf("fence"));
    EXPECT_EQ(plank.collider, box.get());
    EXPECT_EQ(plank.node->parent, &root) << "the flying node hangs under the scene root";
    EXPECT_EQ(pp::GroupFilter::layerOf(plank.newBody->filterWord()), 6);
    EXPECT_EQ(plank.newBody->motionType(), pp::kMotionBoxInertia);
    EXPECT_EQ(plank.newBody->mass(), 3.0f);
    EXPECT_LT(plank.newBody->linearVelocity().z, -0.5f) << "away from the box that hit the fixed fence";
  }
}

TEST_F(BreakablePartsTest, BreakingFollowsTheKeysOfTheContacts) {
  // The three blocks use the same fence in turn. The first takes plank 1, the second nothing, and
  // the third hits plank 0, which leaves only plank 2, so that goes as well: 1 + 0 + 2 makes the 3
  // pieces counted at the end.
  ASSERT_EQ(loadLevel(level("break 2 keys 0 1 2 masses 3 3 3"), files()), 0);
  pp::RigidBody* fence = bodyOf("fence");
  {
    SCOPED_TRACE("two contacts on one key break it once");
    pp::BreakOffKeys keys;
    pp::BreakOffBodies bodies;
    EXPECT_EQ(breakDirectly(fence, {point(1), point(1)}, &keys, &bodies), pp::BreakOffPartsListener::kSuccess);
    EXPECT_EQ(keys, (pp::BreakOffKeys{1}));
    EXPECT_EQ(bodies.size(), 1u);
  }
  {
    SCOPED_TRACE("points without impulse or on a disabled part break nothing");
    // This point has enough impulse and fails on its flag alone; the one beside it has a clear
    // flag and fails on its zero impulse.
    pp::BreakOffPoint disabled = point(0);
    disabled.flags = pp::BreakOffPoint::kOnDisabledPart;
    pp::BreakOffKeys keys;
    pp::BreakOffBodies bodies;
    EXPECT_EQ(breakDirectly(fence, {point(0, 0.0f), disabled}, &keys, &bodies), pp::BreakOffPartsListener::kFailure);
    EXPECT_TRUE(keys.empty());
  }
  {
    SCOPED_TRACE("the second-to-last part takes the last");
    pp::BreakOffKeys keys;
    pp::BreakOffBodies bodies;
    EXPECT_EQ(breakDirectly(fence, {point(0)}, &keys, &bodies), pp::BreakOffPartsListener::kSuccess);
    EXPECT_EQ(keys, (pp::BreakOffKeys{0, 2}));
    EXPECT_EQ(enabled(*listOf("fence")), 0) << "an empty list stays";
  }
  EXPECT_EQ(system().pieceCount(), 3u);
}

TEST_F(BreakablePartsTest, AWhollyBreakableBodyWithPartsLeftAnswersFailure) {
  ASSERT_EQ(loadLevel(level("break 2"), files()), 0);
  pp::RigidBody* fence = bodyOf("fence");
  // The level text gives no keys here, which makes the whole body breakable.
  EXPECT_EQ(physics::getBodyProperty(*fence, physics::propertyKey("wholly_breakable")), 1u);
  pp::BreakOffKeys keys;
  pp::BreakOffBodies bodies;
  // The plank does come off, as the count of 2 shows, yet the answer is failure while parts
  // remain. Hitting plank 1 next leaves a single plank, which goes along, and only then is the
  // answer success.
  EXPECT_EQ(breakDirectly(fence, {point(0)}, &keys, &bodies), pp::BreakOffPartsListener::kFailure);
  EXPECT_EQ(enabled(*listOf("fence")), 2);
  keys.clear();
  bodies.clear();
  EXPECT_EQ(breakDirectly(fence, {point(1)}, &keys, &bodies), pp::BreakOffPartsListener::kSuccess)
      << "the last part went with it";
}

TEST_F(BreakablePartsTest, APieceOfAMovingBodyKeepsItsVelocity) {
  ASSERT_EQ(loadLevel(level("break 2 keys 0 1 2 masses 3 3 3"), files()), 0);
  // Unlike the fixed fence, whose pieces are pushed away from what hit it, the barrel moves, so
  // its piece should simply carry on at (3, 0, 1).
  pp::RigidBody* barrel = bodyOf("barrel");
  barrel->setLinearVelocity({3, 0, 1, 0});
  pp::BreakOffKeys keys;
  pp::BreakOffBodies bodies;
  ASSERT_EQ(breakDirectly(barrel, {point(2, 50.0f)}, &keys, &bodies), pp::BreakOffPartsListener::kSuccess);
  ASSERT_EQ(bodies.size(), 1u);
  pp::Vector4 v = bodies[0]->linearVelocity();
  EXPECT_FLOAT_EQ(v.x, 3.0f) << "no push for a piece of a moving body";
  EXPECT_FLOAT_EQ(v.z, 1.0f);
  EXPECT_EQ(bodies[0]->mass(), 1.0f);
}

TEST_F(BreakablePartsTest, APieceFliesTenSecondsFadesAndLeavesAndClearSendsNodesHome) {
  ASSERT_EQ(loadLevel(level("break 2 keys 0 1 2 masses 3 3 3"), files()), 0);
  // The runs add up to 0.5 + 2 + 7.6 = 10.1 s. The plank breaks within the first few hundredths,
  // so at the end the piece has flown just over ten seconds.
  cstl::RefPtr<pp::RigidBody> box = fire(0, 20.0f);
  run(0.5f);
  ASSERT_EQ(system().pieceCount(), 1u);
  const BreakablePart& plank = objectOf("fence")->part(1);
  cstl::RefPtr<pp::RigidBody> piece(plank.newBody);
  gfx::SceneNode* node = plank.node;
  ASSERT_NE(NodeFadeRegistry::get()->findFade(node), nullptr);
  float y = piece->position().y;
  run(2.0f);
  EXPECT_LT(piece->position().y, y - 1.0f) << "it falls";
  EXPECT_NEAR(node->world.m[3][1], piece->transform().translation.y, 0.3f) << "the node follows";
  run(7.6f);
  EXPECT_EQ(piece->world(), nullptr) << "out of the world after 10 s";
  // Either state is right: the registry keeps a finished fade at ratio 0 for one more update
  // before it removes it.
  const NodeFadeRegistry::Fade* fade = NodeFadeRegistry::get()->findFade(node);
  EXPECT_TRUE(!fade || fade->ratio == 0.0f) << "faded out";
  system().clear();
  EXPECT_EQ(node->parent, objectOf("fence")->bodyNode(0)) << "home again";
  EXPECT_EQ(system().pieceCount(), 0u);
  EXPECT_EQ(system().listener(), nullptr);
}

TEST_F(BreakablePartsTest, ThreeHundredPiecesOverTimeReuseTheSlotsOfLandedOnes) {
  ASSERT_EQ(loadLevel(level("break 2 keys 0 1 2 masses 3 3 3"), files()), 0);
  // The bodies store the address of their part, so each part has an allocation of its own; a
  // vector of plain parts would move them as it grows.
  std::vector<std::unique_ptr<BreakablePart>> parts;
  cstl::RefPtr<pp::Shape> shape = pp::Shape::createBox({0.1f, 0.1f, 0.1f, 0});
  cstl::RefPtr<pp::RigidBody> last;
  for (int batch = 0; batch < 3; ++batch) {
    for (int i = 0; i < 100; ++i) {
      auto& part = parts.emplace_back(std::make_unique<BreakablePart>());
      pp::RigidBodyInfo info;
      info.shape = shape.get();
      info.transform = pp::Transform::translated(100.0f + i, 50, 100.0f + batch);
      cstl::RefPtr<pp::RigidBody> body = pp::RigidBody::create(info);
      // Builds by hand what the system expects of a piece: the part's address in break_off_data,
      // the body in the part, and the system as entity listener. The listener is added before the
      // body enters the world, so that it hears of the entry.
      physics::setBodyProperty(*body, "break_off_data", reinterpret_cast<std::uintptr_t>(part.get()));
      part->newBody = body.get();
      body->addEntityListener(&system());
      ASSERT_TRUE(physics().addEntity(body.get()));
      last = body;
    }
    // Slightly longer than the flight of ten seconds, so each batch has left the world before the
    // next one needs slots.
    run(10.1f);
  }
  EXPECT_EQ(system().pieceCount(), 100u) << "the landed pieces' slots were taken again";
  EXPECT_EQ(last->world(), nullptr) << "the 300th piece was tracked and has left";
  // The parts are this test's: the system lets go of them before they go.
  system().clear();
}

TEST_F(BreakablePartsTest, BreaksRaiseTheGameEventsAndSoundByType) {
  ASSERT_EQ(loadLevel(level("break 2 keys 0 1 2 masses 3 3 3"), files()), 0);
  ASSERT_TRUE(orn::GameEventManager::create());
  RecordingEvents events;
  ASSERT_TRUE(orn::GameEventManager::get()->addHandler(&events));
  FakeVehicles vehicles;
  ports::installVehicles(&vehicles);
  cstl::RefPtr<pp::RigidBody> car = fire(0, 0);
  vehicles.chassis = car.get();
  // The same part breaks three times: hit by the local player's vehicle, by another vehicle and by
  // nothing. That gives "player 33", "ai 33" and no event, with 33 being the fence's type, but
  // each break sounds, so the emitter index moves by 3.
  BreakablePart part;
  part.sourceBody = bodyOf("fence");
  part.collider = car.get();
  part.newBody = car.get();
  std::uint32_t emitter = environment().breakEmitterIndex();
  environment().onPartBrokenOff(part);
  vehicles.local = false;
  environment().onPartBrokenOff(part);
  part.collider = nullptr;
  environment().onPartBrokenOff(part);
  EXPECT_EQ(events.calls, (std::vector<std::string>{"player 33", "ai 33"}));
  EXPECT_EQ(events.last, reinterpret_cast<Vehicle*>(&vehicles.vehicle));
  EXPECT_EQ(environment().breakEmitterIndex(), (emitter + 3) % Environment::kBreakEmitters)
      << "each sounding break takes the next emitter";
  part.sourceBody = bodyOf("cone");  // type 10 makes no break sound
  environment().onPartBrokenOff(part);
  EXPECT_EQ(environment().breakEmitterIndex(), (emitter + 3) % Environment::kBreakEmitters);
  // The handler is on this stack while the manager lasts until TearDown, so it is taken out here.
  orn::GameEventManager::get()->removeHandler(&events);
}

TEST_F(BreakablePartsTest, CollisionSoundsFollowTheTypesAndSpeedsOfBothBodies) {
  ASSERT_EQ(loadLevel(level("break 2 keys 0 1 2 masses 3 3 3"), files()), 0);
  pp::RigidBody* cone = bodyOf("cone");
  pp::RigidBody* ball = bodyOf("ball");
  pp::RigidBody* fence = bodyOf("fence");
  SoundCollisionListener& listener = const_cast<SoundCollisionListener&>(objectOf("cone")->soundListener());
  EXPECT_TRUE(cone->hasCollisionListeners()) << "the single dynamic body carries it";
  EXPECT_FALSE(fence->hasCollisionListeners());
  struct SoundCase {
    const char* name;
    bool enable;
    pp::RigidBody* first;
    pp::RigidBody* second;
    float coneSpeed, ballSpeed;
    std::vector<std::string> sounds;
  };
  // The limit works on squares: 0.5 m/s gives 0.25 and is silent, 3 m/s gives 9 and sounds. The
  // sounds come in the order of the bodies in the pair.
  const SoundCase cases[] = {
      {"a disabled listener is silent", false, cone, ball, 5, 5, {}},
      {"a cone hitting a ball sounds both", true, cone, ball, 5, 5, {"play_collision_cone", "play_collision_ball"}},
      {"the ball first", true, ball, cone, 5, 5, {"play_collision_ball", "play_collision_cone"}},
      {"below 1 m/s silent", true, cone, ball, 0.9f, 0.5f, {}},
      {"only the fast one", true, cone, ball, 0.5f, 3, {"play_collision_ball"}},
      {"a fixed fence has a type but never moves", true, cone, fence, 5, 0, {"play_collision_cone"}},
      {"no first body", true, nullptr, ball, 5, 5, {}},
  };
  for (const SoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    listener.setEnabled(c.enable);
    cone->setLinearVelocity({c.coneSpeed, 0, 0, 0});
    ball->setLinearVelocity({0, 0, c.ballSpeed, 0});
    pp::ContactEvent event{{c.first, c.second}, {c.first, c.second}, nullptr, 0};
    const char* out[2] = {};
    // Asking for the choice instead of raising the contact callback leaves the emitter out of the
    // test.
    int n = listener.soundsFor(event, out);
    EXPECT_EQ(std::vector<std::string>(out, out + n), c.sounds);
  }
}

TEST_F(BreakablePartsTest, ALooseBodyFallingIntoTheWaterSplashesOnce) {
  WaterVolume volumes;
  ports::installVolumes(&volumes);
  RecordingWater water;
  ports::installWater(&water);
  // The second pass leaves out the waterRing kind: the cone still counts as splashed, but no ring
  // is asked for.
  for (bool ringKind : {true, false}) {
    SCOPED_TRACE(ringKind ? "with rings" : "without the ring kind");
    TearDown();
    SetUp();
    // TearDown has removed both ports, so they are installed again before the level loads.
    ports::installVolumes(&volumes);
    ports::installWater(&water);
    water.kinds.clear();
    ASSERT_EQ(loadLevel(level("break 2", ringKind ? "prop waterRing ring.obj create 0\nbody ring hull mass=1\n" : ""),
                        files()),
              0);
    EnvironmentObject* cone = objectOf("cone");
    EnvironmentObject* fence = objectOf("fence");
    run(1.5f);
    EXPECT_TRUE(cone->splashed()) << "it fell below the water's top";
    EXPECT_FALSE(fence->splashed()) << "fixed props never splash";
    ASSERT_EQ(water.kinds.size(), ringKind ? 2u : 0u) << "the ball and the cone";
    run(1.0f);
    EXPECT_EQ(water.kinds.size(), ringKind ? 2u : 0u) << "once in a life";
    if (ringKind) {
      EXPECT_EQ(water.kinds[0], importer().findByName("waterRing"));
    }
  }
}

TEST_F(BreakablePartsTest, ADestroyedPropTakesItsFlyingPiecesWithIt) {
  ASSERT_EQ(loadLevel(level("break 2 keys 0 1 2 masses 3 3 3"), files()), 0);
  EnvironmentObject* owned = EnvironmentFactory::createByName("fence");
  ASSERT_NE(owned, nullptr);
  pp::RigidBody* body = owned->getPhysicsSystem()->rigidBodies()[0].get();
  pp::BreakOffKeys keys;
  pp::BreakOffBodies bodies;
  ASSERT_EQ(breakDirectly(body, {point(1)}, &keys, &bodies), pp::BreakOffPartsListener::kSuccess);
  // Once the vector is cleared this reference keeps the body alive, so its world can still be read
  // after the prop is deleted.
  cstl::RefPtr<pp::RigidBody> piece = bodies[0];
  bodies.clear();
  ASSERT_EQ(piece->world(), physics().world());
  delete owned;
  EXPECT_EQ(piece->world(), nullptr);
  // The part went with its prop, so a step and a clear would touch freed memory if the system
  // still held it.
  run(0.1f);
  system().clear();
}

}  // namespace
}  // namespace game
