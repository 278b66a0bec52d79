#pragma once

namespace game {

// Told by the physics world before every fixed step: first prePhysicsSubStep,
// then physicsSubStep, each with the step's length. The level is the one.
class GamePhysInteractionObject {
 public:
  virtual void physicsSubStep(float dt) = 0;
  virtual void prePhysicsSubStep(float dt) = 0;
  virtual ~GamePhysInteractionObject() = default;
};

}  // namespace game
