/*
 * Checks the name table through the handles that use it: names fold to one entry, entries count
 * their handles, and data registered under a name stays until the last handle lets go. Most tests
 * run on a fixture that supplies the table and collects its reports, and two derived fixtures
 * change the root folder or the number of nodes. Registering, aliasing and replacing all act on
 * the same table a handle looks through, so the order of calls inside a test is part of what it
 * checks. The tree behind the table is compared with a sorted map.
 */
#include "datamng/ext_pointer_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "datamng/do_nothing_pool.h"
#include "datamng/ext_pointer_data.h"
#include "datamng/ext_pointer_entry.h"
#include "datamng/tests/datamng_fixture.h"
#include "core/mem/allocation.h"

namespace {

using datamng::ExtPointerData;
using datamng::ExtPointerTable;
using datamngtest::CountingPool;

class NameTableTest : public datamngtest::DatamngTest {};

mem::PoolRef doNothing() { return mem::PoolRef(datamng::getDoNothingPool()); }

TEST_F(NameTableTest, EveryFormOfANameSharesOneEntry) {
  ExtPointerData a("Textures/Car.dds"), b("textures\\car.DDS");
  ASSERT_NE(a.entry(), nullptr);
  // Case and slash direction do not tell names apart, so both handles count on one entry.
  EXPECT_EQ(a.entry(), b.entry());
  EXPECT_EQ(a.entry()->refCount(), 2u);
  EXPECT_EQ(table().nodeCount(), 1u);
  // The entry keeps the spelling that created it, so b reports a's form and not its own.
  EXPECT_STREQ(b.getName(), "Textures/Car.dds");
  // A copied handle adds a reference to the entry, which raises the count from 2 to 3.
  ExtPointerData c(b);
  EXPECT_EQ(a.entry()->refCount(), 3u);
}

TEST_F(NameTableTest, TheLastReleaseUnloadsAndANewHandleFindsNothing) {
  auto* pool = new CountingPool;
  mem::PoolRef ref(pool);
  void* data = pool->allocate(32, 16, 0, mem::kKindRaw);
  ASSERT_TRUE(ExtPointerTable::registerStatic("mesh.geom", data, 32, ref));
  ExtPointerData a("mesh.geom"), b("MESH.GEOM");
  EXPECT_EQ(a.get(), data);
  EXPECT_EQ(a.getSize(), 32u);
  // One of two references goes; the block must survive because a still holds the entry.
  b.setName(nullptr);
  EXPECT_EQ(a.get(), data);
  EXPECT_EQ(pool->live, 1);
  a.setName("mesh.geom");  // binding the same name again keeps the data
  EXPECT_EQ(pool->live, 1);
  a.setName(nullptr);
  EXPECT_EQ(pool->live, 0);
  // The last release freed the block, so binding the name again yields a handle without data
  // rather than a stale pointer.
  ExtPointerData c("mesh.geom");
  EXPECT_EQ(c.get(), nullptr);
  EXPECT_FALSE(c.isResolved());
  EXPECT_EQ(c.getSize(), 0u);
}

TEST_F(NameTableTest, AnAliasBeatsAReplacementAndTheOwnBlock) {
  int own = 1, aliased = 2, replaced = 3;
  ASSERT_TRUE(ExtPointerTable::registerStatic("aliased", &aliased, 4, doNothing()));
  ASSERT_TRUE(ExtPointerTable::registerStatic("replaced", &replaced, 4, doNothing()));
  ExtPointerData h("own");
  // The replacement is set before "own" has data of its own. Registering that data afterwards must
  // not displace it.
  table().setReplacement("own", "replaced", false);
  ASSERT_TRUE(ExtPointerTable::registerStatic("own", &own, 4, doNothing()));
  EXPECT_EQ(h.get(), &replaced);
  table().setAlias("own", "aliased", false);
  EXPECT_EQ(h.get(), &aliased);
  table().setAlias("own", "OWN", false);  // the own name clears the alias
  EXPECT_EQ(h.get(), &replaced);
  // Passing the name itself clears a replacement just as it clears an alias, and the own block
  // shows again.
  table().setReplacement("own", "own", false);
  EXPECT_EQ(h.get(), &own);
}

TEST_F(NameTableTest, ALoopOfAliasesResolvesToNothing) {
  ExtPointerData a("a"), b("b");
  // a leads to b and b back to a, so following the names would never end; the lookup has to notice
  // this, return null and report it.
  table().setAlias("a", "b", false);
  table().setAlias("b", "a", false);
  EXPECT_EQ(a.get(), nullptr);
  EXPECT_FALSE(b.isResolved());
  EXPECT_NE(reports.text().find("form a loop"), std::string::npos) << reports.text();
}

TEST_F(NameTableTest, StaticHandlesPointAtTheirData) {
  int x = 7;
  ExtPointerData s;
  // A static handle holds the address directly: it has no name and adds no node to the table.
  s.setStatic(&x);
  EXPECT_EQ(s.get(), &x);
  EXPECT_TRUE(s.isResolved());
  EXPECT_EQ(s.getName(), nullptr);
  EXPECT_EQ(table().nodeCount(), 0u);
  ExtPointerData none;
  EXPECT_EQ(none.get(), nullptr);
  EXPECT_FALSE(none.isResolved());
}

TEST_F(NameTableTest, AStaticObjectWithTheDoNothingPoolStaysUntouched) {
  // The object lives on the stack, so a real free would be an error. The pool that does nothing
  // lets the last handle go without touching it.
  struct Font {
    int glyphs = 96;
  } font;
  ASSERT_TRUE(ExtPointerTable::registerStatic("fonts/main.font", &font, sizeof font, doNothing()));
  {
    ExtPointerData h("fonts\\MAIN.font");
    EXPECT_EQ(h.get(), &font);
    EXPECT_TRUE(table().isResolved("fonts/main.font"));
  }
  // The handle died with the scope, and the name lost its data with it although the font still
  // exists.
  EXPECT_FALSE(table().isResolved("fonts/main.font"));
  EXPECT_EQ(font.glyphs, 96);
}

TEST_F(NameTableTest, RegisteringWithoutMemoryLeavesTheNameUnresolved) {
  std::vector<void*> taken;
  mem::PoolRef common = datamng::getCommonPool();
  // Halving from 1 MiB down to 8 bytes, and repeating each size until it fails, uses up the
  // remainders that larger requests leave behind.
  for (std::size_t size = 1 << 20; size >= 8; size /= 2) {
    while (void* p = common->allocate(size, 8, 0, mem::kKindRaw)) taken.push_back(p);
  }
  int x = 1;
  EXPECT_FALSE(ExtPointerTable::registerStatic("full.dat", &x, 4, doNothing()));
  EXPECT_NE(reports.text().find("\"full.dat\": no memory"), std::string::npos) << reports.text();
  // The memory goes back before the last checks, so the name is still unresolved when memory is
  // available again.
  for (void* p : taken) common->free(p, 0, mem::kKindRaw);
  EXPECT_FALSE(table().isResolved("full.dat"));
  EXPECT_EQ(x, 1);
}

class RootFolderTest : public datamngtest::DatamngTest {
 protected:
  // The folder is given with a backslash, yet the paths built from it below use a forward slash.
  const char* rootFolder() const override { return "data\\"; }
};

TEST_F(RootFolderTest, NamesGainAndLoseTheFolder) {
  char path[vel::path::kMaxPath];
  ASSERT_TRUE(table().addRootFolder("a/b.tex", path));
  EXPECT_STREQ(path, "data/a/b.tex");
  // A name of kMaxPath characters has no room left for the folder and the terminator, so it is
  // refused.
  EXPECT_FALSE(table().addRootFolder(std::string(vel::path::kMaxPath, 'x').c_str(), path));
  // The folder must match as a whole first component, in any case and followed by a separator.
  // Repeated separators after it are skipped, and the rest keeps its own slashes. "database/x" and
  // a bare "data" are therefore not under it.
  struct Case {
    const char* path;
    bool under;
    const char* rest;
  } cases[] = {
      {"data/a/b.tex", true, "a/b.tex"},  {"Data\\\\a\\b.tex", true, "a\\b.tex"},
      {"DATA/x", true, "x"},              {"mydata/a", false, ""},
      {"database/x", false, ""},          {"a/data/x", false, ""},
      {"data", false, ""},                {"dat", false, ""},
  };
  for (const Case& c : cases) {
    char rest[vel::path::kMaxPath] = "";
    EXPECT_EQ(table().stripRootFolder(c.path, rest, sizeof rest), c.under) << c.path;
    if (c.under) {
      EXPECT_STREQ(rest, c.rest) << c.path;
    }
  }
  // Four bytes hold "abc" and its terminator exactly; "abcd" would need five.
  char small[4];
  EXPECT_FALSE(table().stripRootFolder("data/abcd", small, sizeof small));
  EXPECT_TRUE(table().stripRootFolder("data/abc", small, sizeof small));
}

TEST_F(NameTableTest, WithoutARootFolderPathsAreNames) {
  char path[vel::path::kMaxPath];
  ASSERT_TRUE(table().addRootFolder("a/b.tex", path));
  EXPECT_STREQ(path, "a/b.tex");
  ASSERT_TRUE(table().stripRootFolder("x\\y", path, sizeof path));
  EXPECT_STREQ(path, "x\\y");
}

// Heights and balances as stored agree with the tree, which is ordered and balanced.
int checkSubtree(const ExtPointerTable::Node* n, const char* low, const char* high, std::uint32_t* count) {
  // An empty subtree has height 0, so a leaf has height 1 and balance 0.
  if (!n) return 0;
  ++*count;
  // The bounds come from every ancestor, not just the parent, so a key misplaced deep in a subtree
  // is caught too. Null means no bound on that side.
  if (low) {
    EXPECT_LT(vel::path::compare(low, n->key), 0);
  }
  if (high) {
    EXPECT_LT(vel::path::compare(n->key, high), 0);
  }
  int l = checkSubtree(n->left, low, n->key, count);
  int r = checkSubtree(n->right, n->key, high, count);
  // The stored height is compared with one computed from the children. With heights 1 on the left
  // and 2 on the right, it must be 3 and the balance +1.
  EXPECT_EQ(n->height, 1 + std::max(l, r));
  EXPECT_EQ(n->balance, r - l);
  EXPECT_LE(std::abs(r - l), 1);
  return 1 + std::max(l, r);
}

// Gives the model the table's idea of equal names: backslashes become slashes and capitals gain
// 32, so 'A' (65) becomes 'a' (97).
std::string folded(const std::string& s) {
  std::string f = s;
  for (char& c : f) c = c == '\\' ? '/' : static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return f;
}

TEST_F(NameTableTest, TheTreeAgreesWithASortedMapOverRandomNames) {
  // The fixed seed makes a failing run repeatable.
  std::mt19937 random(24);
  // Few characters and lengths of 2 to 7 make repeated names likely. '_' (95) lies between 'Z'
  // (90) and 'z' (122), so its place in the order depends on how letters are folded.
  const char alphabet[] = "ab1:Z_/\\.";
  auto randomName = [&] {
    std::string s;
    for (int n = 2 + random() % 6; n > 0; --n) s += alphabet[random() % (sizeof alphabet - 1)];
    return s;
  };
  // Another spelling of the same path.
  auto respell = [&](std::string s) {
    for (char& c : s) {
      if ((c == '/' || c == '\\') && random() % 2) c = c == '/' ? '\\' : '/';
      if (c >= 'a' && c <= 'z' && random() % 2) c = static_cast<char>(c - 32);
    }
    return s;
  };
  std::map<std::string, datamng::ExtPointerEntry*> model;
  for (int i = 0; i < 1500; ++i) {
    std::string name = randomName();
    datamng::ExtPointerEntry* e = table().findOrInsert(name.c_str());
    ASSERT_NE(e, nullptr);
    // emplace keeps the old value for a known key, so the next check demands the entry first
    // returned, however often the tree was rebalanced since.
    auto [it, added] = model.emplace(folded(name), e);
    EXPECT_EQ(it->second, e) << name;
    if (added) {
      // checkSubtree adds to the counter, so it must start at 0 for each walk.
      std::uint32_t count = 0;
      checkSubtree(table().root(), nullptr, nullptr, &count);
      ASSERT_EQ(count, model.size());
      ASSERT_EQ(table().nodeCount(), model.size());
    }
    // The first probe respells a name that is present; the other two are random and are often
    // absent, where find must return null without inserting.
    for (int k = 0; k < 3; ++k) {
      std::string probe = k == 0 ? respell(name) : randomName();
      auto m = model.find(folded(probe));
      EXPECT_EQ(table().find(probe.c_str()), m == model.end() ? nullptr : m->second) << probe;
    }
  }
}

class SmallTableTest : public datamngtest::DatamngTest {
 protected:
  std::uint32_t nodes() const override { return 4; }
};

TEST_F(SmallTableTest, AFullNodePoolRefusesTheNameAndLeavesTheHandleEmpty) {
  ExtPointerData kept[4] = {ExtPointerData("a"), ExtPointerData("b"), ExtPointerData("c"), ExtPointerData("d")};
  for (const ExtPointerData& h : kept) EXPECT_FALSE(h.isEmpty());
  ExtPointerData e("e");
  EXPECT_TRUE(e.isEmpty());
  EXPECT_EQ(table().find("e"), nullptr);
  EXPECT_NE(reports.text().find("\"e\": the name table is full"), std::string::npos) << reports.text();
  // Another spelling of the refused name does not get in either, and the handle stays empty.
  e.setName("E");
  EXPECT_TRUE(e.isEmpty());
  EXPECT_EQ(table().nodeCount(), 4u);
  // A known name needs no new node, so it still binds while the table is full.
  ExtPointerData again("A");
  EXPECT_EQ(again.entry(), kept[0].entry());
}

TEST(DoNothingPoolTest, GivesNothingAndFreesNothing) {
  mem::Pool* pool = datamng::getDoNothingPool();
  EXPECT_EQ(pool, datamng::getDoNothingPool());
  EXPECT_STREQ(pool->name(), "Pool that does nothing");
  EXPECT_STREQ(pool->getClassName(), "datamng::DoNothingPool");
  EXPECT_EQ(pool->allocate(16, 8, 0, mem::kKindRaw), nullptr);
  int data = 5;
  // A null result here does not mean the old block was released; data stays as it was.
  EXPECT_EQ(pool->reallocate(&data, 32, 8, 0, mem::kKindRaw), nullptr);
  pool->free(&data, 0, mem::kKindRaw);
  EXPECT_EQ(data, 5);
}

}  // namespace
