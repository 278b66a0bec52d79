/*
 * Checks that intrusive reference counts follow RefPtr copies, moves and resets, and that the last
 * release calls deleteThis exactly once.
 */
#include "core/cstl/ref_object.h"

#include <gtest/gtest.h>

namespace {

struct Counted : cstl::RefObject {
  explicit Counted(int* deleted) : deleted_(deleted) {}
  ~Counted() override { ++*deleted_; }
  int* deleted_;
};

TEST(RefObjectTest, StartsAtZeroAndTheLastReleaseDeletes) {
  int deleted = 0;
  auto* o = new Counted(&deleted);
  EXPECT_EQ(o->refCount(), 0);
  // addRef returns the count from before the increment.
  EXPECT_EQ(o->addRef(), 0);
  EXPECT_EQ(o->refCount(), 1);
  o->release();
  EXPECT_EQ(deleted, 1);
}

TEST(RefPtrTest, CountsAndSelfAssignment) {
  int deleted = 0;
  auto* o = new Counted(&deleted);
  {
    cstl::RefPtr<Counted> a(o);
    EXPECT_EQ(o->refCount(), 1);
    // Assigning the object already held must not let its count reach zero on the way, which would
    // delete it.
    a = o;
    EXPECT_EQ(o->refCount(), 1);
    cstl::RefPtr<Counted> b = a;
    EXPECT_EQ(o->refCount(), 2);
    cstl::RefPtr<cstl::RefObject> base = b;
    EXPECT_EQ(o->refCount(), 3);
    b = nullptr;
    EXPECT_EQ(o->refCount(), 2);
    // The move hands over the reference of `a`, so `base` and `moved` make up the two.
    cstl::RefPtr<Counted> moved = std::move(a);
    EXPECT_FALSE(a);
    EXPECT_EQ(o->refCount(), 2);
  }
  EXPECT_EQ(deleted, 1);
}

// An object placed elsewhere replaces deleteThis and is not freed to the default pool.
struct Static : cstl::RefObject {
  int deletes = 0;
  void deleteThis() override { ++deletes; }
};

TEST(RefObjectTest, OverriddenDeleteThisIsUsed) {
  Static s;
  cstl::RefPtr<Static> p(&s);
  p.reset();
  EXPECT_EQ(s.deletes, 1);
}

}  // namespace
