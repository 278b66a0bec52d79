// np_ingame's leaderboards over the local game service: board
// "LeaderBoard_2" with three other players and the local one. The boards
// reach the script as the event bridge hands them on, as counted handles.
#include <string>
#include <vector>

#include "bindings/gen/scores.h"
#include "bindings/tests/widget_fixture.h"
#include "gui/widget/text_widget.h"
#include "online/np_ingame/scores_table.h"
#include "online/tests/event_hub_fixture.h"
#include "platform/service/tests/service_fixture.h"

namespace bindingtest {
namespace {

using Lines = std::vector<std::string>;

// Lua state that handToScript pushes into. The hub's callback carries only the table, so the state
// travels through this variable, set in SetUp and cleared in TearDown.
lua_State* gState = nullptr;

// Board 2 becomes BOARD, board 3 VIEW.
void handToScript(np_ingame::ScoresTable* table) {
  // The handle is pushed with kProgram ownership, so the board is the program's and not the
  // script's to end.
  bindings::gen::np_ingame_ScoresTable::pushObject(gState, table, lua::wrap::ObjectHandle::kProgram);
  // Any index other than 2 lands in VIEW, so a test that makes a board 4 would replace board 3's
  // handle. A repeated init event for board 2 sets BOARD again.
  lua_setglobal(gState, table->getIndex() == 2 ? "BOARD" : "VIEW");
}

class ScoresBindingTest : public WidgetBindingTest {
 protected:
  void SetUp() override {
    WidgetBindingTest::SetUp();
    // The service starts twice. The first start makes userId() available for the local player's
    // score line below, and the second comes after both files are written.
    ASSERT_TRUE(service::init(folder.path().c_str()));  // the local user's id
    // The local 250 stands between 200 and 300. Ranks run from the lowest score up, so 100, 200,
    // 250, 300 give the local player rank 3.
    folder.write("leaderboards", "board 1 1 LeaderBoard_2\nscore 1 100\nscore 2 200\nscore 3 300\nscore " +
                                     std::to_string(service::userId()) + " 250\n");
    // The first name has 20 letters, to be cut when shown; the second ends in a two-byte UTF-8
    // letter, to check the conversion to wide text.
    folder.write("personas", "1 ABCDEFGHIJKLMNOPQRST\n2 Zo\xC3\xAB\n3 Racer 3\n");
    ASSERT_TRUE(service::init(folder.path().c_str()));
    // Both the state and the onInit hook must be in place before the frames below, because the
    // init events call handToScript.
    gState = L();
    hub.log.onInit = handToScript;
    ASSERT_TRUE(run("TITLE = MENU:getChildByName('Title')"
                    " ctx = np_ingame.ScoresContext.createContext() ctx:createBoard(2) ctx:createBoard(3)"));
    // The events of the first frame are dropped; those of the second must be exactly these three.
    // After them BOARD and VIEW exist for the test's body.
    frame();
    EXPECT_EQ(frame(), (Lines{"localUpdated(0,1,2)", "init(0,0)", "init(0,0)"}));
  }
  void TearDown() override {
    // Some tests have already deleted the context or set ctx to nil, hence the check and the
    // pcall. It runs before the base TearDown, while the script can still be used.
    run("if ctx then pcall(ctx.deleteSelf, ctx) end");
    WidgetBindingTest::TearDown();
    gState = nullptr;
  }

  // The game service's answers as the level update delivers them, then the hub's drain.
  Lines frame() {
    service::runCallbacks();
    return hub.drain();
  }
  std::u16string shown() { return child("Title")->getAsTextWidget()->getWideText(); }

  service_testing::ServiceFolder folder;
  online_testing::EventHub hub;
};

TEST_F(ScoresBindingTest, TheBoardsArriveWithTheirInitEvent) {
  struct Case {
    const char* expression;
    const char* value;
  };
  // Both boards give the same local rank. Entries are empty until startUpdate has been answered:
  // the name is nil and the score 0.
  const Case cases[] = {
      {"BOARD:getIndex()", "2"},         {"VIEW:getIndex()", "3"},
      {"BOARD:getLocalScore()", "250"},  {"BOARD:getLocalRank()", "3"},
      {"VIEW:getLocalRank()", "3"},      {"ctx:getUniqueID()", "0"},
      {"BOARD:getEntryName(0)", "nil"},  {"BOARD:getEntryScore(0)", "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expression), c.value) << c.expression;
  ASSERT_TRUE(run("BOARD:lock() BOARD:unlock() ctx:deleteBoard(BOARD) ctx:deleteBoard(nil)"));
  EXPECT_EQ(eval("BOARD:getIndex()"), "2") << "deleteBoard does nothing";
}

TEST_F(ScoresBindingTest, ANegativeSubmittedScoreReadsNegative) {
  // The fraction is cut toward zero, so -5.8 is submitted as -5; rounding down would give -6.
  ASSERT_TRUE(run("BOARD:setLocalScore(-5.8) BOARD:startSubmitLocal()"));
  EXPECT_EQ(frame(), (Lines{"localSubmitted(0,1,2)"}));
  // Setting 0 first wipes the board's own copy, so the -5 read below can only have come back from
  // the service.
  ASSERT_TRUE(run("BOARD:setLocalScore(0) BOARD:startUpdateLocal()"));
  frame();
  EXPECT_EQ(eval("BOARD:getLocalScore()"), "-5");
  EXPECT_EQ(eval("BOARD:getLocalRank()"), "1");
  ASSERT_TRUE(run("BOARD:startUpdate()"));
  EXPECT_EQ(frame(), (Lines{"tableUpdated(0,1,2)"}));
  EXPECT_EQ(eval("BOARD:getEntryScore(0)"), "-5");
  // With -5 in front, the order is -5, 100, 200, 300, so entry 3 has rank 4 and score 300. Entries
  // count from 0, ranks from 1.
  EXPECT_EQ(eval("BOARD:getEntryRank(0) .. ' ' .. BOARD:getEntryRank(3) .. ' ' .. BOARD:getEntryScore(3)"),
            "1 4 300");
}

TEST_F(ScoresBindingTest, AnEntrysNameIsACopyForTheWidgetTextFunctions) {
  ASSERT_TRUE(run("BOARD:startUpdate()"));
  frame();
  // An index with a fraction is cut: 1.5 reads entry 1, the player with score 200.
  ASSERT_TRUE(run("first = BOARD:getEntryName(0) second = BOARD:getEntryName(1.5)"));
  // Four players fill entries 0 to 3, so 4 is the first index past the end.
  EXPECT_EQ(eval("BOARD:getEntryName(4)"), "nil") << "at the count";
  EXPECT_EQ(eval("BOARD:getEntryName(-1)"), "nil");
  EXPECT_NE(failure("return first.text"), "") << "it cannot be indexed";

  ASSERT_TRUE(run("widget.gui.setWText(TITLE, first)"));
  // The 20 letters come out as the first 15, A to O, followed by a semicolon.
  EXPECT_EQ(shown(), u"ABCDEFGHIJKLMNO;");
  // The names outlive the next download, the boards and the context.
  ASSERT_TRUE(run("BOARD:startUpdate()"));
  frame();
  ASSERT_TRUE(run("ctx:deleteSelf() ctx = nil BOARD = nil VIEW = nil collectgarbage('collect')"));
  ASSERT_TRUE(run("widget.gui.setWText(TITLE, second)"));
  EXPECT_EQ(shown(), u"Zo\u00eb");
}

TEST_F(ScoresBindingTest, ABoardOutlivesDeleteSelfAndTheContextsHandleRaises) {
  // kept and ctx are one handle under two names, so deleting through kept must make the use of ctx
  // fail as well.
  ASSERT_TRUE(run("kept = ctx kept:deleteSelf()"));
  EXPECT_NE(failure("ctx:createBoard(4)").find("deleted"), std::string::npos);
  EXPECT_NE(failure("kept:getUniqueID()"), "");
  EXPECT_NE(failure("ctx:deleteSelf()"), "") << "not twice";
  ASSERT_TRUE(run("ctx = nil kept = nil VIEW = nil collectgarbage('collect')"));

  // Cut off from the context, the board still answers, for itself alone.
  EXPECT_EQ(eval("BOARD:getLocalScore() .. ' ' .. BOARD:getIndex()"), "250 2");
  ASSERT_TRUE(run("BOARD:setLocalScore(-7) BOARD:startSubmitLocal()"));
  EXPECT_EQ(frame(), (Lines{"localSubmitted(0,1,2)"}));
  ASSERT_TRUE(run("BOARD:startUpdateLocal()"));
  // One init event comes here, where SetUp's two boards brought two: the board no longer refreshes
  // its sibling.
  EXPECT_EQ(frame(), (Lines{"localUpdated(0,1,2)", "init(0,0)"}));
  EXPECT_EQ(eval("BOARD:getLocalScore()"), "-7");
}

TEST_F(ScoresBindingTest, NoContextWhileTheUserIsLoggedOff) {
  // ctx from SetUp is still there after the shutdown; only the making of a new context is tested,
  // and it gives nil, not an error.
  service::shutdown();
  EXPECT_EQ(eval("np_ingame.ScoresContext.createContext()"), "nil");
}

}  // namespace
}  // namespace bindingtest
