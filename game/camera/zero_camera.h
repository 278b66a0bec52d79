#pragma once

#include <cstdint>

#include "app/ornp/hdl_wnd_message.h"
#include "core/cstl/singleton.h"
#include "gfx/scene/camera.h"
#include "math/types/vector4.h"

namespace inp {
class DeviceList;
class EVENT;
class EVENT_GROUP;
}  // namespace inp

namespace camera {

// The free camera for looking round a level: while it is enabled and Alt is
// held, dragging with the left button turns it (yaw and pitch), with the right
// one moves it along its viewing axis and with the middle one pans it. Its
// speed follows the distance to what lies under the mouse. It is made
// disabled, and nothing in the game enables it.
class ZeroCamera : public ornp::HDL_WND_MESSAGE, public cstl::Singleton<ZeroCamera> {
 public:
  static constexpr std::int32_t kEventCapacity = 30;
  static constexpr float kPressThreshold = 0.4f;
  static constexpr float kReleaseThreshold = 0.15f;
  static constexpr float kPickLength = 1000.0f;
  static constexpr float kTurnRate = 0.001f;
  static constexpr float kMoveRate = 0.08f;
  static constexpr float kFullTurn = 6.2831855f;
  // The main window's size when it is made: client pixels are read against it
  // until a window exists.
  static constexpr int kDefaultWidth = 640;
  static constexpr int kDefaultHeight = 480;

  enum DragMode : std::int32_t { kNoDrag = -1, kRotate = 0, kMoveAlongView = 1, kPan = 2 };

  // The key events read the devices of the list (the input system's by default).
  explicit ZeroCamera(inp::DeviceList* devices);
  ZeroCamera();
  ~ZeroCamera() override;
  ZeroCamera(const ZeroCamera&) = delete;
  ZeroCamera& operator=(const ZeroCamera&) = delete;

  // 0 for every message, so that the handlers after it still see it.
  std::int32_t OnWndMessage(const platform::window::Message& msg, ornp::WindowResult* result) override;
  bool OnQuery(std::uint32_t value) override;
  void OnAppActivate() override;
  void OnAppDeactivate() override;
  // What lies under a point of the window's client area (pixels), up to
  // 1000 units from the camera, in the physics world; false without a hit.
  bool pick(float x, float y, math::Vector4* hitPoint, math::Vector4* hitNormal) const;

  // Called with the game camera every frame while a free camera exists; the
  // free camera does not drive the game camera.
  void updateGameCamera(float dt, gfx::Camera& gameCamera);

  // Whether the level is to count as paused, seen from the free camera.
  static bool isActive() { return exists() && get()->enabled; }

  // Accumulated rotation in [0, 2π); nothing turns the camera by it.
  float yaw = 0.0f;
  float pitch = 0.0f;
  // Distance to the last picked point brought into (0.1, 1]; -1 without one.
  float speedScale = -1.0f;
  gfx::Camera camera;
  bool enabled = false;
  // Kept from the camera's record; nothing reads it.
  bool unusedFlag = false;
  inp::EVENT_GROUP* inputEvents = nullptr;
  std::int32_t dragMode = kNoDrag;
  float lastMouse[2] = {0.0f, 0.0f};

 private:
  void makeEvents();
  void mouseMove(float x, float y);

  inp::EVENT* alt_ = nullptr;
};

}  // namespace camera
