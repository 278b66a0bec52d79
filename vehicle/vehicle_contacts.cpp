/*
 * Keeps the partners a car touches in a small unordered array, found by a linear search. Points
 * are counted up and down per partner and in total, while a per-frame tick ages the cooldowns and
 * empties the table once no point is left.
 */
#include "vehicle/vehicle_contacts.h"

namespace game {

int VehicleContacts::find(const platform::physics::RigidBody* partner) const {
  for (int i = 0; i < count_; ++i)
    if (entries_[i].partner == partner) return i;
  return -1;
}

bool VehicleContacts::add(const platform::physics::RigidBody* partner) {
  // Counted before the search, so points with partners past the capacity also keep the touch time
  // running.
  ++total_;
  int i = find(partner);
  if (i < 0) {
    if (count_ < kCapacity) entries_[count_++] = {partner, 1, kCooldown};
    return true;
  }
  Entry& entry = entries_[i];
  ++entry.points;
  if (entry.cooldown > 0) return false;
  entry.cooldown = kCooldown;
  return true;
}

void VehicleContacts::remove(const platform::physics::RigidBody* partner) {
  --total_;
  int i = find(partner);
  if (i >= 0) --entries_[i].points;
}

void VehicleContacts::tick(float dt) {
  if (total_ <= 0) {
    clear();
    return;
  }
  touchTime_ += dt;
  for (int i = 0; i < count_;) {
    Entry& entry = entries_[i];
    entry.cooldown -= dt;
    // The last entry fills the gap and the index stays, so the moved entry is aged in this same
    // pass.
    if (entry.cooldown <= 0 && entry.points <= 0)
      entry = entries_[--count_];
    else
      ++i;
  }
}

void VehicleContacts::clear() {
  count_ = 0;
  total_ = 0;
  touchTime_ = 0;
}

int VehicleContacts::pointsWith(const platform::physics::RigidBody* partner) const {
  int i = find(partner);
  return i < 0 ? -1 : entries_[i].points;
}

}  // namespace game
