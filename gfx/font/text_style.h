#pragma once

#include <cstdint>

#include "core/mem/pool.h"

namespace font3 {

// Tab stops: the distances from one stop to the next, in space widths; with
// the repeat flag the list starts over without end.
class ParamArray {
 public:
  ParamArray() = default;
  ~ParamArray() { clear(); }
  ParamArray(const ParamArray& other) { *this = other; }
  ParamArray(ParamArray&& other) noexcept;
  ParamArray& operator=(const ParamArray& other);
  bool operator==(const ParamArray& other) const;

  // Room for count stops, filled from stops or with zeros; false (and empty)
  // when the storage cannot be had.
  bool init(std::uint32_t count, bool repeat, float minimumGap, const float* stops);
  // Frees the stops; the gap and the flag stay.
  void clear();
  // Ignored when full.
  void push(float stop);
  // The first stop at or past x plus the minimum gap, in pixels of unit u;
  // that target itself once the list gives out.
  float nextStop(float x, float unit) const;

  std::uint32_t count = 0;
  std::uint32_t capacity = 0;
  float* stops = nullptr;
  mem::PoolRef pool;
  float minimumGap = 0;
  bool repeat = false;
};

struct TextStyle {
  enum Horizontal : std::int32_t { kRight = 1, kCentredH = 4, kJustified = 6 };  // any other: left
  enum Vertical : std::int32_t { kTop = 2, kBottom = 3, kCentredV = 4 };        // any other: all lines at 0

  bool operator==(const TextStyle& other) const = default;

  std::int32_t horizontal = 0;
  std::int32_t vertical = kTop;
  float lineSpacing = 1.0f;  // times the font's leading
  ParamArray tabs;
  bool wrap = false;
};

}  // namespace font3
