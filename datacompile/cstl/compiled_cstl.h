#pragma once

#include <tuple>

#include "core/cstl/array_runtime.h"
#include "core/cstl/bit_set.h"
#include "core/cstl/exclusive_bidirectional_list.h"
#include "core/cstl/ref_object.h"
#include "core/cstl/string_f.h"
#include "datacompile/type/describe.h"

// The own containers as compiled types. The core library cannot see this one,
// so their field lists are given here from outside.
namespace datacompile {

// Counted objects inside an image keep their stored count; the image owns them.
template <>
struct Describe<cstl::RefObject> {
  static constexpr const char* kRttiName = "cstl::RefObject";
  template <typename F>
  static void fields(F& f) {
    f(&cstl::RefObject::count_);
  }
};

template <typename T, typename C>
struct Describe<cstl::ExclusiveBidirectionalList<T, C>> {
  using List = cstl::ExclusiveBidirectionalList<T, C>;
  static constexpr const char* kRttiName = "cstl::ExclusiveBidirectionalList";
  using RttiArguments = std::tuple<T, C>;
  template <typename F>
  static void fields(F& f) {
    f(&List::head_, &List::tail_, &List::count_);
  }
};

template <typename T, typename C>
struct Describe<cstl::ExclusiveBidirectionalListItem<T, C>> {
  using Item = cstl::ExclusiveBidirectionalListItem<T, C>;
  static constexpr const char* kRttiName = "cstl::ExclusiveBidirectionalList::Item";
  using RttiArguments = std::tuple<T, C>;
  template <typename F>
  static void fields(F& f) {
    f(&Item::next_, &Item::prev_);
  }
};

// The items of an array inside an image lie in a block of their element type
// (for pointer elements, a block of pointers), with room for the capacity, and
// belong to the image: such an array is never destroyed, and its pool slot is
// empty. The compiled data names the type "datacompile::ArrayRuntime".
template <typename T>
struct Describe<cstl::ArrayRuntime<T>> {
  using Array = cstl::ArrayRuntime<T>;
  static constexpr const char* kRttiName = "datacompile::ArrayRuntime";
  using RttiArguments = std::tuple<T>;
  template <typename F>
  static void fields(F& f) {
    f(&Array::count_, &Array::capacity_, counted(&Array::items_, &Array::count_, &Array::capacity_),
      runtime(&Array::pool_));
  }
};

// The byte count is the one the bit count needs, plus one.
template <>
struct Describe<cstl::BitSet> {
  static constexpr const char* kRttiName = "cstl::BitSet";
  template <typename F>
  static void fields(F& f) {
    f(&cstl::BitSet::bitCount_, &cstl::BitSet::byteCount_,
      counted(&cstl::BitSet::bytes_, &cstl::BitSet::byteCount_));
  }
  static bool check(const cstl::BitSet& s) { return s.byteCount_ == s.bitCount_ / 8 + 1; }
};

template <std::uint32_t N, typename C>
struct Describe<cstl::StringF<N, C>> {
  using String = cstl::StringF<N, C>;
  static constexpr const char* kRttiName = "cstl::StringF";
  using RttiArguments = std::tuple<std::integral_constant<std::uint32_t, N>, C>;
  template <typename F>
  static void fields(F& f) {
    f(&String::chars);
  }
  // A text of the image ends inside its room.
  static bool check(const String& s) {
    for (std::uint32_t i = 0; i < N; ++i)
      if (s.chars[i] == 0) return true;
    return false;
  }
};

}  // namespace datacompile
