#pragma once

#include "platform/physics/contact_listeners.h"

namespace platform::physics {
class System;
}

namespace game::npc {

// Turns a car's contact with any body of a person or an animal into a hit:
// after each physics step, the first of the cars (in the vehicles' order)
// one of whose bodies touches and came into the contact faster than
// hitSpeed hits it with that speed. Listens to every body of the system from
// construction to destruction, so a destroyed NPC is never told.
class Hittable : public platform::physics::CollisionListener {
 public:
  Hittable(platform::physics::System* system, float hitSpeed);
  virtual ~Hittable();
  Hittable(const Hittable&) = delete;
  Hittable& operator=(const Hittable&) = delete;

  void contactProcessCallback(const platform::physics::ContactEvent& event) override;

  virtual bool canBeHit() = 0;
  virtual void onHit(float speed) = 0;

  float hitSpeed() const { return hitSpeed_; }

 private:
  platform::physics::System* system_;
  float hitSpeed_;
};

}  // namespace game::npc
