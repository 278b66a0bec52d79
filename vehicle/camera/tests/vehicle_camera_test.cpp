// The chase camera on the demo car the car compiler builds, on a mesh floor,
// stepped by the test at 60 Hz; look input from SDL's events and a virtual
// game controller headless.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/vels/options.h"
#include "game/level/game_mode.h"
#include "game/level/level.h"
#include "game/ports/game_mode.h"
#include "gfx/scene/camera.h"
#include "gfx/tex/texture_item_importer.h"
#include "math/random/random.h"
#include "vehicle/camera/vehicle_default_camera.h"
#include "vehicle/tests/vehicle_input_fixture.h"

namespace vehicletest {
namespace {

using math::Vector4;
using Camera = game::VehicleDefaultCamera;

constexpr float kDegToRad = 0.017453292f;
constexpr float kKmh = 1.0f / 3.6f;
// Game-controller key identifiers of the look channels, and their channels.
constexpr int kPadBackId = 12, kPadRightLookId = 13;
constexpr int kPadBackChannel = 30, kPadRightLookChannel = 43;
constexpr int kPadStickClickId = 3, kPadStickClickChannel = 11;

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Vector4 add(const Vector4& a, const Vector4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, 0}; }
Vector4 minus(const Vector4& a, const Vector4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, 0}; }
Vector4 times(const Vector4& a, float k) { return {a.x * k, a.y * k, a.z * k, 0}; }
float dot(const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float len(const Vector4& a) { return std::sqrt(dot(a, a)); }
Vector4 lerp(const Vector4& a, const Vector4& b, float t) { return add(a, times(minus(b, a), t)); }

// Within tol of each other, as distances go.
::testing::AssertionResult nearV(const Vector4& a, const Vector4& b, float tol) {
  if (len(minus(a, b)) < tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") against (" << b.x << ", "
                                       << b.y << ", " << b.z << ")";
}

// Tuning whose parts a test can tell apart: no ground pitch, no look turn
// of the follow camera, no high-speed shake unless a test asks.
game::VehicleDefaultCameraData tuning() {
  game::VehicleDefaultCameraData d{};
  d.type = 0;
  auto set = [&](int i, float speed, float y, float z, float fov) {
    auto& s = d.speedSets[i];
    s.speed = speed;
    s.position[0] = 0, s.position[1] = y, s.position[2] = z;
    s.lookAt[0] = 0, s.lookAt[1] = 1, s.lookAt[2] = 0;
    s.fov = fov;
  };
  set(0, 0, 2.5f, -6, 60);
  set(1, 100, 3.5f, -9, 80);
  set(2, 130, 2, -12, 90);
  d.pitchAngularProportionalSpeed = 4;
  d.freeControlAngularProportionalSpeed = 4;
  d.boostLerpTime = 0.5f;
  d.cropFocalDist = 1;
  d.winnerCameraLookAt[1] = 1;
  d.winnerCameraDist = 8;
  d.winnerCameraPitchAngle = 10;
  d.winnerCameraFov = 50;
  d.winnerCameraAngularSpeed = 30;
  d.winnerCameraStartFocalDist = 0.5f;
  d.winnerCameraLerpTime = 0;
  d.startCameraLookAt[1] = 1;
  d.startCameraDist = 10;
  d.startCameraPitchAngle = 20;
  d.startCameraSlope[0] = 2;
  d.startCameraSlope[1] = 4;
  d.startCameraLerpTime = 2;
  d.airPitchHeight = 5;
  d.highSpeedShakeSpeedTolerance = 1000;
  return d;
}

// The demo car as the game loads it on a mesh floor, its camera made by the
// importer; a test puts its own camera on it.
class VehicleCameraTest : public VehicleSceneTest {
 protected:
  void SetUp() override {
    rig.begin();
    if (HasFatalFailure()) return;
    VehicleSceneTest::SetUp();
    if (HasFatalFailure()) return;
    rig.start(InputRig::kPad);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(gfx::tex::TextureItemImporter::create());
    for (const auto& file : std::filesystem::directory_iterator(std::filesystem::path(DEMO_SCENE).parent_path()))
      dir.write("scenes/cars/demo/" + file.path().filename().string(), readText(file.path().string()));
    ASSERT_EQ(loadOwn("scenes/cars/demo/demo.sbf"), 0);
    ASSERT_EQ(importer().count(), 1u);
    car = carAt(0);
    ground = physics_test::makeMeshPlane(400.0f, 20);
    ASSERT_TRUE(game::PhysicsWorld::get()->addEntity(ground.get()));
    place(0, 3, -150);
    drive(30);
  }
  void TearDown() override {
    game::ports::installGameMode(nullptr);
    game::PhysicsWorld* world = game::PhysicsWorld::get();
    for (auto& body : props)
      if (body->world()) world->removeEntity(body.get());
    props.clear();
    if (ground) world->removeEntity(ground.get());
    ground.reset();
    loaders.clear();
    gfx::tex::TextureItemImporter::destroy();
    VehicleSceneTest::TearDown();
    rig.end();
  }

  // Heading +Z, standing on its springs.
  void place(float x, float y, float z) {
    car->setTransform({{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}}, true, true, true);
  }
  // The camera built from the data and put on the car, reset where it stands.
  Camera* useCamera(const game::VehicleDefaultCameraData& data) {
    // Still, unless a test moves it: a standing car creeps as it settles.
    car->chassis()->setLinearVelocity({0, 0, 0, 0});
    lens = new Camera(data, car);
    car->setCamera(lens);
    return lens;
  }
  // Frames of the level: the car's steps and frame, then its camera. A
  // speed moves the car at it along +Z, level, from where it stands.
  void drive(int n, float speed = -1) {
    pp::Transform path = car->chassis()->transform();
    for (int i = 0; i < n; ++i) {
      InputRig::poll();
      if (speed >= 0) {
        path.axis[0] = {1, 0, 0, 0};
        path.axis[1] = {0, 1, 0, 0};
        path.axis[2] = {0, 0, 1, 0};
        car->chassis()->setTransform(path);
        car->chassis()->setLinearVelocity({0, 0, speed, 0});
        car->chassis()->setAngularVelocity({0, 0, 0, 0});
        path.translation.z += speed * kDt;
      }
      car->setThrottle(kDt);
      car->setControllerValue(kDt);
      game::PhysicsWorld::get()->stepWorldOnce();
      car->update(kDt);
      if (lens) lens->update(kDt);
    }
  }
  // Camera frames alone: the car stays as it is.
  void watch(int n) {
    for (int i = 0; i < n; ++i) {
      InputRig::poll();
      lens->update(kDt);
    }
  }
  Vector4 anchor() const { return lens->pose().anchor; }
  // A vector of the car's frame as the camera places it: level, along the
  // car's heading (a standing car turns a little while it settles).
  Vector4 level(const Vector4& local) const {
    pp::Transform t = game::physics::getInterpolatedTransform(*car->chassis());
    Vector4 f = {t.axis[2].x, 0, t.axis[2].z, 0};
    f = times(f, 1 / len(f));
    Vector4 side = {f.z, 0, -f.x, 0};
    return add(add(times(side, local.x), Vector4{0, local.y, 0, 0}), times(f, local.z));
  }
  Vector4 eye() const { return add(lens->pose().anchor, lens->pose().offset); }
  inp::Device* pad() const {
    inp::DeviceList* list = inp::InputSystem::getDeviceManager();
    return list->getDevice(InputRig::stickIndex());
  }

  pp::RigidBody* wall(float z, int kind) {
    cstl::RefPtr<pp::Shape> box = pp::Shape::createBox({8, 5, 0.25f, 0});
    pp::RigidBodyInfo info;
    info.shape = box.get();
    info.transform = pp::Transform::translated(0, 3, z);
    info.motionType = pp::kMotionFixed;
    props.push_back(pp::RigidBody::create(info));
    game::physics::setBodyProperty(*props.back(), "velValueEditor_objectHasValue_ObjectGameType",
                                   static_cast<std::uint64_t>(kind));
    EXPECT_TRUE(game::PhysicsWorld::get()->addEntity(props.back().get()));
    return props.back().get();
  }

  InputRig rig;
  game::Vehicle* car = nullptr;
  Camera* lens = nullptr;
  cstl::RefPtr<pp::RigidBody> ground;
  std::vector<cstl::RefPtr<pp::RigidBody>> props;
};

TEST_F(VehicleCameraTest, TheImporterBuildsTheDefaultCameraFromTypeZeroDataAndTheLevelDrivesItThroughItsPort) {
  auto* made = dynamic_cast<Camera*>(car->getCamera());
  ASSERT_NE(made, nullptr) << "camera data of type 0 gives the default camera";
  const game::VehicleDefaultCameraData* loaded = importer().entry(0).cameraData;
  EXPECT_EQ(made->data().speedSets[1].position[2], loaded->speedSets[1].position[2]);
  EXPECT_EQ(made->data().speedSets[2].fov, loaded->speedSets[2].fov);
  EXPECT_EQ(made->mode(), Camera::kFollow);
  // The copy is the camera's own: tuning leaves the loaded record alone.
  EXPECT_TRUE(made->setParameter(0, "fov", 2, "f!33"));
  EXPECT_EQ(made->data().speedSets[2].fov, 33.0f);
  EXPECT_NE(loaded->speedSets[2].fov, 33.0f);

  lens = made;
  importer().updateCamera(car, kDt);
  gfx::Camera view;
  importer().fillCamera(car, view);
  EXPECT_TRUE(nearV(view.position, eye(), 1e-4f));
  EXPECT_FLOAT_EQ(view.fov, lens->pose().fov);
  ASSERT_TRUE(lens->setParameter(0, "startCameraLerpTime", 0, "f!1"));
  importer().startCamera(car);
  EXPECT_EQ(lens->mode(), Camera::kStart);
  importer().restartCamera(car);
  EXPECT_EQ(lens->mode(), Camera::kFollow);
}

// Driving straight at a constant speed the pose settles behind the car at
// the sets' framing, blended by the speed between set 0's and set 1's.
TEST_F(VehicleCameraTest, TheFollowCameraSettlesAtTheFramingOfItsSpeed) {
  game::VehicleDefaultCameraData data = tuning();
  struct Case {
    float speed;  // m/s
    float t;      // of set 1
  } cases[] = {{0, 0}, {50 * kKmh, 0.5f}, {100 * kKmh, 1}, {120 * kKmh, 1}};
  const Vector4 slow = {0, 2.5f, -6, 0}, fast = {0, 3.5f, -9, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    place(0, 3, -150);
    drive(20);
    useCamera(data);
    drive(240, c.speed);
    EXPECT_NEAR(lens->follow().speed(), c.speed, 0.15f);
    EXPECT_TRUE(nearV(lens->pose().offset, lerp(slow, fast, c.t), 0.05f));
    EXPECT_TRUE(nearV(lens->pose().lookAt, (Vector4{0, 1, 0, 0}), 0.05f));
    EXPECT_NEAR(lens->pose().fov, (60 + 20 * c.t) * kDegToRad, 0.01f);
    // The anchor is the car where it is, not where it was.
    math::Vector4 at;
    car->getTransform(&at);
    EXPECT_TRUE(nearV(anchor(), at, 1e-3f));
  }
}

TEST_F(VehicleCameraTest, TheFollowCameraTurnsTowardsTheDirectionOfTravel) {
  game::VehicleDefaultCameraData data = tuning();
  data.speedSets[0].speedInfluenceOnDirection = data.speedSets[1].speedInfluenceOnDirection = 0.5f;
  data.speedSets[0].angularRelaxation = data.speedSets[1].angularRelaxation = 3;
  useCamera(data);
  // Sliding at 45 degrees to its left: half of that turn, eased in.
  Vector4 slide = add(level({0, 0, 10, 0}), level({10, 0, 0, 0}));
  car->chassis()->setLinearVelocity({slide.x, 0, slide.z, 0});
  watch(1);
  EXPECT_GT(lens->follow().yaw(), 0.0f);
  EXPECT_LT(lens->follow().yaw(), 0.2f);
  watch(300);
  EXPECT_NEAR(lens->follow().yaw(), 0.5f * 3.14159265f / 4, 1e-3f);
  // The camera swings out to the car's right (-x) to look along the slide.
  Vector4 side = level({1, 0, 0, 0});
  EXPECT_LT(dot(lens->pose().offset, side), -1.0f);
  // Backing up keeps it behind.
  Vector4 back = level({0, 0, -10, 0});
  car->chassis()->setLinearVelocity({back.x, 0, back.z, 0});
  watch(300);
  EXPECT_NEAR(lens->follow().yaw(), 0.0f, 1e-3f);
}

TEST_F(VehicleCameraTest, BoostBlendsTheFramingToSetTwoOverItsLerpTime) {
  game::VehicleDefaultCameraData data = tuning();
  useCamera(data);
  watch(60);
  const Vector4 before = lens->pose().offset;
  EXPECT_TRUE(nearV(before, level({0, 2.5f, -6, 0}), 0.02f));
  car->setBoostTime(1.0f);
  car->startBoost();
  ASSERT_TRUE(car->inBoost());
  // Half way through the blend: half way from the pose boost found to the
  // follow camera's view, whose sets ease towards set 2.
  watch(15);
  Vector4 local = lens->follow().sets[0].position;
  EXPECT_LT(local.z, -6.0f);
  EXPECT_GT(local.z, -12.0f);
  Vector4 follow = level(local);
  EXPECT_TRUE(nearV(lens->pose().offset, lerp(before, follow, 0.5f), 0.02f));
  watch(15);
  EXPECT_TRUE(nearV(lens->pose().offset, level(lens->follow().sets[0].position), 0.02f));
  watch(300);
  EXPECT_TRUE(nearV(lens->pose().offset, level({0, 2, -12, 0}), 0.02f));
  EXPECT_NEAR(lens->pose().fov, 90 * kDegToRad, 1e-3f);
}

TEST_F(VehicleCameraTest, TheWinnerCameraOrbitsAndBlendsItsFocalValue) {
  game::VehicleDefaultCameraData data = tuning();
  data.cropFocalDist = 1.5f;
  useCamera(data);
  watch(60);
  lens->winnerCamera();
  EXPECT_EQ(lens->mode(), Camera::kWinner);
  EXPECT_FLOAT_EQ(lens->pose().focalScale, 1.5f) << "a lerp time of 0 shows cropFocalDist at once";
  // Behind the car, as the camera looked, raised by the pitch.
  const float p = 10 * kDegToRad;
  const Vector4 first = lens->pose().offset;
  EXPECT_TRUE(nearV(first, level({0, 8 * std::sin(p), -8 * std::cos(p), 0}), 1e-3f));
  EXPECT_NEAR(lens->pose().fov, 50 * kDegToRad, 1e-5f);
  watch(60);
  EXPECT_NEAR(lens->winnerOrbit(), 30 * kDegToRad, 1e-4f);
  Vector4 o = lens->pose().offset;
  float turn = std::atan2(first.z * o.x - first.x * o.z, first.x * o.x + first.z * o.z);
  EXPECT_NEAR(turn, 30 * kDegToRad, 1e-3f) << "turned about the vertical";
  EXPECT_NEAR(o.y, 8 * std::sin(p), 1e-3f);

  // With a lerp time the focal value runs from its start to cropFocalDist.
  data.winnerCameraLerpTime = 1;
  useCamera(data);
  lens->winnerCamera();
  struct Sample {
    int frames;
    float focal;
  } samples[] = {{0, 0.5f}, {30, 1.0f}, {60, 1.5f}, {90, 1.5f}};
  int done = 0;
  for (const Sample& s : samples) {
    watch(s.frames - done);
    done = s.frames;
    EXPECT_NEAR(lens->pose().focalScale, s.focal, 1e-4f) << s.frames;
  }
}

TEST_F(VehicleCameraTest, TheStartCameraBlendsInTwoPhasesAndReturnsToFollowing) {
  game::VehicleDefaultCameraData data = tuning();
  useCamera(data);
  watch(60);
  lens->startCamera();
  EXPECT_EQ(lens->mode(), Camera::kStart);
  // At clock 0: the fixed pose behind the car, at the start distance and pitch.
  const float p = 20 * kDegToRad;
  EXPECT_TRUE(nearV(lens->pose().offset, level({0, 10 * std::sin(p), -10 * std::cos(p), 0}), 1e-3f));
  // (g, h) = (2, 4), m = 10, lerp time 2: the first phase ends at 0.5 s.
  auto progress = [](float e) {
    return e <= 0.5f ? e * 4 / 10 : (((10 - 2) / (2 - 0.5f)) * (e - 0.5f) + 2) / 10;
  };
  int done = 0;
  for (int frames : {15, 30, 45, 60, 90, 110}) {
    watch(frames - done);
    done = frames;
    EXPECT_NEAR(lens->startProgress(), progress(frames * kDt), 1e-4f) << frames;
    EXPECT_EQ(lens->mode(), Camera::kStart);
  }
  // The clock is a sum of frame steps: it passes 2 s in frame 121.
  watch(121 - done);
  EXPECT_EQ(lens->mode(), Camera::kFollow);
  EXPECT_TRUE(nearV(lens->pose().offset, level({0, 2.5f, -6, 0}), 0.02f));
}

TEST_F(VehicleCameraTest, TheWatchCameraStopsInItsStopTimeAndKeepsItsOffsetWhenTold) {
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    place(0, 3, -150);
    drive(20);
    useCamera(tuning());
    drive(120, 20);
    const Vector4 lookAt = lens->pose().lookAt;
    lens->detach(false, keep, 2);
    EXPECT_EQ(lens->mode(), Camera::kWatch);
    drive(1, 20);
    Vector4 first = eye();
    drive(1, 20);
    EXPECT_NEAR(len(minus(eye(), first)), 20 * kDt, 0.02f) << "at first the camera keeps up";
    drive(58, 20);
    Vector4 middle = eye();
    drive(1, 20);
    EXPECT_GT(len(minus(eye(), middle)), 0.05f) << "still moving after a second";
    EXPECT_TRUE(nearV(lens->pose().lookAt, keep ? lookAt : Vector4{0, 0, 0, 0}, 1e-3f));
    drive(60, 20);
    Vector4 stopped = eye();
    drive(60, 20);
    EXPECT_TRUE(nearV(eye(), stopped, 1e-3f));
    // It looks at the car, which drives on.
    Vector4 view = minus(add(anchor(), lens->pose().lookAt), eye());
    EXPECT_GT(view.z, 30.0f);
    EXPECT_TRUE(nearV(lens->pose().lookAt, keep ? lookAt : Vector4{0, 0, 0, 0}, 1e-3f));
  }
}

// The finish cut-scene's watch waits for the car to land: until then the
// camera follows it down.
TEST_F(VehicleCameraTest, AWatchThatWaitsForTheLandingFollowsTheCarDownFirst) {
  useCamera(tuning());
  math::Vector4 at;
  car->getTransform(&at);
  car->setTransform({{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {at.x, at.y + 6, at.z, 1}}}, false, true, true);
  drive(3);
  ASSERT_TRUE(car->airborne().air.active);
  lens->detach(true, false, game::Vehicle::kFinishStopTime);
  drive(10);
  ASSERT_TRUE(car->airborne().air.active);
  Vector4 falling = eye();
  drive(5);
  EXPECT_LT(eye().y, falling.y - 0.1f) << "it goes down with the car";
  EXPECT_TRUE(nearV(lens->pose().offset, level({0, 2.5f, -6, 0}), 0.5f));
  int frames = 0;
  while (car->airborne().air.active && frames < 120) {
    drive(1);
    ++frames;
  }
  ASSERT_FALSE(car->airborne().air.active) << "landed";
  drive(200);
  Vector4 stopped = eye();
  drive(30);
  EXPECT_TRUE(nearV(eye(), stopped, 1e-3f)) << "then it watches and stops";
}

TEST_F(VehicleCameraTest, ARunningShakeIsNotStartedAgain) {
  game::VehicleDefaultCameraData data = tuning();
  data.shakes[0].shakeInTime = 1;
  data.shakes[0].shakeOutTime = 0.5f;
  useCamera(data);
  lens->startShake(0, 1);
  watch(30);
  EXPECT_NEAR(lens->shakeStrength(0), 0.5f, 1e-3f);
  lens->startShake(0, 0.2f);
  watch(30);
  EXPECT_NEAR(lens->shakeStrength(0), 1.0f, 1e-3f);
  lens->stopShake(0);
  watch(15);
  EXPECT_NEAR(lens->shakeStrength(0), 0.5f, 1e-3f);
  lens->startShake(0, 1);
  watch(15);
  EXPECT_NEAR(lens->shakeStrength(0), 0.0f, 1e-3f) << "a fading shake is not started either";
  EXPECT_FALSE(lens->shaking(0));
  lens->startShake(0, 1);
  watch(1);
  EXPECT_GT(lens->shakeStrength(0), 0.0f) << "a stopped one is";
}

// The camera's displacement through one period of a positional shaker of
// unit amplitude: k / 0.3, then ((1 - k) / 0.7) squared.
TEST_F(VehicleCameraTest, APositionalShakeFollowsItsEnvelope) {
  game::VehicleDefaultCameraData data = tuning();
  auto& s = data.shakes[1];
  s.positionalShakePeriod = 0.5f;
  s.positionalShakeAmp[0] = s.positionalShakeAmp[1] = 1;
  useCamera(data);
  watch(60);
  const Vector4 still = eye();
  lens->startShake(1, 1);
  auto envelope = [](float k) { return k <= 0.3f ? k / 0.3f : ((1 - k) / 0.7f) * ((1 - k) / 0.7f); };
  int done = 0;
  for (int frames : {3, 6, 9, 15, 24, 29}) {
    watch(frames - done);
    done = frames;
    EXPECT_NEAR(len(minus(eye(), still)), envelope(frames / 30.0f), 2e-3f) << frames;
  }
}

TEST_F(VehicleCameraTest, ShakesDrawFromTheCameraOwnGenerator) {
  game::VehicleDefaultCameraData data = tuning();
  auto& s = data.shakes[1];
  s.positionalShakePeriod = 0.1f;
  s.positionalShakeAmp[0] = s.positionalShakeAmp[1] = 1;
  s.positionalShakeDisp[0] = s.positionalShakeDisp[1] = 0.5f;
  s.bankingShakePeriod = 0.1f;
  s.bankingShakeAmp = 5;
  useCamera(data);
  watch(60);
  const Vector4 still = eye();
  math::srand15(99);
  int expected[5];
  for (int& e : expected) e = math::rand15();
  math::srand15(99);
  lens->startShake(1, 1);
  float moved = 0;
  for (int i = 0; i < 20; ++i) {
    watch(1);
    moved = std::max(moved, len(minus(eye(), still)));
  }
  EXPECT_GT(moved, 0.1f) << "the shake ran";
  for (int e : expected) EXPECT_EQ(math::rand15(), e);
}

TEST_F(VehicleCameraTest, TheHighSpeedShakeRunsFromItsSpeedAndFlagsTheCar) {
  game::VehicleDefaultCameraData data = tuning();
  data.highSpeedShakeSpeedTolerance = 50;
  data.shakes[4].shakeInTime = 0.2f;
  data.shakes[4].shakeOutTime = 0.2f;
  useCamera(data);
  car->chassis()->setLinearVelocity({0, 0, 40 * kKmh, 0});
  watch(10);
  EXPECT_FALSE(lens->shaking(4));
  EXPECT_FALSE(car->highSpeedShake);
  car->chassis()->setLinearVelocity({0, 0, 60 * kKmh, 0});
  watch(2);
  EXPECT_TRUE(lens->shaking(4));
  EXPECT_TRUE(car->highSpeedShake);
  car->chassis()->setLinearVelocity({0, 0, 0, 0});
  watch(20);
  EXPECT_FALSE(lens->shaking(4));
  EXPECT_FALSE(car->highSpeedShake);
}

// Scales a pressed channel of the pad to the value.
void setChannel(inp::Device* device, int channel, float value) {
  device->setChannelScale(channel, 1.0f);
  InputRig::poll();
  float raw = device->getChannel(channel);
  ASSERT_GT(raw, 0.0f) << channel;
  device->setChannelScale(channel, value / raw);
}

TEST_F(VehicleCameraTest, OfTwoActiveLookEventsTheLargerWinsAndSmallValuesCountAsNone) {
  useCamera(tuning());
  rig.press(kPadBackId, true);
  rig.press(kPadRightLookId, true);
  InputRig::poll();
  inp::Device* stick = pad();
  struct Case {
    float back, right;
    int look;
  } cases[] = {{0.6f, 0.9f, Camera::kLookRight}, {0.8f, 0.5f, Camera::kLookBack}};
  for (const Case& c : cases) {
    setChannel(stick, kPadBackChannel, c.back);
    setChannel(stick, kPadRightLookChannel, c.right);
    watch(1);
    EXPECT_EQ(lens->look(), c.look) << c.back << " " << c.right;
  }
  // A key's value rises from 0 at its press level (0.4) to 1; between the
  // levels it is held at a trace. At 0.15 or below it counts as none. The
  // stick click is a button: its scaled reading is exact.
  rig.press(kPadBackId, false);
  rig.press(kPadRightLookId, false);
  rig.press(kPadStickClickId, true);
  struct Held {
    float reading;
    int look;
  } held[] = {{1.0f, Camera::kLookBack}, {0.46f, Camera::kNoLook}, {0.3f, Camera::kNoLook},
              {0.55f, Camera::kLookBack}};
  for (const Held& h : held) {
    stick->setChannelScale(kPadStickClickChannel, h.reading);
    watch(2);
    EXPECT_EQ(lens->look(), h.look) << h.reading;
  }
}

TEST_F(VehicleCameraTest, TheBackKeyFollowsTheLayoutSetInput) {
  useCamera(tuning());
  const SDL_Scancode key72 = InputRig::keyOfChannel(72), key61 = InputRig::keyOfChannel(61);
  ASSERT_NE(key72, SDL_SCANCODE_UNKNOWN);
  ASSERT_NE(key61, SDL_SCANCODE_UNKNOWN);
  for (int layout : {0, 1}) {
    SCOPED_TRACE(layout);
    lens->setInput(nullptr, layout);
    SDL_Scancode back = layout == 1 ? key61 : key72, other = layout == 1 ? key72 : key61;
    InputRig::pushKey(other, true);
    watch(2);
    EXPECT_EQ(lens->look(), Camera::kNoLook);
    InputRig::pushKey(other, false);
    InputRig::pushKey(back, true);
    watch(2);
    EXPECT_EQ(lens->look(), Camera::kLookBack);
    InputRig::pushKey(back, false);
    watch(2);
  }
}

// Looking back turns the whole view by pi about an axis through the car:
// along the axis nothing changes, across it everything is reversed.
void expectHalfTurn(const Vector4& before, const Vector4& after, const Vector4& axis, bool about) {
  Vector4 across = minus(before, times(axis, dot(before, axis)));
  Vector4 turned = add(times(axis, dot(before, axis)), times(across, -1));
  if (about)
    EXPECT_TRUE(nearV(after, turned, 0.02f));
  else
    EXPECT_GT(len(minus(after, turned)), 0.1f);
}

TEST_F(VehicleCameraTest, LookingBackTurnsAboutTheCarUpOnItsWheelsAndAboutTheVerticalOtherwise) {
  const float roll = 15 * kDegToRad;
  const Vector4 vertical = {0, 1, 0, 0};
  const SDL_Scancode key = InputRig::keyOfChannel(72);
  // On a ramp that rolls the car, its wheels down; then high in the air.
  cstl::RefPtr<pp::Shape> box = pp::Shape::createBox({20, 1, 20, 0});
  pp::RigidBodyInfo info;
  info.shape = box.get();
  info.transform = pp::Transform::translated(60, 0.5f, 0);
  info.transform.axis[0] = {std::cos(roll), std::sin(roll), 0, 0};
  info.transform.axis[1] = {-std::sin(roll), std::cos(roll), 0, 0};
  info.motionType = pp::kMotionFixed;
  props.push_back(pp::RigidBody::create(info));
  ASSERT_TRUE(game::PhysicsWorld::get()->addEntity(props.back().get()));
  math::Matrix44 onRamp = {{{std::cos(roll), std::sin(roll), 0, 0},
                            {-std::sin(roll), std::cos(roll), 0, 0},
                            {0, 0, 1, 0},
                            {60, 5, 0, 1}}};
  struct Case {
    const char* where;
    math::Matrix44 placement;
    bool snap;
    bool wheelsDown;
  } cases[] = {{"on the ramp", onRamp, true, true}, {"in the air", onRamp, false, false}};
  cases[1].placement.m[3][0] = -60;
  cases[1].placement.m[3][1] = 30;
  game::VehicleDefaultCameraData data = tuning();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    car->setTransform(c.placement, c.snap, true, true);
    drive(c.wheelsDown ? 20 : 2);
    ASSERT_EQ(car->allWheelsOnGround(), c.wheelsDown);
    const Vector4 tilted = car->upAxis();
    ASSERT_LT(tilted.y, std::cos(10 * kDegToRad)) << "the car leans";
    useCamera(data);
    watch(120);
    const game::VehicleCameraPose still = lens->pose();
    InputRig::pushKey(key, true);
    watch(240);
    ASSERT_EQ(lens->look(), Camera::kLookBack);
    Vector4 axis = c.wheelsDown ? tilted : vertical;
    axis = times(axis, 1 / len(axis));
    expectHalfTurn(still.offset, lens->pose().offset, axis, true);
    expectHalfTurn(still.lookAt, lens->pose().lookAt, axis, true);
    expectHalfTurn(still.offset, lens->pose().offset, c.wheelsDown ? vertical : tilted, false);
    InputRig::pushKey(key, false);
    watch(2);
  }
}

TEST_F(VehicleCameraTest, AWallOfTheBlockingKindPullsTheCameraInFrontOfIt) {
  for (int kind : {7, 2}) {
    SCOPED_TRACE(kind);
    useCamera(tuning());
    watch(30);
    const float carZ = anchor().z;
    pp::RigidBody* w = wall(carZ - 3.5f, kind);
    watch(2);
    if (kind == 7) {
      EXPECT_GT(eye().z, carZ - 3.5f) << "between the car and the wall";
      EXPECT_LT(lens->pose().distance, 3.5f);
      EXPECT_GT(lens->pose().distance, 0.0f);
    } else {
      EXPECT_TRUE(nearV(lens->pose().offset, level({0, 2.5f, -6, 0}), 0.02f)) << "another kind does not stop it";
    }
    game::PhysicsWorld::get()->removeEntity(w);
  }
}

TEST_F(VehicleCameraTest, ApplyZoomsTheProjectionAndMovesItsCentreToTheCrop) {
  game::VehicleDefaultCameraData data = tuning();
  data.cropFocalDist = 1.5f;
  data.cropCenter[0] = 0.1f;
  data.cropCenter[1] = -0.2f;
  useCamera(data);
  watch(30);
  gfx::Camera plain;
  plain.setFov(lens->pose().fov);
  plain.setAspect(lens->pose().aspect);
  plain.setNearPlane(lens->pose().nearPlane);
  plain.setFarPlane(lens->pose().farPlane);
  gfx::Camera view;
  lens->apply(view);
  EXPECT_TRUE(nearV(view.position, eye(), 1e-4f));
  EXPECT_FLOAT_EQ(view.nearPlane, 2.0f);
  EXPECT_FLOAT_EQ(view.farPlane, 20000.0f);
  // Follow mode: the crop alone, unzoomed without a split screen.
  EXPECT_FLOAT_EQ(view.projection.m[0][0], plain.projection.m[0][0]);
  Vector4 target = add(anchor(), lens->pose().lookAt);
  math::Vector4 clip;
  math::Matrix44::transformVector4(clip, {target.x, target.y, target.z, 1}, view.viewProjection);
  EXPECT_NEAR(clip.x / clip.w, 0.1f, 1e-4f);
  EXPECT_NEAR(clip.y / clip.w, -0.2f, 1e-4f);
  // The winner camera shows the focal value.
  lens->winnerCamera();
  lens->apply(view);
  plain.setFov(lens->pose().fov);
  EXPECT_NEAR(view.projection.m[0][0], plain.projection.m[0][0] * 1.5f, 1e-4f);
  EXPECT_NEAR(view.projection.m[1][1], plain.projection.m[1][1] * 1.5f, 1e-4f);
}

// A level standing for the game mode, in mode 1 (two players).
struct SplitScreen final : game::ports::GameModeSource {
  SplitScreen() { mode.currentMode = game::GameMode::kSplitScreen; }
  const game::GameMode& gameMode() const override { return mode; }
  game::GameMode mode;
};

TEST_F(VehicleCameraTest, TheSplitScreenZoomsTheFollowCamera) {
  useCamera(tuning());
  watch(2);
  EXPECT_FLOAT_EQ(lens->pose().focalScale, 1.0f);
  SplitScreen split;
  game::ports::installGameMode(&split);
  lens->reset();
  EXPECT_FLOAT_EQ(lens->pose().focalScale, 1.2f) << "side by side";
  vels::addIntOption(nullptr, "HorzSplitScreen");
  vels::writeIntOption(nullptr, "HorzSplitScreen", 1);
  lens->reset();
  EXPECT_FLOAT_EQ(lens->pose().focalScale, 1.6f) << "one above the other";
  vels::removeOption(nullptr, "HorzSplitScreen");
  game::ports::installGameMode(nullptr);
}

TEST_F(VehicleCameraTest, NamedParametersReachTheirFieldsAndRebuildTheMode) {
  useCamera(tuning());
  struct Case {
    const char* name;
    int index;
    const char* value;
    float (*read)(const game::VehicleDefaultCameraData&);
    float expected;
  } cases[] = {
      {"speed", 1, "f!90", [](const auto& d) { return d.speedSets[1].speed; }, 90},
      {"position", 2, "3!1 2 -3", [](const auto& d) { return d.speedSets[2].position[2]; }, -3},
      {"lookAt", 0, "3!0 1.5 0.5", [](const auto& d) { return d.speedSets[0].lookAt[1]; }, 1.5f},
      {"angularRelaxation", 1, "f!2.5", [](const auto& d) { return d.speedSets[1].angularRelaxation; }, 2.5f},
      {"cropCenter", 0, "2!0.25 -0.5", [](const auto& d) { return d.cropCenter[1]; }, -0.5f},
      {"startCameraSlope", 0, "2!3 6", [](const auto& d) { return d.startCameraSlope[1]; }, 6},
      {"winnerCameraLookAt", 0, "3!0 2 1", [](const auto& d) { return d.winnerCameraLookAt[2]; }, 1},
      {"highSpeedShakeSpeedTolerance", 7, "f!150", [](const auto& d) { return d.highSpeedShakeSpeedTolerance; }, 150},
      {"positionalShakeAmp", 3, "2!0.5 0.7", [](const auto& d) { return d.shakes[3].positionalShakeAmp[1]; }, 0.7f},
      {"shakeOutTime", 4, "f!0.9", [](const auto& d) { return d.shakes[4].shakeOutTime; }, 0.9f},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(lens->setParameter(0, c.name, c.index, c.value)) << c.name;
    EXPECT_FLOAT_EQ(c.read(lens->data()), c.expected) << c.name;
  }
  EXPECT_FALSE(lens->setParameter(0, "fieldOfView", 0, "f!1"));
  EXPECT_FALSE(lens->setParameter(0, "fov", 3, "f!1")) << "there are three speed sets";
  EXPECT_FALSE(lens->setParameter(0, "shakeInTime", 5, "f!1")) << "and five shakes";
  EXPECT_FALSE(lens->setParameter(0, "speed", -1, "f!1"));
  EXPECT_FALSE(lens->setParameter(0, nullptr, 0, "f!1"));

  // In the winner camera a new distance shows in the next frame.
  lens->winnerCamera();
  ASSERT_NEAR(lens->pose().distance, 8, 1e-3f);
  EXPECT_TRUE(lens->setParameter(0, "winnerCameraDist", 0, "f!12"));
  watch(1);
  EXPECT_NEAR(lens->pose().distance, 12, 1e-3f);
}

TEST_F(VehicleCameraTest, ATransitionBlendsFromTheGivenPoseAndSettles) {
  useCamera(tuning());
  watch(30);
  game::VehicleCameraPose source;
  source.offset = {0, 10, -20, 0};
  source.lookAt = {0, 1, 0, 0};
  float crop[2] = {0.5f, 0.5f};
  lens->startTransition(source, 1.0f, crop, 1.0f);
  EXPECT_FALSE(lens->isSettled());
  watch(30);
  EXPECT_TRUE(nearV(lens->pose().offset, lerp(source.offset, level({0, 2.5f, -6, 0}), 0.5f), 0.02f));
  EXPECT_NEAR(lens->pose().fov, (1.0f + 60 * kDegToRad) / 2, 1e-3f);
  EXPECT_NEAR(lens->pose().cropCenter[0], 0.25f, 1e-3f);
  watch(31);
  EXPECT_TRUE(lens->isSettled());
  EXPECT_EQ(lens->mode(), Camera::kFollow);
}

}  // namespace
}  // namespace vehicletest
