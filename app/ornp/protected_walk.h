#pragma once

namespace ornp::detail {

// The walk every handler collection broadcasts with, sorted or not: its
// iterator is registered with the list, so a handler may leave (or be
// destroyed) while it is being called, or destroy its neighbour, and the walk
// goes on with the right handler; one that joins ahead of the walk is called
// in it too. Offers each handler to call until it answers true; true when one
// did.
template <typename List, typename Call>
bool walkUntil(List& list, Call call) {
  typename List::Iterator it;
  list.registerForward(it);
  for (it = list.begin(); it.atItem(); ++it)
    if (call(it.item())) return true;
  return false;
}

template <typename List, typename Call>
void walk(List& list, Call call) {
  walkUntil(list, [&](auto* handler) {
    call(handler);
    return false;
  });
}

}  // namespace ornp::detail
