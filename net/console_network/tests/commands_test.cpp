// The game's console-network commands, and the settings records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/ornp/hdl_cmd_manager.h"
#include "core/tests/log_capture.h"
#include "fs/drives/system.h"
#include "fs/tests/temp_dir.h"
#include "net/console_network/game/command_handler.h"
#include "net/console_network/settings.h"
#include "net/console_network/system.h"

namespace {

using con::game::SystemHolder;

class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file is 55 bytes long, the 32 of kValue and 23 more, so it runs past what the handler
    // may keep.
    root.write("value.bin", std::string(kValue) + "-and-more-than-32-bytes");
    root.write("short.bin", "abc");
    ASSERT_TRUE(ornp::createCmdManagerCollection());
    ASSERT_TRUE(fs::System::Create(false));
    const char* roots[] = {root.path().c_str()};
    fs::System::MountDrives(roots);
    ASSERT_TRUE(SystemHolder::create());
  }
  // Undoes SetUp in reverse, so the handler goes while the drives and the command collection made
  // before it still exist.
  void TearDown() override {
    SystemHolder::destroy();
    fs::System::Destroy();
    ornp::destroyCmdManagerCollection();
  }

  std::int32_t execute(const std::string& line) { return ornp::getCmdManagerCollection()->Execute(line.c_str()); }
  std::string netName() const { return SystemHolder::get()->netName(); }
  // The value is raw bytes without a terminator, so the string is built with an explicit size and
  // zero bytes count in comparisons.
  std::string netValue() const {
    const auto* value = reinterpret_cast<const char*>(SystemHolder::get()->netValue());
    return std::string(value, con::game::_SystemImp::kValueSize);
  }

  static constexpr char kValue[] = "0123456789abcdefghijklmnopqrstuv";  // 32 bytes
  TempDir root;
};

// The command takes exactly a name and a path. A wrong number of arguments or a name of 256
// characters answers 1 and leaves the name empty and the value zero; 255 characters still fit. A
// missing file also answers 1, but the name has been kept by then. A file of 3 bytes succeeds, and
// the other 29 bytes of the value are zero.
TEST_F(CommandTest, NetCfgKeepsTheNameAndTheFilesFirstBytes) {
  const std::string none(32, '\0');
  const std::string longName(256, 'n'), longestName(255, 'n');
  struct Case {
    std::string line;
    std::int32_t result;
    std::string name;
    std::string value;
  };
  const Case cases[] = {
      {"NetCfg home", 1, "", none},
      {"NetCfg home " + (root / "value.bin") + " extra", 1, "", none},
      {"NetCfg home " + (root / "missing.bin"), 1, "home", none},
      {"NetCfg home " + (root / "value.bin"), 0, "home", kValue},
      {"netcfg home " + (root / "value.bin"), 0, "home", kValue},
      {"NETCFG home " + (root / "value.bin"), 0, "home", kValue},
      {"nEtCfG home " + (root / "value.bin"), 0, "home", kValue},
      {"NetCfg home " + (root / "short.bin"), 0, "home", std::string("abc") + std::string(29, '\0')},
      {"NetCfg " + longName + " " + (root / "value.bin"), 1, "", none},
      {"NetCfg " + longestName + " " + (root / "value.bin"), 0, longestName, kValue},
  };
  for (const Case& c : cases) {
    // A fresh handler for each line; otherwise a refused line would still show the name and value
    // of the line before.
    SystemHolder::destroy();
    ASSERT_TRUE(SystemHolder::create());
    EXPECT_EQ(execute(c.line), c.result) << c.line;
    EXPECT_EQ(netName(), c.name) << c.line;
    EXPECT_EQ(netValue(), c.value) << c.line;
  }
}

// The key must be the one argument: none or two answer 1, and a line that no command takes answers
// 2.
TEST_F(CommandTest, WpaKeyAnswersAndKeepsNothing) {
  const char kKey[] = "hunter2-wpa-passphrase";
  const struct {
    std::string line;
    std::int32_t result;
  } cases[] = {
      {std::string("WpaKey ") + kKey, 0},
      {std::string("wpakey ") + kKey, 0},
      {"WpaKey", 1},
      {std::string("WpaKey ") + kKey + " " + kKey, 1},
      {std::string("Other ") + kKey, 2},
  };
  testing_output::LogCapture log(nullptr, 0xFFFFFFFFu);
  for (const auto& c : cases) {
    EXPECT_EQ(execute(c.line), c.result) << c.line;
    EXPECT_EQ(netName(), "") << c.line;
    EXPECT_EQ(netValue(), std::string(32, '\0')) << c.line;
  }
  EXPECT_EQ(log.text().find("hunter2"), std::string::npos) << log.text();
  // Searches the handler's own bytes, embedded nulls included, so a key copied into a member array
  // is found; memory the object merely points to is not searched.
  const auto* handler = reinterpret_cast<const char*>(SystemHolder::get());
  EXPECT_EQ(std::string(handler, sizeof(con::game::_SystemImp)).find("hunter2"), std::string::npos);
}

TEST_F(CommandTest, TheHandlerIsReadyAndMadeOnce) {
  con::game::_SystemImp* first = SystemHolder::get();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->ready());
  // A second create succeeds without replacing the handler, so a pointer taken earlier stays good.
  EXPECT_TRUE(SystemHolder::create());
  EXPECT_EQ(SystemHolder::get(), first);
}

TEST(ConsoleSettings, EqualsFoldsOnlyTheHostsCase) {
  con::SETTINGS base;
  base.flags = con::kFlagValid | con::kFlagByName;
  std::strcpy(base.hostName, "Console.Local");
  base.address = 0x0100007F;
  base.port = 4000;
  base.maxMessage = 1024;
  // Each case changes one thing in a copy of the base, so a wrong answer points to a single field.
  auto changed = [&](auto change) {
    con::SETTINGS other = base;
    change(other);
    return other;
  };
  const struct {
    const char* what;
    con::SETTINGS other;
    bool equal;
  } cases[] = {
      {"itself", base, true},
      {"host case", changed([](con::SETTINGS& s) { std::strcpy(s.hostName, "cONSOLE.lOCAL"); }), true},
      {"host", changed([](con::SETTINGS& s) { std::strcpy(s.hostName, "Console.Locals"); }), false},
      {"flags", changed([](con::SETTINGS& s) { s.flags |= con::kFlagMayConnect; }), false},
      {"transport", changed([](con::SETTINGS& s) { s.transport = 1; }), false},
      {"role", changed([](con::SETTINGS& s) { s.role = con::kRoleClient; }), false},
      {"address", changed([](con::SETTINGS& s) { s.address = 0x0200007F; }), false},
      {"port", changed([](con::SETTINGS& s) { s.port = 4001; }), false},
      {"message size", changed([](con::SETTINGS& s) { s.maxMessage = 2048; }), false},
  };
  // Asked both ways round, since the answer must not depend on which record is the receiver.
  for (const auto& c : cases) {
    EXPECT_EQ(base.equals(c.other), c.equal) << c.what;
    EXPECT_EQ(c.other.equals(base), c.equal) << c.what;
  }
  // Host names that fill the whole field compare within it.
  con::SETTINGS full = base, fullToo = base;
  // Neither field keeps a terminator, so the comparison has to stop at the field's size; the two
  // still differ in case.
  std::memset(full.hostName, 'h', sizeof full.hostName);
  std::memset(fullToo.hostName, 'H', sizeof fullToo.hostName);
  EXPECT_TRUE(full.equals(fullToo));
}

TEST(ConsoleSystem, TheLinkedSystemReportsItsSocketsVersion) {
  ASSERT_TRUE(con::initSystem());
  auto* linked = dynamic_cast<con::_SystemImpLinked*>(con::getSystemImp());
  ASSERT_NE(linked, nullptr);
  EXPECT_TRUE(linked->isReady());
  EXPECT_EQ(linked->version(), 0x0202u);
  EXPECT_EQ(linked->highVersion(), 0x0202u);
  EXPECT_TRUE(con::initSystem());
  EXPECT_EQ(con::getSystemImp(), linked);
  // One shutdown is enough after two starts: starts are not counted.
  con::shutdownSystem();
  EXPECT_EQ(con::getSystem(), nullptr);
}

}  // namespace
