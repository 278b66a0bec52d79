#pragma once

#include <cstdint>
#include <functional>

#include "math/r3d/records.h"

// Back-to-front orders for in-place sorts of positions (the renderer passes the
// world position of each item's scene node). Both are strict weak orderings:
// equal distances compare false both ways, and a position whose distance is not
// a number sorts after every other, equal to its kind.

// Farther from P first; P points at four floats of which x, y, z are used.
struct r3dFartherFromPoint {
  const float* point;
  bool operator()(const r3dV& a, const r3dV& b) const;
};

// Farther along D from P first.
struct r3dFartherAlongDirection {
  const float* point;
  const float* direction;
  bool operator()(const r3dV& a, const r3dV& b) const;
};

// Records carrying an unsigned 32-bit `key`, ordered by key and then by address;
// a null record counts as key 0.
struct r3dKeyThenAddressLess {
  template <typename Record>
  bool operator()(const Record* a, const Record* b) const {
    std::uint32_t ka = a ? a->key : 0u;
    std::uint32_t kb = b ? b->key : 0u;
    if (ka != kb) return ka < kb;
    return std::less<const Record*>()(a, b);
  }
};
