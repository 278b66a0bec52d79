/*
 * Reads real files through the folder driver and its reader thread, and checks which names it
 * opens, in what order handlers hear of a read and how request slots are shared. A path goes
 * through the mount table or straight to the driver's open, which gives a File; its reads take a
 * slot, the reader thread serves them, and a WaitingHandler wakes the test. A finished request
 * keeps its slot until it is given back. Reads need a mount table even when the file was opened on
 * the driver itself.
 */
#include "fs/async/driver_host_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fs/async/handler.h"
#include "fs/async/mount_table.h"
#include "fs/async/request.h"
#include "core/tests/log_capture.h"
#include "fs/tests/temp_dir.h"

namespace {

using fs::async::File;
using fs::async::MountTable;
using fs::async::Request;
using fs::async::win32::createWin32PathDriver;
using fs::async::win32::DriverWin32Path;

// Waits for the end of requests served on another thread, and writes down
// what it heard.
class WaitingHandler : public fs::async::Handler {
 public:
  void onQueued(File*, Request*, void*) override { add("queued", false); }
  void onProgress(File*, Request* r, void*) override { add("progress " + std::to_string(r->bytesDone()), false); }
  void onCompleted(File*, Request*, void*) override { add("completed", true); }
  void onCancelled(File*, Request*, void*) override { add("cancelled", true); }

  // Bounded only so that a broken reader fails the test instead of hanging it.
  bool waitForEnds(int n) {
    // The count is checked under the mutex before any wait, so an end that came earlier is not
    // missed. It covers all ends since the handler was made, so two reads need waitForEnds(2).
    std::unique_lock<std::mutex> lock(mutex_);
    return ended_.wait_for(lock, std::chrono::seconds(30), [&] { return ends_ >= n; });
  }
  std::vector<std::string> events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

 private:
  // The entry and the count change under one lock, so a waiter released by the count also finds
  // the event in the list.
  void add(const std::string& e, bool end) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(e);
    if (end) {
      ++ends_;
      // The notify is done with the mutex held: the handlers live on the waiting thread's stack,
      // and that thread cannot return and destroy one before this call is through.
      ended_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable ended_;
  std::vector<std::string> events_;
  int ends_ = 0;
};

class LocalDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MountTable::create());
    dir.write("game/scripts/main.lua", "print('hi')");
    dir.write("game/a.txt", "0123456789");
    dir.write("outside.txt", "secret");
  }
  // Runs before the fixture's members are destroyed, so the table lets go of its drivers while the
  // folder object still exists.
  void TearDown() override { MountTable::destroy(); }

  cstl::RefPtr<DriverWin32Path> driver(bool exactCase = false, std::uint32_t slots = 8) {
    return createWin32PathDriver(slots, (dir / "game").c_str(), exactCase);
  }
  static std::string readAll(File* f) {
    std::string s(f->getSize(), '?');
    EXPECT_TRUE(f->readSync(0, f->getSize(), s.data()));
    return s;
  }

  TempDir dir;
};

TEST_F(LocalDriverTest, RootFormsTheFileNames) {
  std::string game = dir / "game";
  // A root without a separator gets a slash, one that ends with a slash is not given a second, and
  // the path's own leading slash is dropped.
  struct Case {
    std::string root;
    const char* path;
    std::string name;
  } cases[] = {
      {game, "a.txt", game + "/a.txt"},
      {game + "/", "/a.txt", game + "/a.txt"},
      {game + "\\", "a.txt", game + "\\a.txt"},  // a backslash ends the root as it is
  };
  for (const Case& c : cases) {
    auto d = createWin32PathDriver(2, c.root.c_str(), false);
    ASSERT_TRUE(d);
    File* f = d->open(c.path);
    if (c.root.back() == '\\') {
      // No such folder on this system: the backslash is part of the name.
      EXPECT_EQ(f, nullptr);
      EXPECT_EQ(std::string(d->root()), c.root);
      continue;
    }
    ASSERT_NE(f, nullptr) << c.root;
    EXPECT_EQ(std::string(f->path()), c.name);
    d->close(f);
  }
}

TEST_F(LocalDriverTest, AnEmptyRootIsTheCurrentFolder) {
  std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(dir / "game");
  for (const char* root : {"", "."}) {
    auto d = createWin32PathDriver(2, root, false);
    ASSERT_TRUE(d);
    EXPECT_STREQ(d->root(), "");
    // With an empty root the leading slash must go, or the name would start at the top of the file
    // system.
    File* f = d->open("/a.txt");
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->path(), "a.txt");
    EXPECT_EQ(readAll(f), "0123456789");
    d->close(f);
  }
  std::filesystem::current_path(saved);
}

TEST_F(LocalDriverTest, NamesAreFoundWithoutRegardToCase) {
  auto d = driver();
  ASSERT_TRUE(MountTable::get()->mount(d, "/"));
  for (const char* path : {"scripts/main.lua", "/Scripts/Main.LUA", "SCRIPTS\\MAIN.lua", "/./scripts//main.lua"}) {
    File* f = MountTable::get()->openFile(path);
    ASSERT_NE(f, nullptr) << path;
    EXPECT_EQ(readAll(f), "print('hi')");
    f->close();
  }
  // A file made after the folder was first listed is found too.
  dir.write("game/scripts/Later.lua", "later");
  File* f = MountTable::get()->openFile("scripts/later.LUA");
  ASSERT_NE(f, nullptr);
  f->close();
  EXPECT_EQ(MountTable::get()->openFile("scripts/none.lua"), nullptr);
  EXPECT_EQ(d->openFileCount(), 0);
}

TEST_F(LocalDriverTest, ExactCaseRefusesAnotherCase) {
  auto d = driver(true);
  File* f = d->open("scripts/main.lua");
  ASSERT_NE(f, nullptr);
  d->close(f);
  EXPECT_EQ(d->open("Scripts/Main.LUA"), nullptr);
  EXPECT_EQ(d->open("scripts/Main.lua"), nullptr);
}

TEST_F(LocalDriverTest, PathsCannotLeaveTheRoot) {
  std::string game = dir / "game";
  ASSERT_EQ(symlink((dir / "outside.txt").c_str(), (game + "/absolute.txt").c_str()), 0);
  ASSERT_EQ(symlink("../outside.txt", (game + "/relative.txt").c_str()), 0);
  // A link in the middle of a path: up/outside.txt reaches the folder above without any "..".
  ASSERT_EQ(symlink("..", (game + "/up").c_str()), 0);
  ASSERT_EQ(symlink("a.txt", (game + "/inside.txt").c_str()), 0);
  // Opening a pipe for reading normally blocks until a writer comes, so a driver that opened it
  // like a plain file would hang here.
  ASSERT_EQ(mkfifo((game + "/pipe").c_str(), 0600), 0);
  auto d = driver();
  // The rule is wider than escaping: ".." is refused even where it would stay inside, as in
  // scripts/../a.txt, and so is the link inside.txt, whose target a.txt lies in the root. Folders
  // and the pipe do not open, nor does a file name followed by a slash.
  for (const char* path : {"../outside.txt", "..", "scripts/../a.txt", "scripts\\..\\..\\outside.txt",
                           "absolute.txt", "relative.txt", "Relative.TXT", "up/outside.txt", "inside.txt", "pipe",
                           "scripts", "", "/", "none.txt", "a.txt/x", "a.txt/", "a.txt//", "scripts/main.lua/"}) {
    File* f = d->open(path);
    EXPECT_EQ(f, nullptr) << path;
    if (f) d->close(f);
  }
  EXPECT_EQ(d->open(std::string(300, 'a').c_str()), nullptr);
  EXPECT_EQ(d->openFileCount(), 0);
}

// A root is never cut to fit: cut at a separator it would be the folder above,
// and the files beside the root readable.
TEST_F(LocalDriverTest, ARootTooLongIsRefusedNotCut) {
  const std::size_t kLongest = vel::path::kMaxPath - 2;  // room left for the separator and the terminator
  // Adds folder names of at most 100 letters, short enough for one name on disk. The last turn
  // fills up to kLongest including its slash, which is then dropped. The temporary folder's own
  // length decides the steps, so the assert below confirms the sum.
  std::string parent = dir.path() + "/";
  while (parent.size() < kLongest - 1) parent += std::string(std::min<std::size_t>(100, kLongest - 1 - parent.size()), 'p') + "/";
  parent.pop_back();
  ASSERT_EQ(parent.size() + 1, kLongest) << parent;  // parent + "/" is exactly the longest root
  dir.write(parent.substr(dir.path().size() + 1) + "/beside.txt", "secret");
  dir.write(parent.substr(dir.path().size() + 1) + "/x/inside.txt", "in");
  auto fits = createWin32PathDriver(2, (parent + "/").c_str(), false);
  ASSERT_NE(fits, nullptr);
  EXPECT_EQ(std::string(fits->root()), parent + "/");
  testing_output::LogCapture log("fs");
  // One character more than fits. Cut by that one, the root would be parent + "/", where
  // beside.txt lies.
  EXPECT_EQ(createWin32PathDriver(2, (parent + "/x").c_str(), false), nullptr);
  EXPECT_EQ(createWin32PathDriver(2, (parent + "/x/").c_str(), false), nullptr);
  EXPECT_EQ(log.lines.size(), 2u);
}

TEST_F(LocalDriverTest, HandlerOrderOnTheReaderThread) {
  auto d = driver();
  File* f = d->open("a.txt");
  ASSERT_NE(f, nullptr);
  WaitingHandler h;
  char b[4];
  // The file came straight from the driver, but without a mount table its reads would be refused.
  ASSERT_TRUE(MountTable::get()->mount(d, "/"));
  Request* r = f->read(2, 4, b, &h, nullptr);
  ASSERT_NE(r, nullptr);
  ASSERT_TRUE(h.waitForEnds(1));
  EXPECT_EQ(h.events(), (std::vector<std::string>{"queued", "progress 0", "progress 4", "completed"}));
  EXPECT_EQ(r->state(), Request::kDone);
  EXPECT_EQ(std::string(b, 4), "2345");
  r->release();
  EXPECT_EQ(f->pendingRequests(), 0);
  f->close();
}

TEST_F(LocalDriverTest, AFileCutShortWhileReadFails) {
  auto d = driver();
  ASSERT_TRUE(MountTable::get()->mount(d, "/"));
  File* f = MountTable::get()->openFile("a.txt");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(truncate((dir / "game/a.txt").c_str(), 3), 0);
  char b[10];
  EXPECT_FALSE(f->readSync(0, 10, b));
  EXPECT_TRUE(f->readSync(0, 3, b));
  WaitingHandler h;
  // 2+8 is still within the ten bytes known when the file was opened, so the read is accepted and
  // fails only when the disk has a single byte to give. The handler hears a failure as
  // "cancelled".
  Request* r = f->read(2, 8, b, &h, nullptr);
  ASSERT_TRUE(h.waitForEnds(1));
  EXPECT_EQ(r->state(), Request::kFailed);
  EXPECT_EQ(h.events().back(), "cancelled");
  r->release();
  f->close();
}

TEST_F(LocalDriverTest, SlotsStayTakenUntilReleasedAndFilesAreCounted) {
  auto d = driver(false, 1);
  ASSERT_TRUE(MountTable::get()->mount(d, "/"));
  File* a = MountTable::get()->openFile("a.txt");
  File* b = MountTable::get()->openFile("scripts/main.lua");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(d->openFileCount(), 2);
  WaitingHandler h;
  char buffer[4];
  Request* first = a->read(0, 4, buffer, &h, nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(h.waitForEnds(1));
  EXPECT_EQ(b->read(0, 4, buffer, &h, nullptr), nullptr);  // the one slot holds a finished request
  // Slots belong to the driver, not to the file: a's finished request blocks b, and readSync
  // refuses instead of waiting.
  EXPECT_FALSE(b->readSync(0, 4, buffer));
  first->release();
  EXPECT_TRUE(b->readSync(0, 4, buffer));
  EXPECT_EQ(std::string(buffer, 4), "prin");
  a->close();
  EXPECT_EQ(d->openFileCount(), 1);
  b->close();
  EXPECT_EQ(d->openFileCount(), 0);
}

TEST_F(LocalDriverTest, StoppingAnIdleDriverEndsItsReader) {
  auto d = driver();
  ASSERT_TRUE(d->running());
  // The driver was not mounted, so this drops its last reference.
  d.reset();  // joins the reader; a reader that did not stop would hang here
  SUCCEED();
}

// Two threads read many files through two slots: one waits in readSync, the
// other keeps two reads queued at once and waits for their handlers.
TEST_F(LocalDriverTest, TwoThreadsShareFewSlots) {
  constexpr int kFiles = 12;
  constexpr int kRounds = 150;
  constexpr std::uint32_t kSize = 4096;
  constexpr std::uint32_t kSpan = 64;
  // Bounds the retries of a read that finds every slot taken.
  constexpr int kMaxTries = 1000000;
  // File i starts at letter i*7 modulo 26, which differs for all twelve files: 0, 7, 14, 21, 2 and
  // so on. Bytes from the same place in a wrong file therefore never match.
  auto contentOf = [](int i) {
    std::string s(kSize, '\0');
    for (std::uint32_t k = 0; k < kSize; ++k) s[k] = static_cast<char>('a' + (i * 7 + k) % 26);
    return s;
  };
  for (int i = 0; i < kFiles; ++i) dir.write("game/data/File" + std::to_string(i) + ".bin", contentOf(i));
  ASSERT_TRUE(MountTable::get()->mount(driver(false, 2), "/"));

  auto reader = [&](bool sync, int* failures) {
    for (int round = 0; round < kRounds; ++round) {
      int i = (round * 5 + (sync ? 0 : 3)) % kFiles;
      std::string path = "/DATA/file" + std::to_string(i) + ".BIN";
      File* f = MountTable::get()->openFile(path.c_str());
      if (!f) {
        ++*failures;
        continue;
      }
      // Stays below 4096-128=3968, so both spans end inside the file.
      std::uint32_t offset = (round * 97) % (kSize - 2 * kSpan);
      char b[2 * kSpan];
      bool ok = false;
      if (sync) {
        // False may only mean that both slots are taken, so the read is tried again after giving
        // way to the other thread.
        for (int tries = 0; !ok && tries < kMaxTries; ++tries) {
          ok = f->readSync(offset, sizeof b, b);
          if (!ok) std::this_thread::yield();
        }
      } else {
        WaitingHandler h;
        Request* r[2] = {};
        for (int k = 0; k < 2; ++k)
          for (int tries = 0; !r[k] && tries < kMaxTries; ++tries) {
            r[k] = f->read(offset + k * kSpan, kSpan, b + k * kSpan, &h, nullptr);
            if (!r[k]) std::this_thread::yield();
          }
        // waitForEnds counts failures too, so the states have to confirm that both reads are done.
        ok = r[0] && r[1] && h.waitForEnds(2) && r[0]->state() == Request::kDone && r[1]->state() == Request::kDone;
        // Gives both slots back; otherwise the finished requests would keep them and the other
        // thread would find none. It comes before b and h leave scope.
        for (Request* q : r) f->cancel(q);
      }
      if (!ok || std::string(b, sizeof b) != contentOf(i).substr(offset, sizeof b)) ++*failures;
      if (f->pendingRequests() != 0) ++*failures;
      f->close();
    }
  };
  int syncFailures = 0, asyncFailures = 0;
  std::thread a(reader, true, &syncFailures);
  std::thread b(reader, false, &asyncFailures);
  a.join();
  b.join();
  EXPECT_EQ(syncFailures, 0);
  EXPECT_EQ(asyncFailures, 0);
}

}  // namespace
