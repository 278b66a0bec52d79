/*
 * Tests four containers: a list whose links live inside its items, a growing pointer array, an
 * array whose capacity is set by hand, and a list that takes its nodes from a pool. The first list
 * never owns its items, so the tests unlink them before they go. The last is run against a small
 * pool that counts and limits allocations, which shows both the refusal path and that every node
 * is given back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/cstl/array_runtime.h"
#include "core/cstl/bidirectional_list.h"
#include "core/cstl/exclusive_bidirectional_list.h"
#include "core/cstl/ptr_array.h"

namespace {

// Declared ahead because the list type names Node, and Node in turn derives from that list's Item,
// which carries the links.
struct Node;
using List = cstl::ExclusiveBidirectionalList<Node>;
struct Node : List::Item {
  explicit Node(int v) : value(v) {}
  int value;
};

// Collects the values from head to tail by following positions until one is no longer at an item.
std::vector<int> walk(List& list) {
  std::vector<int> out;
  for (auto pos = list.begin(); pos.atItem(); pos.advance()) out.push_back(pos.item->value);
  return out;
}

TEST(ExclusiveListTest, PushBackAndWalkInOrder) {
  List list;
  EXPECT_EQ(list.begin().state, List::kEnd);
  Node a(1), b(2);
  list.pushBack(&a);
  EXPECT_EQ(list.head(), &a);
  EXPECT_EQ(list.tail(), &a);
  EXPECT_EQ(a.nextItem(), nullptr);
  EXPECT_EQ(a.prevItem(), nullptr);
  EXPECT_EQ(list.count(), 1u);
  list.pushBack(&b);
  EXPECT_EQ(walk(list), (std::vector<int>{1, 2}));
  // The nodes are declared after the list and so die before it; unlinking them keeps the list from
  // pointing at dead nodes.
  list.remove(&a);
  list.remove(&b);
}

TEST(ExclusiveListTest, EraseCases) {
  struct Case {
    const char* name;
    int items;
    int eraseIndex;
    std::vector<int> after;
    int nextValue;  // value at the returned position, -1 for end
  };
  const Case cases[] = {
      {"only item", 1, 0, {}, -1},
      {"head of three", 3, 0, {1, 2}, 1},
      {"middle of three", 3, 1, {0, 2}, 2},
      {"tail of three", 3, 2, {0, 1}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Node> nodes;
    nodes.reserve(c.items);
    List list;
    for (int i = 0; i < c.items; ++i) nodes.emplace_back(i);
    // Linked only once the vector is complete, because the list keeps addresses and a growing
    // vector would move the nodes.
    for (auto& n : nodes) list.pushBack(&n);
    Node& victim = nodes[c.eraseIndex];
    // erase returns the position after the victim: taking 0 out of 0, 1, 2 returns the position of
    // 1, and taking out the tail returns the end.
    auto next = list.erase(list.find(&victim));
    EXPECT_EQ(victim.nextItem(), nullptr);
    EXPECT_EQ(victim.prevItem(), nullptr);
    EXPECT_EQ(walk(list), c.after);
    if (c.nextValue < 0) {
      EXPECT_EQ(next.state, List::kEnd);
    } else {
      ASSERT_TRUE(next.atItem());
      EXPECT_EQ(next.item->value, c.nextValue);
    }
    // Whichever item is now first or last must not keep a link to the erased one.
    if (list.head()) {
      EXPECT_EQ(list.head()->prevItem(), nullptr);
    }
    if (list.tail()) {
      EXPECT_EQ(list.tail()->nextItem(), nullptr);
    }
    EXPECT_EQ(list.count(), c.after.size());
    // This includes the victim, already out of the list; remove just returns false for such an
    // item.
    for (auto& n : nodes) list.remove(&n);
  }
}

TEST(ExclusiveListTest, FindAndInsertBefore) {
  List list;
  Node a(1), b(2), c(3), loose(9);
  EXPECT_EQ(list.find(&a).state, List::kNone);
  list.pushBack(&a);
  EXPECT_EQ(list.find(&loose).state, List::kNone);
  EXPECT_EQ(list.find(&a).state, List::kAtItem);
  // Inserting before a gives 3, 1; the next insert before a gives 3, 2, 1.
  list.insert(list.find(&a), &c);   // before the head
  list.insert(list.find(&a), &b);   // before a non-head item
  EXPECT_EQ(walk(list), (std::vector<int>{3, 2, 1}));
  // A position before the first item holds no item; advancing it lands on the head.
  List::Position before{List::kBeforeFirst, &list, nullptr};
  before.advance();
  EXPECT_EQ(before.item, &c);
  EXPECT_FALSE(list.remove(&loose));
  list.remove(&a);
  list.remove(&b);
  list.remove(&c);
  EXPECT_TRUE(list.empty());
}

TEST(PtrArrayTest, GrowsByHundredAndKeepsOrder) {
  cstl::PtrArray array;
  // Only the addresses are used, so the values may stay unset.
  int items[201];
  EXPECT_TRUE(array.push(&items[0]));
  EXPECT_EQ(array.capacity(), 100);
  EXPECT_EQ(array.count(), 1);
  // The loop brings the count to 101, one more than the first 100 slots, which forces the second
  // step to 200.
  for (int i = 1; i <= 100; ++i) ASSERT_TRUE(array.push(&items[i]));
  EXPECT_EQ(array.capacity(), 200);
  for (int i = 0; i <= 100; ++i) ASSERT_EQ(array.at(i), &items[i]);
}

TEST(PtrArrayTest, RemoveAt) {
  cstl::PtrArray array;
  int a, b, c;
  array.push(&a);
  array.push(&b);
  array.push(&c);
  // Index 3 equals the count and is already out of range.
  EXPECT_FALSE(array.removeAt(3));
  EXPECT_FALSE(array.removeAt(-1));
  EXPECT_EQ(array.count(), 3);
  EXPECT_TRUE(array.removeAt(0));
  EXPECT_EQ(array.count(), 2);
  EXPECT_EQ(array.capacity(), 100);
  // The later pointers move down one place, and the capacity stays.
  EXPECT_EQ(array.at(0), &b);
  EXPECT_EQ(array.at(1), &c);
}

TEST(ArrayRuntimeTest, SetCapacityKeepsShrinksAndFrees) {
  cstl::ArrayRuntime<int*> array(mem::getSystemDefaultPool());
  int v[4];
  EXPECT_TRUE(array.setCapacity(4, mem::PoolRef::null(), 0));
  for (int& x : v) EXPECT_TRUE(array.pushBack(&x));
  // A full array refuses the item; only setCapacity makes room.
  EXPECT_FALSE(array.pushBack(&v[0]));
  int* block = nullptr;
  block = reinterpret_cast<int*>(array.items());
  EXPECT_TRUE(array.setCapacity(4, mem::PoolRef::null(), 0));
  // Asking for the capacity it already has must not move the block.
  EXPECT_EQ(reinterpret_cast<int*>(array.items()), block);
  EXPECT_TRUE(array.setCapacity(2, mem::PoolRef::null(), 0));
  // Shrinking below the count drops the items at the end and keeps the first two.
  EXPECT_EQ(array.count(), 2u);
  EXPECT_EQ(array[0], &v[0]);
  EXPECT_EQ(array[1], &v[1]);
  EXPECT_TRUE(array.setCapacity(0, mem::PoolRef::null(), 0));
  EXPECT_EQ(array.count(), 0u);
  EXPECT_EQ(array.capacity(), 0u);
  EXPECT_EQ(array.items(), nullptr);
}

TEST(ArrayRuntimeTest, ArraysOfArraysCopyTheirElements) {
  using Inner = cstl::ArrayRuntime<int*>;
  cstl::ArrayRuntime<Inner> outer(mem::getSystemDefaultPool());
  int x, y;
  Inner inner(mem::getSystemDefaultPool());
  inner.setCapacity(2, mem::PoolRef::null(), 0);
  inner.pushBack(&x);
  inner.pushBack(&y);
  outer.setCapacity(1, mem::PoolRef::null(), 0);
  outer.pushBack(inner);
  // Growing from 1 to 3 must carry the inner array over with both its pointers.
  outer.setCapacity(3, mem::PoolRef::null(), 0);
  ASSERT_EQ(outer.count(), 1u);
  EXPECT_EQ(outer[0].count(), 2u);
  EXPECT_EQ(outer[0][1], &y);
  // The stored copy has its own buffer, so the two arrays never share one to free.
  EXPECT_NE(outer[0].items(), inner.items());
}

}  // namespace

namespace {

// Gives nodes until its budget is spent; counts what is still out.
class BudgetPool : public mem::Pool {
 public:
  explicit BudgetPool(int budget) : Pool("budget"), budget(budget) {}
  const char* getClassName() const override { return "test::BudgetPool"; }
  // The pool deletes itself, so it has to be created with new.
  void destroy(std::uint32_t) override { delete this; }
  int budget;
  int live = 0;

 protected:
  void* doAllocate(std::size_t size, std::size_t, mem::CodeAddress, std::uint32_t) override {
    // Freeing lowers live but does not refill the budget; a test that wants more nodes sets the
    // budget again.
    if (budget == 0) return nullptr;
    --budget;
    ++live;
    return std::malloc(size);
  }
  void* doReallocate(void*, std::size_t, std::size_t, mem::CodeAddress, std::uint32_t) override { return nullptr; }
  void doFree(void* block, mem::CodeAddress, std::uint32_t) override {
    --live;
    std::free(block);
  }
};

TEST(BidirectionalListTest, NodesComeFromTheListsPoolAndGoBackToIt) {
  auto* pool = new BudgetPool(2);
  // ref outlives the list's block, so the pool can still be asked for its live count after the
  // list is gone.
  mem::PoolRef ref(pool);
  {
    cstl::BidirectionalList<int*> list(ref);
    int a = 1, b = 2, c = 3;
    EXPECT_TRUE(list.pushBack(&a));
    EXPECT_TRUE(list.pushBack(&b));
    EXPECT_FALSE(list.pushBack(&c));  // the pool refuses: the list stays as it was
    EXPECT_EQ(list.count(), 2u);
    EXPECT_EQ(pool->live, 2);
    std::vector<int> values;
    for (int* v : list) values.push_back(*v);
    EXPECT_EQ(values, (std::vector<int>{1, 2}));
    EXPECT_EQ(list.head()->next, list.tail());
    EXPECT_EQ(list.tail()->prev, list.head());
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.begin(), list.end());
    EXPECT_EQ(pool->live, 0);
    // Allows one more node, left in the list on purpose so that its destructor has something to
    // free.
    pool->budget = 1;
    EXPECT_TRUE(list.pushBack(&c));
  }
  EXPECT_EQ(pool->live, 0);  // the destructor frees what is left
}

}  // namespace
