#include <gtest/gtest.h>

#include <cmath>

#include "app/ornp/hdl_timer.h"
#include "app/ornp/hdl_wnd_message.h"
#include "game/camera/game_camera.h"
#include "game/camera/zero_camera.h"
#include "input/inp/device_list.h"
#include "input/tests/test_device.h"
#include "physics_fixture.h"

namespace {

namespace pw = platform::window;
using camera::ZeroCamera;
namespace pp = platform::physics;

constexpr std::int32_t kAltChannel = 72;

std::int64_t point(int x, int y) { return (static_cast<std::int64_t>(y) << 16) | x; }

// A free camera over a list whose test keyboard holds Alt when asked, at the
// origin looking along +x, so that its right axis is +z and its up axis +y.
class FreeCamera : public game_test::PhysicsFixture {
 protected:
  void SetUp() override {
    PhysicsFixture::SetUp();
    ASSERT_TRUE(ornp::createWndMessageCollection());
    list_ = new inp::DeviceList;
    keyboard_ = new inp::testing::TestDevice(inp::kKeyboard);
    ASSERT_TRUE(list_->addDevice(keyboard_));
    ASSERT_TRUE(ZeroCamera::create(list_));
    cam().camera.lookAt({1, 0, 0, 0}, {0, 1, 0, 0});
  }
  void TearDown() override {
    ZeroCamera::destroy();
    delete list_;
    ornp::destroyWndMessageCollection();
    PhysicsFixture::TearDown();
  }

  static ZeroCamera& cam() { return *ZeroCamera::get(); }
  void holdAlt(bool held) { keyboard_->set(kAltChannel, held ? 1.0f : 0.0f); }
  // Through the window's message chain, as the pump delivers it.
  std::int32_t send(std::uint32_t message, int x = 0, int y = 0) {
    ornp::WindowResult result = 0;
    return ornp::getWndMessageCollection()->Dispatch({0, message, 0, point(x, y)}, &result);
  }
  void expectAt(float x, float y, float z) {
    EXPECT_NEAR(cam().camera.position.x, x, 1e-4f);
    EXPECT_NEAR(cam().camera.position.y, y, 1e-4f);
    EXPECT_NEAR(cam().camera.position.z, z, 1e-4f);
  }

  inp::DeviceList* list_ = nullptr;
  inp::testing::TestDevice* keyboard_ = nullptr;
};

TEST_F(FreeCamera, ADisabledCameraLeavesEveryMessageAlone) {
  holdAlt(true);
  EXPECT_FALSE(ZeroCamera::isActive());
  for (std::uint32_t message : {pw::WM_RBUTTONDOWN, pw::WM_MOUSEMOVE, pw::WM_KEYDOWN, pw::WM_LBUTTONDOWN})
    EXPECT_EQ(send(message, 40, 30), ornp::kWndNotHandled) << message;
  EXPECT_EQ(cam().dragMode, ZeroCamera::kNoDrag);
  EXPECT_EQ(cam().lastMouse[0], 0.0f);
  EXPECT_EQ(cam().yaw, 0.0f);
  EXPECT_EQ(cam().speedScale, -1.0f);
  expectAt(0, 0, 0);
}

TEST_F(FreeCamera, TheButtonsChooseTheDragAndAltMustBeHeld) {
  cam().enabled = true;
  EXPECT_TRUE(ZeroCamera::isActive());
  holdAlt(true);
  const struct {
    std::uint32_t message;
    std::int32_t mode;
  } cases[] = {{pw::WM_LBUTTONDOWN, ZeroCamera::kRotate},   {pw::WM_LBUTTONUP, ZeroCamera::kNoDrag},
               {pw::WM_RBUTTONDOWN, ZeroCamera::kMoveAlongView}, {pw::WM_RBUTTONUP, ZeroCamera::kNoDrag},
               {pw::WM_MBUTTONDOWN, ZeroCamera::kPan},      {pw::WM_KEYDOWN, ZeroCamera::kPan},
               {pw::WM_MBUTTONUP, ZeroCamera::kNoDrag}};
  int x = 10;
  for (const auto& c : cases) {
    EXPECT_EQ(send(c.message, x, 65535), ornp::kWndNotHandled) << c.message;
    EXPECT_EQ(cam().dragMode, c.mode) << c.message;
    x += 10;
  }
  // Only the presses take the position; the high word reads unsigned.
  EXPECT_EQ(cam().lastMouse[0], 50.0f);
  EXPECT_EQ(cam().lastMouse[1], 65535.0f);

  send(pw::WM_LBUTTONDOWN, 100, 100);
  holdAlt(false);
  EXPECT_EQ(send(pw::WM_MOUSEMOVE, 300, 300), ornp::kWndNotHandled);
  EXPECT_EQ(cam().dragMode, ZeroCamera::kNoDrag);
  EXPECT_EQ(cam().lastMouse[0], 100.0f);
  EXPECT_EQ(cam().yaw, 0.0f);
}

TEST_F(FreeCamera, DraggingTurnsMovesAlongTheViewAndPans) {
  cam().enabled = true;
  holdAlt(true);
  // Nothing to pick: the speed factor is 1.
  send(pw::WM_LBUTTONDOWN, 100, 100);
  send(pw::WM_MOUSEMOVE, 150, 80);
  EXPECT_NEAR(cam().yaw, 0.05f, 1e-6f);
  EXPECT_NEAR(cam().pitch, 0.02f, 1e-6f);
  expectAt(0, 0, 0);
  // Turning back past 0 wraps into [0, 2π).
  send(pw::WM_MOUSEMOVE, 50, 180);
  EXPECT_NEAR(cam().yaw, ZeroCamera::kFullTurn - 0.05f, 1e-5f);
  EXPECT_NEAR(cam().pitch, ZeroCamera::kFullTurn - 0.08f, 1e-5f);
  EXPECT_GE(cam().yaw, 0.0f);
  EXPECT_LT(cam().yaw, ZeroCamera::kFullTurn);
  send(pw::WM_LBUTTONUP);

  send(pw::WM_RBUTTONDOWN, 0, 0);
  send(pw::WM_MOUSEMOVE, 10, 5);  // 15 pixels of drag, 0.08 units each, forward
  expectAt(1.2f, 0, 0);
  send(pw::WM_RBUTTONUP);

  send(pw::WM_MBUTTONDOWN, 0, 0);
  send(pw::WM_MOUSEMOVE, 10, 5);  // up by dy, against the right axis by dx
  expectAt(1.2f, 0.4f, -0.8f);
  send(pw::WM_MBUTTONUP);
  // Moving keeps the orientation.
  EXPECT_NEAR(cam().camera.cameraToWorld.m[2][0], -1.0f, 1e-5f);
}

TEST_F(FreeCamera, ThePickedDistanceSetsTheSpeed) {
  game::PhysicsWorld& physics = start();
  cstl::RefPtr<pp::Shape> cube = pp::Shape::createBox(game_test::v(1, 10, 10));
  cstl::RefPtr<pp::RigidBody> wall = body(cube.get(), game_test::v(36, 0, 0), pp::kMotionFixed);
  physics.addEntity(wall.get());
  cam().enabled = true;
  holdAlt(true);
  const struct {
    float x;
    float scale;
  } cases[] = {{0.0f, 0.35f}, {34.5f, 0.5f}};
  for (const auto& c : cases) {
    cam().camera.setPosition({c.x, 0, 0, 0});
    // The press takes the middle of the 640 x 480 client area; the next message picks there.
    send(pw::WM_MBUTTONDOWN, 320, 240);
    send(pw::WM_KEYDOWN);
    EXPECT_NEAR(cam().speedScale, c.scale, 1e-4f) << c.x;
    math::Vector4 hit, normal;
    ASSERT_TRUE(cam().pick(320, 240, &hit, &normal));
    EXPECT_NEAR(hit.x, 35.0f, 1e-3f);
    EXPECT_NEAR(normal.x, -1.0f, 1e-4f);
  }
  // The factor is the scale plus one: a pan of 10 pixels up moves 1.5 × 0.8.
  send(pw::WM_MOUSEMOVE, 320, 250);
  expectAt(34.5f, 1.2f, 0);
  // Looking away from the wall finds nothing.
  cam().camera.lookAt({33.5f, 0, 0, 0}, {0, 1, 0, 0});
  send(pw::WM_KEYDOWN);
  EXPECT_EQ(cam().speedScale, -1.0f);
}

TEST(GameCamera, ItsTickLeavesTheCameraAsItsUsersSetIt) {
  ASSERT_TRUE(ornp::createTimerCollection());
  ASSERT_TRUE(camera::GameCamera::create());
  camera::GameCamera& game = *camera::GameCamera::get();
  EXPECT_EQ(game.GetCollection(), ornp::getTimerCollection());
  EXPECT_FLOAT_EQ(game.camera.fov, 0.7853982f);
  EXPECT_FLOAT_EQ(game.camera.aspect, 4.0f / 3.0f);
  EXPECT_FLOAT_EQ(game.camera.nearPlane, 1.0f);
  EXPECT_FLOAT_EQ(game.camera.farPlane, 2000.0f);
  game.camera.setPosition({5, 6, 7, 0});
  ornp::getTimerCollection()->Update(0.02f);
  EXPECT_FLOAT_EQ(game.camera.position.x, 5.0f);
  camera::GameCamera::destroy();
  ornp::destroyTimerCollection();
}

}  // namespace
