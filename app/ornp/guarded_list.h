#pragma once

#include "app/ornp/registered_iterator.h"
#include "core/cstl/exclusive_bidirectional_list.h"

namespace ornp::detail {

// The unsorted handler list of the frame, window-message, application-init
// and data-receiver collections: registration order, new handlers at the
// tail. Its broadcasts register their iterator like the sorted walks do, so a
// handler may leave (or be destroyed) while it is being called, or destroy
// its neighbour, and the broadcast goes on with the right handler.
template <typename T, typename C>
class GuardedList {
 public:
  using List = cstl::ExclusiveBidirectionalList<T, C>;
  using Item = typename List::Item;
  using BaseIterator = RegisteredIterator<GuardedList, T>;
  using Iterator = DirectedIterator<GuardedList, T, false>;
  using ReverseIterator = DirectedIterator<GuardedList, T, true>;

  GuardedList() = default;
  GuardedList(const GuardedList&) = delete;
  GuardedList& operator=(const GuardedList&) = delete;

  ~GuardedList() {
    walks_.dropAll();
    while (T* item = list_.head()) list_.remove(item);
  }

  static T* nextOf(T* item) { return static_cast<Item*>(item)->nextItem(); }
  static T* prevOf(T* item) { return static_cast<Item*>(item)->prevItem(); }

  T* head() const { return list_.head(); }
  T* tail() const { return list_.tail(); }
  std::uint32_t count() const { return list_.count(); }
  bool empty() const { return list_.empty(); }

  Iterator begin() { return head() ? at(head()) : end(); }
  Iterator end() { return Iterator(BaseIterator::kEnd, this, nullptr); }
  Iterator rbegin() { return tail() ? at(tail()) : rend(); }
  Iterator rend() { return Iterator(BaseIterator::kBeforeFirst, this, nullptr); }

  bool contains(T* item) { return list_.find(item).atItem(); }

  // An item already linked stays where it is.
  void pushBack(T* item) {
    if (item && !contains(item)) list_.pushBack(item);
  }

  // Unlinks the item when it is linked; registered iterators step off it first.
  bool remove(T* item) {
    if (!contains(item)) return false;
    walks_.stepOff(item);
    list_.remove(item);
    return true;
  }

  bool walking() const { return !walks_.empty(); }

  void registerForward(Iterator& it) { walks_.add(it, this, false); }
  void registerReverse(ReverseIterator& it) { walks_.add(it, this, true); }
  void detachIterator(BaseIterator& it) {
    if (it.list() == this) walks_.remove(it);
  }

 private:
  Iterator at(T* item) { return Iterator(BaseIterator::kAtItem, this, item); }

  List list_;
  IteratorRegistry<GuardedList, T> walks_;
};

}  // namespace ornp::detail
