#pragma once

namespace math {

// Three coordinates in a 16-byte slot; the fourth float stays 0.
struct alignas(16) Vector3 {
  float x, y, z, pad;
};

static_assert(sizeof(Vector3) == 16);

}  // namespace math
