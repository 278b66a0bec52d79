#pragma once

#include <cstdint>

#include "math/types/matrix44.h"
#include "math/types/vector4.h"
#include "net/race/car_state_history.h"
#include "net/race/net_object.h"
#include "net/race/vehicle_net_controller_data.h"
#include "vehicle/controller/vehicle_contact_listener.h"
#include "vehicle/controller/vehicle_controller.h"

namespace rk7net {

// Another player's car in a network race (controller kind 3). It keeps the
// records received for the car and moves the car towards the newest one so
// that it arrives there 300 ms after the record's time, with the record's
// velocities, steering, ghost mode, life and boost. A changed respawn counter
// puts the car on the new pose at once. After a hard knock by another car
// the physics has the car for a while. The server relays the newest record
// to every client.
class VehicleGhostNetController final : public game::VehicleController,
                                        public NetObject,
                                        public game::VehicleContactListener {
 public:
  static constexpr float kCorrectionPause = 0.3f;
  static constexpr float kPauseStrength = 3.0f;
  // A step this close to 1 reaches the target.
  static constexpr float kFractionTolerance = 0.0001f;
  // The player id of a record a server makes of a car it holds none for.
  static constexpr std::uint32_t kNoPlayer = 0xFFFFFFFFu;

  VehicleGhostNetController(const VehicleNetControllerData& data, game::Vehicle* vehicle);

  void resetInput() override;
  // The newest record applied: velocities, steering, reverse, ghost mode, then life and boost.
  void update(float dt) override;
  // The blend step towards the target.
  void updateTransform(float dt) override;
  void updateInput(float) override {}
  void afterPhysicsStep(float) override {}
  // The six values of the data, by their exact names, read as floats.
  bool setParameter(int group, const char* name, int index, const char* value) override;
  int getKind() const override;
  void onContactRemoved(const platform::physics::RigidBody* partner, float impulsePerMass) override {
    pauseCorrection(partner, impulsePerMass);
  }

  // The car is left to the physics for kCorrectionPause of blending after a
  // knock of kPauseStrength or more by another car's chassis.
  void pauseCorrection(const platform::physics::RigidBody* other, float strength);

  // On the server (and with no game): it relays the car.
  bool wantsToSend() override;
  // The newest record as received, or, without one, a record of the car as it stands.
  void writeState(ByteStream& out) override;
  // Records of time 0 or of the identity transform are ignored; a short one
  // keeps the initial record's values where it ends.
  void readState(ByteStream& in) override;

  std::uint32_t getPlayerId() const;

  const CarStateHistory& history() const { return history_; }
  const VehicleNetControllerData& data() const { return data_; }
  bool blending() const { return blending_; }
  bool snapPending() const { return snap_; }
  float fraction() const { return fraction_; }
  float timeLeft() const { return timeLeft_; }
  float correctionPause() const { return correctionPause_; }
  const math::Matrix44& targetPose() const { return targetPose_; }
  const math::Vector4& targetLinearVelocity() const { return targetLinear_; }
  const math::Vector4& targetAngularVelocity() const { return targetAngular_; }

 private:
  void takeIn(const CarStateRecord& record, bool blend);
  void setTarget(const CarStateRecord& record, const CarStateRecord& previous, bool blend);
  // The chassis' own transform: targets are chassis poses.
  math::Matrix44 currentPose() const;
  void applyNewest();
  void applyLifeAndBoost();
  // What a server relays of a car it has heard nothing of: the car as it stands, no player's.
  CarStateRecord ownRecord() const;

  VehicleNetControllerData data_;
  CarStateHistory history_;
  bool blending_ = false;
  math::Matrix44 fromPose_ = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  math::Matrix44 targetPose_ = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  math::Vector4 targetLinear_ = {0, 0, 0, 0};
  math::Vector4 targetAngular_ = {0, 0, 0, 0};
  float fraction_ = 1;
  float timeLeft_ = 0;
  bool snap_ = false;
  float correctionPause_ = -1;
  bool boostBefore_ = false;
};

}  // namespace rk7net
