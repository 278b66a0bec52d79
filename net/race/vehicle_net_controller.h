#pragma once

#include <cstdint>

#include "core/cstl/ref_object.h"
#include "net/race/car_state_record.h"
#include "net/race/ghost_mode_rule.h"
#include "net/race/net_object.h"
#include "net/race/vehicle_net_controller_data.h"
#include "vehicle/controller/vehicle_input_controller.h"

namespace platform::physics {
class RigidBody;
class System;
class VehicleInstance;
}  // namespace platform::physics

namespace rk7net {

// The local player's car in a network race (controller kind 2): the player's
// input as usual, and the car's state published every frame. The state sent
// is that of a mirror of the car in the network physics world, which runs
// ahead of the race's world, so remote machines see where the car will be by
// the time they show it. Without a network world there is no mirror and
// nothing is sent; the car still drives. The car also turns ghost by itself
// (GhostModeRule).
class VehicleNetController final : public game::VehicleInputController, public NetObject {
 public:
  // The mirror's velocities are sent scaled by this.
  static constexpr float kVelocityScale = 0.3f;
  static constexpr std::uint8_t kRespawnCounterCycle = 255;
  // The ghost mode the rule switches on, and its timed end.
  static constexpr float kTimedEndLimit = 1.0f;
  static constexpr float kTimedEndShowDelay = 0.25f;

  VehicleNetController(const VehicleNetControllerData& data, game::Vehicle* vehicle);
  ~VehicleNetController() override;

  void resetInput() override;
  // The input controller's; while the car is locked the mirror follows it here.
  void update(float dt) override;
  // The ghost-mode rule, every frame.
  void updateTransform(float dt) override;
  // The input controller's, then the mirror follows the car.
  void updateInput(float dt) override;
  void afterPhysicsStep(float) override {}
  bool setParameter(int, const char*, int, const char*) override { return false; }
  int getKind() const override;
  // The mirror starts over from the car and the respawn counter moves on, so
  // that remote machines put the car there at once.
  void onRespawn() override;

  // While the mirror is awake, and not during the winner cut-scene.
  bool wantsToSend() override;
  void writeState(ByteStream& out) override;
  // The server relays every car to every client, this one too: dropped.
  void readState(ByteStream& in) override;

  // The race manager's id of the car's player name, -1 without one.
  std::uint32_t getPlayerId() const;

  // Null without a network world.
  platform::physics::System* mirror() const { return mirror_.get(); }
  platform::physics::VehicleInstance* mirrorCar() const { return mirrorCar_; }
  platform::physics::RigidBody* mirrorChassis() const;
  const CarStateRecord& outgoing() const { return outgoing_; }
  const GhostModeRule& ghostRule() const { return rule_; }

 private:
  void makeMirror();
  void copyStateToMirror();

  CarStateRecord outgoing_ = CarStateRecord::initial();
  cstl::RefPtr<platform::physics::System> mirror_;
  platform::physics::VehicleInstance* mirrorCar_ = nullptr;
  GhostModeRule rule_;
};

}  // namespace rk7net
