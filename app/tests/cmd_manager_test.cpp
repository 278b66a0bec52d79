/*
 * Sends command texts through a chain of handlers and checks who is asked, in what order, and
 * which answer comes back. The handlers first hear of the command, are then asked by rising key
 * until one of them claims or refuses it, and at last hear the result. The probes write these
 * steps into one shared string: '<' before, their letter when asked, '>' after and '~' when
 * destroyed. Other tests change the chain while it runs and check which handlers it deletes at its
 * end.
 */
#include "app/ornp/hdl_cmd_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/vel/command_line.h"
#include "core/cstl/strings.h"
#include "core/mem/allocation.h"

namespace {

using ornp::HDL_CMD_MANAGER;
using ornp::HDL_CMD_MANAGER_COLLECTION;

// Claims the commands named `command` with a fixed answer; logs every call.
struct Probe : HDL_CMD_MANAGER {
  Probe(std::string& l, char i, std::uint32_t key, HDL_CMD_MANAGER_COLLECTION* c, const char* cmd = "",
        std::int32_t a = ornp::kCmdDone)
      : HDL_CMD_MANAGER(key, c), log(l), id(i), command(cmd), answer(a) {}
  ~Probe() override { log += '~'; }
  void OnBeforeCommand(const char* text) override {
    log += '<';
    before = text;
  }
  std::int32_t ExecuteCommand(const char* name, const vel::COMMAND_LINE& cmd) override {
    log += id;
    // The command's name is a token too, so it is included in this count.
    args = cmd.Count();
    // Worked out before the action, which may delete this probe along with `command` and `answer`.
    std::int32_t result = cstl::compareNoCase(name, command) == 0 ? answer : ornp::kCmdNotMine;
    if (then) {
      // Moved to a local, so the closure being run outlives the probe it may delete.
      auto act = std::move(then);
      then = nullptr;
      act();  // may destroy this probe
    }
    return result;
  }
  void OnAfterCommand(std::int32_t result) override {
    log += '>';
    after = result;
  }
  std::string& log;
  char id;
  const char* command;
  std::int32_t answer;
  std::string before;
  int args = -1;
  std::int32_t after = -1;
  std::function<void()> then;
};

TEST(CmdManagerTest, OffersInKeyOrderUntilClaimed) {
  struct Case {
    const char* text;
    std::int32_t answer;
    std::string asked;  // ExecuteCommand calls, in order
  };
  const Case cases[] = {
      {"Set FixedTime 16", ornp::kCmdDone, "ab"},  // b claims at key 500
      {"map menu", ornp::kCmdRefused, "abcm"},     // the map receiver refuses
      {"LoadSbfFile x.sbf", ornp::kCmdDone, "abcms"},
      {"Nobody", ornp::kCmdNotMine, "abcms"},
      {"\"Set\" a", ornp::kCmdDone, "ab"},  // the name is passed without its quotes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Rebuilt for each case, so the log and the `after` values belong to one command only.
    HDL_CMD_MANAGER_COLLECTION commands;
    std::string log;
    // Creation order s, m, a, b, c differs from the asking order a, b, c, m, s: lower keys come
    // first, and the three handlers at 500 keep the order they were created in.
    Probe sbf(log, 's', 601, &commands, "LoadSbfFile");
    Probe map(log, 'm', 600, &commands, "Map", ornp::kCmdRefused);
    Probe a(log, 'a', 500, &commands, "Dir");
    Probe b(log, 'b', 500, &commands, "Set");
    Probe c3(log, 'c', 500, &commands, "SetLanguage", ornp::kCmdRefused);
    std::string asked;
    EXPECT_EQ(commands.Execute(c.text), c.answer);
    for (char ch : log)
      if (ch != '<' && ch != '>') asked += ch;
    EXPECT_EQ(asked, c.asked);
    // One mark for each of the five probes, including those the command never gets to.
    EXPECT_EQ(log.substr(0, 5), "<<<<<") << "every handler hears of the command first";
    EXPECT_EQ(log.substr(log.size() - 5), ">>>>>") << "and of its answer last";
    EXPECT_EQ(sbf.after, c.answer);
    EXPECT_EQ(a.before, c.text);
  }
}

TEST(CmdManagerTest, EmptyAndBlankTexts) {
  HDL_CMD_MANAGER_COLLECTION commands;
  std::string log;
  Probe a(log, 'a', 500, &commands, "");
  EXPECT_EQ(commands.Execute(nullptr), ornp::kCmdNotMine);
  EXPECT_EQ(commands.Execute(""), ornp::kCmdDone);
  EXPECT_EQ(commands.Execute("  \t "), ornp::kCmdNotMine);
  // None of the three texts reaches the handler, not even through OnBeforeCommand.
  EXPECT_EQ(log, "");
}

TEST(CmdManagerTest, HandlersSeeTheTokensWithTheName) {
  HDL_CMD_MANAGER_COLLECTION commands;
  std::string log;
  Probe a(log, 'a', 500, &commands, "Set");
  commands.Execute("Set  FixedTime\t16");
  // "Set", "FixedTime" and "16": two blanks in a row or a tab part tokens without making an empty
  // one.
  EXPECT_EQ(a.args, 3);
}

TEST(CmdManagerTest, HandlerCreatedDuringExecuteIsAskedWhenItComesLater) {
  HDL_CMD_MANAGER_COLLECTION commands;
  std::string log;
  Probe a(log, 'a', 500, &commands, "");
  Probe* late = nullptr;
  // Key 600 lies behind the running handler's 500, so the same pass still reaches the newcomer.
  a.then = [&] { late = new Probe(log, 'L', 600, &commands, "Map"); };
  EXPECT_EQ(commands.Execute("Map x"), ornp::kCmdDone);
  // Looks only for the two letters side by side, which leaves open whether the newcomer is told of
  // the command beforehand.
  EXPECT_NE(log.find("aL"), std::string::npos);
  delete late;
}

TEST(CmdManagerTest, HandlerDestroyedDuringExecute) {
  HDL_CMD_MANAGER_COLLECTION commands;
  std::string log;
  auto* a = new Probe(log, 'a', 500, &commands, "");
  Probe b(log, 'b', 500, &commands, "Go");
  a->then = [a] { delete a; };
  EXPECT_EQ(commands.Execute("Go"), ornp::kCmdDone);
  // Both hear of the command, a is asked and deletes itself, b claims it, and only b is left to
  // hear the answer.
  EXPECT_EQ(log, "<<a~b>");
}

TEST(CmdManagerTest, DestructionDeletesOnlyHandlersHandedOver) {
  std::string log;
  auto* commands = new HDL_CMD_MANAGER_COLLECTION;
  mem::PoolRef pool = mem::getSystemDefaultPool();
  auto* owned1 = new (MEM_NEW_IN(pool)) Probe(log, 'x', 500, commands);
  auto* owned2 = new (MEM_NEW_IN(pool)) Probe(log, 'y', 600, commands);
  // Names the pool the probe was allocated from, which the collection needs to free it; only a
  // probe made this way may be handed over.
  owned1->SetOwnedByCollection(pool);
  owned2->SetOwnedByCollection(pool);
  Probe someoneElses(log, 'z', 550, commands);
  delete commands;
  EXPECT_EQ(log, "~~") << "both handed-over handlers are deleted";
  // A handler that was not handed over is only detached, so it can be destroyed later on the
  // stack.
  EXPECT_EQ(someoneElses.GetCollection(), nullptr);
}

TEST(CmdManagerTest, GlobalCollection) {
  // Needs every earlier test in the same program to have destroyed the global collection it
  // created.
  ASSERT_EQ(ornp::getCmdManagerCollection(), nullptr);
  ornp::createCmdManagerCollection();
  ASSERT_NE(ornp::getCmdManagerCollection(), nullptr);
  ornp::destroyCmdManagerCollection();
  EXPECT_EQ(ornp::getCmdManagerCollection(), nullptr);
}

}  // namespace
