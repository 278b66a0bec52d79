/*
 * Checks the allocation entry points, pool reference counting, the global new and delete
 * operators, delete capture scopes and the resources holder. Most tests build a heap pool over
 * malloc that counts the calls reaching its hooks, act through the mem functions, then read the
 * counters to see whether a request got through and with which kind. The fixture's reference keeps
 * that pool alive, so the counters may be read only while a reference remains. The capture tests
 * rely on an open scope parking a deleted block until it is released, displaced or abandoned.
 */
#include "core/mem/allocation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/mem/pool_resources_holder.h"

namespace {

// A pool over malloc that counts what reaches it.
class CountingPool : public mem::Pool {
 public:
  explicit CountingPool(const char* name = "counting") : Pool(name) {}
  const char* getClassName() const override { return "test::CountingPool"; }

  int allocations = 0;
  int reallocations = 0;
  int frees = 0;
  std::uint32_t lastKind = 0;
  // Addresses in the order they came back, for comparison only: the memory behind them is already
  // freed.
  std::vector<void*> freed;

 protected:
  // The alignment argument is not used, so a block has whatever alignment malloc gives.
  void* doAllocate(std::size_t size, std::size_t, mem::CodeAddress, std::uint32_t kind) override {
    ++allocations;
    lastKind = kind;
    return std::malloc(size);
  }
  void* doReallocate(void* block, std::size_t size, std::size_t, mem::CodeAddress, std::uint32_t kind) override {
    ++reallocations;
    lastKind = kind;
    return std::realloc(block, size);
  }
  void doFree(void* block, mem::CodeAddress, std::uint32_t kind) override {
    ++frees;
    lastKind = kind;
    freed.push_back(block);
    std::free(block);
  }
};

// Counting pools the tests create with new: the last release deletes them.
class HeapCountingPool : public CountingPool {
 public:
  using CountingPool::CountingPool;
  // Runs when the last reference goes, so a pool of this class must come from new and must not be
  // touched after that.
  void destroy(std::uint32_t) override { delete this; }
};

// A fresh heap pool held by the returned reference, and a view of its counters.
struct PoolFixture {
  // Declared before pool, which is initialised from it; swapping the two would read an
  // unconstructed reference.
  mem::PoolRef ref{new HeapCountingPool};
  CountingPool& pool = static_cast<CountingPool&>(*ref.get());
};

struct Tracked {
  // Shared by all tests in the process, so a test resets it before counting.
  static int destroyed;
  int value = 7;
  ~Tracked() { ++destroyed; }
};
int Tracked::destroyed = 0;

TEST(PoolTest, IdsAreUniqueAndNamesAreCutTo47Characters) {
  CountingPool a("a");
  CountingPool b(nullptr);
  EXPECT_GE(a.id(), 1u);
  // Holds only while no other pool is constructed between a and b.
  EXPECT_EQ(b.id(), a.id() + 1);
  EXPECT_STREQ(b.name(), "");
  std::string sixty(60, 'x');
  CountingPool c(sixty.c_str());
  EXPECT_EQ(std::string(c.name()), std::string(47, 'x'));
}

TEST(PoolTest, EntryPointsHandleNullAndZero) {
  PoolFixture f;
  CountingPool& pool = f.pool;
  mem::PoolRef& ref = f.ref;
  // A zero size is answered with null before doAllocate runs, so the counter stays 0.
  EXPECT_EQ(mem::allocate(0, mem::kPool, 0, ref), nullptr);
  EXPECT_EQ(pool.allocations, 0);

  EXPECT_EQ(pool.reallocate(nullptr, 0, 16, 0, mem::kKindRaw), nullptr);
  EXPECT_EQ(pool.allocations, 0);

  // Reallocating null is an allocation: it shows up in allocations, not in reallocations.
  void* p = pool.reallocate(nullptr, 32, 16, 0, mem::kKindRaw);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(pool.allocations, 1);

  // Size 0 turns the reallocation into a free of p, and null here means success, not failure.
  EXPECT_EQ(pool.reallocate(p, 0, 16, 0, mem::kKindRaw), nullptr);
  EXPECT_EQ(pool.frees, 1);

  pool.free(nullptr, 0, mem::kKindRaw);
  EXPECT_EQ(pool.frees, 1);

  // 1 << 32 does not fit in 32 bits and is refused ahead of the hook, so allocations is still 1.
  EXPECT_EQ(pool.allocate(std::size_t{1} << 32, 16, 0, mem::kKindRaw), nullptr);
  EXPECT_EQ(pool.allocations, 1);
}

TEST(PoolTest, ArrayAndObjectKindsReachThePool) {
  PoolFixture f;
  CountingPool& pool = f.pool;
  mem::PoolRef& ref = f.ref;
  void* o = mem::allocate(8, mem::kPool, 0, ref);
  EXPECT_EQ(pool.lastKind, mem::kKindObject);
  void* a = mem::allocateArray(8, mem::kPool, 0, ref);
  EXPECT_EQ(pool.lastKind, mem::kKindArray);
  pool.free(o, 0, mem::kKindObject);
  pool.free(a, 0, mem::kKindArray);
  // An overflowing count asks for 0xFFFFFFFF bytes, which no pool can give with its overhead.
  EXPECT_EQ(mem::arrayBytes(0x80000000u, 4), 0xFFFFFFFFu);
  EXPECT_EQ(mem::allocateArray(mem::arrayBytes(0x80000000u, 4), mem::kPool, 0, mem::getSystemDefaultPool()), nullptr);
  // The throwing forms turn the null that a zero size yields into std::bad_alloc.
  EXPECT_THROW(mem::allocateOrThrow(0, mem::kPool, 0, ref), std::bad_alloc);
  try {
    mem::allocateArrayOrThrow(0, mem::kPool, 0, ref);
  } catch (const std::bad_alloc& e) {
    EXPECT_STREQ(e.what(), "bad allocation");
  }
}

TEST(PoolRefTest, CountsCopiesAndSelfAssignment) {
  PoolFixture f;
  CountingPool& pool = f.pool;
  // The move hands the count over without raising it, so a is the sole holder and pool stays valid
  // through a.
  mem::PoolRef a = std::move(f.ref);
  EXPECT_TRUE(a.isUnique());
  {
    mem::PoolRef b = a;
    EXPECT_EQ(pool.refCount(), 2);
    EXPECT_FALSE(a.isUnique());
    EXPECT_TRUE(a == b);
  }
  EXPECT_EQ(pool.refCount(), 1);
  mem::PoolRef& self = a;
  // With a single holder, releasing the old pool before taking the new one would drop the count
  // from 1 to 0 and delete the pool.
  a = self;
  EXPECT_EQ(pool.refCount(), 1);
  EXPECT_FALSE(mem::PoolRef::null());
  EXPECT_FALSE(mem::PoolRef::null().isUnique());
  // Deletes the pool; the local reference to it dangles from here on.
  a.reset();
}

TEST(GlobalOperatorsTest, NewOfSizeZeroGivesADistinctBlock) {
  void* a = ::operator new(0);
  void* b = ::operator new[](0, std::nothrow);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_NE(a, b);
  ::operator delete(a);
  ::operator delete[](b);
  // The size is smaller than the alignment, so the 64 has to come from the alignment argument. The
  // matching aligned delete is needed to free it.
  void* p = ::operator new(24, std::align_val_t{64});
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 64, 0u);
  ::operator delete(p, std::align_val_t{64});
  auto* q = new int[4];
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(q) % 16, 0u);
  delete[] q;
}

TEST(DeleteCaptureScopeTest, DeleteReturnsTheBlockToItsOwnPool) {
  PoolFixture f;
  CountingPool& pool = f.pool;
  mem::PoolRef& ref = f.ref;
  Tracked::destroyed = 0;
  auto* t = new (MEM_NEW_IN(ref)) Tracked;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->value, 7);
  mem::deleteFromPool(t, ref, 0);
  EXPECT_EQ(Tracked::destroyed, 1);
  EXPECT_EQ(pool.frees, 1);
  EXPECT_EQ(pool.lastKind, mem::kKindObject);
  // Only the address is compared; the object is gone.
  EXPECT_EQ(pool.freed.back(), static_cast<void*>(t));

  auto* arr = new (MEM_NEW_IN(ref)) Tracked[3];
  mem::deleteArrayFromPool(arr, ref, 0);
  // One from the single object plus three array elements. The block address is not compared, since
  // an array with a destructor may keep its element count in front of the first element.
  EXPECT_EQ(Tracked::destroyed, 4);
  EXPECT_EQ(pool.frees, 2);
  EXPECT_EQ(pool.lastKind, mem::kKindArray);
}

TEST(DeleteCaptureScopeTest, SecondDeleteInOneScopeFreesTheFirstToTheDefaultPool) {
  PoolFixture f;
  CountingPool& pool = f.pool;
  mem::PoolRef& ref = f.ref;
  // The first block really came from the default pool, so handing it there is right.
  int* first = new int(1);
  auto* second = new (MEM_NEW_IN(ref)) int(2);
  {
    mem::DeleteCaptureScope scope;
    delete first;
    EXPECT_EQ(scope.parkedBlock(), first);
    // The scope holds one block, so parking second pushes first out to the default pool.
    delete second;
    EXPECT_EQ(scope.parkedBlock(), second);
    scope.releaseTo(0, ref);
    EXPECT_FALSE(scope.hasParkedBlock());
  }
  // Only second reached this pool; a count of 2 would mean first was sent here as well.
  EXPECT_EQ(pool.frees, 1);
  EXPECT_EQ(pool.freed.back(), static_cast<void*>(second));
}

TEST(DeleteCaptureScopeTest, ScopeClosedWithoutReleaseLeavesTheBlockAllocated) {
  PoolFixture f;
  CountingPool& pool = f.pool;
  mem::PoolRef& ref = f.ref;
  auto* p = new (MEM_NEW_IN(ref)) int(5);
  {
    mem::DeleteCaptureScope scope;
    delete p;
    EXPECT_TRUE(scope.hasParkedBlock());
  }
  // Closing the scope drops the parked block without freeing it, so the test must return it by
  // hand or leak it.
  EXPECT_EQ(pool.frees, 0);
  pool.free(p, 0, mem::kKindObject);  // still ours to return
}

TEST(DeleteCaptureScopeTest, NestedScopeHandsOnTheEnclosingParkedBlock) {
  PoolFixture f;
  CountingPool& outerPool = f.pool;
  mem::PoolRef& ref = f.ref;
  auto* p = new (MEM_NEW_IN(ref)) int(1);
  mem::DeleteCaptureScope outer;
  mem::deallocate(p, ref, 0, mem::kKindObject);
  EXPECT_TRUE(outer.hasParkedBlock());
  {
    // Opening a nested scope empties the outer one: its block goes to the pool named in
    // deallocate, so frees is 1 before either scope closes.
    mem::DeleteCaptureScope inner;
    EXPECT_FALSE(outer.hasParkedBlock());
    EXPECT_EQ(outerPool.frees, 1);
  }
}

// The pools of a chain share one holder; the host block goes back only after both are gone.
TEST(PoolResourcesHolderTest, HostBlockIsFreedAfterBothPoolsAreDestroyed) {
  PoolFixture f;
  CountingPool& host = f.pool;
  mem::PoolRef& hostRef = f.ref;
  using Holder = mem::detail::PRH_SingleAllocationFromHostPool;
  // The holder sits at offset 0 and must fit in 64 bytes, a starts at 64 and b right after a.
  constexpr std::size_t kSize = sizeof(Holder) + 2 * sizeof(CountingPool) + 64;
  void* block = host.allocate(kSize, 16, 0, mem::kKindWrapperHeader);
  auto* bytes = static_cast<unsigned char*>(block);
  auto* holder = new (bytes) Holder(block, hostRef, mem::kKindWrapperHeader);
  auto* a = new (bytes + 64) CountingPool("a");
  auto* b = new (bytes + 64 + sizeof(CountingPool)) CountingPool("b");
  a->setResourcesHolder(holder);
  b->setResourcesHolder(holder);
  // Each setResourcesHolder call added one reference.
  EXPECT_EQ(holder->refCount(), 2);
  {
    mem::PoolRef ra(a);
    mem::PoolRef rb(b);
    // Destroys a and drops the holder to one reference. The host block must survive, because b
    // still lives in it; rb going out of scope then frees it.
    ra.reset();
    EXPECT_EQ(host.frees, 0);
  }
  EXPECT_EQ(host.frees, 1);
  EXPECT_EQ(host.freed.back(), block);
  EXPECT_EQ(host.lastKind, mem::kKindWrapperHeader);
  // The holder's own reference to the host is gone too, leaving the fixture's.
  EXPECT_EQ(host.refCount(), 1);
}

}  // namespace

namespace {

// A pool whose free deletes an object of its own bookkeeping.
class BookkeepingPool : public HeapCountingPool {
 public:
  using HeapCountingPool::HeapCountingPool;

 protected:
  void doFree(void* block, mem::CodeAddress addr, std::uint32_t kind) override {
    // Runs while the test's scope is open. If this delete were captured, it would be parked and
    // hasParkedBlock would be true after releaseTo.
    delete new int(0);
    HeapCountingPool::doFree(block, addr, kind);
  }
};

TEST(DeleteCaptureScopeTest, DeletesInsideThePoolsFreeAreNotCaptured) {
  mem::PoolRef ref(new BookkeepingPool);
  auto* p = new (MEM_NEW_IN(ref)) int(3);
  mem::DeleteCaptureScope scope;
  delete p;
  scope.releaseTo(0, ref);
  EXPECT_FALSE(scope.hasParkedBlock());
}

}  // namespace
