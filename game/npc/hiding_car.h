#pragma once

#include "game/environment/environment_object.h"
#include "game/npc/npc_records.h"
#include "math/types/matrix44.h"

namespace game::npc {

// A car whose whole motion is one clip: it comes out of hiding, drives its
// route with a pass-by sound and stops; once every local player's car is
// far enough from its start and from where it stands, the route replays.
class HidingCar : public EnvironmentObject {
 public:
  static constexpr const char* kPassBySound = "play_car_pass_by";
  static constexpr const char* kStopPassBySound = "stop_car_pass_by";
  static constexpr const char* kFinishedEvent = "animFinished";
  // The route ends this long before the clip does.
  static constexpr float kFinishLead = 0.05f;
  static constexpr float kStartStep = 0.01f;

  HidingCar(const HidingCarEIData* record, const EnvironmentEntry* entry);

  // The clip alone places the car.
  void placeFacing(const math::Vector4&, const math::Vector4&) override {}
  void setTransform(const math::Matrix44&) override {}
  void setTransformFromMarker(const r3dMATR&) override {}
  // Every frame, in the world or not, paused or not.
  void update(float dt) override;
  void resetAnimation() override;
  // The emitter follows the car; a finished route restarts when the local players are away.
  void postPhysics(float dt) override;
  bool isNpc() const override { return true; }
  void onAnimationEvents(const anim::FiredEvents& events) override;

  bool playing() const { return playing_; }
  const math::Matrix44& startTransform() const { return startTransform_; }
  const math::Vector4& lastPosition() const { return lastPosition_; }
  const HidingCarEIData* record() const { return record_; }
  // The node the clip drives: the first body's, else the root.
  gfx::SceneNode* carNode() const;

 private:
  void restart();

  const HidingCarEIData* record_;
  bool playing_ = false;
  math::Matrix44 startTransform_;
  math::Vector4 lastPosition_ = {0, 0, 0, 0};
};

}  // namespace game::npc
