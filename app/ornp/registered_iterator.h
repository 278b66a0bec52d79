#pragma once

#include <cstdint>

namespace ornp::detail {

template <typename L, typename T>
class IteratorRegistry;

// A position in a handler list that can be registered with the list. While it
// is registered, erasing the item it stands on first steps it off that item
// (back for a forward walk, on for a reverse one), so the walk's next step
// reads the links of a handler that is still there. The registration lives in
// the iterator itself: a walk costs no allocation.
//
// L gives head(), tail(), detachIterator() and the static nextOf() and
// prevOf() of an item.
template <typename L, typename T>
class RegisteredIterator {
 public:
  enum State : std::uint32_t { kNull = 0, kEnd = 1, kBeforeFirst = 2, kAtItem = 3 };

  RegisteredIterator() = default;
  RegisteredIterator(State state, L* list, T* item) : state_(state), list_(list), item_(item) {}
  // A copy is a position only; it is never registered itself.
  RegisteredIterator(const RegisteredIterator& o) : state_(o.state_), list_(o.list_), item_(o.item_) {}
  RegisteredIterator& operator=(const RegisteredIterator& o) {
    if (registered_ && o.list_ != list_) list_->detachIterator(*this);
    state_ = o.state_;
    list_ = o.list_;
    item_ = o.item_;
    return *this;
  }
  ~RegisteredIterator() {
    if (registered_ && list_) list_->detachIterator(*this);
  }

  State state() const { return state_; }
  L* list() const { return list_; }
  T* item() const { return item_; }
  bool atItem() const { return state_ == kAtItem; }
  bool registered() const { return registered_; }
  T* operator->() const { return item_; }
  T& operator*() const { return *item_; }

  bool operator==(const RegisteredIterator& o) const { return item_ == o.item_ && state_ == o.state_; }

  RegisteredIterator& operator++() {
    if (state_ == kAtItem) {
      item_ = L::nextOf(item_);
      if (!item_) state_ = kEnd;
    } else if (state_ == kBeforeFirst) {
      item_ = list_->head();
      state_ = item_ ? kAtItem : kEnd;
    }
    return *this;
  }

  RegisteredIterator& operator--() {
    if (state_ == kAtItem) {
      item_ = L::prevOf(item_);
      if (!item_) state_ = kBeforeFirst;
    } else if (state_ == kEnd) {
      item_ = list_->tail();
      state_ = item_ ? kAtItem : kBeforeFirst;
    }
    return *this;
  }

 private:
  friend class IteratorRegistry<L, T>;

  State state_ = kNull;
  L* list_ = nullptr;
  T* item_ = nullptr;
  RegisteredIterator* regPrev_ = nullptr;
  RegisteredIterator* regNext_ = nullptr;
  bool registered_ = false;
  bool reverse_ = false;
};

// The forward and reverse iterators registered with one list.
template <typename L, typename T>
class IteratorRegistry {
 public:
  using It = RegisteredIterator<L, T>;

  IteratorRegistry() = default;
  IteratorRegistry(const IteratorRegistry&) = delete;
  IteratorRegistry& operator=(const IteratorRegistry&) = delete;

// Walks register iterators that live on their stack; the iterator's
// destructor takes the registration back, which the compiler cannot see.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
  void add(It& it, L* list, bool reverse) {
    if (it.registered_) it.list_->detachIterator(it);
    if (it.list_ != list) it = It(It::kNull, list, nullptr);
    It*& head = reverse ? reverse_ : forward_;
    it.regPrev_ = nullptr;
    it.regNext_ = head;
    if (head) head->regPrev_ = &it;
    head = &it;
    it.registered_ = true;
    it.reverse_ = reverse;
  }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

  void remove(It& it) {
    if (!it.registered_) return;
    It*& head = it.reverse_ ? reverse_ : forward_;
    if (it.regPrev_) {
      it.regPrev_->regNext_ = it.regNext_;
    } else {
      head = it.regNext_;
    }
    if (it.regNext_) it.regNext_->regPrev_ = it.regPrev_;
    it.regPrev_ = it.regNext_ = nullptr;
    it.registered_ = false;
  }

  // Called while the item is still linked, before it is taken out.
  void stepOff(T* item) {
    for (It* it = forward_; it; it = it->regNext_)
      if (it->state_ == It::kAtItem && it->item_ == item) --*it;
    for (It* it = reverse_; it; it = it->regNext_)
      if (it->state_ == It::kAtItem && it->item_ == item) ++*it;
  }

  // The list is going away: its iterators become null and forget it.
  void dropAll() {
    dropChain(forward_);
    dropChain(reverse_);
  }

  bool empty() const { return !forward_ && !reverse_; }

 private:
  static void dropChain(It*& head) {
    while (It* it = head) {
      head = it->regNext_;
      it->regPrev_ = it->regNext_ = nullptr;
      it->registered_ = false;
      it->state_ = It::kNull;
      it->list_ = nullptr;
      it->item_ = nullptr;
    }
  }

  It* forward_ = nullptr;
  It* reverse_ = nullptr;
};

// The named forward and reverse iterator types: the same position, registered
// with the matching half of the list's registry.
template <typename L, typename T, bool kReverse>
class DirectedIterator : public RegisteredIterator<L, T> {
 public:
  using Base = RegisteredIterator<L, T>;
  using Base::Base;
  DirectedIterator() = default;
  DirectedIterator(const Base& o) : Base(o) {}  // NOLINT: positions convert freely
  DirectedIterator& operator=(const Base& o) {
    Base::operator=(o);
    return *this;
  }
};

}  // namespace ornp::detail
