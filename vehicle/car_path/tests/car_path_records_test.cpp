// The path-profile records, the vehicle frame, the respawn-profile importer,
// the profile writer, kind 1 of the controller factory and the pacing table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "app/vels/options.h"
#include "core/tests/log_capture.h"
#include "datacompile/tests/type_expectations.h"
#include "datacompile/type/layout.h"
#include "vehicle/car_path/ai_drivers.h"
#include "vehicle/car_path/ai_vehicle_controller.h"
#include "vehicle/car_path/path_profile_writer.h"
#include "vehicle/car_path/respawn_profile_importer.h"
#include "vehicle/car_path/vehicle_frame.h"
#include "vehicle/tests/vehicle_fixture.h"

namespace {

using namespace vehicletest;
using car_path::AIVehicleControllerData;
using car_path::PathProfile;

// The last record here is a base of four bytes, the type word that a controller block begins with.
// ProfileEntryEx is 16 bytes longer than ProfileEntry: index, visited and distance start at 176,
// just past the shorter record, and end at 188, which rounds up to 192 in steps of 16.
TEST(PathProfileRecordTest, TheRecordsHaveTheirSizesInTheFourByteLayout) {
  typetest::expectTypes({
      typetest::expect<car_path::PathProfile>("car_path::PathProfile", 152),
      typetest::expect<car_path::ProfileEntry>("car_path::ProfileEntry", 176),
      typetest::expect<car_path::ProfileEntryEx>("car_path::ProfileEntryEx", 192),
      typetest::expect<AIVehicleControllerData>("car_path::AIVehicleControllerData", 528),
      typetest::expect<game::TypifiedData>("game::TypifiedData", 4),
  });
}

TEST(PathProfileRecordTest, FieldsLieWhereTheDataFilesHaveThem) {
  // Offsets are asked of the 32-bit layout rather than taken with offsetof, because the running
  // program lays out pointers at its own width and its offsets may differ from those in the data
  // files.
  const datacompile::Layout& l32 = datacompile::layout32();
  using D = AIVehicleControllerData;
  using E = car_path::ProfileEntryEx;
  // The numbers can be checked against the record sizes: the profiles start at 20 and the catch-up
  // mode follows at 476, and the 456 bytes between hold three profiles of 152 bytes.
  struct Case {
    const char* name;
    std::int64_t at, expected;
  } cases[] = {
      {"mode", datacompile::layoutOffsetOf(&PathProfile::mode, l32), 4},
      {"entries", datacompile::layoutOffsetOf(&PathProfile::entries, l32), 8},
      {"transform", datacompile::layoutOffsetOf(&E::transform, l32), 64},
      {"linear velocity", datacompile::layoutOffsetOf(&E::linearVelocity, l32), 128},
      {"angular velocity", datacompile::layoutOffsetOf(&E::angularVelocity, l32), 144},
      {"steering", datacompile::layoutOffsetOf(&E::steering, l32), 160},
      {"all wheels on the ground", datacompile::layoutOffsetOf(&E::allWheelsOnGround, l32), 164},
      {"boost", datacompile::layoutOffsetOf(&E::boostActive, l32), 165},
      {"index", datacompile::layoutOffsetOf(&E::index, l32), 176},
      {"visited", datacompile::layoutOffsetOf(&E::visited, l32), 180},
      {"distance", datacompile::layoutOffsetOf(&E::distance, l32), 184},
      {"throttle rate", datacompile::layoutOffsetOf(&D::throttleRate, l32), 4},
      {"steer relax", datacompile::layoutOffsetOf(&D::steerRelax, l32), 16},
      {"profiles", datacompile::layoutOffsetOf(&D::profiles, l32), 20},
      {"catch-up mode", datacompile::layoutOffsetOf(&D::catchUpMode, l32), 476},
      {"behind factor", datacompile::layoutOffsetOf(&D::behindFactor, l32), 500},
      {"speed factor", datacompile::layoutOffsetOf(&D::speedFactor, l32), 508},
      {"start factor", datacompile::layoutOffsetOf(&D::startFactor, l32), 524},
  };
  for (const Case& c : cases) EXPECT_EQ(c.at, c.expected) << c.name;
}

TEST(PathProfileRecordTest, ANewEntryIsIdentityOnTheGroundWithoutBoost) {
  car_path::ProfileEntryEx e = car_path::newProfileEntry();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(e.frame.m[r][c], r == c ? 1.0f : 0.0f);
      EXPECT_EQ(e.transform.m[r][c], r == c ? 1.0f : 0.0f);
    }
  EXPECT_EQ(e.linearVelocity.x, 0.0f);
  EXPECT_EQ(e.steering, 0.0f);
  EXPECT_EQ(e.allWheelsOnGround, 1);
  EXPECT_EQ(e.boostActive, 0);
}

// A pacing with leads ramping from 50 to 150 m ahead and from -50 to -150 m behind.
std::unique_ptr<AIVehicleControllerData> pacing() {
  auto p = std::make_unique<AIVehicleControllerData>();
  AIVehicleControllerData& d = *p;
  // With these values the race is paced by lead only between a tenth and nine tenths of its
  // length. Of 3000 m that is from 300 m to 2700 m; outside it the start and end factors replace
  // the result and are not multiplied by the speed factor.
  d.catchUpMode = 1;
  d.aheadStart = 50;
  d.aheadFull = 150;
  d.aheadDivisor = 2;
  d.behindStart = -50;
  d.behindFull = -150;
  d.behindFactor = 1.5f;
  d.speedFactor = 0.9f;
  d.startFraction = 0.1f;
  d.startFactor = 0.7f;
  d.endFraction = 0.9f;
  d.endFactor = 1.1f;
  return p;
}

TEST(CatchUpTest, TheFactorFollowsTheLeadOverTheRace) {
  // A race of 3 laps of 1000 m; the computer has driven 1500 m unless said.
  struct Case {
    const char* name;
    // At a lead of 100 the ramp from 50 to 150 is half done, so the way from 1 to 1/2 gives 0.75,
    // and 0.9 * 0.75 = 0.675. At -100 the way from 1 to 1.5 gives 1.25. A distance strictly
    // between 0.8 and 1.2 laps, ahead or behind, counts as one lap apart and leaves the plain
    // speed factor.
    float driven, lead, lap, expected;
  } cases[] = {
      {"level", 1500, 0, 1000, 0.9f},
      {"between the starts", 1500, 49, 1000, 0.9f},
      {"ahead, halfway", 1500, 100, 1000, 0.9f * 0.75f},
      {"ahead, full", 1500, 150, 1000, 0.9f * 0.5f},
      {"far ahead", 1500, 400, 1000, 0.9f * 0.5f},
      {"behind, halfway", 1500, -100, 1000, 0.9f * 1.25f},
      {"behind, full", 1500, -150, 1000, 0.9f * 1.5f},
      {"one lap ahead", 1500, 1000, 1000, 0.9f},
      {"0.8 laps is not one lap apart", 1500, 800, 1000, 0.9f * 0.5f},
      {"just past 0.8 laps", 1500, 801, 1000, 0.9f},
      {"one lap behind", 1500, -1100, 1000, 0.9f},
      {"1.2 laps is not one lap apart", 1500, -1200, 1000, 0.9f * 1.5f},
      {"at the start", 200, 150, 1000, 0.7f},
      {"at the end", 2800, -150, 1000, 1.1f},
      {"no lap length: no one-lap rule", 1500, 150, 0, 0.9f * 0.5f},
  };
  const std::unique_ptr<AIVehicleControllerData> owned = pacing();
  const AIVehicleControllerData& d = *owned;
  // The race is three laps long, except in the case with a lap of 0, where 3 * 0 would leave no
  // race at all; 3000 takes its place so that only the lap rule is put to the test.
  for (const Case& c : cases)
    EXPECT_NEAR(car_path::catchUpFactorOf(d, 3 * c.lap == 0 ? 3000 : 3 * c.lap, c.driven, c.lead, c.lap), c.expected,
                1e-5f)
        << c.name;
}

TEST(CatchUpTest, EqualStartAndFullLeadsStepAndOffIsTheSpeedFactor) {
  std::unique_ptr<AIVehicleControllerData> owned = pacing();
  AIVehicleControllerData& d = *owned;
  // Both ramps now have no width, so interpolating over them would divide by zero. The lead that
  // equals the start must already give the full effect: 50 gives 0.9 / 2 = 0.45, while 49.9 still
  // gives 0.9.
  d.aheadFull = d.aheadStart;
  d.behindFull = d.behindStart;
  EXPECT_NEAR(car_path::catchUpFactorOf(d, 3000, 1500, 50, 1000), 0.45f, 1e-6f);
  EXPECT_NEAR(car_path::catchUpFactorOf(d, 3000, 1500, 49.9f, 1000), 0.9f, 1e-6f);
  EXPECT_NEAR(car_path::catchUpFactorOf(d, 3000, 1500, -50, 1000), 0.9f * 1.5f, 1e-6f);
  for (float lead : {-60.0f, -50.0f, 50.0f, 60.0f}) EXPECT_TRUE(std::isfinite(car_path::catchUpFactorOf(d, 3000, 1500, lead, 1000)));
  // 200 m driven lies in the opening tenth, which gives 0.7 while the mode is on. Getting exactly
  // 0.9 shows that mode 0 skips the start rule as well as the leads.
  d.catchUpMode = 0;
  EXPECT_EQ(car_path::catchUpFactorOf(d, 3000, 200, 150, 1000), 0.9f);
}

TEST(DriveSpeedTest, TheAimRisesAlongTheSegmentAndFallsWithTheSteering) {
  struct Case {
    const char* name;
    // The aim runs from 2 at the target to 25 a whole segment away, so halfway is 2 + 23 * 0.5 =
    // 13.5, and greater distances stay at 25. Steering takes off up to 70 percent at 0.95 to
    // either side: 0.475 is half of that and leaves 0.65. A segment no longer than the epsilon
    // cannot be divided by and gives the full 25.
    float toTarget, segment, steering, expected;
  } cases[] = {
      {"at the target", 0, 2, 0, 2},
      {"halfway", 1, 2, 0, 13.5f},
      {"a segment away", 2, 2, 0, 25},
      {"further", 9, 2, 0, 25},
      {"two entries in one place", 1, 0, 0, 25},
      {"a segment of the epsilon", 1, 0.00001f, 0, 25},
      {"steering half the limit", 9, 2, 0.475f, 25 * 0.65f},
      {"steering left the same", 9, 2, -0.475f, 25 * 0.65f},
      {"full lock", 9, 2, 0.95f, 25 * 0.3f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(car_path::curveSpeedOf(c.toTarget, c.segment, c.steering), c.expected, 1e-4f) << c.name;
}

// A straight profile of n entries along +z, 2 m apart.
void straight(PathProfile* p, int n) {
  p->sampleInterval = PathProfile::kSampleInterval;
  p->mode = PathProfile::kDrive;
  for (int i = 0; i < n; ++i) {
    car_path::ProfileEntryEx e = car_path::newProfileEntry();
    // The distance along the path equals z here, so the last of n entries lies at 2 * (n - 1);
    // twelve entries end at 22.
    e.frame.m[3][2] = e.transform.m[3][2] = 2.0f * static_cast<float>(i);
    // Only the chassis transform is raised, the frame stays at height 0. A car placed from an
    // entry thus shows by its height which of the two matrices was used.
    e.transform.m[3][1] = 1.0f;
    e.index = i;
    e.distance = 2.0f * static_cast<float>(i);
    // A failed assertion leaves this helper only, not the test that called it, and needs a
    // function returning void.
    ASSERT_TRUE(p->entries.pushBack(e));
  }
}

// Gives each test the scene fixture with the respawn importer, the profile writer and the computer
// drivers running, and helpers that turn a profile into scene files for the importer to load.
class CarPathSceneTest : public VehicleSceneTest {
 protected:
  void SetUp() override {
    VehicleSceneTest::SetUp();
    ASSERT_TRUE(car_path::RespawnProfileImporter::create() && car_path::PathProfileWriter::create());
    ASSERT_TRUE(car_path::startAiDrivers());
  }
  void TearDown() override {
    // The loaded scene is dropped first, while the importer that has to let go of its sections
    // still exists. The rest is then undone in the reverse order of SetUp.
    loaders.clear();
    handle.reset();
    car_path::stopAiDrivers();
    car_path::PathProfileWriter::destroy();
    car_path::RespawnProfileImporter::destroy();
    VehicleSceneTest::TearDown();
  }

  // The bytes of a "RespawnProfile" section holding the profile, and the offset of its root.
  static std::vector<std::uint8_t> respawnSection(const PathProfile& profile, std::uint32_t* rootAt) {
    datacompile::ImageWriter writer;
    writer.add(&profile);
    std::vector<std::uint8_t> bytes;
    // The check is EXPECT because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(tools::scene::imageSection(writer, &profile, &bytes));
    // The first four bytes of the section hold the root's offset. Tests that patch a field add its
    // place in the profile to this number.
    std::memcpy(rootAt, bytes.data(), sizeof *rootAt);
    return bytes;
  }
  void writeRespawn(const std::string& name, const std::vector<std::vector<std::uint8_t>>& sections,
                    std::uint32_t version = 0) {
    tools::scene::SceneWriter w;
    std::vector<std::uint16_t> roots;
    // Every section is listed as a root dependency in the order given, so a file with two profiles
    // offers them to the importer one after the other.
    for (const auto& bytes : sections) roots.push_back(w.addSection({"RespawnProfile", version, 0, 0, {}, bytes}));
    w.setRootDependencies(roots);
    write(w, name);
  }
  car_path::RespawnProfileImporter& respawn() { return *car_path::RespawnProfileImporter::get(); }
};

TEST_F(CarPathSceneTest, TheRespawnProfileLoadsAndGoesWithItsSection) {
  PathProfile profile{};
  straight(&profile, 12);
  std::uint32_t root = 0;
  writeRespawn("respawn.sbf", {respawnSection(profile, &root)});
  ASSERT_EQ(load("respawn.sbf", false), 0);
  ASSERT_NE(respawn().object(), nullptr);
  EXPECT_EQ(respawn().object()->entries.count(), 12u);
  EXPECT_EQ(respawn().object()->entries.tail()->value.distance, 22.0f);
  // Dropping the handle unloads the scene, and the importer must not keep pointing at a profile
  // whose section is gone.
  handle.reset();
  EXPECT_EQ(respawn().object(), nullptr);
}

TEST_F(CarPathSceneTest, AnotherVersionAndASecondProfileAreRefused) {
  PathProfile profile{};
  straight(&profile, 3);
  std::uint32_t root = 0;
  std::vector<std::uint8_t> bytes = respawnSection(profile, &root);
  // The bytes are the same ones that are accepted below under version 0, so the version alone
  // decides the refusal.
  writeRespawn("v1.sbf", {bytes}, 1);
  load("v1.sbf", false);
  EXPECT_EQ(respawn().object(), nullptr);
  handle.reset();

  writeRespawn("two.sbf", {bytes, bytes});
  load("two.sbf", false);
  ASSERT_NE(respawn().object(), nullptr);
  EXPECT_EQ(respawn().object()->entries.count(), 3u);
  handle.reset();
  EXPECT_EQ(respawn().object(), nullptr) << "the refused second section released nothing of the first";
}

TEST_F(CarPathSceneTest, UnloadingWhenEmptyReleasesNothing) {
  std::uint8_t junk[64] = {};
  // The importer holds no profile at this point. A release for a block it never took must neither
  // write to that block nor leave an object behind.
  respawn().OnRelease(nullptr, 0, junk, nullptr, 7);
  EXPECT_EQ(respawn().object(), nullptr);
  for (std::uint8_t b : junk) EXPECT_EQ(b, 0);
}

TEST_F(CarPathSceneTest, ProfilesWhoseListDisagreesWithItsCountAreRefused) {
  PathProfile profile{};
  straight(&profile, 4);
  std::uint32_t root = 0;
  // This intact section is kept as the master; each case below patches a fresh copy, so no damage
  // carries over to the next.
  const std::vector<std::uint8_t> good = respawnSection(profile, &root);
  // The list's words in the native layout: head, tail, count.
  const std::size_t headAt =
      root + static_cast<std::size_t>(reinterpret_cast<const char*>(&profile.entries) -
                                      reinterpret_cast<const char*>(&profile));
  // Head and tail are native pointers, so the count sits two pointer widths past the start of the
  // list.
  const std::size_t countAt = headAt + 2 * sizeof(void*);
  struct Case {
    const char* name;
    // The list itself keeps its four linked entries in every case and only the count changes, to
    // one too many, one too few and zero.
    std::size_t at;
    std::uint32_t value;
  } cases[] = {
      {"a count past the list", countAt, 5},
      {"a count short of the list", countAt, 3},
      {"no count for a list", countAt, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bad = good;
    std::memcpy(bad.data() + c.at, &c.value, sizeof c.value);
    writeRespawn("bad.sbf", {bad});
    load("bad.sbf", false);
    EXPECT_EQ(respawn().object(), nullptr) << c.name;
    handle.reset();
  }
}

TEST_F(CarPathSceneTest, TheWriterTakesItsOptionFollowsTheCarAndRecordsNothing) {
  car_path::PathProfileWriter& writer = *car_path::PathProfileWriter::get();
  EXPECT_EQ(writer.data().type, game::ports::kAiController);
  for (const PathProfile& p : writer.data().profiles) {
    EXPECT_FLOAT_EQ(p.sampleInterval, 0.081f);
    EXPECT_EQ(p.mode, PathProfile::kDrive);
    EXPECT_EQ(p.entries.count(), 0u);
  }
  EXPECT_NE(vels::findOption(vels::defaultGroup(), "ProfileName", false), nullptr);
  // The writer's own address serves as a vehicle pointer that is merely stored and compared. This
  // holds only as long as neither attaching nor the timer call reads through it while nothing is
  // being recorded.
  writer.attachVehicle(reinterpret_cast<game::Vehicle*>(&writer));
  writer.OnTimer(0.5f);
  EXPECT_FALSE(writer.recording());
  EXPECT_EQ(writer.entries().count(), 0u);
  writer.attachVehicle(nullptr);
  EXPECT_EQ(writer.vehicle(), nullptr);
}

TEST_F(CarPathSceneTest, TheFrameKeepsTheChassisTurnOfACarOnItsSide) {
  writeCars("car.sbf", {car("side")});
  ASSERT_EQ(load("car.sbf", false), 0);
  game::Vehicle* v = carAt(0);
  // On its left side: its up axis along -x, its nose along +z.
  const math::Matrix44 side = {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {3, 2, 5, 1}}};
  // The pose is a quarter turn about the nose axis, so a frame rebuilt from the heading alone
  // would lose it.
  v->setTransform(side, false, true, false);
  math::Matrix44 frame, transform;
  car_path::computeVehicleFrame(v, &frame, &transform);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(frame.m[r][c], side.m[r][c], 1e-5f) << r << c;
      EXPECT_NEAR(transform.m[r][c], side.m[r][c], 1e-5f) << r << c;
    }
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(transform.m[3][c], side.m[3][c], 1e-5f);
  // Halfway between the axles' wheel centres.
  pp::Vector4 sum{0, 0, 0, 0};
  // A quarter of each of the four wheels equals the midpoint of the two axle means, given two
  // wheels on each axle.
  for (int i = 0; i < 4; ++i) {
    pp::Vector4 w = v->kit().wheelTransform(i).translation;
    sum = {sum.x + w.x / 4, sum.y + w.y / 4, sum.z + w.z / 4, 0};
  }
  EXPECT_NEAR(frame.m[3][0], sum.x, 1e-4f);
  EXPECT_NEAR(frame.m[3][1], sum.y, 1e-4f);
  EXPECT_NEAR(frame.m[3][2], sum.z, 1e-4f);
  EXPECT_GT(frame.m[3][0], 3.0f) << "the wheels hang below the chassis, against its up axis -x";

  // Both matrices still hold the car's placement from above, so finding the identity proves that
  // the call without a vehicle writes them.
  car_path::computeVehicleFrame(nullptr, &frame, &transform);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(frame.m[r][c], r == c ? 1.0f : 0.0f);
      EXPECT_EQ(transform.m[r][c], r == c ? 1.0f : 0.0f);
    }
}

TEST_F(CarPathSceneTest, KindOneIsTheComputerDriverOnlyForDataWhoseProfilesAgree) {
  auto data = std::make_unique<AIVehicleControllerData>();
  data->type = game::ports::kAiController;
  // Only the first profile gets entries; the others stay empty, which is why slot 0 is enabled
  // below and slot 1 is not.
  straight(&data->profiles[0], 10);
  CarParts parts;
  parts.ai = data.get();
  writeCars("ai.sbf", {car("computer", parts)});
  testing_output::LogCapture log;
  ASSERT_EQ(load("ai.sbf", false), 0) << log.text();
  ASSERT_EQ(importer().count(), 1u);
  game::Vehicle* v = carAt(0);
  ASSERT_NE(v->getController(), nullptr);
  EXPECT_EQ(v->controllerKind(), game::ports::kAiController);
  EXPECT_TRUE(v->aiControlled());
  EXPECT_EQ(v->getController()->getVibration(), nullptr);
  EXPECT_FALSE(v->getController()->setParameter(0, "throttleRate", -1, "f!1.0"));
  auto* driver = dynamic_cast<car_path::AIVehicleController*>(v->getController());
  ASSERT_NE(driver, nullptr);
  EXPECT_TRUE(driver->slotEnabled(0));
  EXPECT_FALSE(driver->slotEnabled(1));
  EXPECT_EQ(driver->current(), 0);
  EXPECT_EQ(driver->state(), car_path::AIVehicleController::kRunning);
  // The limit is checked against a range from 1.5 up to but not including 2.5, not against one
  // value.
  EXPECT_GE(driver->stuckLimit(), 1.5f);
  EXPECT_LT(driver->stuckLimit(), 2.5f);
  // Prepared on the first entry's transform.
  EXPECT_NEAR(v->chassis()->transform().translation.y, 1.0f, 1e-5f);
  handle.reset();

  // A list that runs past its count: the car is refused.
  std::vector<CarSection> cars = {car("broken", parts)};
  CarSection& c = cars[0];
  std::int32_t type = 0;
  std::memcpy(&type, c.bytes.data() + c.controllerAt, sizeof type);
  // Finding the controller's type at this offset confirms that the block starts there, before the
  // count is patched relative to it.
  ASSERT_EQ(type, game::ports::kAiController);
  const std::size_t countAt =
      c.controllerAt +
      static_cast<std::size_t>(reinterpret_cast<const char*>(&data->profiles[0].entries) -
                               reinterpret_cast<const char*>(data.get())) +
      2 * sizeof(void*);
  // Ten entries are linked, so a count of nine ends before the list does. Refusing the controller
  // data refuses the whole car, and the importer is left with none.
  std::uint32_t nine = 9;
  std::memcpy(c.bytes.data() + countAt, &nine, sizeof nine);
  writeCars("broken.sbf", cars);
  load("broken.sbf", false);
  EXPECT_EQ(importer().count(), 0u);
}

}  // namespace
