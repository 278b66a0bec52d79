/*
 * Keeps a short ring of samples with a running minimum and maximum, and turns them into cell
 * texts. push feeds the ring, and format picks a column's value from it and hands it to print. The
 * three instantiations at the end match the extern declarations in the header.
 */
#include "core/stats/stat.h"

#include <cstdio>
#include <type_traits>

#include "core/cstl/strings.h"

namespace stats {

Stat::Stat(const char* title, const char* format, std::uint32_t columns) : columns_(columns) {
  cstl::copyStringBounded(title_, title ? title : "", sizeof title_);
  cstl::copyStringBounded(format_, format ? format : "", sizeof format_);
}

// next_ is the slot to write. After 12 pushes it is 2 and count_ stays at 10, so at(0) reads slot
// 1, the newest. The range covers samples that have already left the ring.
template <typename T>
void ValueStat<T>::push(T value) {
  history_[next_] = value;
  next_ = (next_ + 1) % kHistory;
  if (count_ < kHistory) ++count_;
  // After a reset min_ and max_ still hold old values; seen_ makes the first sample replace both.
  if (!seen_ || value < min_) min_ = value;
  if (!seen_ || value > max_) max_ = value;
  seen_ = true;
}

template <typename T>
void ValueStat<T>::print(char* out, std::size_t capacity, T value) const {
  if constexpr (std::is_floating_point_v<T>)
    std::snprintf(out, capacity, format_, static_cast<double>(value));
  else
    std::snprintf(out, capacity, format_, value);
}

template <typename T>
void ValueStat<T>::format(char* out, std::size_t capacity, std::uint32_t column) const {
  if (column == kTitle) {
    cstl::copyStringBounded(out, title_, capacity);
    return;
  }
  bool supported = (columns_ & column) != 0;
  // A difference needs two samples, the other columns one.
  bool enough = column == kDiff ? count_ >= 2 : count_ >= 1;
  if (!supported || !enough) {
    cstl::copyStringBounded(out, "-", capacity);
    return;
  }
  switch (column) {
    case kCurrent: return print(out, capacity, at(0));
    case kMin: return print(out, capacity, min_);
    case kMax: return print(out, capacity, max_);
    case kDiff: return print(out, capacity, static_cast<T>(at(0) - at(1)));
    case kAverage: {
      // Integer kinds average with integer division.
      using Sum = std::conditional_t<std::is_floating_point_v<T>, double,
                                     std::conditional_t<std::is_signed_v<T>, std::int64_t, std::uint64_t>>;
      // The 64-bit sum of integer kinds can't overflow with ten 32-bit samples. Samples 1 and 2
      // average to 1.
      Sum sum = 0;
      for (int i = 0; i < count_; ++i) sum += at(i);
      return print(out, capacity, static_cast<T>(sum / static_cast<Sum>(count_)));
    }
    default: cstl::copyStringBounded(out, "-", capacity);
  }
}

template class ValueStat<std::int32_t>;
template class ValueStat<std::uint32_t>;
template class ValueStat<float>;

}  // namespace stats
