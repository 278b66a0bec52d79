#pragma once

#include <cstdint>

#include "app/ornp/registered_iterator.h"

namespace ornp {

// Intrusive list of handlers in ascending unsigned order key, equal keys in
// registration order. A handler is its own node, so registering allocates
// nothing. Walks register their iterator, and then handlers may come and go
// while they are being called: nothing is skipped and nothing removed is
// called. Several walks may run at once (a handler may walk its own
// collection); the list itself must outlive its walks. C is the collection
// that owns the list (it keeps item types of different collections apart).
template <typename T, typename C>
class SortedExclusiveBidirectionalList {
 public:
  class Item {
   public:
    Item() = default;
    Item(const Item&) : Item() {}
    Item& operator=(const Item&) { return *this; }

    std::uint32_t orderKey() const { return order_; }
    T* nextItem() const { return next_; }
    T* prevItem() const { return prev_; }

   protected:
    // Before the item is linked only; linked items move with reinsert.
    void setOrderKey(std::uint32_t order) { order_ = order; }

   private:
    friend class SortedExclusiveBidirectionalList;
    T* next_ = nullptr;
    T* prev_ = nullptr;
    std::uint32_t order_ = 0;
  };

  using BaseIterator = detail::RegisteredIterator<SortedExclusiveBidirectionalList, T>;
  using Iterator = detail::DirectedIterator<SortedExclusiveBidirectionalList, T, false>;
  using ReverseIterator = detail::DirectedIterator<SortedExclusiveBidirectionalList, T, true>;

  SortedExclusiveBidirectionalList() = default;
  SortedExclusiveBidirectionalList(const SortedExclusiveBidirectionalList&) = delete;
  SortedExclusiveBidirectionalList& operator=(const SortedExclusiveBidirectionalList&) = delete;

  // Items still linked are unlinked (their later removal then finds nothing to
  // do) and walks still registered forget the list.
  ~SortedExclusiveBidirectionalList() {
    walks_.dropAll();
    while (T* item = head_) {
      head_ = link(item).next_;
      link(item).next_ = link(item).prev_ = nullptr;
    }
    tail_ = nullptr;
    count_ = 0;
  }

  static T* nextOf(T* item) { return link(item).next_; }
  static T* prevOf(T* item) { return link(item).prev_; }

  T* head() const { return head_; }
  T* tail() const { return tail_; }
  std::int32_t count() const { return count_; }
  bool empty() const { return count_ == 0; }

  Iterator begin() { return head_ ? at(head_) : end(); }
  Iterator end() { return Iterator(BaseIterator::kEnd, this, nullptr); }
  Iterator rbegin() { return tail_ ? at(tail_) : rend(); }
  Iterator rend() { return Iterator(BaseIterator::kBeforeFirst, this, nullptr); }

  // At the item when it is linked, else null. Exclusive membership means a
  // linked item is in this list when it is of this list's kind.
  Iterator find(T* item) {
    if (count_ != 0 && item && isLinked(item)) return at(item);
    return Iterator();
  }

  // Links the item before the first one with a greater key. An item that is
  // already linked is left where it is (null iterator).
  Iterator insertSorted(T* item) {
    if (!item || isLinked(item)) return Iterator();
    Item& it = link(item);
    T* after = head_;
    while (after && link(after).order_ <= it.order_) after = link(after).next_;
    if (!after) {
      it.prev_ = tail_;
      if (tail_) {
        link(tail_).next_ = item;
      } else {
        head_ = item;
      }
      tail_ = item;
    } else {
      Item& a = link(after);
      it.next_ = after;
      it.prev_ = a.prev_;
      if (a.prev_) {
        link(a.prev_).next_ = item;
      } else {
        head_ = item;
      }
      a.prev_ = item;
    }
    ++count_;
    return at(item);
  }

  // Steps registered iterators off the item, unlinks it and answers the
  // position after it. A position that is not at an item of this list
  // erases nothing.
  Iterator erase(const BaseIterator& pos) {
    if (!pos.atItem() || pos.list() != this) return Iterator();
    T* item = pos.item();
    Item& it = link(item);
    Iterator next = it.next_ ? at(it.next_) : end();
    walks_.stepOff(item);
    if (it.prev_) {
      link(it.prev_).next_ = it.next_;
    } else {
      head_ = it.next_;
    }
    if (it.next_) {
      link(it.next_).prev_ = it.prev_;
    } else {
      tail_ = it.prev_;
    }
    it.next_ = it.prev_ = nullptr;
    --count_;
    return next;
  }

  // Moves an item to the place of a new key. The same key keeps its place: a
  // handler that sets its unchanged key while it is being called would
  // otherwise be put back after its predecessor and called again, forever.
  Iterator reinsert(T* item, std::uint32_t order) {
    Iterator pos = find(item);
    if (pos.atItem()) {
      if (link(item).order_ == order) return pos;
      erase(pos);
    }
    link(item).order_ = order;
    return insertSorted(item);
  }

  // True while a walk has its iterator registered.
  bool walking() const { return !walks_.empty(); }

  void registerForward(Iterator& it) { walks_.add(it, this, false); }
  void registerReverse(ReverseIterator& it) { walks_.add(it, this, true); }
  void detachIterator(BaseIterator& it) {
    if (it.list() == this) walks_.remove(it);
  }

 private:
  static Item& link(T* item) { return *static_cast<Item*>(item); }
  bool isLinked(T* item) const { return link(item).next_ || link(item).prev_ || head_ == item; }
  Iterator at(T* item) { return Iterator(BaseIterator::kAtItem, this, item); }

  T* head_ = nullptr;
  T* tail_ = nullptr;
  std::int32_t count_ = 0;
  detail::IteratorRegistry<SortedExclusiveBidirectionalList, T> walks_;
};

}  // namespace ornp
