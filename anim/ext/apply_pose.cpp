#include <bit>
#include <cstdint>

#include "anim/ext/sequences.h"
#include "anim/pose/pose.h"
#include "gfx/scene/scene_node.h"
#include "math/types/matrix44.h"

namespace anim::ext {

void SceneNodeSequence::applyPose(const SceneNodeSequence& table, const Pose* pose) {
  if (!pose) return;
  // A float comparison on purpose: a NaN there counts as set.
  const float fill = std::bit_cast<float>(kNotAnimated);
  for (std::uint32_t k = 0; k < table.count; ++k) {
    const BoneTransform* bone = pose->bone(k);  // null past the pose's bones
    if (!bone) return;
    gfx::SceneNode* node = table.entries[k].node;
    if (bone->translation.x == fill || !node) continue;
    // The pose's fourth lane carries nothing (samples leave 0 there); a root
    // node's world is its local matrix, so row 3 must be a point.
    const math::Vector4 at{bone->translation.x, bone->translation.y, bone->translation.z, 1.0f};
    math::Matrix44 local;
    node->setLocalMatrix(math::Matrix44::compose(local, at, bone->rotation, bone->scale));
  }
}

}  // namespace anim::ext
