/*
 * Owns a list of tab distances and finds where the next stop falls for a given position. Copying
 * and init allocate new storage from the system default pool, while a move hands over the array
 * with its pool reference, so one instance at a time is responsible for freeing it.
 */
#include "gfx/font/text_style.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/mem/allocation.h"

namespace font3 {

namespace {

constexpr std::uint32_t kStopKind = 5;

}  // namespace

ParamArray::ParamArray(ParamArray&& other) noexcept
    : count(other.count),
      capacity(other.capacity),
      stops(other.stops),
      pool(std::move(other.pool)),
      minimumGap(other.minimumGap),
      repeat(other.repeat) {
  // The source must forget the array, or its destructor would free it a second time.
  other.count = other.capacity = 0;
  other.stops = nullptr;
}

ParamArray& ParamArray::operator=(const ParamArray& other) {
  // init frees the current stops before copying, so a self-assignment would read released storage.
  if (this == &other) return *this;
  if (init(other.count, other.repeat, other.minimumGap, other.stops)) return *this;
  minimumGap = other.minimumGap;
  repeat = other.repeat;
  return *this;
}

bool ParamArray::operator==(const ParamArray& other) const {
  return count == other.count && std::equal(stops, stops + count, other.stops) && minimumGap == other.minimumGap &&
         repeat == other.repeat;
}

bool ParamArray::init(std::uint32_t n, bool repeatStops, float gap, const float* values) {
  // Has to run before pool is reassigned, since the old stops go back to the pool they came from.
  clear();
  minimumGap = gap;
  repeat = repeatStops;
  if (n == 0) return true;
  pool = mem::getSystemDefaultPool();
  stops = static_cast<float*>(pool->allocate(mem::arrayBytes(n, sizeof(float)), alignof(float),
                                             mem::ownCodeAddress(), kStopKind));
  if (!stops) return false;
  capacity = count = n;
  if (values)
    std::memcpy(stops, values, n * sizeof(float));
  else
    std::fill(stops, stops + n, 0.0f);
  return true;
}

void ParamArray::clear() {
  if (stops) pool->free(stops, mem::ownCodeAddress(), kStopKind);
  stops = nullptr;
  count = capacity = 0;
}

void ParamArray::push(float stop) {
  if (count < capacity) stops[count++] = stop;
}

float ParamArray::nextStop(float x, float unit) const {
  const float target = x + minimumGap * unit;
  // No comparison with NaN succeeds, so a repeating list would loop forever.
  if (std::isnan(target)) return target;
  float pos = 0;
  for (bool first = true; first || repeat; first = false) {
    const float passStart = pos;
    for (std::uint32_t i = 0; i < count; ++i) {
      pos += stops[i] * unit;
      if (pos >= target) return pos;
    }
    // A pass that does not advance would never reach the target.
    const float advance = pos - passStart;
    // Written negated so that NaN ends the loop too, as does an empty list.
    if (!(advance > 0)) break;
    // Whole passes that stay short of the target are skipped at once.
    const float passes = std::floor((target - pos) / advance) - 1;
    // One pass is held back so the stops near the target are still visited. With a single stop of
    // 40 pixels and a target of 1000, pos jumps from 40 by 23 passes to 960, and the next pass
    // returns 1000.
    if (passes > 0) pos += passes * advance;
  }
  return target;
}

}  // namespace font3
