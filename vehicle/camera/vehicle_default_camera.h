#pragma once

#include <cstdint>

#include "core/cstl/ref_object.h"
#include "math/random/random.h"
#include "vehicle/camera/following_camera.h"
#include "vehicle/camera/vehicle_camera.h"

namespace inp {
class EVENT;
class EVENT_GROUP;
}  // namespace inp
namespace platform::physics {
class Shape;
}

namespace game {

// The chase camera of a locally driven car: the follow camera framed by
// speed and boost, its pitch following the ground and the flight, free look,
// shakes, the start, winner and watch cameras, the blends between them, and
// a probe that keeps it out of walls.
class VehicleDefaultCamera : public VehicleCamera {
 public:
  enum Mode : int { kFollow = 0, kTransition = 1, kWatch = 2, kStart = 3, kWinner = 4 };
  enum Look : int { kNoLook = -1, kLookLeft = 0, kLookBack = 1, kLookRight = 2 };
  static constexpr std::int32_t kEventCapacity = 100;
  // Shake slots the camera runs itself.
  static constexpr int kBoostShake = 2, kBoostStartShake = 3, kHighSpeedShake = 4;
  // The game-object kind of what the camera may not pass through.
  static constexpr std::uint64_t kBlockingKind = 7;

  // The data is copied: run-time tuning changes the camera's copy.
  VehicleDefaultCamera(const VehicleDefaultCameraData& data, Vehicle* vehicle);
  ~VehicleDefaultCamera() override;

  void reset() override;
  void update(float dt) override;
  void startTransition(const VehicleCameraPose& source, float fov, const float crop[2], float blendTime) override;
  void detach(bool waitUntilLanded, bool keepOffset, float stopTime) override;
  void startCamera() override;
  void winnerCamera() override;
  void startShake(int slot, float strength) override;
  void stopShake(int slot) override;
  void apply(gfx::Camera& camera) override;
  bool isSettled() const override { return mode_ != kTransition; }
  bool setParameter(int group, const char* name, int index, const char* value) override;
  void setInput(inp::Device* device, int layout) override;

  int mode() const { return mode_; }
  // The pose of the last update, as apply hands it on.
  const VehicleCameraPose& pose() const { return applied_; }
  const VehicleDefaultCameraData& data() const { return data_; }
  const FollowingCamera& follow() const { return follow_; }
  // The look direction of the last update.
  int look() const { return look_; }
  // Whether the slot's strength or either of its shakers is not zero.
  bool shaking(int slot) const;
  float shakeStrength(int slot) const;
  // The start camera's progress of the last update, 0 to 1.
  float startProgress() const { return startProgress_; }
  float winnerOrbit() const { return orbit_; }

 private:
  // One shaker: a new target every period, shaped by the envelope.
  struct Shaker {
    float remaining = 0;
    float target[2] = {0, 0};
    float envelope(float period) const;
  };
  struct ShakeSlot {
    float fadeTime = 0, fadeClock = 0, fadeFrom = 0, fadeTo = 0;
    float strength = 0;
    float runTime = 0;
    Shaker positional, banking;
  };

  // One frame of the current mode with the look direction.
  void run(float dt, int look);
  // The framing, shake and boost steps of the follow camera, then its pose.
  VehicleCameraPose followPose(float dt);
  void frame(float dt);
  void runSelfShakes();
  // What the follow, start and watch modes add to their pose before it is shown.
  void finish(VehicleCameraPose pose, float dt, int look, bool shakes);
  void pitch(VehicleCameraPose& pose, float dt);
  void freeLook(VehicleCameraPose& pose, float dt, int look);
  void shake(VehicleCameraPose& pose, float dt);
  void probe(VehicleCameraPose& pose);
  int lookDirection() const;
  void updateFollow(float dt);
  void updateWatch(float dt);
  void updateStart(float dt);
  void updateWinner(float dt);
  // The fixed pose of the start and winner cameras.
  VehicleCameraPose fixedPose(const float lookAt[3], math::Vector4 direction, float distance, float pitchDeg,
                              float fovDeg) const;
  void setUpMode();
  float startProgressAt(float clock) const;
  float splitScreenFactor() const;
  float random();

  VehicleDefaultCameraData data_;
  FollowingCamera follow_;
  VehicleCameraPose current_, applied_, source_;
  int mode_ = kFollow;
  float blendTime_ = 0, blendClock_ = 0;
  float pitch_ = 0, groundPitch_ = 0, lookYaw_ = 0;
  int look_ = kNoLook;
  // The watch camera.
  float watchSpeed_ = 0, watchDeceleration_ = 0, watchStopTime_ = 0;
  bool waitUntilLanded_ = false, keepOffset_ = false, watching_ = false;
  math::Vector4 watchPosition_ = {0, 0, 0, 0};
  float startClock_ = 0, winnerClock_ = 0, orbit_ = 0, startProgress_ = 0;
  VehicleCameraPose fixed_;
  // The winner camera looks along the view it took over.
  math::Vector4 winnerDirection_ = {0, 0, -1, 0};
  // The next frame takes its pose at once.
  bool snap_ = false;
  bool boostLast_ = false;
  // The car's forward axis at the last reset; the start camera looks along it.
  math::Vector4 restForward_ = {0, 0, 1, 0};
  inp::EVENT_GROUP* group_ = nullptr;
  inp::EVENT* lookEvents_[3] = {};
  ShakeSlot shakes_[VehicleDefaultCameraData::kShakes];
  math::Rand15 random_;
  cstl::RefPtr<platform::physics::Shape> probeBox_;
  float probeHalf_[2] = {0, 0};
};

// How createVehicleCamera builds type 0.
VehicleCamera* makeVehicleDefaultCamera(const VehicleDefaultCameraData& data, Vehicle* vehicle);

}  // namespace game
