#pragma once

#include <tuple>

#include "core/cstl/bidirectional_list.h"
#include "datacompile/type/describe.h"

// The stored list as a compiled type: a list inside an image links nodes of
// the image and has no pool.
namespace datacompile {

template <typename T>
struct Describe<cstl::BidirectionalList<T>> {
  using List = cstl::BidirectionalList<T>;
  static constexpr const char* kRttiName = "cstl::BidirectionalList";
  using RttiArguments = std::tuple<T>;
  template <typename F>
  static void fields(F& f) {
    f(&List::head_, &List::tail_, &List::count_, runtime(&List::pool_));
  }
};

template <typename T>
struct Describe<cstl::BidirectionalListStoreItem<T>> {
  using Item = cstl::BidirectionalListStoreItem<T>;
  static constexpr const char* kRttiName = "cstl::BidirectionalListStoreItem";
  using RttiArguments = std::tuple<T>;
  template <typename F>
  static void fields(F& f) {
    f(&Item::next, &Item::prev, &Item::value);
  }
};

}  // namespace datacompile
