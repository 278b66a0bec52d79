// The two network controllers on the contact fixture's two cars over a mesh
// floor, in a headless physics world with its network world: the player's
// car is the local one, the rival is driven by the records it is fed. The
// race manager is a server of no clients; its clock is the test's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <vector>

#include "game/physics/conversions.h"
#include "game/physics/physics_world.h"
#include "net/core/time_source.h"
#include "net/race/byte_stream.h"
#include "net/race/game_network.h"
#include "net/race/manager.h"
#include "net/race/vehicle_ghost_net_controller.h"
#include "net/race/vehicle_net_controller.h"
#include "platform/physics/system.h"
#include "platform/physics/vehicle_instance.h"
#include "vehicle/tests/vehicle_contact_fixture.h"

namespace {

using namespace vehicletest;
using rk7net::CarStateRecord;
using Bytes = std::vector<std::uint8_t>;

// Ten hours of the sender's uptime, where a float of the record's time is 4 ms coarse.
constexpr std::uint64_t kTenHoursUs = 36000000000ull;
// Starts at 36,000,000 ms, which still fits the 32 bits of nowMs(). Tests move it by hand and
// raceFrames leaves it alone, so a blend runs down by its dt and not by this clock.
std::uint64_t gNowUs = kTenHoursUs;
std::uint64_t testClock() { return gNowUs; }
std::uint32_t nowMs() { return static_cast<std::uint32_t>(gNowUs / 1000); }

// Rows are the axes and the last row is the translation. It turns about y: at 90 degrees the first
// row becomes (0, 0, -1) and the third (1, 0, 0). At 0 degrees and the origin it is the exact
// identity, which one test relies on.
math::Matrix44 turnedAt(float degrees, float x, float y, float z) {
  float a = degrees * 3.14159265f / 180.0f, c = std::cos(a), s = std::sin(a);
  return {{{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {x, y, z, 1}}};
}

class VehicleNetControllersTest : public ContactSceneTest {
 protected:
  void SetUp() override {
    ContactSceneTest::SetUp();
    if (HasFatalFailure()) return;
    // The clock is reset for each test and installed before the manager is created, so the
    // manager's network time comes from it from the start.
    gNowUs = kTenHoursUs;
    net::core::setTimeSource(&testClock);
    ASSERT_TRUE(rk7net::Manager::create());
    ASSERT_TRUE(rk7net::startRaceManager());
    rk7net::Manager& m = *rk7net::Manager::get();
    ASSERT_TRUE(m.open(rk7net::Manager::kServer, 0, "PLAYER", {}, {}, rk7net::PlayerId::fromText("host-id")));
    // The ids have to be tied to the car names before the controllers are made: the ghost's
    // constructor looks up its network object's id text by the car's name.
    ASSERT_TRUE(m.associateNames("player", "host-id"));
    ASSERT_TRUE(m.associateNames("rival", "rival-id"));
    data = {};
    data.type = game::ports::kNetPlayerController;
    data.forwXSpeed = 3.0f;
    data.backXSpeed = 5.0f;
    // The local controller has a mirror only where there is a network world, so the world comes
    // before the controllers.
    if (withNetWorld) makeNetWorld();
    playerDriver = nullptr;
    rivalDriver = nullptr;
    ASSERT_NE(game::createVehicleController(player, &data), nullptr);
    ASSERT_NE(game::createVehicleController(rival, &data), nullptr);
    local = dynamic_cast<rk7net::VehicleNetController*>(player->getController());
    ghost = dynamic_cast<rk7net::VehicleGhostNetController*>(rival->getController());
    ASSERT_NE(local, nullptr);
    ASSERT_NE(ghost, nullptr);
  }
  // The floor's copy comes from the physics memory, which goes with the worlds.
  void TearDown() override {
    netFloor.reset();
    rk7net::stopRaceManager();
    rk7net::Manager::destroy();
    net::core::setTimeSource(nullptr);
    ContactSceneTest::TearDown();
  }

  // The network world as a network game's level has it, stepped once with
  // each step of the race's world, with the floor's copy in it.
  void makeNetWorld() {
    game::PhysicsWorld* physics = game::PhysicsWorld::get();
    physics->createNetWorld();
    ASSERT_NE(physics->netWorld(), nullptr);
    netFloor = floor->clone();
    ASSERT_TRUE(physics->netWorld()->addRigidBody(netFloor.get()));
  }

  // The level's race frame, n times: the controllers, the fixed steps, the cars.
  void raceFrames(int n) {
    for (int i = 0; i < n; ++i) {
      for (game::Vehicle* car : {player, rival}) car->getController()->update(kDt);
      frames(1);
    }
  }

  static Bytes written(rk7net::NetObject& object) {
    // Eight spare bytes lie past the record, so a writer that puts out a little too much is caught
    // by the position check and still stays inside the buffer.
    Bytes bytes(rk7net::kCarStateRecordSize + 8, 0xEE);
    rk7net::ByteStream out(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    object.writeState(out);
    EXPECT_EQ(out.position(), rk7net::kCarStateRecordSize);
    bytes.resize(rk7net::kCarStateRecordSize);
    return bytes;
  }
  static void feed(rk7net::NetObject& object, Bytes bytes) {
    rk7net::ByteStream in(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    object.readState(in);
  }
  static CarStateRecord parsed(const Bytes& bytes) {
    std::uint8_t raw[rk7net::kCarStateRecordSize] = {};
    std::memcpy(raw, bytes.data(), std::min<std::size_t>(bytes.size(), sizeof raw));
    return CarStateRecord::read(raw);
  }
  static Bytes bytesOf(const CarStateRecord& record) {
    std::uint8_t raw[rk7net::kCarStateRecordSize];
    record.write(raw);
    return Bytes(raw, raw + rk7net::kCarStateRecordSize);
  }
  // A record of a pose at a time (ms).
  static CarStateRecord record(const math::Matrix44& pose, std::uint32_t time, std::uint8_t respawns = 0) {
    CarStateRecord r = CarStateRecord::initial();
    r.setTransform(pose);
    r.time = time;
    r.respawnCounter = respawns;
    // Life is sent one higher than it is, so 1 stands for a life of 0.
    r.life = 1;
    return r;
  }
  math::Matrix44 pose(game::Vehicle* car) const { return game::physics::toMatrix44(car->chassis()->transform()); }
  // Runs race frames until the ghost's blend ends; how many it took, -1 past the bound.
  int blendFrames(int bound) {
    // The check follows the frame, so a snap, which ends in the first update, counts as 1.
    for (int n = 1; n <= bound; ++n) {
      raceFrames(1);
      if (!ghost->blending()) return n;
    }
    return -1;
  }

  static void expectPose(const math::Matrix44& got, const math::Matrix44& want, float place, float turn) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got.m[3][i], want.m[3][i], place) << "translation " << i;
    for (int row = 0; row < 3; ++row)
      for (int column = 0; column < 3; ++column)
        EXPECT_NEAR(got.m[row][column], want.m[row][column], turn) << row << "," << column;
  }

  bool withNetWorld = true;
  rk7net::VehicleNetControllerData data{};
  rk7net::VehicleNetController* local = nullptr;
  rk7net::VehicleGhostNetController* ghost = nullptr;
  cstl::RefPtr<pp::RigidBody> netFloor;
};

// A quantised place is 2500 / 32767 coarse.
constexpr float kPlace = 0.08f;
constexpr float kTurn = 0.02f;

TEST_F(VehicleNetControllersTest, TheFactoryBuildsTheLocalControllerForTheLocalNameAndTheGhostElse) {
  EXPECT_EQ(local->getKind(), game::ports::kNetPlayerController);
  EXPECT_EQ(ghost->getKind(), game::ports::kNetGhostController);
  EXPECT_EQ(rk7net::Manager::get()->controllerCount(), 2u);
  std::uint32_t playerId = rk7net::Manager::get()->findPlayerIdByName("player");
  EXPECT_EQ(local->getNetId(), playerId) << "the network id is the driver's player id";
  EXPECT_EQ(local->getPlayerId(), playerId);
  EXPECT_EQ(ghost->getPlayerId(), rk7net::Manager::get()->findPlayerIdByName("rival"));
  EXPECT_EQ(game::ports::vehicles()->controllerPlayerId(rival), ghost->getPlayerId());
  EXPECT_TRUE(player->isLocalPlayer());
  EXPECT_FALSE(local->setParameter(0, "forwXSpeed", 0, "f!1"));
}

TEST_F(VehicleNetControllersTest, TheLocalCarsRecordMovesTheGhostToItsPoseWithinTheBlend) {
  raceFrames(30);
  math::Matrix44 first = pose(player);
  Bytes sent = written(*local);
  // The player leaves the spot first, or the ghost would be placed inside it.
  park(player, -30, 0);
  feed(*ghost, sent);
  EXPECT_TRUE(ghost->snapPending()) << "the first record places the car at once";
  raceFrames(1);
  EXPECT_FALSE(ghost->blending());
  expectPose(pose(rival), first, kPlace, kTurn);

  // Turned and moved on: the next record, half a second later, is blended to in 300 ms.
  player->setTransform(turnedAt(90, 0, 3, 30), true, true, true);
  raceFrames(30);
  math::Matrix44 second = pose(player);
  gNowUs += 500000;
  sent = written(*local);
  park(player, -30, 30);
  feed(*ghost, sent);
  EXPECT_TRUE(ghost->blending());
  // The record's time equals the clock's, so the full 300 ms is left; at 60 frames a second that
  // is 0.3 * 60 = 18 frames. The clock stands still while they run: the ghost counts its own time
  // down.
  EXPECT_FLOAT_EQ(ghost->timeLeft(), 0.3f);
  int n = blendFrames(60);
  EXPECT_NEAR(n, 18, 1);
  expectPose(pose(rival), second, kPlace, kTurn);
}

// The path-following frame sits between the axles; blending from it would
// sink a resting ghost towards the floor a little more every frame.
TEST_F(VehicleNetControllersTest, AGhostWhoseTargetIsWhereItStandsStaysThere) {
  raceFrames(30);
  math::Matrix44 standing = pose(rival);
  feed(*ghost, bytesOf(record(standing, nowMs())));
  // Uses up the snap of the first record, so the next one blends.
  raceFrames(1);
  // One millisecond on, the smallest step a record's time can show, makes the next record the
  // newer one.
  gNowUs += 1000;
  feed(*ghost, bytesOf(record(standing, nowMs())));
  // 18 frames cover the whole 300 ms, and the height is checked after each, not just at the end.
  for (int i = 0; i < 18 && ghost->blending(); ++i) {
    raceFrames(1);
    EXPECT_NEAR(pose(rival).m[3][1], standing.m[3][1], kPlace) << "frame " << i;
  }
}

TEST_F(VehicleNetControllersTest, RecordsOutOfOrderKeepTheNewestAsTarget) {
  math::Matrix44 a = turnedAt(0, 20, 1, 10), b = turnedAt(0, 20, 1, 30), c = turnedAt(0, 20, 1, 20);
  feed(*ghost, bytesOf(record(a, 100)));
  feed(*ghost, bytesOf(record(b, 300)));
  feed(*ghost, bytesOf(record(c, 200)));
  // The late 200 is filed below the newest in place of 100 and leaves the target alone, so the car
  // goes to z 30.
  ASSERT_EQ(ghost->history().count(), 2u);
  EXPECT_EQ(ghost->history().at(0).time, 200u);
  EXPECT_EQ(ghost->history().newest().time, 300u);
  EXPECT_NEAR(ghost->targetPose().m[3][2], 30.0f, kPlace);
  EXPECT_FLOAT_EQ(ghost->timeLeft(), rk7net::kMinimumBlendTime) << "a target long past";
  // No update has run since the first record, so its snap is still pending and the first frame
  // puts the car on the newest target.
  EXPECT_EQ(blendFrames(5), 1);
  EXPECT_NEAR(pose(rival).m[3][2], 30.0f, kPlace);
}

TEST_F(VehicleNetControllersTest, RecordsOfTimeZeroOrTheIdentityAreIgnoredAndShortOnesKeepTheInitialValues) {
  feed(*ghost, bytesOf(record(turnedAt(0, 20, 1, 10), 0)));
  feed(*ghost, bytesOf(record(turnedAt(0, 0, 0, 0), 500)));
  EXPECT_TRUE(ghost->history().empty());
  // Every byte of this time is nonzero, so a single one of them getting through would make it a
  // time other than 0.
  Bytes shortOne = bytesOf(record(turnedAt(0, 20, 1, 10), 0x01020304));
  shortOne.resize(30);
  feed(*ghost, shortOne);
  EXPECT_TRUE(ghost->history().empty()) << "the time never arrived: 0";
  shortOne = bytesOf(record(turnedAt(0, 20, 1, 10), 700));
  // 33 bytes carry only the lowest byte of the time: 700 is 0x2BC, so 0xBC = 188 arrives and the
  // missing bytes stay 0 from the initial record. As 188 is not 0, the record is taken.
  feed(*ghost, Bytes(shortOne.begin(), shortOne.begin() + 33));
  ASSERT_EQ(ghost->history().count(), 1u);
  EXPECT_EQ(ghost->history().newest().time, 700u & 0xFFu);
}

TEST_F(VehicleNetControllersTest, TheTimeLeftIsExactTenHoursIntoTheSendersUptime) {
  feed(*ghost, bytesOf(record(turnedAt(0, 20, 1, 10), nowMs() - 1000)));
  raceFrames(1);
  // A blend aims at 300 ms past the record's time: 300 - 99 = 201 ms. At 36,000 seconds
  // neighbouring floats lie about 3.9 ms apart, so a difference taken in float seconds would miss
  // 0.201; it has to be taken in whole milliseconds.
  feed(*ghost, bytesOf(record(turnedAt(0, 20, 1, 11), nowMs() - 99)));
  EXPECT_FLOAT_EQ(ghost->timeLeft(), 0.201f);
  EXPECT_FALSE(ghost->snapPending());
}

TEST_F(VehicleNetControllersTest, AChangedRespawnCounterSnapsOnTheNextUpdateAndShowsAGhost) {
  feed(*ghost, bytesOf(record(turnedAt(0, 20, 1, 10), nowMs())));
  raceFrames(1);
  EXPECT_FALSE(rival->isGhost());
  math::Matrix44 respawned = turnedAt(180, 20, 1, 40);
  feed(*ghost, bytesOf(record(respawned, nowMs() + 1, 1)));
  EXPECT_TRUE(ghost->snapPending());
  // The record was sent without the ghost flag; setTarget puts it on the stored one.
  EXPECT_TRUE(ghost->history().newest().has(rk7net::kFlagGhost));
  // Called without a physics step, so the pose read next is exactly what the snap set.
  ghost->update(kDt);
  EXPECT_FALSE(ghost->blending());
  expectPose(pose(rival), respawned, kPlace, kTurn);
  EXPECT_TRUE(rival->isGhost());
}

TEST_F(VehicleNetControllersTest, AHardKnockByAnotherCarPausesTheBlend) {
  feed(*ghost, bytesOf(record(turnedAt(0, 20, 1, 10), nowMs())));
  raceFrames(1);
  struct Case {
    const char* name;
    const pp::RigidBody* other;
    float strength;
    bool pauses;
  } cases[] = {{"another car's chassis at 3", player->chassis(), 3.0f, true},
               {"another car's chassis below 3", player->chassis(), 2.9f, false},
               {"a fixed body", floor.get(), 10.0f, false},
               {"no body", nullptr, 10.0f, false}};
  // The first case sets the pause and the others run with it in force, so an unchanged value shows
  // that they were turned away. A strength of 3 itself pauses, 2.9 does not.
  for (const Case& c : cases) {
    float before = ghost->correctionPause();
    ghost->pauseCorrection(c.other, c.strength);
    float expected = c.pauses ? rk7net::VehicleGhostNetController::kCorrectionPause : before;
    EXPECT_FLOAT_EQ(ghost->correctionPause(), expected) << c.name;
  }

  // Blending towards a record 300 ms ahead: two steps of 1/8 s leave the car alone, the third moves it.
  feed(*ghost, bytesOf(record(turnedAt(0, 20, 1, 20), nowMs())));
  ASSERT_TRUE(ghost->blending());
  float left = ghost->timeLeft();
  math::Matrix44 at = pose(rival);
  // While the pause lasts, neither call touches the time left or the pose, so both are compared
  // for exact equality. Two steps take 0.25 s off the pause and some of it remains.
  for (int i = 0; i < 2; ++i) {
    ghost->update(0.125f);
    ghost->updateTransform(0.125f);
    EXPECT_EQ(ghost->timeLeft(), left) << i;
    EXPECT_EQ(pose(rival).m[3][2], at.m[3][2]) << i;
  }
  // The third step ends the pause and moves the car 0.125 / 0.3 = 0.417 of the way: from z 10 to
  // about 14.2.
  ghost->update(0.125f);
  ghost->updateTransform(0.125f);
  EXPECT_LT(ghost->timeLeft(), left);
  EXPECT_GT(pose(rival).m[3][2], at.m[3][2] + 1.0f);
}

TEST_F(VehicleNetControllersTest, LifeBoostSteeringAndReverseComeFromTheNewestRecord) {
  CarStateRecord r = record(turnedAt(0, 20, 1, 10), nowMs());
  // 51 stands for a life of 50, and -127 / 127 is full steering to one side, -1.
  r.life = 51;
  r.steering = -127;
  r.set(rk7net::kFlagReverse, true);
  r.set(rk7net::kFlagBoost, true);
  feed(*ghost, bytesOf(r));
  raceFrames(1);
  EXPECT_FLOAT_EQ(rival->getVehicleLife(), 50.0f);
  EXPECT_FLOAT_EQ(rival->kit().driverStatus.positionX, -1.0f);
  EXPECT_TRUE(rival->kit().driverStatus.reverseButtonPressed);
  EXPECT_TRUE(rival->inBoost());
  r.time += 10;
  r.set(rk7net::kFlagBoost, false);
  feed(*ghost, bytesOf(r));
  raceFrames(1);
  EXPECT_FALSE(rival->inBoost());
}

TEST_F(VehicleNetControllersTest, TheServerRelaysTheNewestRecordOrTheCarAsItStands) {
  EXPECT_TRUE(ghost->wantsToSend()) << "on the server";
  // No record has come yet, so the ghost describes the car itself, under the id that stands for no
  // player.
  CarStateRecord own = parsed(written(*ghost));
  EXPECT_EQ(own.playerId, 0xFFFFFFFFu);
  EXPECT_EQ(own.time, nowMs());
  expectPose(own.transform(), pose(rival), kPlace, kTurn);

  CarStateRecord r = record(turnedAt(0, 20, 1, 10), nowMs());
  r.playerId = 1234;
  r.steering = 17;
  feed(*ghost, bytesOf(r));
  // A first record is compared with itself for a respawn, so the ghost flag is not added and the
  // bytes go out as they came, with the sender's own id and time.
  EXPECT_EQ(written(*ghost), bytesOf(r)) << "relayed unchanged";
  // Closing leaves the manager in place but its mode closed, which also lets the ghost send.
  rk7net::Manager::get()->close();
  EXPECT_TRUE(ghost->wantsToSend()) << "with no game";
}

TEST_F(VehicleNetControllersTest, TheLocalCarSendsWhileItsMirrorIsAwake) {
  ASSERT_NE(local->mirror(), nullptr);
  EXPECT_EQ(local->mirrorChassis()->world(), game::PhysicsWorld::get()->netWorld());
  EXPECT_NE(local->mirrorChassis(), player->chassis());
  EXPECT_EQ(local->mirrorChassis()->shape(), player->chassis()->shape());
  EXPECT_FALSE(local->wantsToSend()) << "the mirror sleeps from its making";
  raceFrames(1);
  EXPECT_TRUE(local->wantsToSend());
  // A race frame wakes the mirror, so putting it to sleep by hand stops the sending just until the
  // next frame.
  local->mirrorChassis()->deactivate();
  EXPECT_FALSE(local->wantsToSend());
  raceFrames(1);
  EXPECT_TRUE(local->wantsToSend());

  CarStateRecord r = parsed(written(*local));
  EXPECT_EQ(r.playerId, rk7net::Manager::get()->getLocalPlayerId());
  EXPECT_EQ(r.time, nowMs());
  EXPECT_EQ(r.life, rk7net::lifeByte(player->getVehicleLife()));
  expectPose(r.transform(), pose(player), kPlace, kTurn);
}

TEST_F(VehicleNetControllersTest, TheRespawnCounterCountsModulo255) {
  // 254 is the highest value: the next count gives (254 + 1) % 255 = 0, so 255 is never reached.
  for (int i = 0; i < 254; ++i) local->onRespawn();
  EXPECT_EQ(local->outgoing().respawnCounter, 254);
  local->onRespawn();
  EXPECT_EQ(local->outgoing().respawnCounter, 0);
  EXPECT_TRUE(local->mirrorChassis()->isActive()) << "the mirror took the new state";

  player->respawn(0);
  EXPECT_EQ(local->outgoing().respawnCounter, 1) << "a respawn in a network game";
  CarStateRecord r = parsed(written(*local));
  EXPECT_EQ(r.respawnCounter, 1);
}

// The rule on the car itself: resting on its wheels is standing still; five
// seconds of it, once the car has settled, make it a ghost.
TEST_F(VehicleNetControllersTest, TheLocalCarTurnsGhostAfterFiveSecondsAtRest) {
  int lastMoving = -1, frame = 0;
  for (; frame < 600 && !player->isGhost(); ++frame) {
    raceFrames(1);
    if (local->ghostRule().movingTime() > 0) lastMoving = frame;
  }
  ASSERT_TRUE(player->isGhost());
  // After the loop, frame is one past the last frame run, so frame - 1 is the one that made the
  // ghost. 300 frames at 60 a second are the five seconds.
  EXPECT_NEAR(frame - 1 - lastMoving, 300, 1);
  EXPECT_EQ(player->ghostTimeLimit(), 0.0f) << "no end of its own";
}

TEST_F(VehicleNetControllersTest, TheLocalControllerDropsWhatItReads) {
  Bytes bytes(rk7net::kCarStateRecordSize, 0x55);
  rk7net::ByteStream in(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  local->readState(in);
  // The bytes have to be consumed all the same, or whatever follows in the stream would be read
  // from the wrong place.
  EXPECT_EQ(in.remaining(), 0u);
}

TEST_F(VehicleNetControllersTest, TheGhostKeepsItsSixValues) {
  struct Case {
    const char* name;
    float rk7net::VehicleNetControllerData::*field;
  } cases[] = {{"slopeChangePointX", &rk7net::VehicleNetControllerData::slopeChangePointX},
               {"initialSlope", &rk7net::VehicleNetControllerData::initialSlope},
               {"forwYSpeed", &rk7net::VehicleNetControllerData::forwYSpeed},
               {"forwXSpeed", &rk7net::VehicleNetControllerData::forwXSpeed},
               {"backYSpeed", &rk7net::VehicleNetControllerData::backYSpeed},
               {"backXSpeed", &rk7net::VehicleNetControllerData::backXSpeed}};
  for (const Case& c : cases) {
    EXPECT_TRUE(ghost->setParameter(0, c.name, 0, "f!2.5")) << c.name;
    EXPECT_FLOAT_EQ(ghost->data().*c.field, 2.5f) << c.name;
  }
  EXPECT_FALSE(ghost->setParameter(0, "forwxspeed", 0, "f!1")) << "names match exactly";
  EXPECT_FALSE(ghost->setParameter(0, "airControlAccelTime", 0, "f!1"));
}

// A level of no network game has no network world: no mirror, nothing sent, and the car still drives.
class NoNetWorldTest : public VehicleNetControllersTest {
 protected:
  void SetUp() override {
    // Set ahead of the base SetUp, which reads it when it builds the worlds.
    withNetWorld = false;
    VehicleNetControllersTest::SetUp();
  }
};

TEST_F(NoNetWorldTest, NoMirrorIsMadeAndNothingIsSent) {
  EXPECT_EQ(local->mirror(), nullptr);
  raceFrames(1);
  EXPECT_FALSE(local->wantsToSend());
  // With no mirror to carry the new state the count still goes up, so onRespawn has to cope with a
  // null mirror.
  local->onRespawn();
  EXPECT_EQ(local->outgoing().respawnCounter, 1);
}

}  // namespace
