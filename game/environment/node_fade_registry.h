#pragma once

#include <cstdint>

#include "core/cstl/singleton.h"
#include "math/types/vector4.h"

namespace gfx {
struct SceneNode;
}

namespace game {

// The scene-node fades of the game world (broken-off pieces fading out, at
// most 50 at once) and the per-frame list of at most 5 moving props close to
// the game camera, which the props draw see-through. Fixed arrays: nothing
// here allocates after creation.
class NodeFadeRegistry : public cstl::Singleton<NodeFadeRegistry> {
 public:
  static constexpr std::uint32_t kMaxNear = 5;
  static constexpr std::uint32_t kMaxFades = 50;
  // Closer than 6 m.
  static constexpr float kNearDistanceSquared = 36.0f;

  struct Fade {
    float duration;
    float remaining;
    float ratio;
    gfx::SceneNode* node;
  };

  // Takes the node when fewer than five are listed and the point lies within
  // 6 m of the game camera; false otherwise (also without a game camera).
  bool offerNear(gfx::SceneNode* node, const math::Vector4& point);
  // The same against the given camera position.
  bool offerNear(gfx::SceneNode* node, const math::Vector4& point, const math::Vector4& cameraPosition);
  bool isNear(const gfx::SceneNode* node) const;
  // Emptied every frame by the level's tick.
  void clearNear() { nearCount_ = 0; }
  std::uint32_t nearCount() const { return nearCount_; }

  // Ignored, false, while 50 fades run. The fade starts with ratio 1 and
  // remaining = duration.
  bool addFade(gfx::SceneNode* node, float duration);
  // Every running fade loses the step; one that reaches 0 keeps ratio 0 for
  // one more walk, then goes (the last entry moves into its place).
  void update(float dt);
  // The fade of the node or of its nearest ancestor that has one; null when none.
  const Fade* findFade(const gfx::SceneNode* node) const;
  std::uint32_t fadeCount() const { return fadeCount_; }
  const Fade& fade(std::uint32_t i) const { return fades_[i]; }
  void clear();

  // Both lists are emptied as the registry goes.
  ~NodeFadeRegistry() { clear(); }

 private:
  gfx::SceneNode* near_[kMaxNear] = {};
  std::uint32_t nearCount_ = 0;
  Fade fades_[kMaxFades] = {};
  std::uint32_t fadeCount_ = 0;
};

}  // namespace game
