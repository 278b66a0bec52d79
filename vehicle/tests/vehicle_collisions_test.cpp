// How a car meets partners in a Bullet world: the table of partners, the
// response and its sounds, the contact material, the AI bounce, the wall
// deflection, the damage and underneath events, and the bomb passing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/gs/virus_run.h"
#include "platform/physics/world.h"
#include "vehicle/tests/vehicle_contact_fixture.h"
#include "vehicle/vehicle_contacts.h"

namespace {

using namespace vehicletest;

// Checks a car's contacts from the bare partner table up to the events a whole scene reports. The
// table tests use made-up addresses, 16, 32 and so on, as bodies: they serve as distinct keys and
// must not be dereferenced. The scene tests either fly a car into a partner, so that physics steps
// produce the contacts, or hand the car one invented contact through touch when the normal and
// speed must be exact. Results are read from the event log, the sound log, the drivers' notes and
// the car's state. A partner's cooldown of a second links the cases: several loops run past it so
// that their next touch counts as a new hit.
pp::RigidBody* fakeBody(int i) { return reinterpret_cast<pp::RigidBody*>(static_cast<std::uintptr_t>(16 * (i + 1))); }

// The clock stands at 0.5 s for the second point, inside the cooldown, and at 1.1 s for the third,
// past it. A refused add still counts as a point, which is why the total is 3 after two hits.
TEST(VehicleContacts, APartnerTouchedAgainWithinASecondIsOneHitAndAfterItASecond) {
  game::VehicleContacts table;
  pp::RigidBody* wall = fakeBody(0);
  EXPECT_TRUE(table.add(wall));
  table.tick(0.5f);
  EXPECT_FALSE(table.add(wall)) << "the second point within the cooldown";
  EXPECT_EQ(table.pointsWith(wall), 2);
  table.tick(0.6f);
  EXPECT_TRUE(table.add(wall)) << "a point after the cooldown is a new hit";
  EXPECT_EQ(table.total(), 3);
  EXPECT_NEAR(table.touchTime(), 1.1f, 1e-6f);
  // Each add needs its own remove, including the one that returned false; fewer would leave points
  // behind and keep the entry.
  for (int i = 0; i < 3; ++i) table.remove(wall);
  table.tick(0.1f);
  EXPECT_EQ(table.count(), 0) << "no points left: the table empties";
  EXPECT_EQ(table.touchTime(), 0.0f);
}

TEST(VehicleContacts, ThePartnerPastTheCapacityIsAHitButNoEntryAndItsEndChangesOnlyTheTotal) {
  game::VehicleContacts table;
  for (int i = 0; i < game::VehicleContacts::kCapacity; ++i) ASSERT_TRUE(table.add(fakeBody(i)));
  pp::RigidBody* extra = fakeBody(game::VehicleContacts::kCapacity);
  EXPECT_TRUE(table.add(extra));
  EXPECT_TRUE(table.add(extra)) << "not kept, so every point of it is new";
  EXPECT_EQ(table.count(), game::VehicleContacts::kCapacity);
  EXPECT_EQ(table.pointsWith(extra), -1);
  // Both points of the extra partner are in the total although it has no entry, so the total can
  // exceed the sum of the kept partners' points.
  EXPECT_EQ(table.total(), game::VehicleContacts::kCapacity + 2);
  table.remove(extra);
  EXPECT_EQ(table.total(), game::VehicleContacts::kCapacity + 1);
  // The remove of an unkept partner must not take a point from a kept one: each still has the one
  // it was added with.
  for (int i = 0; i < game::VehicleContacts::kCapacity; ++i) EXPECT_EQ(table.pointsWith(fakeBody(i)), 1);
}

// Body 0 loses its point at once but stays listed at 0.5 s and is gone at 1.1 s. Body 1 has the
// same age and stays, because it still holds a point.
TEST(VehicleContacts, AnEntryLeavesOnceItsCooldownRanOutAndItHasNoPoints) {
  game::VehicleContacts table;
  table.add(fakeBody(0));
  table.add(fakeBody(1));
  table.remove(fakeBody(0));
  table.tick(0.5f);
  EXPECT_EQ(table.count(), 2) << "cooling down";
  table.tick(0.6f);
  EXPECT_EQ(table.count(), 1);
  EXPECT_EQ(table.pointsWith(fakeBody(1)), 1);
  EXPECT_EQ(table.pointsWith(fakeBody(0)), -1);
}

class VehicleCollisionTest : public ContactSceneTest {
 protected:
  // The player's car up in the air, the partner's near side 5 cm beyond
  // its right flank, the car flying into it at the speed.
  void flyInto(pp::RigidBody* partner, float speed) {
    const float y = 20.0f;
    player->setTransform(at(0, y, 0), false, true, true);
    pp::Transform t = partner->transform();
    // The sum is the car's half width, the gap and the partner's half width: for a box of half
    // width 0.5 the centre lies at 1.45.
    t.translation = {0.9f + 0.05f + halfWidthOf(*partner), y, 0, 0};
    partner->setTransform(t);
    // Motion left from an earlier fall or hit would change the closing speed, which has to be the
    // given speed alone.
    partner->setLinearVelocity({0, 0, 0, 0});
    partner->setAngularVelocity({0, 0, 0, 0});
    player->chassis()->setLinearVelocity({speed, 0, 0, 0});
    // Three frames of 1/60 s carry a car at 4 m/s about 0.2 m, well across the 0.05 m gap. At 0.5
    // m/s it covers 0.025 m and stops short, so a slow approach goes on with stepIntoContact.
    frames(3);
  }
  // Steps until the car touches something; its points then, as the library holds them.
  int stepIntoContact(game::Vehicle* car, pp::ContactPoint (&points)[8]) {
    // Contacts are looked up before each step, so one that exists already costs no frame. The
    // limit of 30 frames keeps a miss from looping forever; the callers assert that the result is
    // above 0.
    for (int i = 0; i < 30; ++i) {
      int n = car->chassis()->world()->getContacts(*car->chassis(), points, 8);
      if (n > 0) return n;
      frames(1);
    }
    return 0;
  }
  // The collisions the car reported.
  std::vector<EventLog::Collision> collisionsOf(game::Vehicle* car) const {
    // With two cars in a hit the shared log can hold reports of both, so they are told apart by
    // the vehicle pointer.
    std::vector<EventLog::Collision> out;
    for (const EventLog::Collision& c : log.collisions)
      if (c.vehicle == car) out.push_back(c);
    return out;
  }
  // Takes the box's reach towards +x as half the width, which holds for shapes centred on the
  // body's origin. flyInto relies on that, as it is the partner's -x side that faces the car.
  static float halfWidthOf(const pp::RigidBody& body) {
    pp::Vector4 lo, hi;
    body.shape()->getAabb(pp::Transform::identity(), lo, hi);
    return hi.x;
  }
  // Changes the mass alone: inertia and centre of mass are passed back as they were.
  void lighten(game::Vehicle* car, float mass) {
    pp::RigidBody* body = car->chassis();
    body->setMassProperties(mass, body->inertia(), body->centreOfMass());
  }
  // A contact between the chassis and the partner, the partner second.
  void touch(game::Vehicle* car, pp::RigidBody* partner, const pp::Vector4& normal, float separatingSpeed) {
    // The event goes straight to the car's callback without a physics step, so the bodies need not
    // be near each other. A negative separating speed means they are closing. No removal follows
    // from here.
    pp::ContactPointEvent e{{car->chassis(), partner}, {car->chassis(), partner}, car->chassis()->position(),
                            normal, 0.0f, separatingSpeed, 0.0f};
    car->contactPointAddedCallback(e);
  }
};

TEST_F(VehicleCollisionTest, APlayerHitAtFourMetresASecondIsReportedAndVibratesButSoundsOnlyAboveFive) {
  npctest::SoundLog sounds({std::begin(kHitSounds), std::end(kHitSounds)});
  ASSERT_TRUE(sounds.ok);
  // The mass is the divisor in the expected intensity: with 200 a hit at 4 m/s gives 0.2 and one
  // at 6 m/s gives 0.3.
  lighten(player, 200.0f);
  struct Case {
    float speed;
    bool sounds;
  } cases[] = {{4.0f, false}, {6.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    log.collisions.clear();
    // Reading the flag also clears it, so a vibration from before this case cannot pass for one of
    // the hit.
    vibrated(0);
    flyInto(rival->chassis(), c.speed);
    std::vector<EventLog::Collision> hits = collisionsOf(player);
    ASSERT_EQ(hits.size(), 1u) << "the points of one hit are one collision";
    const EventLog::Collision& hit = hits[0];
    EXPECT_TRUE(hit.player);
    EXPECT_EQ(hit.type, 37) << "a computer car";
    EXPECT_EQ(hit.id, static_cast<float>(rival->chassis()->serial()));
    // A car weighs 10000 in a hit: i = 10000 × speed / 200 × 0.001.
    EXPECT_NEAR(hit.intensity, 0.05f * c.speed, 0.05f * c.speed * 0.15f);
    EXPECT_TRUE(vibrated(0));
    std::vector<std::string> posted = sounds.take();
    EXPECT_EQ(posted, c.sounds ? std::vector<std::string>{"play_collision_vehicle_metal"} : std::vector<std::string>{});
    park(player, 0, 0);
    park(rival, 20, 0);
    // 70 frames are about 1.17 s, longer than the cooldown; with fewer the second case could count
    // as the same hit.
    frames(70);
  }
}

TEST_F(VehicleCollisionTest, AHitSoundsByThePartnersTypeOrSurfaceAndReportsItsType) {
  npctest::SoundLog sounds({std::begin(kHitSounds), std::end(kHitSounds)});
  ASSERT_TRUE(sounds.ok);
  struct Case {
    const char* name;
    const char* property;
    int value;
    int reportedType;
    std::vector<std::string> posted;
  } cases[] = {
      {"a cone", "velValueEditor_objectHasValue_ObjectGameType", 10, 10, {"play_collision_vehicle_cone"}},
      {"a pole", "velValueEditor_objectHasValue_ObjectGameType", 29, 29, {"play_collision_stolb"}},
      {"a silent type", "velValueEditor_objectHasValue_ObjectGameType", 16, 16, {}},
      {"an unlisted type", "velValueEditor_objectHasValue_ObjectGameType", 40, 40, {"play_collision_default"}},
      {"a ground surface", "velValueEditor_objectHasValue_SurfaceType", 5, -1, {"play_vehicle_roof_hit"}},
      {"a moving car prop", "velValueEditor_objectHasValue_MovingCar", 1, 35, {"play_collision_vehicle_ball"}},
      {"nothing known", nullptr, 0, -1, {"play_collision_default"}},
  };
  // Each case gets a fresh box, so no property carries over. The stars are set on all of them and
  // must come through whatever the type, even where no sound is posted or the type is -1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pp::RigidBody* box = prop(0.5f, 0.5f, 0.5f, pp::Transform::translated(-30, 1, 0), pp::kMotionBoxInertia);
    if (c.property) setInt(box, c.property, c.value);
    setInt(box, "velValueEditor_objectHasValue_ObjectHoldsHitStars", 3);
    log.collisions.clear();
    flyInto(box, 6.0f);
    // The partner is no car here, so the whole log is counted without sorting by vehicle.
    ASSERT_EQ(log.collisions.size(), 1u);
    EXPECT_EQ(log.collisions[0].type, c.reportedType);
    EXPECT_EQ(log.collisions[0].stars, 3);
    EXPECT_EQ(sounds.take(), c.posted);
    // Taking the box out of the world ends the contact before the next case; the fixture's list
    // still holds a reference to it.
    game::PhysicsWorld::get()->removeEntity(box);
    frames(70);
  }
}

TEST_F(VehicleCollisionTest, ABounceRestitutionReachesTheLibrarysPointInByteSteps) {
  pp::RigidBody* box = prop(0.5f, 0.5f, 0.5f, pp::Transform::translated(-30, 1, 0), pp::kMotionBoxInertia);
  setFloat(box, "vehicleBounceRestitution", 0.3f);
  setFloat(box, "vehicleBounceFriction", 0.25f);
  flyInto(box, 0.5f);
  pp::ContactPoint points[8];
  int n = stepIntoContact(player, points);
  ASSERT_GT(n, 0);
  for (int i = 0; i < n; ++i) {
    // 0.3 × 128 is 38.4, which rounds to 38 and gives 0.296875 instead of 0.3. That value and 0.25
    // are exact in a float, so plain equality works.
    EXPECT_EQ(points[i].restitution, 38.0f / 128.0f) << "round(0.3 × 128) / 128";
    EXPECT_EQ(points[i].friction, 0.25f);
  }
}

TEST_F(VehicleCollisionTest, AComputerCarIsHeavierOnlyWhileItTouchesThePlayersAndItsDriverHearsTheEnd) {
  const float mass = rival->chassis()->mass();
  rival->setTransform(at(0, 20, 0), false, true, true);
  // Two half widths of 0.9 make 1.8, so centres 1.85 apart leave a 0.05 m gap for the rival to
  // close at 0.5 m/s.
  player->setTransform(at(1.85f, 20, 0), false, true, true);
  rival->chassis()->setLinearVelocity({0.5f, 0, 0, 0});
  pp::ContactPoint points[8];
  int n = stepIntoContact(rival, points);
  ASSERT_GT(n, 0);
  frames(1);
  ASSERT_GT(rival->contacts().total(), 0);
  EXPECT_FLOAT_EQ(rival->chassis()->mass(), mass * 3.0f) << "playerVsAiBounceMassMultiplier";
  EXPECT_EQ(points[0].restitution, 1.0f);
  EXPECT_FLOAT_EQ(points[0].friction, 0.05f) << "playerVsAiBounceFriction";
  // Moving the player 10 m off ends the contact without waiting for a bounce; one frame later the
  // points are gone and the mass must be back to its first value.
  player->setTransform(at(10, 20, 0), false, true, true);
  frames(1);
  EXPECT_EQ(rival->contacts().total(), 0);
  EXPECT_FLOAT_EQ(rival->chassis()->mass(), mass);
  ASSERT_FALSE(rivalDriver->removed.empty());
  EXPECT_EQ(rivalDriver->removed[0].partner, player->chassis());
  EXPECT_TRUE(playerDriver->removed.empty()) << "the player's own controller hears nothing";
}

TEST_F(VehicleCollisionTest, AGrazingWallHitAtSpeedWithAllWheelsDownTurnsTheCarAlongTheWallOnce) {
  // Half a second on the springs lets the wheels settle, as the deflection is expected with all of
  // them on the ground.
  frames(30);
  ASSERT_TRUE(player->allWheelsOnGround());
  // The wall stands 40 m away so that it never really touches the car; it matters just as the
  // fixed partner named in the event.
  pp::RigidBody* wall = prop(0.5f, 2.0f, 20.0f, pp::Transform::translated(-40, 2, 0), pp::kMotionFixed);
  player->chassis()->setLinearVelocity({0, 0, 12, 0});
  // A sloped face beside the car, its normal up and towards the car's left.
  const pp::Vector4 normal = {-0.8f, 0.6f, 0, 0};
  touch(player, wall, normal, -1.0f);
  game::OrientAction* deflection = player->wallDeflection();
  ASSERT_TRUE(deflection->world());
  EXPECT_FLOAT_EQ(deflection->strength, 0.7f);
  EXPECT_FLOAT_EQ(deflection->damping, 0.04f);
  EXPECT_FLOAT_EQ(player->wallDeflectionTimeLeft(), 0.5f);
  // It looks along the car's side with the normal's part removed: (0.36, 0.48, 0) made unit.
  pp::Vector4 q = deflection->target;
  // These three sums are the z axis as the target quaternion turns it. The side (1, 0, 0) has -0.8
  // along the normal, which leaves (0.36, 0.48, 0); its length is 0.6, hence (0.6, 0.8, 0).
  EXPECT_NEAR(2 * (q.x * q.z + q.w * q.y), 0.6f, 1e-3f);
  EXPECT_NEAR(2 * (q.y * q.z - q.w * q.x), 0.8f, 1e-3f);
  EXPECT_NEAR(1 - 2 * (q.x * q.x + q.y * q.y), 0.0f, 1e-3f);
  // One update takes the time below 0.5 s, so a second touch that restarted the deflection would
  // show.
  player->update(kDt);
  float left = player->wallDeflectionTimeLeft();
  touch(player, wall, normal, -1.0f);
  EXPECT_FLOAT_EQ(player->wallDeflectionTimeLeft(), left) << "not a second one while it runs";
  // 40 updates are about 0.67 s, more than what is left of the 0.5 s.
  for (int i = 0; i < 40; ++i) player->update(kDt);
  EXPECT_FALSE(deflection->world()) << "out of the world after 0.5 s";
}

TEST_F(VehicleCollisionTest, AVerticalWallOrASlowCarDoesNotTurnTheCar) {
  frames(30);
  pp::RigidBody* wall = prop(0.5f, 2.0f, 20.0f, pp::Transform::translated(-40, 2, 0), pp::kMotionFixed);
  struct Case {
    const char* name;
    pp::Vector4 normal;
    float speed;
  } cases[] = {{"a vertical wall", {-1, 0, 0, 0}, 12}, {"too slow", {-0.8f, 0.6f, 0, 0}, 9}};
  for (const Case& c : cases) {
    player->chassis()->setLinearVelocity({0, 0, c.speed, 0});
    touch(player, wall, c.normal, -1.0f);
    EXPECT_FALSE(player->wallDeflection()->world()) << c.name;
  }
}

TEST_F(VehicleCollisionTest, ThePlayerDamagesAComputerCarOnlyAbove20WithThePartnerAhead) {
  struct Case {
    const char* name;
    float speed;
    float partnerZ;
    bool damaged;
  } cases[] = {{"fast, ahead", 21, 5, true}, {"slow, ahead", 19, 5, false}, {"fast, behind", 21, -5, false}};
  // Cars face +z, so a partner at z = 5 is ahead and one at -5 behind. The speeds 19 and 21 lie on
  // either side of the limit.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.damaged.clear();
    player->setTransform(at(0, 20, 0), false, true, true);
    rival->setTransform(at(0, 20, c.partnerZ), false, true, true);
    player->chassis()->setLinearVelocity({0, 0, c.speed, 0});
    touch(player, rival->chassis(), {0, 0, -1, 0}, -1.0f);
    EXPECT_EQ(log.damaged.size(), c.damaged ? 1u : 0u);
    // Two seconds in one update run the partner's cooldown out; otherwise the next case would
    // touch the same rival within it.
    player->update(2.0f);
  }
}

TEST_F(VehicleCollisionTest, PassingUnderAStaticCarGivesZeroAndUnderAMovingOneWhetherItMoves) {
  struct Case {
    const char* name;
    const char* property;
    float speed;
    int moving;
  } cases[] = {{"a static car", "velValueEditor_objectHasValue_StaticCar", 0, 0},
               {"a moving car, moving", "velValueEditor_objectHasValue_MovingCar", 2, 1},
               {"a moving car, standing", "velValueEditor_objectHasValue_MovingCar", 0.5f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    park(player, 0, 0);
    frames(2);
    pp::RigidBody* above =
        prop(1.0f, 0.2f, 2.0f, pp::Transform::translated(0, 4, 0), pp::kMotionKeyframed);
    setInt(above, c.property, 1);
    above->setLinearVelocity({c.speed, 0, 0, 0});
    log.underneath.clear();
    // The first update just remembers the body overhead. The event comes with the update that no
    // longer finds it there, hence the empty log here and the entry after the move.
    player->update(kDt);
    EXPECT_EQ(player->overheadBody(), above);
    EXPECT_TRUE(log.underneath.empty());
    // No physics step runs since the speed was set, so the body leaves by this jump alone and its
    // velocity serves as the measure of moving: 2 gives 1, 0.5 gives 0.
    above->setTransform(pp::Transform::translated(50, 4, 0));
    player->update(kDt);
    EXPECT_EQ(log.underneath, std::vector<int>{c.moving});
    EXPECT_EQ(player->overheadBody(), nullptr);
    game::PhysicsWorld::get()->removeEntity(above);
  }
}

TEST_F(VehicleCollisionTest, OnAServerTheBombHoldersTouchPassesTheBombAndBroadcastsOnce) {
  CountingNetwork server;
  server.mode = game::ports::kServer;
  game::ports::installNetwork(&server);
  // The keeper wraps the installed vehicle port and answers the bomb questions itself; the other
  // lookups still reach the real cars.
  BombKeeper bomb(game::ports::vehicles());
  game::ports::installVehicles(&bomb);
  game::setVirusRunStartTime(1.0f);
  bomb.holder = player;
  player->setTransform(at(0, 20, 0), false, true, true);
  rival->setTransform(at(0, 20, 5), false, true, true);
  touch(player, rival->chassis(), {0, 0, -1, 0}, -3.0f);
  // Gets past the cooldown, so the second touch is a new hit and the bomb stays put for another
  // reason: the player no longer holds it.
  player->update(1.5f);
  touch(player, rival->chassis(), {0, 0, -1, 0}, -3.0f);
  EXPECT_EQ(bomb.acquired, std::vector<game::Vehicle*>{rival});
  ASSERT_EQ(log.virus.size(), 1u);
  EXPECT_EQ(log.virus[0].vehicle, player);
  EXPECT_EQ(log.virus[0].a, 1);
  ASSERT_EQ(server.broadcasts.size(), 1u);
  // 7 is the id the test network gives for the name "player", so the broadcast is about the former
  // holder, not the rival.
  EXPECT_EQ(server.broadcasts[0].player, 7u);
  EXPECT_EQ(server.broadcasts[0].a, 1);
  game::setVirusRunStartTime(-1.0f);
  // The keeper lives on this test's stack, so the port it wraps must be back before it goes. The
  // network port is put back by the fixture's TearDown.
  game::ports::installVehicles(bomb.cars);
}

}  // namespace
