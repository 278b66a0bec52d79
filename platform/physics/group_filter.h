#pragma once

#include <cstdint>

#include "platform/physics/object.h"

namespace platform::physics {

// The collision filter on a 32-bit filter word: the layer (0 to 31) in bits
// 0-4, a system group in bits 16-31. Two words collide unless their layers
// are a disabled pair or they share a non-zero system group (the parts of
// one vehicle). All pairs collide at creation. Worlds may share one filter.
class GroupFilter : public Object {
 public:
  static constexpr int kLayerCount = 32;

  static cstl::RefPtr<GroupFilter> create();

  static std::uint32_t calcFilterInfo(int layer, std::uint32_t systemGroup = 0) {
    return (systemGroup << 16) | (static_cast<std::uint32_t>(layer) & 31u);
  }
  static int layerOf(std::uint32_t word) { return static_cast<int>(word & 31u); }
  static std::uint32_t systemGroupOf(std::uint32_t word) { return word >> 16; }

  // Both directions; layers outside 0 to 31 are ignored.
  void disableCollisionsBetween(int layerA, int layerB);
  void enableCollisionsBetween(int layerA, int layerB);

  bool isCollisionEnabled(std::uint32_t a, std::uint32_t b) const {
    std::uint32_t group = a >> 16;
    if (group != 0 && group == (b >> 16)) return false;
    return (table_[a & 31u] >> (b & 31u)) & 1u;
  }

 private:
  std::uint32_t table_[kLayerCount];

 public:
  GroupFilter();
};

}  // namespace platform::physics
