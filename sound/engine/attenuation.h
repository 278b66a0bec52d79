#pragma once

#include <cstdint>

#include "datacompile/type/describe.h"
#include "sound/curve.h"

namespace sound {
class RollOffCurve;
}

namespace sound::engine {

// A distance roll-off: the designed curve of distance and volume, and the
// device's copy of it that 3D voices use.
struct Attenuation {
  static constexpr const char* kRttiName = "sound::engine::Attenuation";
  template <typename F>
  static void fields(F& f) {
    f(&Attenuation::reserved, datacompile::runtime(&Attenuation::rollOff), &Attenuation::curve);
  }
  // Only a running device makes roll-off curves; without one the record keeps none.
  static constexpr unsigned kPassBit = 0;
  static void pass(Attenuation* a);
  static void undo(Attenuation* a);

  std::uint32_t reserved = 0;  // stored, never read
  RollOffCurve* rollOff = nullptr;
  Curve* curve = nullptr;
};

}  // namespace sound::engine
