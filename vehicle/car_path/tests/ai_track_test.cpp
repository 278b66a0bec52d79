// A computer driver on a walled oval: the demo car compiled as an AI car by
// carc, its profile the oval's centre-line sampled by pathprof, in the
// physics world, stepped frame by frame as the level runs a race.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/orn/game_event_manager.h"
#include "game/physics/body_properties.h"
#include "game/physics/collision_layers.h"
#include "game/physics/physics_world.h"
#include "platform/physics/tests/vehicle_fixture.h"
#include "tools/carc/car_build.h"
#include "tools/pathprof/centre_line.h"
#include "tools/pathprof/profile_sampler.h"
#include "vehicle/car_path/ai_drivers.h"
#include "vehicle/car_path/ai_vehicle_controller.h"
#include "vehicle/car_path/path_profile_writer.h"
#include "vehicle/car_path/respawn_profile_importer.h"
#include "vehicle/car_path/vehicle_frame.h"
#include "vehicle/tests/vehicle_fixture.h"

namespace {

using namespace vehicletest;
using Driver = car_path::AIVehicleController;

constexpr float kPi = 3.14159265f;
// The controller, the physics world and the car all advance by this one step, so one call of
// frame() stands for one fixed physics step, and a time in seconds becomes a frame count by
// dividing by kDt.
constexpr float kDt = game::PhysicsWorld::kFixedStep;
// The oval: two straights along z at x = ±kRadius joined by half circles.
constexpr float kRadius = 60.0f;
constexpr float kHalfStraight = 30.0f;
// Half the track's width in metres. The tests of driving allow the car 3 m off the line, half of
// this.
constexpr float kHalfWidth = 6.0f;
constexpr float kStraightSpeed = 14.0f;
// In m/s. Round a 60 m radius this asks for 10 * 10 / 60, about 1.7 m/s² sideways, against none on
// the straights.
constexpr float kCurveSpeed = 10.0f;

// Reads in binary so that the bytes reach the compiler unchanged. A file that can't be opened
// gives an empty string, not an error.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A point of the oval at arc length s from (kRadius, 0, -kHalfStraight)
// heading +z, turning left (towards -x) at each end; its outward normal.
struct OvalPoint {
  float x, z, nx, nz;
  bool curve;
};
// Takes the lap as four pieces, subtracting each one's length until s falls inside a piece. The
// lap is 2 * (60 + 188.5), about 497 m. For s = 70 the first straight leaves 10, the angle is 10 /
// 60 rad and the point is about (59.2, 39.9). A longer s wraps round to the start; s must not be
// negative, because fmod keeps the sign.
OvalPoint ovalAt(float s) {
  const float straight = 2 * kHalfStraight, half = kPi * kRadius;
  s = std::fmod(s, 2 * (straight + half));
  if (s < straight) return {kRadius, -kHalfStraight + s, 1, 0, false};
  s -= straight;
  if (s < half) {
    float a = s / kRadius;
    return {kRadius * std::cos(a), kHalfStraight + kRadius * std::sin(a), std::cos(a), std::sin(a), true};
  }
  s -= half;
  if (s < straight) return {-kRadius, kHalfStraight - s, -1, 0, false};
  s -= straight;
  // The second half circle starts at angle pi, that is at x = -kRadius where the second straight
  // ended, and closes the loop at (kRadius, -kHalfStraight).
  float a = kPi + s / kRadius;
  return {kRadius * std::cos(a), -kHalfStraight + kRadius * std::sin(a), std::cos(a), std::sin(a), true};
}
float ovalLength() { return 2 * (2 * kHalfStraight + kPi * kRadius); }

// The centre-line as source text: the settings, then extra, then 48 points about 10.4 m apart.
// Extra holds whole lines with their line ends, such as "mode replay\n". The line is declared
// closed, so the start is not repeated as a last point.
std::string ovalLine(const std::string& extra = "") {
  std::string text = "closed\nwheelbase 2.6\nmaxSteering 35\nframeHeight 0.35\nchassisHeight 0.8\n" + extra;
  const int n = 48;
  for (int i = 0; i < n; ++i) {
    OvalPoint p = ovalAt(ovalLength() * static_cast<float>(i) / n);
    text += "point " + std::to_string(p.x) + " 0 " + std::to_string(p.z) + " " +
            std::to_string(p.curve ? kCurveSpeed : kStraightSpeed) + "\n";
  }
  return text;
}

// The demo car's setup as an AI car on the profile file, without textures.
std::string aiSetup(const std::string& demo) {
  std::string text = demo;
  std::size_t from = text.find(".Setup Controller");
  std::size_t to = text.find(".End", from);
  // Replaces only up to the ".End", which stays and closes the new block. A setup without the
  // controller block makes replace throw, since the position found is then past the text.
  text.replace(from, to - from,
               ".Setup Controller\nInt type = 1\nFloat throttleRate = 4\nFloat throttleRelease = 4\n"
               "Float steerRelax = 4\nInt catchUpMode = 0\nFloat speedFactor = 1\nText profile0 = \"oval.profile\"\n");

  std::size_t textures = text.find("Text textures");
  text.erase(textures, text.find('\n', textures) + 1 - textures);
  return text;
}

// Sampling runs only when the text was read without failure. The messages are dropped, so a caller
// learns just that one of the two steps failed.
bool sampleLine(const std::string& text, car_path::PathProfile* out) {
  pathprof::CentreLine line;
  std::vector<std::string> errors;
  std::string error;
  return pathprof::readCentreLineText("oval.line", text, &line, &errors) && pathprof::sampleProfile(line, out, &error);
}

// Hears the respawns the drivers report.
struct RespawnLog final : orn::GameEventHandler {
  // Keeps one flag per report, in order, so a test can check both how many respawns were reported
  // and what each one found.
  void onVehicleRespawned(game::Vehicle*, bool found) override { respawns.push_back(found); }
  std::vector<bool> respawns;
};

// The fixture builds the whole scene anew for each test: ground, walls, profile and one settled
// car. Tests then drive it through frame(), or through physicsStep() when the driver must not act.
class AiTrackTest : public VehicleSceneTest {
 protected:
  void SetUp() override {
    VehicleSceneTest::SetUp();
    // These come before the car is loaded, since its section is imported and its driver made while
    // the level loads.
    ASSERT_TRUE(car_path::RespawnProfileImporter::create() && car_path::PathProfileWriter::create());
    ASSERT_TRUE(car_path::startAiDrivers());
    ASSERT_TRUE(orn::GameEventManager::create());
    orn::GameEventManager::get()->addHandler(&hub);
    game::PhysicsWorld* world = game::PhysicsWorld::get();
    bodies.push_back(physics_test::makeMeshPlane(400));
    ASSERT_TRUE(world->addEntity(bodies.back().get()));
    buildWalls();
    // The profile must exist before loadCar, which compiles this same line into the car. A fatal
    // failure in either one keeps the test body from running, but TearDown still runs.
    ASSERT_TRUE(sampleLine(ovalLine(), &line));
    loadCar();
  }
  void TearDown() override {
    // The loaded level goes first, while the world and the driver services it was made with still
    // exist. The rest follows in the reverse of SetUp's order.
    loaders.clear();
    handle.reset();
    for (auto& body : bodies)
      if (body->world()) game::PhysicsWorld::get()->removeEntity(body.get());
    bodies.clear();
    // The hub is a member of the fixture and not owned by the manager, so it is taken out before
    // the manager goes.
    orn::GameEventManager::get()->removeHandler(&hub);
    orn::GameEventManager::destroy();
    car_path::stopAiDrivers();
    car_path::PathProfileWriter::destroy();
    car_path::RespawnProfileImporter::destroy();
    VehicleSceneTest::TearDown();
  }

  // Adds a fixed box of the given half extents, turned by yaw about the vertical axis. The
  // fixture's list keeps the body alive until TearDown; the pointer returned is only borrowed.
  pp::RigidBody* box(float hx, float hy, float hz, float x, float y, float z, float yaw, std::uint32_t filter = 0) {
    cstl::RefPtr<pp::Shape> shape = pp::Shape::createBox({hx, hy, hz, 0});
    pp::RigidBodyInfo info;
    info.shape = shape.get();
    info.filterWord = filter;
    info.motionType = pp::kMotionFixed;
    info.transform = pp::Transform::translated(x, y, z);
    float c = std::cos(yaw), s = std::sin(yaw);
    info.transform.axis[0] = {c, 0, -s, 0};
    info.transform.axis[2] = {s, 0, c, 0};
    bodies.push_back(pp::RigidBody::create(info));
    // EXPECT instead of ASSERT, because ASSERT returns without a value and can't be used in a
    // function that returns one.
    EXPECT_TRUE(game::PhysicsWorld::get()->addEntity(bodies.back().get()));
    return bodies.back().get();
  }

  // Walls along both edges of the oval, 2 m pieces.
  void buildWalls() {
    const float piece = 2.0f;
    for (float s = 0; s < ovalLength(); s += piece) {
      // Takes the middle of the piece. The last piece starts at 496 m, so its middle at 497 m lies
      // just past the lap's end and ovalAt wraps it to the start.
      OvalPoint p = ovalAt(s + piece / 2);
      float yaw = std::atan2(-p.nz, p.nx) + kPi / 2;
      for (float side : {-1.0f, 1.0f}) {
        float off = kHalfWidth + 0.25f;
        box(0.25f, 0.6f, piece * 0.6f, p.x + side * p.nx * off, 0.6f, p.z + side * p.nz * off, yaw);
      }
    }
  }

  // The demo car compiled by carc as an AI car on the oval's profile, loaded.
  void loadCar() {
    const std::filesystem::path demo = std::filesystem::path(DEMO_SETUP).parent_path();
    for (const char* obj : {"near.obj", "far.obj"}) dir.write("src/" + std::string(obj), readText((demo / obj).string()));
    // The setup names its profile as "oval.profile", which is why that file is written into the
    // same directory before the build.
    dir.write("src/car.gsf", aiSetup(readText(DEMO_SETUP)));
    std::vector<std::uint8_t> profile;
    std::string error;
    ASSERT_TRUE(pathprof::profileSection(line, &profile, &error)) << error;
    dir.write("src/oval.profile", std::string(profile.begin(), profile.end()));
    tools::RunFiles run;
    carc::BuiltCar built;
    ASSERT_TRUE(carc::buildCar(dir.path() + "/src/car.gsf", run, &built, &error)) << error;
    tools::scene::SceneWriter w;
    std::vector<std::uint16_t> roots, meshSections;
    for (auto& m : built.meshes) {
      datacompile::ImageBuffer image;
      ASSERT_TRUE(m->write(image));
      auto* bytes = reinterpret_cast<const std::uint8_t*>(image.data());
      meshSections.push_back(w.addSection({"Mesh", game::MeshImport::kVersion, 0, 0, {},
                                           std::vector<std::uint8_t>(bytes, bytes + image.size())}));
      roots.push_back(meshSections.back());
    }
    // The meshes are added first because the vehicle section lists them as its dependencies.
    std::uint16_t vehicleSection = w.addSection({"Vehicle", 70, 0, 0, meshSections, built.section});
    roots.push_back(vehicleSection);
    w.setRootDependencies(roots);
    // The vehicle's bytes hold two mesh slots that can be filled only once the meshes have their
    // section numbers. A copy is patched and then put in place of the bytes added above.
    std::vector<std::uint8_t> bytes = built.section;
    for (int i = 0; i < 2; ++i) putWord(bytes, built.meshSlotAt[i], w.sectionReference(meshSections[i]));
    w.setSectionBytes(vehicleSection, bytes);
    write(w, "oval.sbf");
    ASSERT_EQ(loadOwn("oval.sbf"), 0);
    ASSERT_EQ(importer().count(), 1u);
    car = carAt(0);
    // Null if the compiled car got another kind of controller, which would mean that the edited
    // setup had not taken effect.
    driver = dynamic_cast<Driver*>(car->getController());
    ASSERT_NE(driver, nullptr);
    // Settle on the springs at the start.
    for (int i = 0; i < 30; ++i) physicsStep();
  }

  // The car's input is passed on before the world steps, so that the step already acts on it.
  void physicsStep() {
    car->setThrottle(kDt);
    car->setControllerValue(kDt);
    game::PhysicsWorld::get()->stepWorldOnce();
  }
  // One race frame: the controller, one physics step, the car's update.
  void frame() {
    // The driver decides first, so its demand takes effect in the physics step of the same frame;
    // the car's own update then sees the result.
    car->getController()->update(kDt);
    physicsStep();
    car->update(kDt);
  }

  math::Vector4 position() const {
    math::Matrix44 f;
    car_path::computeVehicleFrame(car, &f);
    return {f.m[3][0], f.m[3][1], f.m[3][2], 0};
  }
  // Distance in the ground plane to the polyline of the profile's frames.
  float offLine(const math::Vector4& at, const car_path::PathProfile& p) const {
    // An empty profile leaves this huge value, which fails every upper limit the tests set.
    float best = 1e30f;
    for (const car_path::ProfileNode* n = p.entries.head(); n; n = n->next) {
      // After the last sample comes the first, so the gap that closes the lap counts as a segment
      // too.
      const car_path::ProfileNode* m = n->next ? n->next : p.entries.head();
      math::Vector4 a = n->value.position(), b = m->value.position();
      float dx = b.x - a.x, dz = b.z - a.z, l2 = dx * dx + dz * dz;
      // The nearest point's share of the segment, held to its ends. From (0, 0) to (10, 0) with
      // the car at (4, 3), t is 0.4 and the distance 3. Two samples in one place give t = 0
      // instead of a division by zero.
      float t = l2 > 0 ? std::clamp(((at.x - a.x) * dx + (at.z - a.z) * dz) / l2, 0.0f, 1.0f) : 0.0f;
      best = std::min(best, std::hypot(at.x - (a.x + t * dx), at.z - (a.z + t * dz)));
    }
    return best;
  }
  // A lap of the profile: its samples times the interval.
  float lapTime() const { return static_cast<float>(line.entries.count()) * line.sampleInterval; }
  // The index must be below the sample count; the walk does not check for the list's end.
  const car_path::ProfileNode* entryAt(int index) const {
    const car_path::ProfileNode* n = line.entries.head();
    for (int i = 0; i < index; ++i) n = n->next;
    return n;
  }

  RespawnLog hub;
  std::vector<cstl::RefPtr<pp::RigidBody>> bodies;
  car_path::PathProfile line{};
  game::Vehicle* car = nullptr;
  Driver* driver = nullptr;
};

TEST_F(AiTrackTest, InDriveModeTheCarLapsTheOvalWithinItsProfilesTimeNearTheLine) {
  ASSERT_EQ(driver->followMode(), Driver::kDrive);
  // The driver gets 30 percent more than the profile's own lap time, since it starts from rest and
  // steers by itself.
  const float limit = 1.3f * lapTime();
  const int n = static_cast<int>(line.entries.count());
  int quarter = 0, frames = 0;
  float worst = 0;
  bool finished = false;
  for (; frames < static_cast<int>(limit / kDt) + 1 && !finished; ++frames) {
    frame();
    ASSERT_NE(driver->state(), Driver::kWaiting) << "no respawn, frame " << frames;
    const math::Vector4 at = position();
    worst = std::max(worst, offLine(at, line));
    // Progress by the driver's own search position, in quarters of the lap.
    const car_path::ProfileEntryEx* e = driver->searchEntry();
    ASSERT_NE(e, nullptr);
    int q = e->index * 4 / n;
    // Only the quarter that follows the last one counts, so a search position that jumps from 0
    // straight to 3 at the start line is no progress. After quarter 3 the next is (3 + 1) % 4 = 0,
    // stored as 4 to mark the full lap.
    if (q == (quarter + 1) % 4) quarter = q == 0 ? 4 : q;
    finished = quarter == 4;
  }
  EXPECT_TRUE(finished) << "in " << limit << " s of a profile lap of " << lapTime() << " s";
  EXPECT_LT(worst, 3.0f);
  EXPECT_TRUE(hub.respawns.empty());
  // More than half of the entries must have been visited, so a search that reached the end by
  // leaping over most samples would fail.
  EXPECT_GT(driver->visitedCount(), n / 2);
}

// Headless runs give the players' cars drivers like a computer car's.
TEST_F(AiTrackTest, ACarGivenAComputerCarsDriverDrivesTheProfile) {
  // Without a car to take the driver from, the call refuses and leaves the present controller in
  // place.
  EXPECT_FALSE(car_path::giveComputerDriver(car, nullptr));
  EXPECT_EQ(car->getController(), driver);
  // Taken before the call, which may replace the controller that driver points at; from there on
  // the test uses only given. The new driver must share the very same data record, not a copy.
  const car_path::AIVehicleControllerData* data = &driver->data();
  ASSERT_TRUE(car_path::giveComputerDriver(car, car));
  auto* given = dynamic_cast<Driver*>(car->getController());
  ASSERT_NE(given, nullptr);
  EXPECT_EQ(&given->data(), data);
  const math::Vector4 from = position();
  for (int i = 0; i < static_cast<int>(3.0f / kDt); ++i) frame();
  const math::Vector4 to = position();
  EXPECT_GT(std::hypot(to.x - from.x, to.z - from.z), 5.0f);
  EXPECT_LT(offLine(to, line), 3.0f);
}

TEST_F(AiTrackTest, InReplayModeTheCarPassesTheRecordedTransforms) {
  car_path::PathProfile replay{};
  ASSERT_TRUE(sampleLine(ovalLine("mode replay\n"), &replay));
  // The driver keeps a pointer to the profile, so the profile must outlive the frames run on it.
  driver->resetProfile(&replay, 0);
  ASSERT_EQ(driver->followMode(), Driver::kReplay);
  // Stops at nine tenths of the lap, so the car stays clear of the gap between last and first
  // sample, which the open polyline below leaves out.
  const int frames = static_cast<int>(0.9f * lapTime() / kDt);
  float worst = 0;
  for (int i = 0; i < frames; ++i) {
    frame();
    ASSERT_EQ(driver->followMode(), Driver::kReplay) << "frame " << i;
    // Measures the chassis itself, not position(), because the recorded transforms are those a
    // replay gives to the chassis. This allows a limit of 5 cm where driving gets 3 m.
    const math::Vector4 t = {car->chassis()->transform().translation.x, 0, car->chassis()->transform().translation.z, 0};
    // Against the polyline of the recorded transforms.
    float best = 1e30f;
    for (const car_path::ProfileNode* n = replay.entries.head(); n->next; n = n->next) {
      const math::Matrix44& a = n->value.transform;
      const math::Matrix44& b = n->next->value.transform;
      float dx = b.m[3][0] - a.m[3][0], dz = b.m[3][2] - a.m[3][2], l2 = dx * dx + dz * dz;
      float u = std::clamp(((t.x - a.m[3][0]) * dx + (t.z - a.m[3][2]) * dz) / l2, 0.0f, 1.0f);
      best = std::min(best, std::hypot(t.x - (a.m[3][0] + u * dx), t.z - (a.m[3][2] + u * dz)));
    }
    worst = std::max(worst, best);
  }
  EXPECT_LT(worst, 0.05f);
  EXPECT_GT(driver->visitedCount(), static_cast<int>(replay.entries.count()) / 2);
}

TEST_F(AiTrackTest, ACollisionOfImpulseTwoEndsAReplayAndLessDoesNot) {
  car_path::PathProfile replay{};
  ASSERT_TRUE(sampleLine(ovalLine("mode replay\n"), &replay));
  driver->resetProfile(&replay, 0);
  for (int i = 0; i < 5; ++i) frame();
  driver->onContactRemoved(nullptr, 1.99f);
  EXPECT_EQ(driver->followMode(), Driver::kReplay);
  // Stands at (100, 100), outside the oval, so it serves only as the partner in the reported
  // contact and never touches the car.
  pp::RigidBody* soft = box(0.5f, 0.5f, 0.5f, 100, 0.5f, 100, 0);
  game::physics::setBodyProperty(*soft, "velValueEditor_objectHasValue_ObjectGameType", 7);
  driver->onContactRemoved(soft, 50.0f);
  EXPECT_EQ(driver->followMode(), Driver::kReplay) << "kind 7 never ends a replay";
  // The limit itself counts: 2.0 ends the replay where 1.99 did not, and a contact without a
  // partner is judged by its impulse alone.
  driver->onContactRemoved(nullptr, 2.0f);
  EXPECT_EQ(driver->followMode(), Driver::kDrive);
}

TEST_F(AiTrackTest, WithOnlySlotZeroASwitchKeepsIt) {
  driver->requestProfileSwitch();
  EXPECT_TRUE(driver->switchRequested());
  // A landing uses up the request even though there is no other slot to move to.
  driver->onLanded(0.5f);
  EXPECT_FALSE(driver->switchRequested());
  EXPECT_EQ(driver->current(), 0);
  // With slot 2 too, a switch at a collision moves on to it.
  car_path::PathProfile second{};
  ASSERT_TRUE(sampleLine(ovalLine(), &second));
  driver->resetProfile(&second, 2);
  driver->resetProfile(&line, 0);
  driver->requestProfileSwitch();
  // An impulse of 0.5 is well below the 2 that ends a replay, yet enough for a requested switch.
  // Slot 1 has no profile, so the step from 0 goes to 2, and the next one wraps back to 0.
  driver->onContactRemoved(nullptr, 0.5f);
  EXPECT_EQ(driver->current(), 2);
  driver->requestProfileSwitch();
  driver->onLanded(0.1f);
  EXPECT_EQ(driver->current(), 0);
}

TEST_F(AiTrackTest, AfterARespawnTheCarStandsThenSearchesFromAGroundedSampleTwentyMetresBack) {
  // A profile whose samples 10 and 11 before the car's are off the ground.
  car_path::PathProfile p{};
  ASSERT_TRUE(sampleLine(ovalLine(), &p));
  // Far enough into the list that walking back more than 20 m, and two samples further, does not
  // run past the head.
  const int at = 60;
  driver->resetProfile(&p, 0);
  car->setTransform(entryAt(at)->value.transform, true, true, true);
  for (int i = 0; i < 30; ++i) physicsStep();
  // The nearest sample to the standing car, and the first grounded one more than 20 m behind it.
  const math::Vector4 here = position();
  const car_path::ProfileNode* nearest = p.entries.head();
  for (const car_path::ProfileNode* n = p.entries.head(); n; n = n->next) {
    math::Vector4 a = n->value.position(), b = nearest->value.position();
    if (std::hypot(a.x - here.x, a.z - here.z) < std::hypot(b.x - here.x, b.z - here.z)) nearest = n;
  }
  const car_path::ProfileNode* expected = nearest;
  while (nearest->value.distance - expected->value.distance <= 20.0f) expected = expected->prev;
  // The first two candidates are marked as off the ground, so the driver has to pass over both and
  // take the one before them. The casts are allowed because p itself is not const.
  const_cast<car_path::ProfileNode*>(expected)->value.allWheelsOnGround = 0;
  const_cast<car_path::ProfileNode*>(expected->prev)->value.allWheelsOnGround = 0;
  expected = expected->prev->prev;

  car->respawn(0);
  EXPECT_EQ(driver->state(), Driver::kWaiting);
  const math::Vector4 start = position();
  // A second less a frame of waiting; the frame that sums to the second ends it.
  for (int i = 0; i < 59; ++i) {
    frame();
    ASSERT_EQ(driver->state(), Driver::kWaiting) << "frame " << i;
    EXPECT_EQ(car->kit().driverStatus.positionY, 0.0f);
  }
  const math::Vector4 end = position();
  EXPECT_LT(std::hypot(end.x - start.x, end.z - start.z), 0.05f) << "it stood";
  EXPECT_TRUE(hub.respawns.empty());
  // Adding up the steps in floating point can fall just short of a second, so one more frame is
  // granted. The loop ends with the first frame that runs again, before the search can move on
  // from its starting sample.
  for (int i = 0; i < 2 && driver->state() == Driver::kWaiting; ++i) frame();
  EXPECT_EQ(driver->state(), Driver::kRunning);
  ASSERT_NE(driver->searchEntry(), nullptr);
  EXPECT_EQ(driver->searchEntry()->index, expected->value.index);
  EXPECT_EQ(driver->targetEntry()->index, expected->value.index);
  // The report comes when the wait ends, not at the respawn itself: the list was still empty after
  // the 59 frames. True says that a sample was found.
  ASSERT_EQ(hub.respawns.size(), 1u);
  EXPECT_TRUE(hub.respawns[0]);
}

TEST_F(AiTrackTest, ACarStuckAtAWallEndsInARespawnAfterTenSeconds) {
  // A block across the track ahead of the start, of a layer the look-ahead's rays pass through.
  OvalPoint p = ovalAt(10.0f);
  // The block fills the track's full width at (60, -20), so there is no way round it.
  box(kHalfWidth, 1.0f, 0.5f, p.x, 1.0f, p.z, 0, game::physics::kLayerDynamicProps);
  // Each push hops the car and its landing restarts the count, so the ten
  // still seconds may come only after a few pushes; how many depends on the
  // processor's rounding.
  int frames = 0;
  float longest = 0;
  while (driver->state() != Driver::kWaiting && frames < static_cast<int>(60.0f / kDt)) {
    frame();
    // Kept as a maximum because the count starts again after each landing. The last reading before
    // the respawn can be a step short of ten seconds, hence the limit of 9.9 below.
    longest = std::max(longest, driver->stuckTime());
    ++frames;
  }
  EXPECT_EQ(driver->state(), Driver::kWaiting);
  EXPECT_GT(longest, 9.9f);
}

TEST_F(AiTrackTest, ThreeFailedLookAheadsReverseThenPushThenRespawn) {
  // Turned round on the straight: every sample heads the other way.
  math::Matrix44 back = entryAt(5)->value.transform;
  // Turning both the side and the forward axis gives a half turn about the vertical; turning just
  // one would mirror the car.
  for (int c = 0; c < 3; ++c) {
    back.m[0][c] = -back.m[0][c];
    back.m[2][c] = -back.m[2][c];
  }
  car->setTransform(back, true, true, true);
  for (int i = 0; i < 30; ++i) physicsStep();
  bool reversed = false;
  int most = 0, frames = 0;
  // Ten seconds at most, so that the respawn has to come from the failed searches and not from the
  // ten still seconds of a stuck car.
  while (driver->state() != Driver::kWaiting && frames < static_cast<int>(10.0f / kDt)) {
    frame();
    reversed = reversed || driver->reverseTime() > 0;
    most = std::max(most, driver->failedSearches());
    ++frames;
  }
  EXPECT_TRUE(reversed);
  // The third failure acts and clears the count within the same frame, so a reading between frames
  // never shows 3.
  EXPECT_EQ(most, 2);
  EXPECT_EQ(driver->state(), Driver::kWaiting);
  EXPECT_EQ(driver->failedSearches(), 0);
}

}  // namespace
