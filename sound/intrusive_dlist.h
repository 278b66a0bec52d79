#pragma once

#include <cstdint>
#include <tuple>

#include "datacompile/type/describe.h"

// Doubly linked lists through links inside their members. One marker value
// ends the list in both directions and fills an empty list's {head, tail};
// a member whose links are {null, null} is in no list.
namespace sound {

// The tag of an item that is a type's only link of its kind.
struct Dummy {
  static constexpr const char* kRttiName = "sound::Dummy";
};

inline constexpr std::uintptr_t kListEnd = 0xdeadbeef;

// The links of a T in one list; T derives from it. Described from outside,
// so that T does not take the item's type name and arguments for its own.
template <typename T, typename Tag = Dummy>
struct IntrusiveDListItem {
  IntrusiveDListItem* next = nullptr;
  IntrusiveDListItem* prev = nullptr;

  bool isLinked() const { return next != nullptr; }
  T* owner() { return static_cast<T*>(this); }
};

// A list of Node, which has members `next` and `prev` of type Node*.
template <typename Node>
class IntrusiveDList {
 public:
  static constexpr const char* kRttiName = "sound::IntrusiveDList";
  using RttiArguments = std::tuple<Node>;
  template <typename F>
  static void fields(F& f) {
    f(datacompile::runtime(&IntrusiveDList::head_), datacompile::runtime(&IntrusiveDList::tail_));
  }
  // Loaded lists are emptied, whatever the image held.
  static constexpr unsigned kPassBit = 0;
  static void pass(IntrusiveDList* list) { list->reset(); }

  static Node* end() { return reinterpret_cast<Node*>(kListEnd); }

  bool empty() const { return head_ == end(); }
  Node* first() const { return head_; }
  Node* last() const { return tail_; }
  static Node* nextOf(const Node* n) { return n->next; }

  void append(Node* n) {
    n->next = end();
    n->prev = tail_;
    if (tail_ == end())
      head_ = n;
    else
      tail_->next = n;
    tail_ = n;
  }
  // n must be in this list.
  void remove(Node* n) {
    if (n->prev == end())
      head_ = n->next;
    else
      n->prev->next = n->next;
    if (n->next == end())
      tail_ = n->prev;
    else
      n->next->prev = n->prev;
    n->next = nullptr;
    n->prev = nullptr;
  }
  // Moves every member of other to the end of this list.
  void appendList(IntrusiveDList& other) {
    if (other.empty()) return;
    other.head_->prev = tail_;
    if (tail_ == end())
      head_ = other.head_;
    else
      tail_->next = other.head_;
    tail_ = other.tail_;
    other.reset();
  }
  // Takes every member out, leaving its links {null, null}.
  void clear() {
    for (Node* n = head_; n != end();) {
      Node* next = n->next;
      n->next = nullptr;
      n->prev = nullptr;
      n = next;
    }
    reset();
  }
  void reset() {
    head_ = end();
    tail_ = end();
  }

 private:
  Node* head_ = end();
  Node* tail_ = end();
};

}  // namespace sound

namespace datacompile {

template <typename T, typename Tag>
struct Describe<sound::IntrusiveDListItem<T, Tag>> {
  using Item = sound::IntrusiveDListItem<T, Tag>;
  static constexpr const char* kRttiName = "sound::IntrusiveDListItem";
  using RttiArguments = std::tuple<T, Tag>;
  // Links are the running system's: empty in an image.
  template <typename F>
  static void fields(F& f) {
    f(runtime(&Item::next), runtime(&Item::prev));
  }
};

}  // namespace datacompile
