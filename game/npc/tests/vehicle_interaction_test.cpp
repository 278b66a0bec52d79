// The people's and animals' dealings with cars at fixed 1/60 s steps: a
// person kind of levelc bodies on a two-polygon navbuild surface, test cars
// on Bullet boxes behind the vehicles port, a recording event hub.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/orn/game_event_manager.h"
#include "game/environment/scene_instance.h"
#include "game/environment/tests/environment_fixture.h"
#include "game/npc/hittable.h"
#include "game/npc/npc_records.h"
#include "game/npc/tests/navigation_section.h"
#include "game/npc/tests/npc_fixture.h"
#include "game/npc/throwing_npc_base.h"
#include "game/npc/walking_npc_instance.h"
#include "game/physics/conversions.h"
#include "game/ports/vehicles.h"
#include "gfx/scene/scene_node.h"
#include "math/random/random.h"
#include "nav/nav_mesh.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/shape.h"
#include "platform/physics/system.h"
#include "platform/physics/world.h"

namespace game {
// Declared but not defined here: the tests use a Vehicle pointer as an identity to compare and
// hand on, obtained from a TestCar through asVehicle.
class Vehicle;
}

namespace game::npc {
namespace {

namespace pp = platform::physics;
using envtest::Box;
using envtest::obj;

// Handed to update, postPhysics, turnToward and walkAlongPath. The physics step in frame() takes
// no duration, so a change here has to agree with the step the world is set to.
constexpr float kStep = 1.0f / 60.0f;

// Two 10 x 10 cells side by side along x.
const char kSurface[] =
    "point 0 0 0\npoint 0 0 10\npoint 10 0 10\npoint 10 0 0\npoint 20 0 10\npoint 20 0 0\n"
    "polygon 0 1 2 3\npolygon 3 2 4 5\nclass 0.3\n";

// The person: a keyframed body about its root and a hand node ahead of it.
const char kLevel[] = R"(level people
prop person person.obj create 0
body person hull motion=6 mass=0
prop ground ground.obj
body ground hull motion=7 mass=0
)";

// The file names have to match those in kLevel. A box is a name, a centre and a half size: the
// ground's centre at y -50 with half size 50 puts its top at y 0, and the person's body reaches
// 0.5 m from its axis.
std::map<std::string, std::string> levelFiles() {
  return {{"person.obj", obj({{"person", 0, 1, 0, 0.5f}, {"hand", 0, 2, 0.8f, 0.1f}})},
          {"ground.obj", obj({{"ground", 10, -50, 5, 50}})}};
}

using npctest::asVehicle;
using npctest::carOf;
using npctest::Hub;
using npctest::TestCar;
using npctest::TestVehicles;

// Value initialisation zeroes the fields not set here. The hit speed of 5 lies between the 3 and
// 15 m/s the hit test drives at, and the throw impulse of 4000 gives a 1000 kg car 4 m/s.
PeopleEIData personRecord() {
  PeopleEIData r{};
  std::strcpy(r.meshName, "person");
  std::strcpy(r.throwBindNode, "hand");
  r.walkSpeed = 1.5f;
  r.radius = 0.3f;
  r.rotationSpeed = 180;
  r.throwRadius = 3;
  r.throwAngle = 30;
  r.throwImpulse = 4000;
  r.kickAngle = 20;
  r.kickImpulse = 3000;
  r.maximumVehicleYDist = 10;
  r.hitSpeed = 5;
  return r;
}

// A person that walks, reaches for the nearest car and records its hits.
class TestPerson : public WalkingNPCInstance<PeopleEIData>, public ThrowingNpcBase, public Hittable {
 public:
  // Bases are built in declaration order, so the walking instance and its physics system exist by
  // the time Hittable takes that system to listen on.
  TestPerson(const EnvironmentEntry* entry, const PeopleEIData* record)
      : WalkingNPCInstance(entry, record, false, false), Hittable(getPhysicsSystem(), record->hitSpeed) {
    bindNode_ = findNode(record->throwBindNode);
  }
  // Lets a test switch hits off without changing the speed or the contact.
  bool canBeHit() override { return hittable; }
  void onHit(float speed) override { hits.push_back(speed); }

  bool hittable = true;
  std::vector<float> hits;
};

// Several tests call TearDown and SetUp themselves between cases, so the pair must leave the
// fixture ready for another round, with no car, person or recorded event carried over.
class VehicleInteractionTest : public envtest::EnvironmentSceneTest {
 protected:
  void SetUp() override {
    EnvironmentSceneTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so it has to be checked
    // before going on with a scene that may not exist.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(nav::NavMesh::create());
    ASSERT_EQ(loadLevel(kLevel, levelFiles()), 0);
    personKind = importer().findByName("person");
    ASSERT_NE(personKind, nullptr);
    // The surface is loaded after NavMesh::create, and TearDown undoes the two in reverse.
    navigation.load(kSurface);
    ports::installVehicles(&vehicles);
    ASSERT_TRUE(orn::GameEventManager::create());
    orn::GameEventManager::get()->addHandler(&hub);
  }
  void TearDown() override {
    // People go first: they listen on physics bodies and belong to the scene and navigation that
    // are taken down below.
    people.clear();
    // A car's system has to leave the world while the car still exists; clearing the list first
    // would lose the pointers needed for the removal.
    for (auto& car : cars) PhysicsWorld::get()->removePhysicsSystem(car->system.get());
    cars.clear();
    vehicles.cars.clear();
    // Drops the recorded events, so a test that compares them across a restart has to read them
    // before calling TearDown.
    hub = Hub{};
    // The manager may be missing if SetUp stopped before creating it, hence the null check.
    if (orn::GameEventManager* h = orn::GameEventManager::get()) h->removeHandler(&hub);
    orn::GameEventManager::destroy();
    ports::installVehicles(nullptr);
    navigation.unload();
    nav::NavMesh::destroy();
    EnvironmentSceneTest::TearDown();
  }

  // A 2 x 1 x 4 box of 1000 kg resting on the ground at (x, y, z), in the list.
  TestCar& car(float x, float y, float z, std::uint8_t motion = pp::kMotionBoxInertia) {
    auto c = std::make_unique<TestCar>();
    // The shape takes half extents, so a centre at y 0.5 rests the box on the ground at y 0, and
    // its ends lie 2 m before and behind the centre along z.
    cstl::RefPtr<pp::Shape> box = pp::Shape::createBox({1, 0.5f, 2, 0});
    pp::RigidBodyInfo info;
    info.shape = box.get();
    info.name = "chassis";
    info.motionType = motion;
    // A fixed body is given mass 0; the throw and kick tests rely on the 1000 kg of the others to
    // turn an impulse into a speed.
    info.mass = motion == pp::kMotionFixed ? 0 : 1000;
    info.transform.translation = {x, y, z, 0};
    cstl::RefPtr<pp::RigidBody> body = pp::RigidBody::create(info);
    c->system = pp::System::create();
    c->system->addRigidBody(body.get());
    c->chassis = body.get();
    PhysicsWorld::get()->addPhysicsSystem(c->system.get());
    cars.push_back(std::move(c));
    // The port's list holds plain pointers in order of creation. That order decides which of two
    // equally near cars is found first.
    vehicles.cars.push_back(cars.back().get());
    // The car is owned through a unique_ptr, so the reference stays valid when later calls grow
    // the list.
    return *cars.back();
  }
  TestPerson& person(const math::Vector4& at) {
    // The person keeps working from a pointer to its record, so the record is stored first, on the
    // heap, where a growing vector does not move it.
    records.push_back(std::make_unique<PeopleEIData>(personRecord()));
    people.push_back(std::make_unique<TestPerson>(personKind, records.back().get()));
    people.back()->placeAt(at);
    return *people.back();
  }
  // The frame of the level: the people before the step, the step, after it.
  void frame() {
    // A test's own orders to a person, such as carryTarget, are given before this call, so the
    // step that follows already sees their effect.
    for (auto& p : people) p->update(kStep);
    PhysicsWorld::get()->stepWorldOnce();
    for (auto& p : people) p->postPhysics(kStep);
  }

  const EnvironmentEntry* personKind = nullptr;
  npctest::NavigationSection navigation;
  TestVehicles vehicles;
  Hub hub;
  std::vector<std::unique_ptr<TestCar>> cars;
  // Not emptied in TearDown, which destroys the people; a person therefore does not outlive its
  // record.
  std::vector<std::unique_ptr<PeopleEIData>> records;
  std::vector<std::unique_ptr<TestPerson>> people;
};

// findNearestVehicle both returns the distance and sets the target. With no candidate it returns
// -1 and the target is null.
TEST_F(VehicleInteractionTest, TheNearestCarThatIsNoGhostBecomesTheTarget) {
  TestPerson& p = person({5, 0, 5, 0});
  EXPECT_EQ(p.findNearestVehicle(p.position(), 10), -1.0f) << "no cars";
  EXPECT_EQ(p.target(), nullptr);
  EXPECT_EQ(p.radius(), 0.3f);

  // At 1 m this ghost is as near as any car below and comes first in the list, so picking it would
  // show up in each case.
  TestCar& ghost = car(6, 0.5f, 5);
  ghost.ghost = true;
  // Placed 12 m up but 1 m away along z. The two cars after it are both 4 m away, at z 9 and z 1,
  // so the earlier one should win the tie.
  TestCar& above = car(5, 12, 6);
  TestCar& first = car(5, 0.5f, 9);
  TestCar& second = car(5, 0.5f, 1);
  struct Case {
    const char* what;
    // The height difference has to be smaller than this: 12 m fails a limit of 12 and passes 12.5.
    // A negative value switches the limit off.
    float maxY;
    TestCar* target;
    // Measured in the ground plane: the car 12 m above counts as 1 m away.
    float distance;
  } cases[] = {
      {"12 m above is out of a 10 m reach", 10, &first, 4},
      {"a reach exactly the height leaves it out", 12, &first, 4},
      {"no height limit", -1, &above, 1},
      {"a reach above the height", 12.5f, &above, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Exact comparison works because the offsets run along one axis and are whole numbers.
    EXPECT_EQ(p.findNearestVehicle(p.position(), c.maxY), c.distance);
    EXPECT_EQ(p.target(), asVehicle(*c.target)) << "the first of equal distances";
  }
  (void)second;
  // A ghost is in range of nothing, a held car of everything.
  p.setTarget(asVehicle(ghost));
  EXPECT_FALSE(p.isTargetInRange(p.position(), 100));
  p.setTarget(asVehicle(first));
  // The range is exclusive: a car 4 m away is outside 4 and inside 4.01.
  EXPECT_FALSE(p.isTargetInRange(p.position(), 4));
  EXPECT_TRUE(p.isTargetInRange(p.position(), 4.01f));
  first.held = true;
  // A held car counts as in range even from hundreds of metres away with a reach of 0.1.
  EXPECT_TRUE(p.isTargetInRange({500, 0, 500, 0}, 0.1f));
  // Clearing the target must make the range check answer no instead of using the earlier car.
  p.setTarget(nullptr);
  EXPECT_FALSE(p.isTargetInRange(p.position(), 100));
}

// Drives a car into the person and checks two separate results: the person's own hit, which
// depends on speed and on canBeHit, and the hub event, which also needs a local player at the
// wheel.
TEST_F(VehicleInteractionTest, ACarFasterThanTheHitSpeedHitsWhoeverDrivesIt) {
  struct Case {
    const char* what;
    float speed;
    bool ghost, local, hittable;
    int kind;
    // The second flag is narrower than the first: a ghost or an AI driver hits the person without
    // a player event.
    bool hit, playerEvent;
  } cases[] = {
      {"a fast local player", 15, false, true, true, ports::kInputController, true, true},
      {"a fast ghost", 15, true, false, true, ports::kNetGhostController, true, false},
      {"a fast AI driver", 15, false, false, true, ports::kAiController, true, false},
      {"a slow local player", 3, false, true, true, ports::kInputController, false, false},
      {"a person that cannot be hit", 15, false, true, false, ports::kInputController, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestPerson& p = person({5, 0, 5, 0});
    p.hittable = c.hittable;
    // A bystander car far away comes first in the list and never touches.
    car(18, 0.5f, 9);
    // The car's front 0.3 m short of the person's body.
    TestCar& driver = car(5, 0.5f, 2.2f);
    driver.ghost = c.ghost;
    driver.local = c.local;
    driver.kind = c.kind;
    // The 0.3 m gap takes about 0.02 s at 15 m/s and 0.1 s at 3 m/s, so 60 frames are ample for
    // contact in both.
    driver.chassis->setLinearVelocity({0, 0, c.speed, 0});
    int touched = -1;
    for (int i = 0; i < 60 && p.hits.empty(); ++i) {
      frame();
      // Losing a tenth of its speed marks the car's contact with the person. It is tracked apart
      // from the hits because two cases expect contact without a hit.
      if (touched < 0 && driver.chassis->linearVelocity().z < c.speed * 0.9f) touched = i;
    }
    ASSERT_GE(touched, 0) << "the car ran into the person";
    ASSERT_EQ(p.hits.size(), c.hit ? 1u : 0u);
    if (c.hit) {
      // By the time the hit is seen the contact has slowed the car, so a value near the starting
      // speed shows that the speed before impact is reported.
      EXPECT_NEAR(p.hits[0], c.speed, 0.5f) << "the speed it came with";
    }
    EXPECT_EQ(hub.hits, c.playerEvent ? std::vector<Vehicle*>{asVehicle(driver)} : std::vector<Vehicle*>{});
    // A fresh scene for the next case. The references p and driver dangle from here on, and the
    // loop has to end with SetUp because gtest calls TearDown once more.
    TearDown();
    SetUp();
  }
}

// A listener on a body that outlives it.
class StandingTarget : public Hittable {
 public:
  explicit StandingTarget(pp::System* system) : Hittable(system, 5) {}
  bool canBeHit() override { return true; }
  void onHit(float speed) override { hits.push_back(speed); }
  std::vector<float> hits;
};

// Destroying a Hittable must take its listener off the body, or the contact that follows would
// call into a freed object.
TEST_F(VehicleInteractionTest, AListenerGoneBeforeTheStepIsNotTold) {
  // The post spans z 3 to 7 and the driver's front starts at z 2.7, which leaves a gap of 0.3 m.
  TestCar& post = car(5, 0.5f, 5, pp::kMotionFixed);
  TestCar& driver = car(5, 0.5f, 0.7f);
  driver.local = true;
  driver.chassis->setLinearVelocity({0, 0, 15, 0});
  // The post is not a car of the hit test; only the driver is.
  vehicles.cars = {&driver};
  auto target = std::make_unique<StandingTarget>(post.system.get());
  // Asked before and after the reset, so the second answer proves that the destructor removed the
  // listener and not that none was ever added.
  EXPECT_TRUE(post.chassis->hasCollisionListeners());
  target.reset();
  EXPECT_FALSE(post.chassis->hasCollisionListeners());
  for (int i = 0; i < 30; ++i) frame();
  // Contact is at a centre of z 1, the post's face at 3 less the half length of 2. Without the
  // post, half a second at 15 m/s would cover 7.5 m.
  EXPECT_LT(driver.chassis->transform().translation.z, 1.5f) << "the car stopped at the post";
  EXPECT_TRUE(hub.hits.empty());
  // The control half: the same post and driver with a live listener, so the silence above cannot
  // come from a setup that reports nothing.
  target = std::make_unique<StandingTarget>(post.system.get());
  driver.chassis->setLinearVelocity({0, 0, 15, 0});
  for (int i = 0; i < 5 && target->hits.empty(); ++i) frame();
  // The loop stops at the first frame with a hit, so a count of one also means that this frame
  // told the listener once.
  EXPECT_EQ(target->hits.size(), 1u) << "a listener there is told";
}

// An engine row matrix as glm's column form, and back.
glm::mat4 toGlm(const math::Matrix44& m) {
  math::Matrix44 a;
  math::Matrix44::toAffine(a, m);
  // The engine's rows lie in memory where glm keeps its columns, so the floats are taken in order
  // without a transpose and the translation row becomes column 3.
  return glm::make_mat4(&a.m[0][0]);
}

// Computes the car's expected place independently with glm and compares it with carryTarget over
// 60 frames of turning, once holding the car by its origin and once by a grab node.
TEST_F(VehicleInteractionTest, ACarriedCarKeepsItsGrabOrientationOnTheBindNode) {
  for (bool withGrabNodes : {false, true}) {
    SCOPED_TRACE(withGrabNodes ? "grab nodes" : "no grab nodes");
    TestPerson& p = person({5, 0, 5, 0});
    ASSERT_NE(p.bindNode(), nullptr);
    // A scaled, turned hand: the carry needs the general inverse.
    math::Matrix44 hand = p.bindNode()->local;
    glm::mat4 turned = glm::rotate(glm::scale(glm::mat4(1), glm::vec3(1.5f, 0.8f, 1.2f)), 0.7f, glm::vec3(1, 0, 0));
    // Twelve floats are the first three rows; the translation row keeps the hand's offset from the
    // body.
    std::memcpy(&hand.m[0][0], glm::value_ptr(turned), 12 * sizeof(float));
    p.bindNode()->setLocalMatrix(hand);
    // The world matrix has to be refreshed before bind0 is read from it below.
    p.updateNodeTransform();
    TestCar& c = car(5.5f, 0.5f, 6.5f);
    c.local = true;
    glm::mat4 car0 = glm::rotate(glm::translate(glm::mat4(1), glm::vec3(5.5f, 0.5f, 6.5f)), 0.4f, glm::vec3(0, 1, 0));
    math::Matrix44 placed;
    std::memcpy(&placed.m[0][0], glm::value_ptr(car0), sizeof placed);
    c.chassis->setTransform(physics::toHkTransform(placed));
    if (withGrabNodes) {
      // The second is nearer to the hand; the first lies at the car's far end.
      c.grabs = {{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0.5f, 2, 1}}},
                 {{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {-0.8f, 0.5f, -0.5f, 1}}}};
    }
    // Also sets the target that the grab uses. The car lies about 1.58 m away, within the throw
    // radius of 3.
    ASSERT_GE(p.findNearestVehicle(p.position(), 10), 0.0f);
    ASSERT_TRUE(p.isTargetInRange(p.position(), p.record()->throwRadius));
    // The transforms are taken before grabTarget, since the expected relation is the one that held
    // at the moment of the grab.
    glm::mat4 bind0 = toGlm(p.bindNode()->world);
    glm::mat4 vehicle0 = toGlm(physics::toMatrix44(c.chassis->transform()));
    glm::mat4 grab0 = vehicle0;
    if (withGrabNodes) {
      // With grab nodes the car must be held by the nearer one, here the second in the list; the
      // assertion below confirms that the setup really makes it nearer.
      grab0 = vehicle0 * toGlm(c.grabs[1]);
      glm::mat4 other = vehicle0 * toGlm(c.grabs[0]);
      ASSERT_LT(glm::length(glm::vec3(grab0[3] - bind0[3])), glm::length(glm::vec3(other[3] - bind0[3])));
    }
    p.grabTarget();
    EXPECT_TRUE(c.held);
    EXPECT_EQ(c.vibrations, std::vector<int>{ThrowingNpcBase::kGrabVibration});
    EXPECT_EQ(c.profileSwitches, 0);
    // In the hand's frame with no offset, and the car in the grab point's frame.
    glm::mat4 rotation = glm::inverse(bind0) * grab0;
    // Dropping the translation pulls the grab point onto the hand, whatever gap there was at the
    // grab, while its orientation relative to the hand is kept.
    rotation[3] = glm::vec4(0, 0, 0, 1);
    glm::mat4 offset = glm::inverse(grab0) * vehicle0;
    for (int frameNumber = 0; frameNumber < 60; ++frameNumber) {
      // The wanted heading moves 0.1 rad, about 5.7 degrees, a frame, but 90 degrees a second
      // allows 1.5, so the person keeps turning behind it.
      p.turnToward({std::cos(0.1f * frameNumber), 0, std::sin(0.1f * frameNumber), 0}, 90, kStep);
      // Called after the turn, so the car follows the hand's new position and not that of the
      // frame before.
      p.carryTarget();
      glm::mat4 bind = toGlm(p.bindNode()->world);
      // The rotation holds the inverse of the scaled hand, which cancels the scale in bind, so the
      // car is turned but not stretched.
      glm::mat4 expected = bind * rotation * offset;
      glm::mat4 got = toGlm(physics::toMatrix44(c.chassis->transform()));
      for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row)
          ASSERT_NEAR(got[col][row], expected[col][row], 2e-4f) << "frame " << frameNumber;
      // The grab point (or the origin) sits on the hand.
      glm::vec4 point = withGrabNodes ? got * toGlm(c.grabs[1])[3] : got[3];
      for (int k = 0; k < 3; ++k) ASSERT_NEAR(point[k], bind[3][k], 2e-4f) << "frame " << frameNumber;
    }
    // One placement for each carryTarget; the grab itself does not move the car.
    EXPECT_EQ(c.placements, 60);
    EXPECT_FALSE(c.options[0]);
    EXPECT_FALSE(c.options[1]);
    EXPECT_TRUE(c.options[2]);
    TearDown();
    SetUp();
  }
}

// The unit direction of the velocity an impulse gave a resting car.
glm::vec3 launched(const TestCar& c) {
  // Read without stepping the world, so gravity has not yet bent the direction. A car that did not
  // move would give a zero vector, which cannot be normalised.
  pp::Vector4 v = c.chassis->linearVelocity();
  return glm::normalize(glm::vec3(v.x, v.y, v.z));
}

// No frame is stepped here, so the cars of successive cases can share a spot without colliding.
TEST_F(VehicleInteractionTest, ThrowsAndKicksLeaveAlongTheirTurnedAndRaisedDirections) {
  struct Case {
    // Degrees: the first turns the direction about the vertical, the second raises it, so {0, 90}
    // goes straight up.
    float angleXZ, angleY;
  } cases[] = {{0, 0}, {90, 0}, {0, 90}, {30, 20}, {-45, 10}};
  glm::vec3 forward = glm::normalize(glm::vec3(1, 0, 2));
  TestPerson& p = person({5, 0, 5, 0});
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.angleXZ << " " << k.angleY);
    // Throw: the node's forward axis turned about the vertical by angleXZ.
    TestCar& thrown = car(5, 20, 5);
    thrown.held = true;
    p.setTarget(asVehicle(thrown));
    // The forward row is three times too long and has a height of 0.4, so the throw has to flatten
    // and normalise it to match the expectation.
    math::Matrix44 node = {{{2, 0, -1, 0}, {0, 1, 0, 0}, {forward.x * 3, 0.4f, forward.z * 3, 0}, {5, 0, 5, 1}}};
    p.throwTarget(node, k.angleXZ, k.angleY, 4000);
    // The throw must also let go of the car, or it would still count as held.
    EXPECT_FALSE(thrown.held);
    // Turning by 90 degrees takes the flat direction (1, 0, 2) to (2, 0, -1), both scaled to unit
    // length.
    glm::vec3 flat = glm::vec3(glm::rotate(glm::mat4(1), glm::radians(k.angleXZ), glm::vec3(0, 1, 0)) *
                               glm::vec4(forward, 0));
    glm::vec3 expected = std::cos(glm::radians(k.angleY)) * flat + std::sin(glm::radians(k.angleY)) * glm::vec3(0, 1, 0);
    glm::vec3 got = launched(thrown);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], expected[i], 1e-5f) << "throw " << i;
    pp::Vector4 v = thrown.chassis->linearVelocity();
    // An impulse of 4000 on 1000 kg gives 4 m/s whatever the angles.
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 4.0f, 1e-4f);

    // Kick: the heading turned the other way by the offset.
    TestCar& kicked = car(5, 30, 5);
    p.setTarget(asVehicle(kicked));
    // The heading is neither level nor of unit length, and the kick has to disregard both.
    p.kickTarget({forward.x, 0.7f, forward.z, 0}, k.angleXZ, k.angleY, 3000);
    // The sign is opposite to the throw's: at 90 degrees (1, 0, 2) becomes (-2, 0, 1) before
    // scaling.
    flat = glm::vec3(glm::rotate(glm::mat4(1), glm::radians(-k.angleXZ), glm::vec3(0, 1, 0)) * glm::vec4(forward, 0));
    expected = std::cos(glm::radians(k.angleY)) * flat + std::sin(glm::radians(k.angleY)) * glm::vec3(0, 1, 0);
    got = launched(kicked);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], expected[i], 1e-5f) << "kick " << i;
  }
}

TEST_F(VehicleInteractionTest, AKickTellsTheDriverWhoKickedAndHowHard) {
  TestPerson& p = person({5, 0, 5, 0});
  TestPerson& other = person({15, 0, 5, 0});
  EXPECT_NE(p.id(), other.id());
  // The id travels in the event as a float, as the comparison further down shows.
  EXPECT_LT(p.id(), TargetingNpcBase::kIdLimit);
  struct Case {
    const char* what;
    bool local;
    int kind;
    std::uint8_t motion;
    bool playerEvent;
    std::vector<int> vibrations;
    int profileSwitches;
    // Expected speed change: 3000 / 1000 = 3 m/s, positive although the impulse below is negative,
    // and 0 for a chassis that cannot move.
    float dv;
  } cases[] = {
      {"a local player", true, ports::kInputController, pp::kMotionBoxInertia, true, {7}, 0, 3.0f},
      {"an AI driver", false, ports::kAiController, pp::kMotionBoxInertia, false, {}, 1, 3.0f},
      {"a network ghost", false, ports::kNetGhostController, pp::kMotionBoxInertia, false, {}, 0, 3.0f},
      {"a fixed chassis", true, ports::kInputController, pp::kMotionFixed, true, {7}, 0, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The scene is kept between cases, so the hub's earlier events have to be dropped for the
    // count of one to hold.
    hub.collisions.clear();
    TestCar& kicked = car(5, 0.5f, 7, c.motion);
    kicked.local = c.local;
    kicked.kind = c.kind;
    p.setTarget(asVehicle(kicked));
    // The raise of 20 degrees alters the direction of the kick but not the size of the speed
    // change.
    p.kickTarget({0, 0, 1, 0}, 0, 20, -3000);
    ASSERT_EQ(hub.collisions.size(), 1u);
    const Hub::Collision& e = hub.collisions[0];
    EXPECT_EQ(e.vehicle, asVehicle(kicked));
    EXPECT_EQ(e.player, c.playerEvent);
    EXPECT_EQ(e.kind, 38);
    EXPECT_EQ(e.id, static_cast<float>(p.id()));
    EXPECT_FLOAT_EQ(e.dv, c.dv);
    EXPECT_EQ(e.c, 0);
    EXPECT_EQ(kicked.vibrations, c.vibrations);
    EXPECT_EQ(kicked.profileSwitches, c.profileSwitches);
    EXPECT_EQ(kicked.sounds, std::vector<std::string>{TargetingNpcBase::kKickSound});
  }
  // An AI driver's grab switches its profile and shakes nothing.
  TestCar& grabbed = car(5, 0.5f, 6);
  grabbed.kind = ports::kAiController;
  p.setTarget(asVehicle(grabbed));
  p.grabTarget();
  EXPECT_TRUE(grabbed.held);
  EXPECT_TRUE(grabbed.vibrations.empty());
  EXPECT_EQ(grabbed.profileSwitches, 1);
}

// Covers a path from one cell into the other and the turn limit, including a turn across the 180
// degree seam.
TEST_F(VehicleInteractionTest, PathsArePlannedBetweenPolygonsAndTurningTakesTheShorterWay) {
  TestPerson& p = person({5, 0, 5, 0});
  nav::StraightPath path;
  ASSERT_TRUE(p.planPath({2, 0, 5, 0}, 0, {18, 0, 5, 0}, 1, &path));
  ASSERT_GE(path.count, 2);
  // From x 2 to x 18 at the same z is a straight 16 m over the shared border at x 10.
  EXPECT_NEAR(path.length, 16, 1e-3f);
  EXPECT_NEAR(path.last().position().x, 18, 1e-3f);

  struct Case {
    // From 170 to -170 the short way is 20 degrees, inside the limit of 30, so the turn ends
    // exactly there. A plain subtraction would give 340 the other way.
    float from, to, speedDt, expected;  // degrees about the vertical from +x toward +z
  } cases[] = {{0, 90, 30, 30}, {0, -90, 30, -30}, {170, -170, 30, -170}, {0, 20, 30, 20}, {10, 10, 30, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
    float a = glm::radians(c.from), b = glm::radians(c.to);
    // Both the old and the wanted direction have a height, to show that the turned heading comes
    // out level.
    p.setDirection({std::cos(a), 0.5f, std::sin(a), 0});
    // The speed is per second, so multiplying by 60 makes one step allow exactly speedDt degrees.
    p.turnToward({std::cos(b), 3, std::sin(b), 0}, c.speedDt * 60, kStep);
    float e = glm::radians(c.expected);
    EXPECT_NEAR(p.direction().x, std::cos(e), 1e-4f);
    EXPECT_EQ(p.direction().y, 0.0f);
    EXPECT_NEAR(p.direction().z, std::sin(e), 1e-4f);
    // The node's z axis follows the heading.
    EXPECT_NEAR(p.instance()->root->world.m[2][0], std::cos(e), 1e-4f);
  }
}

// One frame's state of the scenario, every float by its bits.
struct Sample {
  // Bit patterns are compared so that the smallest rounding difference counts, and so that 0 and
  // -0 differ.
  int state;
  std::uint32_t bits[8];
  bool operator==(const Sample&) const = default;
};

// Guards repeatability: the same seed and start must give identical frames, which fails if
// anything carries over between runs or depends on unseeded state.
TEST_F(VehicleInteractionTest, AScenarioRunTwiceLeavesTheSameTrace) {
  auto run = [this] {
    // Seeded inside the run, so both runs draw the same destinations.
    math::srand15(4242);
    // From the second cell the only destination is the first.
    TestPerson& p = person({13, 0, 5, 0});
    TestCar& parked = car(4, 0.5f, 12);
    parked.local = true;
    TestCar& racer = car(14, 0.5f, -6);
    racer.kind = ports::kAiController;
    racer.chassis->setLinearVelocity({-2, 0, 9, 0});
    // The values are stored in the trace, and the last check of the test compares with kDone as
    // the number 3.
    enum { kWalk, kTurn, kCarry, kDone };
    // Wider than the record's throw radius because the person does not walk up to the car. From
    // the far corner (10, 0) of the first cell the car at (4, 12) is about 13.4 m away.
    constexpr float kReach = 20;
    int state = kWalk, carried = 0, arrivals = 0;
    std::vector<Sample> trace;
    for (int f = 0; f < 720; ++f) {
      if (state == kWalk) {
        // One draw a frame; a failed one is tried again on the next.
        if (!p.hasPath()) p.tryChooseDestination(1);
        // walkAlongPath returns false once the path is finished, so the block runs on arrival. If
        // no car is in reach the state stays kWalk and a new destination is drawn.
        if (p.hasPath() && !p.walkAlongPath(p.record()->walkSpeed, kStep, 0.2f)) {
          ++arrivals;
          if (p.findNearestVehicle(p.position(), p.record()->maximumVehicleYDist) >= 0 &&
              p.isTargetInRange(p.position(), kReach))
            state = kTurn;
        }
      } else if (state == kTurn) {
        math::Vector4 at = vehicles.position(p.target());
        math::Vector4 toward = {at.x - p.position().x, 0, at.z - p.position().z, 0};
        // 180 degrees a second is 3 a frame, so a half turn takes about 60 frames.
        p.turnToward(toward, p.record()->rotationSpeed, kStep);
        math::normalize3(toward, toward);
        // A cosine above 0.996 means facing the car to within about 5 degrees. The range is asked
        // again because cars may have moved during the turn.
        if (p.direction().x * toward.x + p.direction().z * toward.z > 0.996f && p.isTargetInRange(p.position(), kReach)) {
          p.grabTarget();
          state = kCarry;
        }
      } else if (state == kCarry) {
        p.carryTarget();
        // Carried for 30 frames, half a second, then thrown along the root node's forward axis.
        if (++carried == 30) {
          p.throwTarget(p.instance()->root->world, 0, p.record()->throwAngle, p.record()->throwImpulse);
          state = kDone;
        }
      }
      // Stepped in every state, kDone included, so the flight of the thrown car is part of the
      // trace.
      frame();
      pp::Transform t = parked.chassis->transform();
      pp::Vector4 r = racer.chassis->transform().translation;
      const float values[8] = {p.position().x, p.position().z, p.direction().x, p.direction().z,
                               t.translation.x, t.translation.y, r.x, r.z};
      Sample s{state, {}};
      for (int i = 0; i < 8; ++i) s.bits[i] = std::bit_cast<std::uint32_t>(values[i]);
      trace.push_back(s);
    }
    EXPECT_GT(arrivals, 0) << "the person reached a destination";
    // Copied, since the person is destroyed by the TearDown between the runs.
    std::vector<float> hits = p.hits;
    return std::make_pair(trace, hits);
  };
  auto first = run();
  // Read before TearDown resets the hub; the second run must then reach the same count from zero.
  std::size_t playerHits = hub.hits.size();
  TearDown();
  SetUp();
  auto second = run();
  EXPECT_EQ(first.first, second.first);
  EXPECT_EQ(first.second, second.second);
  EXPECT_EQ(hub.hits.size(), playerHits);
  // The scenario does what it is meant to: the person carried and threw the parked car.
  EXPECT_EQ(first.first.back().state, 3);
}

}  // namespace
}  // namespace game::npc
