#pragma once

// The filter as the library asks it; included only by the layer's sources.
#include "platform/physics/detail_bullet.h"
#include "platform/physics/group_filter.h"

namespace platform::physics::detail {

// A proxy's group holds the object's filter word with two tags in bits the
// filter does not read: one that every proxy carries, so the library's own
// group-and-mask tests (masks are all ones) always pass, and one that marks
// moving objects (dynamic bodies and phantoms). Two objects of which neither
// moves never pair.
inline constexpr std::uint32_t kTagProxy = 1u << 15;
inline constexpr std::uint32_t kTagMoving = 1u << 14;
inline constexpr std::uint32_t kTagBits = kTagProxy | kTagMoving;
inline constexpr int kMaskAll = -1;

inline int proxyGroup(std::uint32_t word, bool moving) {
  return static_cast<int>((word & ~kTagBits) | kTagProxy | (moving ? kTagMoving : 0u));
}
inline int withWord(int group, std::uint32_t word) {
  return static_cast<int>((static_cast<std::uint32_t>(group) & kTagBits) | (word & ~kTagBits));
}

inline bool wordsCollide(const GroupFilter* filter, int a, int b) {
  return !filter || filter->isCollisionEnabled(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b));
}

class FilterCallback final : public btOverlapFilterCallback {
 public:
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    if (!((p0->m_collisionFilterGroup | p1->m_collisionFilterGroup) & static_cast<int>(kTagMoving))) return false;
    return wordsCollide(filter, p0->m_collisionFilterGroup, p1->m_collisionFilterGroup);
  }

  const GroupFilter* filter = nullptr;
};

}  // namespace platform::physics::detail
