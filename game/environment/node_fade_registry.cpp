/*
 * Keeps two fixed arrays of scene nodes: those close to the camera and those fading out. Nodes are
 * stored as plain pointers and never dereferenced here except to climb to a parent, so whoever
 * adds one must clear it out before the node goes. A full array refuses new entries instead of
 * replacing old ones.
 */
#include "game/environment/node_fade_registry.h"

#include "game/camera/game_camera.h"
#include "gfx/scene/scene_node.h"

namespace game {

bool NodeFadeRegistry::offerNear(gfx::SceneNode* node, const math::Vector4& point) {
  camera::GameCamera* game = camera::GameCamera::get();
  return game && offerNear(node, point, game->camera.position);
}

bool NodeFadeRegistry::offerNear(gfx::SceneNode* node, const math::Vector4& point,
                                 const math::Vector4& cameraPosition) {
  if (nearCount_ >= kMaxNear) return false;
  float dx = point.x - cameraPosition.x, dy = point.y - cameraPosition.y, dz = point.z - cameraPosition.z;
  if (dx * dx + dy * dy + dz * dz >= kNearDistanceSquared) return false;
  near_[nearCount_++] = node;
  return true;
}

bool NodeFadeRegistry::isNear(const gfx::SceneNode* node) const {
  for (std::uint32_t i = 0; i < nearCount_; ++i)
    if (near_[i] == node) return true;
  return false;
}

bool NodeFadeRegistry::addFade(gfx::SceneNode* node, float duration) {
  if (fadeCount_ >= kMaxFades) return false;
  fades_[fadeCount_++] = {duration, duration, 1.0f, node};
  return true;
}

void NodeFadeRegistry::update(float dt) {
  std::uint32_t i = 0;
  while (i < fadeCount_) {
    Fade& f = fades_[i];
    // Tested before the step is taken, so a finished fade can be seen at ratio 0 for one round:
    // with duration 1 and steps of 0.5 the ratio goes 0.5, then 0, and the third update removes
    // it.
    if (f.remaining == 0.0f) {
      // The moved entry is looked at in this same walk.
      f = fades_[--fadeCount_];
      continue;
    }
    f.remaining -= dt;
    if (f.remaining > 0.0f) {
      f.ratio = f.remaining / f.duration;
    } else {
      f.ratio = 0.0f;
      f.remaining = 0.0f;
    }
    ++i;
  }
}

const NodeFadeRegistry::Fade* NodeFadeRegistry::findFade(const gfx::SceneNode* node) const {
  // Ancestors form the outer loop, so a fade on the node itself wins over one on its parent.
  for (; node; node = node->parent)
    for (std::uint32_t i = 0; i < fadeCount_; ++i)
      if (fades_[i].node == node) return &fades_[i];
  return nullptr;
}

void NodeFadeRegistry::clear() {
  nearCount_ = 0;
  fadeCount_ = 0;
}

}  // namespace game
