#pragma once

#include "platform/physics/object.h"

namespace platform::physics {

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
  World* world() const { return world_; }

 protected:
  Action();

 private:
  friend class World;
  detail::ActionAdapter* adapter_;
  World* world_ = nullptr;
};

}  // namespace platform::physics
