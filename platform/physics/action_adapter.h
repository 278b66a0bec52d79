#pragma once

// The library's side of an action; included only by the layer's sources.
#include <BulletDynamics/Dynamics/btActionInterface.h>

#include "platform/physics/action.h"
#include "platform/physics/world.h"

namespace platform::physics::detail {

class ActionAdapter : public btActionInterface {
 public:
  explicit ActionAdapter(Action& action) : action_(action) {}
  void updateAction(btCollisionWorld*, btScalar dt) override {
    if (World* world = action_.world()) action_.applyAction(*world, dt);
  }
  void debugDraw(btIDebugDraw*) override {}

 private:
  Action& action_;
};

}  // namespace platform::physics::detail
