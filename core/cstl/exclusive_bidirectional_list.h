#pragma once

#include <cstdint>

namespace datacompile {
template <typename T>
struct Describe;
}

namespace cstl {

template <typename T, typename C = T>
class ExclusiveBidirectionalList;

// The base of an item class: links to the item objects themselves, null when
// the item is in no list. Reached as ExclusiveBidirectionalList<T, C>::Item.
template <typename T, typename C>
class ExclusiveBidirectionalListItem {
 public:
  ExclusiveBidirectionalListItem() = default;
  ExclusiveBidirectionalListItem(const ExclusiveBidirectionalListItem&) : ExclusiveBidirectionalListItem() {}
  ExclusiveBidirectionalListItem& operator=(const ExclusiveBidirectionalListItem&) { return *this; }

  T* nextItem() const { return next_; }
  T* prevItem() const { return prev_; }

 private:
  friend class ExclusiveBidirectionalList<T, C>;
  template <typename>
  friend struct datacompile::Describe;
  T* next_ = nullptr;
  T* prev_ = nullptr;
};

// Intrusive doubly linked list: an item is in at most one list of its kind at a
// time, and an item in no list has both links null. C is the class that owns
// the list (as a rule the collection that derives from it), which lets one item
// class sit in lists of different owners.
template <typename T, typename C>
class ExclusiveBidirectionalList {
 public:
  using Item = ExclusiveBidirectionalListItem<T, C>;

  enum State : std::uint32_t { kNone = 0, kEnd = 1, kBeforeFirst = 2, kAtItem = 3 };

  struct Position {
    State state = kNone;
    ExclusiveBidirectionalList* list = nullptr;
    T* item = nullptr;

    Position& advance() {
      if (state == kAtItem) {
        item = link(item).next_;
        if (!item) state = kEnd;
      } else if (state == kBeforeFirst) {
        *this = list->begin();
      }
      return *this;
    }
    bool atItem() const { return state == kAtItem; }
  };

  ExclusiveBidirectionalList() = default;
  ExclusiveBidirectionalList(const ExclusiveBidirectionalList&) = delete;
  ExclusiveBidirectionalList& operator=(const ExclusiveBidirectionalList&) = delete;

  T* head() const { return head_; }
  T* tail() const { return tail_; }
  std::uint32_t count() const { return count_; }
  bool empty() const { return count_ == 0; }

  Position begin() { return head_ ? Position{kAtItem, this, head_} : end(); }
  Position end() { return Position{kEnd, this, nullptr}; }

  Position find(T* item) {
    if (count_ != 0 && item && (link(item).next_ || link(item).prev_ || head_ == item))
      return Position{kAtItem, this, item};
    return Position{};
  }

  Position insert(Position pos, T* item) {
    Item& it = link(item);
    if (pos.state == kAtItem) {
      T* p = pos.item;
      Item& pl = link(p);
      if (p == head_) {
        pl.prev_ = item;
        it.next_ = p;
        head_ = item;
      } else {
        it.prev_ = pl.prev_;
        it.next_ = p;
        link(pl.prev_).next_ = item;
        pl.prev_ = item;
      }
    } else {
      if (count_ != 0) {
        link(tail_).next_ = item;
        it.prev_ = tail_;
      } else {
        head_ = item;
      }
      tail_ = item;
    }
    ++count_;
    return Position{kAtItem, this, item};
  }

  Position pushBack(T* item) { return insert(end(), item); }

  // pos must be at an item of this list (what find returned in state 3).
  Position erase(Position pos) {
    T* item = pos.item;
    Position next = pos;
    next.advance();
    Item& it = link(item);
    if (head_ == tail_) {
      head_ = tail_ = nullptr;
    } else {
      if (item == head_) {
        head_ = it.next_;
        link(head_).prev_ = nullptr;
      } else {
        link(it.prev_).next_ = it.next_;
      }
      if (item == tail_) {
        tail_ = it.prev_;
        link(tail_).next_ = nullptr;
      } else {
        link(it.next_).prev_ = it.prev_;
      }
    }
    it.next_ = it.prev_ = nullptr;
    --count_;
    return next;
  }

  // Unlinks the item when it is linked; does nothing otherwise.
  bool remove(T* item) {
    Position pos = find(item);
    if (!pos.atItem()) return false;
    erase(pos);
    return true;
  }

 private:
  template <typename>
  friend struct datacompile::Describe;
  static Item& link(T* item) { return *static_cast<Item*>(item); }

  T* head_ = nullptr;
  T* tail_ = nullptr;
  std::uint32_t count_ = 0;
};

}  // namespace cstl
