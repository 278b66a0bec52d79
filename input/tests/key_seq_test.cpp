/*
 * Checks the table that ties sequence names to a handle's onSequence or to a plain function, and
 * the ways a name is fired: the KeySeq command or a direct trigger. Both kinds of receiver append
 * to gCalls, so a test can compare what ran and in which order. KeySeqTest sets up the command,
 * timer and window message collections before the system, while KeySeqConfigTest has the
 * configuration service in place first. The plain tests cover handles that live without the system
 * or longer than it.
 */
#include "input/inp/key_seq_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/game/gprj/config_params.h"
#include "app/gprj/config_flags.h"
#include "app/ornp/hdl_cmd_manager.h"
#include "app/ornp/hdl_timer.h"
#include "app/ornp/hdl_wnd_message.h"
#include "app/vel/command_line.h"
#include "app/vels/options.h"
#include "fs/drives/system.h"
#include "fs/tests/temp_dir.h"
#include "input/inp/handle_key_seq.h"

namespace {

using inp::HandleKeySeq;
using inp::KeySeqSystem;

// Global because a plain function callback receives only the name and has nowhere else to record.
// The "fn:" and "handle:" prefixes tell the two kinds of receiver apart.
std::vector<std::string> gCalls;
void recordCall(const char* name) { gCalls.push_back(std::string("fn:") + name); }

struct Recorder : HandleKeySeq {
  // A null name registers nothing and leaves the handle without an entry until setSequence is
  // called.
  explicit Recorder(const char* name = nullptr) : HandleKeySeq(name) {}
  void onSequence(const char* name) override { gCalls.push_back(std::string("handle:") + name); }
};

class KeySeqTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gCalls.clear();
    ASSERT_TRUE(ornp::createCmdManagerCollection());
    ASSERT_TRUE(ornp::createTimerCollection());
    ASSERT_TRUE(ornp::createWndMessageCollection());
    ASSERT_TRUE(KeySeqSystem::create());
  }
  void TearDown() override {
    KeySeqSystem::destroy();
    ornp::destroyWndMessageCollection();
    ornp::destroyTimerCollection();
    ornp::destroyCmdManagerCollection();
  }
  static std::int32_t run(const char* line) { return ornp::getCmdManagerCollection()->Execute(line); }
};

TEST_F(KeySeqTest, CommandAnswers) {
  Recorder handle("back");
  struct Case {
    const char* line;
    std::int32_t answer;
    std::size_t calls;
  };
  // The calls column is a running total, since gCalls is not cleared between rows. A missing,
  // extra or unknown argument is refused without a call, while KeySequence is not taken as KeySeq
  // at all: the whole command word must match.
  const Case cases[] = {
      {"KeySeq back", ornp::kCmdDone, 1}, {"KEYSEQ BACK", ornp::kCmdDone, 2},  {"KeySeq", ornp::kCmdRefused, 2},
      {"KeySeq back back", ornp::kCmdRefused, 2}, {"KeySeq forward", ornp::kCmdRefused, 2},
      {"KeySequence back", ornp::kCmdNotMine, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.line), c.answer) << c.line;
    EXPECT_EQ(gCalls.size(), c.calls) << c.line;
  }
  // The handle hears the registered name, whatever case the command used.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"handle:back", "handle:back"}));
}

TEST_F(KeySeqTest, DestroyingAHandleFreesItsEntriesOnly) {
  // Entries fill in order: the function takes 0, the handle's constructor 1 and its setSequence 2.
  // One handle may own several entries, and its destruction must free both of its own while entry
  // 0 stays.
  ASSERT_TRUE(KeySeqSystem::registerCallback("a", recordCall));
  {
    Recorder handle("b");
    ASSERT_TRUE(handle.setSequence("c"));
    EXPECT_STREQ(KeySeqSystem::getSequenceName(1), "b");
    EXPECT_STREQ(KeySeqSystem::getSequenceName(2), "c");
  }
  EXPECT_STREQ(KeySeqSystem::getSequenceName(0), "a");
  EXPECT_EQ(KeySeqSystem::getSequenceName(1), nullptr);
  EXPECT_FALSE(KeySeqSystem::trigger("b"));
  // Lookup ignores case, but the callback receives the registered spelling, "a".
  EXPECT_TRUE(KeySeqSystem::trigger("A"));
  EXPECT_EQ(gCalls, (std::vector<std::string>{"fn:a"}));
  // A freed entry is taken again first.
  Recorder again("d");
  EXPECT_STREQ(KeySeqSystem::getSequenceName(1), "d");
}

TEST_F(KeySeqTest, SequenceNamesInTableOrder) {
  Recorder handle("a");
  ASSERT_TRUE(handle.setSequence("b"));
  EXPECT_STREQ(KeySeqSystem::getSequenceName(0), "a");
  EXPECT_STREQ(KeySeqSystem::getSequenceName(1), "b");
  EXPECT_EQ(KeySeqSystem::getSequenceName(2), nullptr);
  EXPECT_EQ(KeySeqSystem::getSequenceName(-1), nullptr);
}

TEST_F(KeySeqTest, RefusedRegistrations) {
  Recorder handle;
  EXPECT_FALSE(handle.setSequence(nullptr));
  EXPECT_FALSE(KeySeqSystem::registerCallback(nullptr, recordCall));
  EXPECT_FALSE(KeySeqSystem::registerCallback("x", nullptr));
  // Eighteen characters do not fit; seventeen do, and fire under that name.
  EXPECT_FALSE(handle.setSequence("abcdefghijklmnopq8"));
  // Shows that the refused name was not stored cut to its first seventeen characters, as that
  // prefix would fire here.
  EXPECT_FALSE(KeySeqSystem::trigger("abcdefghijklmnopq"));
  ASSERT_TRUE(handle.setSequence("abcdefghijklmnopq"));
  // Starts at 1 because the handle already holds an entry: 1 + 99 fills the table at 100. Repeated
  // names are accepted, as "f" goes in each time.
  for (int i = 1; i < 100; ++i) ASSERT_TRUE(KeySeqSystem::registerCallback("f", recordCall)) << i;
  EXPECT_FALSE(handle.setSequence("full"));
  EXPECT_FALSE(KeySeqSystem::registerCallback("full", recordCall));
  EXPECT_TRUE(KeySeqSystem::trigger("abcdefghijklmnopq"));
  EXPECT_EQ(gCalls, (std::vector<std::string>{"handle:abcdefghijklmnopq"}));
}

TEST_F(KeySeqTest, ProgressAgesOutAfterTheTimeout) {
  Recorder handle("back");
  inp::HandleKeySeqCollectionImpl* collection = KeySeqSystem::getCollection();
  collection->setProgress("back", 3);
  // Five steps of 0.19 add up to 0.95 and leave the progress alone; the next 0.1 brings the total
  // to 1.05 and resets it.
  for (int i = 0; i < 5; ++i) ornp::getTimerCollection()->Update(0.19f);
  EXPECT_EQ(collection->progress("back"), 3);
  ornp::getTimerCollection()->Update(0.1f);
  EXPECT_EQ(collection->progress("back"), 0);
  // An unknown name answers -1, which keeps it apart from a known sequence with no progress, 0.
  EXPECT_EQ(collection->progress("none"), -1);
}

TEST_F(KeySeqTest, WindowMessagesPass) {
  Recorder handle("back");
  platform::window::Message msg{};
  ornp::WindowResult result = 0;
  // The message stays unhandled with the system present, and no sequence fires.
  EXPECT_EQ(ornp::getWndMessageCollection()->Dispatch(msg, &result), ornp::kWndNotHandled);
  EXPECT_TRUE(gCalls.empty());
}

TEST(KeySeqWithoutSystem, HandlesRegisterNothing) {
  ASSERT_FALSE(KeySeqSystem::exists());
  Recorder handle("back");
  EXPECT_FALSE(handle.setSequence("back"));
  EXPECT_FALSE(KeySeqSystem::registerCallback("a", recordCall));
  EXPECT_FALSE(KeySeqSystem::trigger("back"));
  EXPECT_EQ(KeySeqSystem::getSequenceName(0), nullptr);
}

TEST(KeySeqWithoutSystem, HandlesOutlivingTheSystemAreLetGo) {
  // Creation succeeds here although this test makes none of the collections.
  ASSERT_TRUE(KeySeqSystem::create());
  auto* handle = new Recorder("back");
  // The system goes first on purpose: the handle must then refuse new names, and its destructor
  // must cope with the missing table.
  KeySeqSystem::destroy();
  EXPECT_FALSE(handle->setSequence("back"));
  delete handle;
}

// The configuration service, in developer mode, hears "back" from the console.
class KeySeqConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ornp::createCmdManagerCollection());
    ASSERT_TRUE(vels::createRegistry());
    ASSERT_TRUE(fs::System::Create(false));
    const char* roots[] = {root.path().c_str()};
    fs::System::MountDrives(roots);
  }
  void TearDown() override {
    KeySeqSystem::destroy();
    gprj::CONFIG_PARAMS::destroy();
    fs::System::Destroy();
    vels::destroyRegistry();
    ornp::destroyCmdManagerCollection();
    // Both flags outlive the test, so they are put back to keep one developer mode run from
    // affecting the next.
    gprj::setDeveloperMode(false);
    gprj::setBackgroundFlag(false);
  }
  // Called by each test rather than by SetUp because the command line differs. The configuration
  // service is created before the key sequence system.
  void start(const std::string& line) {
    vel::COMMAND_LINE commandLine(line.c_str());
    ASSERT_TRUE(gprj::CONFIG_PARAMS::create(&commandLine, "/opt/brakkon2"));
    ASSERT_TRUE(KeySeqSystem::create());
  }
  static std::int32_t run(const char* line) { return ornp::getCmdManagerCollection()->Execute(line); }

  // A fixture member is destroyed after TearDown, so the directory object outlasts the file system
  // mounted on it.
  TempDir root;
};

TEST_F(KeySeqConfigTest, BackInvertsTheBackgroundFlagInDeveloperMode) {
  // The / binds tighter than +, so the path is joined first and then appended to the command line.
  start("brakkon2 -dev -ini " + root / "cfg");
  ASSERT_TRUE(gprj::backgroundFlag());
  // The flag starts true in developer mode, and each firing inverts it: true, false, true.
  EXPECT_EQ(run("KeySeq back"), ornp::kCmdDone);
  EXPECT_FALSE(gprj::backgroundFlag());
  EXPECT_EQ(run("KEYSEQ BACK"), ornp::kCmdDone);
  EXPECT_TRUE(gprj::backgroundFlag());
}

TEST_F(KeySeqConfigTest, NoSequenceOutsideDeveloperMode) {
  start("brakkon2 -ini " + root / "cfg");
  EXPECT_EQ(KeySeqSystem::getSequenceName(0), nullptr);
  // The answer is refused rather than not mine: the command exists without developer mode, but no
  // name is registered for it.
  EXPECT_EQ(run("KeySeq back"), ornp::kCmdRefused);
  EXPECT_FALSE(gprj::backgroundFlag());
}

}  // namespace
