/*
 * Drives the mount table and its requests with fake drivers that log what is asked of them, so
 * order and counts can be compared exactly. A path is normalised and offered to the drivers whose
 * prefixes match, longest first, until one has the file; reads on that File then use its driver's
 * slots. The table is shared by the whole process, so the fixture makes it before a test and
 * destroys it after. A fake either serves a read within the wake, so read returns a finished
 * request, or holds it until pump.
 */
#include "fs/async/mount_table.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fs/tests/fake_driver.h"

namespace {

using fs::async::MountTable;
using fs::async::Request;

class MountTableTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(MountTable::create()); }
  void TearDown() override { MountTable::destroy(); }

  // The returned pointer is not a reference: the table keeps the driver alive, so it is good only
  // while the driver stays mounted or someone else holds it.
  FakeDriver* add(const std::string& name, const char* prefix, std::uint32_t slots = 4, bool serveInWake = true) {
    cstl::RefPtr<FakeDriver> d(new FakeDriver(name, &log, slots, serveInWake));
    EXPECT_TRUE(table()->mount(d, prefix));
    return d.get();
  }
  static MountTable* table() { return MountTable::get(); }

  // Drivers note their destruction here, so the log has to outlive the table; TearDown sees to
  // that by running before the members go.
  DriverLog log;
};

TEST(NormalizePathTest, Forms) {
  // Backslashes turn into slashes, empty and "." segments go, and case is kept. Two things stay:
  // "..", which is not resolved, and a "." at the very end, so "/a/." comes out unchanged.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", "/"},           {"a/./b//c", "/a/b/c"}, {"geometry\\a.x", "/geometry/a.x"}, {"/./", "/"},
      {"//", "/"},         {"/a/.", "/a/."},       {"./a", "/a"},                      {"a/././b", "/a/b"},
      {"a/.//./b", "/a/b"}, {"\\\\x", "/x"},      {"Mixed/Case", "/Mixed/Case"},      {"/a/../b", "/a/../b"},
  };
  for (const Case& c : cases) {
    char out[vel::path::kMaxPath];
    ASSERT_TRUE(fs::async::normalizePath(c.in, out)) << c.in;
    EXPECT_STREQ(out, c.out) << c.in;
  }
  char out[vel::path::kMaxPath];
  EXPECT_TRUE(fs::async::normalizePath(std::string(258, 'a').c_str(), out));  // with its "/": 259
  EXPECT_FALSE(fs::async::normalizePath(std::string(259, 'a').c_str(), out));
}

TEST_F(MountTableTest, DriversAreAskedInSearchOrder) {
  // The longer prefix is asked first whatever the mount order, equal ones in the order mounted.
  // Prefixes are compared with case and get no slash added: "/data" matches "/database/x" and
  // leaves "base/x", while "/geometry/" does not match "/geometry".
  struct Case {
    std::vector<std::pair<std::string, const char*>> mounts;  // name, prefix, in mount order
    const char* path;
    std::vector<std::string> asked;
  } cases[] = {
      {{{"root", "/"}, {"geo", "/geometry/"}}, "geometry\\a.x", {"geo:a.x", "root:geometry/a.x"}},
      {{{"geo", "/geometry/"}, {"root", "/"}}, "/geometry/a.x", {"geo:a.x", "root:geometry/a.x"}},
      {{{"root", "/"}, {"ab", "/a/b/"}, {"a", "/a/"}}, "/a/b/c", {"ab:c", "a:b/c", "root:a/b/c"}},
      {{{"first", "/a/"}, {"second", "/a/"}}, "/a/x", {"first:x", "second:x"}},
      {{{"second", "/a/"}, {"first", "a\\"}}, "/a/x", {"second:x", "first:x"}},
      {{{"geo", "/Geometry/"}, {"root", "/"}}, "/geometry/a.x", {"root:geometry/a.x"}},
      {{{"data", "/data"}}, "/database/x", {"data:base/x"}},
      {{{"root", "/"}}, "a/./b//c", {"root:a/b/c"}},
      {{{"root", "/"}}, "", {"root:"}},
      {{{"geo", "/geometry/"}, {"tex", "/Textures/"}}, "/Textures/t.dds", {"tex:t.dds"}},
      {{{"geo", "/geometry/"}}, "/geometry", {}},
  };
  for (const Case& c : cases) {
    // create keeps a table that is already there, so the old one has to go first or its mounts
    // would answer for this row too.
    MountTable::destroy();
    ASSERT_TRUE(MountTable::create());
    log = {};
    for (const auto& [name, prefix] : c.mounts) add(name, prefix);
    // No fake holds the file, so the search runs through all the matches and the log shows the
    // full order.
    EXPECT_EQ(table()->openFile(c.path), nullptr);
    EXPECT_EQ(log.asked, c.asked) << c.path;
  }
}

TEST_F(MountTableTest, TheFirstDriverWithTheFileAnswers) {
  FakeDriver* root = add("root", "/");
  FakeDriver* x = add("x", "/x/");
  // Both drivers could answer, root under the name "x/f", but root is not asked once x has the
  // file.
  root->files["x/f"] = "root's";
  x->files["f"] = "x's";
  fs::async::File* f = table()->openFile("/x/f");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->driver(), x);
  EXPECT_STREQ(f->path(), "f");
  EXPECT_EQ(log.asked, (std::vector<std::string>{"x:f"}));
  EXPECT_EQ(x->openFileCount(), 1);
  EXPECT_EQ(root->openFileCount(), 0);
  EXPECT_EQ(f->close(), 0);
  EXPECT_EQ(x->openFileCount(), 0);
}

TEST_F(MountTableTest, UnmountTakesOutExactlyThatPrefix) {
  add("first", "/a/");
  add("second", "/a/");
  FakeDriver* root = add("root", "/");
  EXPECT_FALSE(table()->unmount("/b/"));
  EXPECT_FALSE(table()->unmount("/a"));
  cstl::RefPtr<fs::async::Driver> gone = table()->unmount("/");
  EXPECT_EQ(gone.get(), root);
  EXPECT_GE(root->pumps, 1);
  EXPECT_EQ(table()->count(), 2u);
  table()->openFile("/a/x");
  EXPECT_EQ(log.asked, (std::vector<std::string>{"first:x", "second:x"}));
  // The backslash form names the same prefix, and of two equal ones the earlier mount goes first.
  cstl::RefPtr<fs::async::Driver> first = table()->unmount("a\\");
  ASSERT_TRUE(first);
  EXPECT_EQ(static_cast<FakeDriver*>(first.get())->name, "first");
}

TEST_F(MountTableTest, DestroyReleasesNewestMountFirst) {
  FakeDriver* a = add("a", "/");
  a->files["f"] = "abc";
  add("b", "/z/");
  add("c", "/");
  fs::async::File* f = table()->openFile("/f");
  ASSERT_NE(f, nullptr);
  f->close();
  MountTable::destroy();
  // This is mount order reversed, not search order: by prefix length b would come before both
  // others.
  EXPECT_EQ(log.destroyed, (std::vector<std::string>{"c", "b", "a"}));
  ASSERT_TRUE(MountTable::create());
}

#ifndef NDEBUG
// The table's lifetime belongs to the thread that made it.
TEST_F(MountTableTest, OnlyTheCreatingThreadMayDestroyTheTable) {
  // The threadsafe style runs the death test in a freshly started process, which suits a test that
  // starts threads. The death happens in that child, so the table here is still there afterwards.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(std::thread([] { MountTable::destroy(); }).join(), "thread that created it");
  EXPECT_NE(MountTable::get(), nullptr);
}
#endif

TEST_F(MountTableTest, MountsStopAtTheCapacity) {
  MountTable::destroy();
  ASSERT_TRUE(MountTable::create(2));
  EXPECT_TRUE(MountTable::create(5));  // a table is there: create keeps it
  EXPECT_EQ(table()->capacity(), 2u);
  add("a", "/a/");
  add("b", "/b/");
  cstl::RefPtr<FakeDriver> extra(new FakeDriver("c", nullptr));
  EXPECT_FALSE(table()->mount(extra, "/c/"));
  EXPECT_FALSE(table()->mount(nullptr, "/c/"));
  EXPECT_FALSE(table()->mount(extra, std::string(300, 'a').c_str()));
  EXPECT_EQ(table()->count(), 2u);
  MountTable::destroy();
  EXPECT_FALSE(MountTable::create(0));
  EXPECT_FALSE(MountTable::create(MountTable::kMaxMounts + 1));
}

TEST_F(MountTableTest, ReadsOutsideTheFileAreRefused) {
  FakeDriver* d = add("d", "/");
  d->files["f"] = "0123456789";
  fs::async::File* f = table()->openFile("f");
  char b[16];
  // The range check must not wrap: 0xFFFFFFFF+2 is 1 in 32 bits, which would look as if it lay
  // inside the ten bytes. An empty read and a null buffer are refused too.
  struct Case {
    std::uint32_t offset, size;
    void* buffer;
    bool accepted;
  } cases[] = {
      {0, 10, b, true},  {9, 1, b, true},          {9, 2, b, false},         {0, 11, b, false},
      {0, 0, b, false},  {0, 4, nullptr, false},   {0xFFFFFFFFu, 2, b, false}, {10, 1, b, false},
  };
  for (const Case& c : cases) {
    Request* r = f->read(c.offset, c.size, c.buffer, nullptr, nullptr);
    EXPECT_EQ(r != nullptr, c.accepted) << c.offset << "+" << c.size;
    f->cancel(r);
  }
  // When the file itself turns a read down, no request may be left pending.
  static_cast<FakeFile*>(f)->accept = false;
  EXPECT_EQ(f->read(0, 1, b, nullptr, nullptr), nullptr);
  EXPECT_EQ(f->pendingRequests(), 0);
  f->close();
}

TEST_F(MountTableTest, HandlerHearsQueuedProgressAndCompletedInOrder) {
  FakeDriver* d = add("d", "/");
  d->files["f"] = "0123456789";
  fs::async::File* f = table()->openFile("/f");
  RecordingHandler h;
  char b[4] = {};
  int tag;
  Request* r = f->read(3, 4, b, &h, &tag);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->state(), Request::kDone);
  EXPECT_EQ(std::string(b, 4), "3456");
  EXPECT_EQ(h.events, (std::vector<std::string>{"queued", "progress 0", "progress 4", "completed"}));
  EXPECT_EQ(h.userData, std::vector<void*>(4, &tag));
  // A finished request still counts until it is released, because its slot is taken.
  EXPECT_EQ(f->pendingRequests(), 1);
  r->release();
  EXPECT_EQ(r->state(), Request::kFree);
  EXPECT_EQ(f->pendingRequests(), 0);

  d->failReads = true;
  h.events.clear();
  r = f->read(0, 4, b, &h, nullptr);
  EXPECT_EQ(r->state(), Request::kFailed);
  EXPECT_EQ(h.events, (std::vector<std::string>{"queued", "progress 0", "cancelled"}));
  r->release();
  f->close();
}

TEST_F(MountTableTest, AFullRingRefusesButStillWakes) {
  FakeDriver* d = add("d", "/", 2, false);
  d->files["f"] = "0123456789";
  fs::async::File* f = table()->openFile("/f");
  char b[3][2];
  Request* first = f->read(0, 2, b[0], nullptr, nullptr);
  Request* second = f->read(2, 2, b[1], nullptr, nullptr);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->state(), Request::kQueued);
  int wakes = d->wakes;
  // Both slots are held by queued requests. The refused read still wakes the driver, which gives
  // it a chance to serve what fills the ring.
  EXPECT_EQ(f->read(4, 2, b[2], nullptr, nullptr), nullptr);
  EXPECT_EQ(d->wakes, wakes + 1);
  EXPECT_EQ(f->pendingRequests(), 2);

  // A queued request goes back at once, without the driver.
  int pumps = d->pumps;
  first->release();
  EXPECT_EQ(first->state(), Request::kFree);
  EXPECT_EQ(d->pumps, pumps);
  EXPECT_EQ(f->pendingRequests(), 1);
  Request* third = f->read(4, 2, b[2], nullptr, nullptr);
  ASSERT_NE(third, nullptr);
  d->pump();
  EXPECT_EQ(std::string(b[1], 2), "23");
  EXPECT_EQ(std::string(b[2], 2), "45");
  second->release();
  third->release();
  third->release();  // a second release changes nothing
  EXPECT_EQ(f->pendingRequests(), 0);
  f->close();
}

TEST_F(MountTableTest, ReadSyncPumpsTheDriver) {
  FakeDriver* d = add("d", "/", 1, false);
  d->files["f"] = "0123456789";
  fs::async::File* f = table()->openFile("/f");
  char b[5] = {};
  // This driver serves nothing on a wake, so readSync has to pump it; merely waiting would never
  // end.
  EXPECT_TRUE(f->readSync(5, 5, b));
  EXPECT_EQ(std::string(b, 5), "56789");
  EXPECT_GE(d->pumps, 1);
  EXPECT_EQ(f->pendingRequests(), 0);
  EXPECT_FALSE(f->readSync(6, 5, b));
  d->failReads = true;
  // A failed readSync gives its slot back as well, or this one-slot driver would refuse from here
  // on.
  EXPECT_FALSE(f->readSync(0, 5, b));
  EXPECT_EQ(f->pendingRequests(), 0);
  // Every slot taken: refused without waiting.
  d->failReads = false;
  Request* held = f->read(0, 1, b, nullptr, nullptr);
  EXPECT_FALSE(f->readSync(0, 1, b));
  f->cancel(held);
  f->close();
}

TEST_F(MountTableTest, AutoRemoveFreesACompletedRequest) {
  FakeDriver* d = add("d", "/", 1);
  d->files["f"] = "0123456789";
  fs::async::File* f = table()->openFile("/f");
  char b[2];
  Request* r = f->read(0, 2, b, &fs::async::autoRemoveHandler(), nullptr);
  ASSERT_NE(r, nullptr);
  // The handler gave the request back during the read call, so the returned pointer names a slot
  // that is already free.
  EXPECT_EQ(r->state(), Request::kFree);
  EXPECT_EQ(f->pendingRequests(), 0);
  d->failReads = true;
  r = f->read(0, 2, b, &fs::async::autoRemoveHandler(), nullptr);
  EXPECT_EQ(r->state(), Request::kFailed);  // a failure stays for its owner
  r->release();
  f->close();
}

TEST_F(MountTableTest, RequeueChangesAQueuedRequest) {
  FakeDriver* d = add("d", "/", 2, false);
  d->files["f"] = "0123456789";
  fs::async::File* f = table()->openFile("/f");
  char b[4] = {};
  RecordingHandler h;
  Request* r = f->read(0, 2, b, nullptr, nullptr);
  // 8+4=12 exceeds 10. The refusal leaves the request queued, so the next call can still change
  // it.
  EXPECT_FALSE(r->requeue(8, 4, b, &h, nullptr));  // past the end
  EXPECT_TRUE(r->requeue(6, 4, b, &h, nullptr));
  EXPECT_EQ(r->offset(), 6u);
  EXPECT_EQ(r->state(), Request::kQueued);
  d->pump();
  EXPECT_EQ(std::string(b, 4), "6789");
  EXPECT_EQ(h.events.back(), "completed");
  EXPECT_FALSE(r->requeue(0, 1, b, &h, nullptr));
  r->release();
  EXPECT_EQ(f->pendingRequests(), 0);
  f->close();
}

// Forwards "again/..." to its own mount and everything else to "/base/".
class ForwardingDriver : public FakeDriver {
 public:
  using FakeDriver::FakeDriver;
  fs::async::File* doOpen(const char* path) override {
    std::string p = path;
    if (p.rfind("again/", 0) == 0) return MountTable::get()->openFile(("/fwd/" + p.substr(6)).c_str());
    return MountTable::get()->openFile(("/base/" + p).c_str());
  }
};

TEST_F(MountTableTest, AForwardingDriverMayComeBackToItself) {
  FakeDriver* base = add("base", "/base/");
  base->files["x"] = "xx";
  cstl::RefPtr<ForwardingDriver> fwd(new ForwardingDriver("fwd", &log, 1));
  ASSERT_TRUE(table()->mount(fwd, "/fwd/"));
  // Opens nest here: again/again/x becomes /fwd/again/x, then /fwd/x, then /base/x. A
  // non-recursive lock held across doOpen would block at the first of these steps.
  fs::async::File* f = table()->openFile("/fwd/again/again/x");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->driver(), base);
  EXPECT_EQ(base->openFileCount(), 1);
  EXPECT_EQ(fwd->openFileCount(), 0);
  f->close();
  EXPECT_EQ(base->openFileCount(), 0);
  EXPECT_EQ(table()->openFile("/fwd/again/y"), nullptr);
}

TEST_F(MountTableTest, WithoutATableReadsAreRefusedAndCloseDoesNothing) {
  FakeDriver* d = add("d", "/");
  d->files["f"] = "abc";
  // Holds the driver past the end of the table; otherwise f would belong to a driver that is gone.
  cstl::RefPtr<FakeDriver> keep(d);
  fs::async::File* f = table()->openFile("/f");
  MountTable::destroy();
  char b[2];
  EXPECT_EQ(f->read(0, 2, b, nullptr, nullptr), nullptr);
  EXPECT_FALSE(f->readSync(0, 2, b));
  EXPECT_EQ(f->close(), 0);
  EXPECT_EQ(d->openFileCount(), 1);
  ASSERT_TRUE(MountTable::create());
  // The driver is not mounted in this new table, yet with a table present close reaches it again
  // and the count drops.
  f->close();
  EXPECT_EQ(d->openFileCount(), 0);
}

}  // namespace
