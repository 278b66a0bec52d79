/*
 * Turns the keys of one track component into the bytes of its block. A component whose keys are
 * all equal shrinks to one key with the constant flag set. Otherwise raw data is copied as floats,
 * quantised vectors and scales get a minimum and range followed by codes, and rotations go without
 * that header because their code has a fixed scale. Floats and words are written in the byte order
 * of the machine running the tool.
 */
#include "tools/animclip/track_encoding.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace animclip {

namespace {

template <typename T>
void append(std::vector<std::uint8_t>& out, const T& value) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(&value);
  out.insert(out.end(), b, b + sizeof value);
}

// Compares each value with the same axis of the first key; a single key counts as constant.
bool allKeysEqual(const std::vector<float>& values, std::size_t width) {
  for (std::size_t i = width; i < values.size(); ++i)
    if (values[i] != values[i % width]) return false;
  return true;
}

// Needs at least one full key, since a constant copies the first width values.
EncodedComponent rawOrConstant(const std::vector<float>& values, std::size_t width) {
  EncodedComponent e;
  e.constant = allKeysEqual(values, width);
  std::size_t n = e.constant ? width : values.size();
  for (std::size_t i = 0; i < n; ++i) append(e.bytes, values[i]);
  return e;
}

// The nearest of `steps` codes from min over range, clamped to the last one.
std::uint32_t code(float v, float min, float range, std::uint32_t steps) {
  // An axis may stand still while others move. Code 0 then decodes to the minimum, and the
  // division by zero is avoided.
  if (!(range > 0)) return 0;
  double q = std::nearbyint((static_cast<double>(v) - min) / range * steps);
  return static_cast<std::uint32_t>(std::clamp(q, 0.0, static_cast<double>(steps - 1)));
}

}  // namespace

EncodedComponent encodeVector(const std::vector<float>& values, bool quantised) {
  // A constant stays in floats even when quantised is asked for: 12 bytes, against 24 for minimum
  // and range alone.
  if (!quantised || allKeysEqual(values, 3)) return rawOrConstant(values, 3);
  float min[3], max[3];
  for (int a = 0; a < 3; ++a) min[a] = max[a] = values[a];
  for (std::size_t i = 0; i < values.size(); ++i) {
    min[i % 3] = std::min(min[i % 3], values[i]);
    max[i % 3] = std::max(max[i % 3], values[i]);
  }
  EncodedComponent e;
  for (float m : min) append(e.bytes, m);
  for (int a = 0; a < 3; ++a) append(e.bytes, max[a] - min[a]);
  for (std::size_t k = 0; k < values.size(); k += 3) {
    std::uint32_t q[3];
    for (int a = 0; a < 3; ++a) q[a] = code(values[k + a], min[a], max[a] - min[a], 1024);
    // The first axis takes bits 20 to 29, the second 10 to 19 and the third 0 to 9; the top two
    // bits stay zero.
    append(e.bytes, (q[0] << 20) | (q[1] << 10) | q[2]);
  }
  return e;
}

EncodedComponent encodeRotation(const std::vector<float>& values, bool quantised) {
  if (!quantised) return rawOrConstant(values, 4);
  EncodedComponent e;
  e.constant = allKeysEqual(values, 4);
  std::size_t n = e.constant ? 4 : values.size();
  for (std::size_t i = 0; i < n; ++i) {
    float c = values[i];
    // The square root makes steps finer near zero: 0.5 gives 64 and 1 gives 91.
    double v = std::nearbyint(128.0 * std::sqrt(std::fabs(static_cast<double>(c)) / 2.0));
    // The cap keeps bit 7 free for the sign: a magnitude of 2 would give 128.
    auto b = static_cast<std::uint8_t>(std::min(v, 127.0));
    e.bytes.push_back(static_cast<std::uint8_t>(b | (c < 0 ? 0x80 : 0)));
  }
  return e;
}

EncodedComponent encodeUniformScale(const std::vector<float>& values, bool quantised) {
  if (!quantised || allKeysEqual(values, 1)) return rawOrConstant(values, 1);
  auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  float min = *lo, range = *hi - *lo;
  EncodedComponent e;
  append(e.bytes, min);
  append(e.bytes, range);
  // Keys 1, 1.5 and 2 have minimum 1 and range 1, and become codes 0, 128 and 255.
  for (float v : values) e.bytes.push_back(static_cast<std::uint8_t>(code(v, min, range, 256)));
  return e;
}

}  // namespace animclip
