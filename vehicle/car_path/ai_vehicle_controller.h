#pragma once

#include <cstdint>

#include "game/gs/path_profile.h"
#include "math/types/matrix44.h"
#include "math/types/vector4.h"
#include "vehicle/car_path/ai_controller_data.h"
#include "vehicle/controller/vehicle_contact_listener.h"
#include "vehicle/controller/vehicle_controller.h"

namespace car_path {

// The speed factor the pacing against the local player gives: the race
// distance, the computer's driven distance, its lead over the player (m,
// negative behind) and the lap length. A lap length of 0 has no
// one-lap-apart rule; equal start and full leads step without a ramp.
float catchUpFactorOf(const AIVehicleControllerData& data, float raceDistance, float driven, float lead,
                      float lapLength);

// The speed (m/s) a driver aims at before pacing: from 2 at the segment's
// start to 25 at a target a segment or more away, slowed by the steering.
float curveSpeedOf(float toTarget, float segment, float steering);

// A computer driver (controller kind 1): follows one of up to three path
// profiles, either replaying the samples or driving the car by its kit input
// towards the samples ahead; slows for curves and cars in front, paces
// itself against the local player, frees itself when stuck and asks for a
// respawn when that fails.
class AIVehicleController final : public game::VehicleController, public game::VehicleContactListener {
 public:
  enum State : int { kNotStarted = 0, kRunning = 1, kWaiting = 2, kStopped = 3 };
  enum FollowMode : int { kReplay = 0, kDrive = 1 };

  // Its data is the car's controller data in the level's image, whose
  // entries it marks as visited.
  AIVehicleController(const AIVehicleControllerData& data, game::Vehicle* vehicle);

  void resetInput() override;
  void update(float dt) override;
  void updateTransform(float dt) override;
  void updateInput(float) override {}
  void afterPhysicsStep(float) override {}
  bool setParameter(int, const char*, int, const char*) override { return false; }
  int getKind() const override;

  // The level's restart: the slot (0 to 2, others ignored) follows the profile.
  void resetProfile(const PathProfile* profile, int slot);
  // A person kicked the car: the next collision or landing switches profiles.
  void requestProfileSwitch() { switchRequested_ = true; }
  // The car's reports.
  void onContactRemoved(const platform::physics::RigidBody* partner, float impulsePerMass) override;
  void onLanded(float airTime) override;
  void onRespawned();
  void onPlacedAt(const math::Matrix44& transform);
  // Ends all driving.
  void stop() { state_ = kStopped; }

  const AIVehicleControllerData& data() const { return *data_; }
  State state() const { return state_; }
  FollowMode followMode() const { return followMode_; }
  int current() const { return current_; }
  bool slotEnabled(int slot) const { return slots_[slot].enabled; }
  bool switchRequested() const { return switchRequested_; }
  // Of the slot followed: where the search starts, the target, and how many entries were visited.
  const ProfileEntryEx* searchEntry() const;
  const ProfileEntryEx* targetEntry() const;
  int visitedCount() const { return slots_[current_].visited; }
  float stuckLimit() const { return stuckLimit_; }
  float stuckTime() const { return stuckTime_; }
  float reverseTime() const { return reverseTime_; }
  int failedSearches() const { return failedSearches_; }
  float catchUpFactor() const { return catchUpFactor_; }
  float trafficFactor() const { return trafficFactor_; }

 private:
  struct Slot {
    bool enabled = false;
    const PathProfile* profile = nullptr;
    ProfileNode* start = nullptr;
    // The replay's sample and the pair the smoothed distance lies in.
    ProfileNode* replay = nullptr;
    ProfileNode* pair = nullptr;
    float pairStart = 0.0f;
    ProfileNode* target = nullptr;
    ProfileNode* search = nullptr;
    ProfileNode* grounded = nullptr;
    int visited = 0;
  };

  Slot& slot() { return slots_[current_]; }
  std::uint32_t entryCount() const;
  void prepare(int slot);
  void restartSlot(Slot& s);
  void applySwitch();
  void switchToDrive(float delay);
  bool fallCheck(const math::Matrix44& frame);
  void resumeAfterRespawn();
  void replayStep(float dt);
  void driveStep(float dt, const math::Matrix44& frame);
  bool stuckCheck(float dt, const math::Vector4& at);
  void visit(Slot& s, ProfileNode* node);
  ProfileNode* nearestEntry(const math::Vector4& at, ProfileNode* from, std::uint32_t n) const;
  ProfileNode* lookAhead(const math::Matrix44& frame, ProfileNode* from, float radius, std::uint32_t limit) const;
  float steeringTowards(const math::Matrix44& frame, const math::Vector4& target) const;
  void steerAndThrottle(const math::Matrix44& frame, float dt);
  float trafficTarget(const math::Matrix44& frame, float speed, float dt) const;
  float catchUpTarget() const;
  void applyDemand(float throttle, float steering, float dt);
  void push(bool forwards);
  void placeCar(const math::Matrix44& transform);

  AIVehicleControllerData* data_;
  Slot slots_[AIVehicleControllerData::kProfiles];
  int current_ = 0;
  State state_ = kNotStarted;
  FollowMode followMode_ = kDrive;
  float runTime_ = 0.0f;
  float startDelay_ = 0.0f;
  bool replayRunning_ = false;
  float replayClock_ = 0.0f;
  float sampleStart_ = 0.0f;
  float smoothSpeed_ = 0.0f;
  float smoothDistance_ = 0.0f;
  float clockDistance_ = 0.0f;
  math::Matrix44 replayTarget_{};
  float stuckTime_ = 0.0f;
  bool stuckPushed_ = false;
  float stuckLimit_ = 0.0f;
  math::Vector4 stuckAt_{0, 0, 0, 0};
  math::Vector4 lastAt_{0, 0, 0, 0};
  int failedSearches_ = 0;
  float reverseTime_ = -1.0f;
  float respawnWait_ = 0.0f;
  bool switchRequested_ = false;
  float speedRamp_ = 1.0f;
  float catchUpFactor_ = 1.0f;
  float trafficFactor_ = 1.0f;
  float lastSteer_ = 0.0f;
};

}  // namespace car_path
