#pragma once

namespace platform::physics {
class RigidBody;
}

namespace game {

// The bodies a car touches: up to kCapacity partners with their live point
// counts and a cooldown that lets one hit a second pass as one collision,
// the total of live points and how long the car has touched something
// without a break.
class VehicleContacts {
 public:
  static constexpr int kCapacity = 32;
  // A partner hit again within this time (s) is the same collision.
  static constexpr float kCooldown = 1.0f;

  // A new point with the partner; true when it counts as a new hit. A partner
  // past the capacity always counts as new and is not kept.
  bool add(const platform::physics::RigidBody* partner);
  // A point with the partner ended.
  void remove(const platform::physics::RigidBody* partner);
  // Every frame: the touch time grows while points live, and partners whose
  // cooldown ran out and who have no points leave.
  void tick(float dt);
  void clear();

  int total() const { return total_; }
  float touchTime() const { return touchTime_; }
  void clearTouchTime() { touchTime_ = 0; }
  int count() const { return count_; }
  // -1 for a partner not kept.
  int pointsWith(const platform::physics::RigidBody* partner) const;

 private:
  struct Entry {
    const platform::physics::RigidBody* partner;
    int points;
    float cooldown;
  };
  int find(const platform::physics::RigidBody* partner) const;

  Entry entries_[kCapacity] = {};
  int count_ = 0;
  int total_ = 0;
  float touchTime_ = 0;
};

}  // namespace game
