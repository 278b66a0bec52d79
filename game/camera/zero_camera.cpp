/*
 * Turns window messages into movements of a free camera. Construction joins the message chain and
 * fills an event group with key events, of which only Alt is consulted here. While the camera is
 * enabled and Alt is down, each message first renews the speed scale by casting a ray under the
 * last mouse position, then starts, continues or ends a drag. Turning only accumulates yaw and
 * pitch, while the other two drags change the camera's position. Messages are reported as not
 * handled in every case.
 */
#include "game/camera/zero_camera.h"

#include <cmath>

#include "core/mem/allocation.h"
#include "game/physics/physics_world.h"
#include "input/inp/device.h"
#include "input/inp/device_keyboard.h"
#include "input/inp/event_combinators.h"
#include "input/inp/event_group.h"
#include "input/inp/event_key.h"
#include "input/inp/input_system.h"
#include "math/scalar/scalar.h"
#include "platform/window/window.h"

namespace camera {

namespace pw = platform::window;

namespace {

// The camera's keys by key code: Shift, W, S, A, D, Left, Right, Up, Down,
// Space, Ctrl, Alt and R as key events, I and F as their rising edges.
constexpr std::uint8_t kHeldKeys[] = {0x2A, 0x11, 0x1F, 0x1E, 0x20, 0xCB, 0xCD, 0xC8, 0xD0, 0x39, 0x1D, 0x38, 0x13};
constexpr std::uint8_t kEdgeKeys[] = {0x17, 0x21};
constexpr std::uint8_t kAltKey = 0x38;

// Mouse messages pack the client position into lParam: 0x00320064 means x = 100 (low word) and y =
// 50 (high word).
float lowWord(std::int64_t lParam) { return static_cast<float>(static_cast<std::uint32_t>(lParam) & 0xFFFF); }
float highWord(std::int64_t lParam) { return static_cast<float>((static_cast<std::uint32_t>(lParam) >> 16) & 0xFFFF); }

// An axis of the camera as a direction, with w zero. mouseMove uses row 0 as right, 1 as up and 2
// as forward.
math::Vector4 row(const math::Matrix44& m, int i) { return {m.m[i][0], m.m[i][1], m.m[i][2], 0.0f}; }

}  // namespace

// The group comes from the system default pool and must go back to that same pool in the
// destructor.
ZeroCamera::ZeroCamera(inp::DeviceList* devices)
    : ornp::HDL_WND_MESSAGE(ornp::getWndMessageCollection()),
      inputEvents(new (MEM_NEW_IN(mem::getSystemDefaultPool())) inp::EVENT_GROUP(devices, kEventCapacity)) {
  makeEvents();
}

ZeroCamera::ZeroCamera() : ZeroCamera(inp::InputSystem::getDeviceManager()) {}

// The group deletes its events; the base leaves the message chain.
ZeroCamera::~ZeroCamera() { mem::deleteFromPool(inputEvents, mem::getSystemDefaultPool(), mem::ownCodeAddress()); }

// Makes 13 held-key events, then a key event and its rising edge for each of two more keys: 17 in
// all, within the group's capacity of 30.
void ZeroCamera::makeEvents() {
  if (!inputEvents) return;
  for (std::uint8_t key : kHeldKeys) {
    inp::EVENT_KEY* event = nullptr;
    inp::EVENT_KEY::create(inputEvents, &event, inp::kKeyboard, inp::keyboardChannelOfKey(key), kPressThreshold,
                           kReleaseThreshold);
    // If no event was made, alt_ stays null and OnWndMessage treats Alt as not held.
    if (key == kAltKey) alt_ = event;
  }
  for (std::uint8_t key : kEdgeKeys) {
    inp::EVENT_KEY* event = nullptr;
    inp::EVENT_KEY::create(inputEvents, &event, inp::kKeyboard, inp::keyboardChannelOfKey(key), kPressThreshold,
                           kReleaseThreshold);
    if (event)
      inp::keepIfRegistered(new (MEM_NEW_IN(mem::getSystemDefaultPool())) inp::EVENT_SINGLE_FRONT(inputEvents, event));
  }
}

std::int32_t ZeroCamera::OnWndMessage(const pw::Message& msg, ornp::WindowResult*) {
  if (!enabled) return ornp::kWndNotHandled;
  // Nothing steps the group, so the key is read afresh for each message.
  float alt = 0.0f;
  if (alt_) {
    alt_->update(0.0f, 0);
    alt = alt_->current().x;
  }
  // Letting go of Alt during a drag ends it at the next message, even if the button is still down.
  if (!(alt > 0.0f)) {
    dragMode = kNoDrag;
    return ornp::kWndNotHandled;
  }
  // The ray goes through the position stored by an earlier message, as this message's own
  // coordinates are read only further down.
  math::Vector4 hit, normal;
  if (pick(lastMouse[0], lastMouse[1], &hit, &normal)) {
    const math::Vector4& p = camera.position;
    // The distance is divided by ten until it is at most 1: 250 becomes 25, 2.5, then 0.25. A
    // distance already within 1 is kept.
    speedScale = std::sqrt((hit.x - p.x) * (hit.x - p.x) + (hit.y - p.y) * (hit.y - p.y) + (hit.z - p.z) * (hit.z - p.z));
    while (speedScale > 1.0f) speedScale /= 10.0f;
  } else {
    speedScale = -1.0f;
  }
  // These are coordinates only for mouse messages. They are worked out for every message but used
  // just in the mouse cases.
  float x = lowWord(msg.lParam), y = highWord(msg.lParam);
  switch (msg.message) {
    case pw::WM_LBUTTONDOWN:
    case pw::WM_RBUTTONDOWN:
    case pw::WM_MBUTTONDOWN:
      // Storing the press position makes the first move measure from there, so the camera does not
      // jump.
      dragMode = msg.message == pw::WM_LBUTTONDOWN ? kRotate : msg.message == pw::WM_RBUTTONDOWN ? kMoveAlongView : kPan;
      lastMouse[0] = x;
      lastMouse[1] = y;
      break;
    // Any of the three buttons ends the drag on release, whichever one started it.
    case pw::WM_LBUTTONUP:
    case pw::WM_RBUTTONUP:
    case pw::WM_MBUTTONUP: dragMode = kNoDrag; break;
    case pw::WM_MOUSEMOVE: mouseMove(x, y); break;
    default: break;
  }
  return ornp::kWndNotHandled;
}

void ZeroCamera::mouseMove(float x, float y) {
  // The factor is 1 without a hit and otherwise 1 plus the scale, so 0.25 gives 1.25.
  float f = speedScale < 0.0f ? 1.0f : speedScale + 1.0f;
  float dx = x - lastMouse[0], dy = y - lastMouse[1];
  // Stored before the mode is looked at, so the position used for picking follows the mouse even
  // when nothing is dragged.
  lastMouse[0] = x;
  lastMouse[1] = y;
  math::Vector4 p = camera.position;
  const math::Matrix44& axes = camera.cameraToWorld;
  switch (dragMode) {
    case kRotate:
      yaw = math::wrapToRange(yaw + dx * f * kTurnRate, 0.0f, kFullTurn);
      pitch = math::wrapToRange(pitch - dy * f * kTurnRate, 0.0f, kFullTurn);
      return;
    case kMoveAlongView: {
      math::Vector4 forward = row(axes, 2);
      // Right and down both move the camera backwards: dx = 3, dy = 1 and f = 1.25 give -0.4 units
      // along forward.
      float s = -f * kMoveRate * (dx + dy);
      p = {p.x + forward.x * s, p.y + forward.y * s, p.z + forward.z * s, p.w};
      break;
    }
    case kPan: {
      math::Vector4 up = row(axes, 1), right = row(axes, 0);
      float u = f * kMoveRate * dy, r = f * kMoveRate * dx;
      // The camera moves against the mouse horizontally and up when the mouse goes down, so the
      // scene seems to follow the drag.
      p = {p.x + up.x * u - right.x * r, p.y + up.y * u - right.y * r, p.z + up.z * u - right.z * r, p.w};
      break;
    }
    default: return;
  }
  camera.setPosition(p);
}

bool ZeroCamera::OnQuery(std::uint32_t) { return false; }
void ZeroCamera::OnAppActivate() {}
void ZeroCamera::OnAppDeactivate() {}

bool ZeroCamera::pick(float x, float y, math::Vector4* hitPoint, math::Vector4* hitNormal) const {
  const game::PhysicsWorld* physics = game::PhysicsWorld::get();
  if (!physics) return false;
  int width = 0, height = 0;
  pw::mainWindowSize(&width, &height);
  // Keeps the divisions below from meeting a zero size, for instance before a window exists.
  if (width <= 0 || height <= 0) {
    width = kDefaultWidth;
    height = kDefaultHeight;
  }
  math::Vector4 ray = camera.getScreenRay(x / static_cast<float>(width), y / static_cast<float>(height));
  game::PhysicsRayHit hit{};
  // On a miss the caller's outputs stay untouched. Either output may be null.
  if (!physics->castRayAlong(camera.position, ray, kPickLength, hit, 0)) return false;
  if (hitPoint) *hitPoint = hit.point;
  if (hitNormal) *hitNormal = hit.normal;
  return true;
}

void ZeroCamera::updateGameCamera(float, gfx::Camera&) {}

}  // namespace camera
