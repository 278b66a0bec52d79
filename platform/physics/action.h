#pragma once

#include "platform/physics/object.h"

namespace platform::physics {

class CollisionObject;
class System;
class World;
namespace detail {
class ActionAdapter;
}

// Game code run by the world inside every step, after the bodies moved.
// Derived classes are made through create<T>.
class Action : public Object {
 public:
  ~Action() override;

  virtual void applyAction(World& world, float dt) = 0;
  // The same action for a copy of the system it belongs to (its bodies and
  // phantoms at the same places of the copy's lists); null when it is not copied.
  virtual cstl::RefPtr<Action> cloneFor(const System& from, const System& to) const;
  // A body or phantom is leaving the world: an action that holds on to it
  // lets go now, for it may be freed before the next step.
  virtual void objectRemoved(const CollisionObject& object);
  World* world() const { return world_; }

 protected:
  Action();

 private:
  friend class World;
  detail::ActionAdapter* adapter_;
  World* world_ = nullptr;
};

}  // namespace platform::physics
