#pragma once

#include <cstdint>

namespace sound {

struct CurvePoint;

// A 3D sound's volume by its distance from the listener.
class RollOffCurve {
 public:
  // The type id of "sound::RollOffCurve".
  virtual std::uint32_t typeId() const;
  virtual ~RollOffCurve() = default;
  // Takes distance (x) and volume (y) of each point; the shapes are not read.
  virtual void setPoints(const CurvePoint* points, std::uint32_t count) = 0;
  // Deletes the curve into the sound pool.
  virtual void release() = 0;
};

}  // namespace sound
