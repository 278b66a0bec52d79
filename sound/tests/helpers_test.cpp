#include <gtest/gtest.h>

#include <vector>

#include "sound/intrusive_dlist.h"
#include "sound/lock_free_stack.h"

namespace {

struct Node {
  int value;
  std::uint32_t reserved = 0;
  Node* next = nullptr;
};

TEST(LockFreeStack, PopsNewestFirstAndDetachesWhole) {
  sound::TypedLockFreeStack<Node> s;
  Node n[3] = {{1}, {2}, {3}};
  EXPECT_EQ(s.pop(), nullptr);
  for (Node& x : n) s.push(&x);
  EXPECT_EQ(s.pop(), &n[2]);
  s.push(&n[2]);
  Node* chain = s.detachAll();
  EXPECT_TRUE(s.empty());
  std::vector<int> seen;
  for (Node* x = chain; x; x = x->next) seen.push_back(x->value);
  EXPECT_EQ(seen, (std::vector<int>{3, 2, 1}));
  // A chain goes on whole, its first node on top.
  n[0].next = &n[1];
  s.pushChain(&n[0], &n[1]);
  EXPECT_EQ(s.pop(), &n[0]);
  EXPECT_EQ(s.pop(), &n[1]);
  EXPECT_EQ(s.pop(), nullptr);
}

struct Item : sound::IntrusiveDListItem<Item> {
  explicit Item(int v) : value(v) {}
  int value;
};
using List = sound::IntrusiveDList<sound::IntrusiveDListItem<Item>>;

std::vector<int> values(const List& l) {
  std::vector<int> out;
  for (auto* i = l.first(); i != List::end(); i = List::nextOf(i)) out.push_back(i->owner()->value);
  return out;
}

TEST(IntrusiveDList, MarkerEndsAndEmptiesTheList) {
  List l;
  EXPECT_TRUE(l.empty());
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(l.first()), 0xdeadbeefu);
  Item a(1), b(2), c(3);
  EXPECT_FALSE(a.isLinked());
  l.append(&a);
  l.append(&b);
  l.append(&c);
  EXPECT_EQ(values(l), (std::vector<int>{1, 2, 3}));
  l.remove(&b);
  EXPECT_EQ(b.next, nullptr);
  EXPECT_EQ(b.prev, nullptr);
  EXPECT_EQ(values(l), (std::vector<int>{1, 3}));
  List other;
  other.append(&b);
  l.appendList(other);
  EXPECT_TRUE(other.empty());
  EXPECT_EQ(values(l), (std::vector<int>{1, 3, 2}));
  EXPECT_EQ(l.last(), &b);
  l.clear();
  EXPECT_TRUE(l.empty());
  EXPECT_FALSE(a.isLinked());
}

}  // namespace
