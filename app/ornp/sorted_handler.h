#pragma once

#include <cstdint>

#include "app/ornp/protected_walk.h"
#include "app/ornp/sorted_exclusive_bidirectional_list.h"

// The two halves the sorted handler kinds share (timer, console-command,
// map-init and render-scene handlers): a handler that joins a collection's
// list at its order key and leaves it again, and a collection that keeps the
// list inside itself. Where they differ stays with each kind: timer and
// console-command handlers are handed their collection and are let go (or
// deleted) by it; map-init and render-scene handlers join the global
// collection as it is when they are built and leave it as it is when they go;
// the render-scene collection is the list itself.
namespace ornp::detail {

template <typename Handler, typename Collection>
class SortedCollection;

template <typename Handler, typename Collection>
class SortedHandler : public SortedExclusiveBidirectionalList<Handler, Collection>::Item {
 public:
  using List = SortedExclusiveBidirectionalList<Handler, Collection>;

  SortedHandler(const SortedHandler&) = delete;
  SortedHandler& operator=(const SortedHandler&) = delete;

 protected:
  explicit SortedHandler(std::uint32_t order) { this->setOrderKey(order); }
  ~SortedHandler() = default;

  // Called from the kind's own constructor and destructor: only there is the
  // object already, and still, a Handler. A null collection does nothing.
  static void join(Handler* self, Collection* collection) {
    if (collection) listOf(*collection).insertSorted(self);
  }
  static void leave(Handler* self, Collection* collection) {
    if (collection) listOf(*collection).erase(listOf(*collection).find(self));
  }
  static void move(Handler* self, Collection* collection, std::uint32_t order) {
    if (collection) listOf(*collection).reinsert(self, order);
  }

 private:
  static List& listOf(List& list) { return list; }
  static List& listOf(SortedCollection<Handler, Collection>& collection) { return collection.list_; }
};

template <typename Handler, typename Collection>
class SortedCollection {
 public:
  using List = SortedExclusiveBidirectionalList<Handler, Collection>;

  SortedCollection() = default;
  SortedCollection(const SortedCollection&) = delete;
  SortedCollection& operator=(const SortedCollection&) = delete;

  const List& list() const { return list_; }

 protected:
  ~SortedCollection() = default;

  List list_;

 private:
  friend class SortedHandler<Handler, Collection>;
};

}  // namespace ornp::detail
