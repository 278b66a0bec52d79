#pragma once

#include "game/npc/targeting_npc_base.h"
#include "math/types/matrix44.h"

namespace gfx {
struct SceneNode;
}

namespace game::npc {

// Grabbing the target car, carrying it on a scene node of the NPC and
// throwing it away with an impulse. The car keeps the orientation it had
// against the node at the grab, with its origin (or, when its mesh has
// nodes named "grab", the one nearest the node) on the node.
class ThrowingNpcBase : public TargetingNpcBase {
 public:
  static constexpr int kGrabVibration = 2;
  // At most this many "grab" nodes of a car are looked at.
  static constexpr int kMaxGrabNodes = 16;

  ThrowingNpcBase();

  // The target held from now on; nothing without a target or a bind node.
  void grabTarget();
  // The held target follows the bind node; every frame while carrying.
  void carryTarget();
  // Along the node's forward axis turned by angleXZ and raised by angleY
  // degrees, with the impulse; the target is let go.
  void throwTarget(const math::Matrix44& nodeTransform, float angleXZ, float angleY, float impulse);

  gfx::SceneNode* bindNode() const { return bindNode_; }
  void setBindNode(gfx::SceneNode* node) { bindNode_ = node; }
  const math::Matrix44& carryRotation() const { return carryRotation_; }
  const math::Matrix44& carryOffset() const { return carryOffset_; }

 protected:
  gfx::SceneNode* bindNode_ = nullptr;
  math::Matrix44 carryRotation_;
  math::Matrix44 carryOffset_;
};

}  // namespace game::npc
