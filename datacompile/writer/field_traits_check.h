#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "datacompile/writer/platform_writer.h"

// Leaf field types: how one value of a scalar or math type is written on a
// platform, and its alignment there. A platform that does not support the
// type writes nothing and gives alignment -1. Types with a field list
// ("datacompile/type/compiled_type.h") need no traits of their own.
namespace datacompile {

template <typename T, typename Enable = void>
struct FieldTraitsCheck;

namespace detail {

template <typename T, std::uint32_t kFirstPlatform>
struct ScalarFieldTraits {
  static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);

  static bool supports(const PlatformTraits* p) { return p && p->id >= kFirstPlatform; }
  static void write(const T& value, const PlatformTraits* p, IPlatformWriter& w) {
    if (!supports(p)) return;
    if constexpr (sizeof(T) == 1) w.write1(&value);
    if constexpr (sizeof(T) == 2) w.write2(&value);
    if constexpr (sizeof(T) == 4) w.write4(&value);
    if constexpr (sizeof(T) == 8) w.write8(&value);
  }
  static int alignment(const PlatformTraits* p) {
    if (!supports(p)) return -1;
    std::uint32_t a = sizeof(T);
    return static_cast<int>(a < p->largestAlignment ? a : p->largestAlignment);
  }
};

}  // namespace detail

template <> struct FieldTraitsCheck<char> : detail::ScalarFieldTraits<char, 1> {};
template <> struct FieldTraitsCheck<signed char> : detail::ScalarFieldTraits<signed char, 1> {};
template <> struct FieldTraitsCheck<unsigned char> : detail::ScalarFieldTraits<unsigned char, 1> {};
template <> struct FieldTraitsCheck<bool> : detail::ScalarFieldTraits<bool, 1> {};
template <> struct FieldTraitsCheck<char16_t> : detail::ScalarFieldTraits<char16_t, 1> {};
template <> struct FieldTraitsCheck<std::int16_t> : detail::ScalarFieldTraits<std::int16_t, 1> {};
template <> struct FieldTraitsCheck<std::uint16_t> : detail::ScalarFieldTraits<std::uint16_t, 1> {};
template <> struct FieldTraitsCheck<std::int32_t> : detail::ScalarFieldTraits<std::int32_t, 1> {};
template <> struct FieldTraitsCheck<std::uint32_t> : detail::ScalarFieldTraits<std::uint32_t, 1> {};
template <> struct FieldTraitsCheck<std::uint64_t> : detail::ScalarFieldTraits<std::uint64_t, 2> {};
template <> struct FieldTraitsCheck<std::int64_t> : detail::ScalarFieldTraits<std::int64_t, 2> {};
template <> struct FieldTraitsCheck<float> : detail::ScalarFieldTraits<float, 2> {};
template <> struct FieldTraitsCheck<double> : detail::ScalarFieldTraits<double, 2> {};

// Enumerations are laid out as their underlying type.
template <typename E>
struct FieldTraitsCheck<E, std::enable_if_t<std::is_enum_v<E>>> {
  using U = std::underlying_type_t<E>;
  static void write(const E& value, const PlatformTraits* p, detail::IPlatformWriter& w) {
    FieldTraitsCheck<U>::write(static_cast<U>(value), p, w);
  }
  static int alignment(const PlatformTraits* p) { return FieldTraitsCheck<U>::alignment(p); }
};

// Counters kept in atomics (the count of a counted object) as their value.
template <typename T>
struct FieldTraitsCheck<std::atomic<T>> {
  static void write(const std::atomic<T>& value, const PlatformTraits* p, detail::IPlatformWriter& w) {
    FieldTraitsCheck<T>::write(value.load(std::memory_order_relaxed), p, w);
  }
  static int alignment(const PlatformTraits* p) { return FieldTraitsCheck<T>::alignment(p); }
};

// Math field types are rows of floats; a three-float row is written with a
// fourth float 0.
struct MathShape {
  std::uint8_t rows;
  std::uint8_t columns;
};
inline constexpr MathShape kVector3Shape{1, 3};
inline constexpr MathShape kVector4Shape{1, 4};
inline constexpr MathShape kQuaternionShape{1, 4};
inline constexpr MathShape kMatrix43Shape{4, 3};
inline constexpr MathShape kMatrix44Shape{4, 4};
inline constexpr MathShape kPlaneShape{2, 3};

namespace detail {
// 16 on platforms 2, 5, 7, 8 and 9; 4 on 3 and 4; -1 (none) on 1 and 6.
int mathAlignment(const PlatformTraits* p);
// values holds rows × columns floats.
void writeMath(const float* values, MathShape shape, const PlatformTraits* p, IPlatformWriter& w);
}  // namespace detail

// Base of the math library's traits, for example:
//   template <> struct FieldTraitsCheck<math::Vector3> : MathFieldTraits<kVector3Shape> {
//     static void write(const math::Vector3& v, const PlatformTraits* p, detail::IPlatformWriter& w) {
//       const float f[] = {v.x, v.y, v.z};
//       writeMath(f, p, w);
//     }
//   };
template <MathShape kShape>
struct MathFieldTraits {
  static int alignment(const PlatformTraits* p) { return detail::mathAlignment(p); }

 protected:
  static void writeMath(const float* values, const PlatformTraits* p, detail::IPlatformWriter& w) {
    detail::writeMath(values, kShape, p, w);
  }
};

// Traits may also say `static constexpr bool kRawDataOnly = true`: a pointer
// to such values must keep its whole run inside one block of raw data (the
// values are written at run time and must not overlap typed objects), and
// `static constexpr const char* kRttiName` names a leaf type that is no
// built-in one.

template <typename T>
concept LeafFieldType = requires(const PlatformTraits* p) { FieldTraitsCheck<T>::alignment(p); };

namespace detail {
// Bytes one value of a leaf type takes on a platform.
template <LeafFieldType T>
std::size_t leafSize(const PlatformTraits* p) {
  PlatformWriterSizeCalculator size;
  FieldTraitsCheck<T>::write(T{}, p, size);
  return size.size();
}
}  // namespace detail

}  // namespace datacompile
