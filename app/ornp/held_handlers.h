#pragma once

#include "app/ornp/sorted_exclusive_bidirectional_list.h"

namespace ornp {

// A registered handler taken out of its collection's walks while its owner is
// held elsewhere (the loading screen holds the "Sign" widget and drives it
// itself), and put back at the place its order key asks for. Its own leaving
// finds nothing to do while it is out. The collections give walkers their
// lists read-only; this is the one change made from outside.
template <typename Collection, typename Handler>
bool takeOutHandler(Collection& collection, Handler* handler) {
  auto& list = const_cast<typename Collection::List&>(collection.list());
  auto pos = list.find(handler);
  if (!pos.atItem()) return false;
  list.erase(pos);
  return true;
}

template <typename Collection, typename Handler>
void putBackHandler(Collection& collection, Handler* handler) {
  const_cast<typename Collection::List&>(collection.list()).insertSorted(handler);
}

}  // namespace ornp
