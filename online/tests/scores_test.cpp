/*
 * Runs score boards against a service folder with prepared files and compares the event lines,
 * ranks, scores and names that come back. An even board looks up the service's leaderboard and
 * shares the handle and local entry with the odd view board after it. Requests are answered when
 * the service's callbacks run, and their events reach the log when the hub is drained; frame()
 * does both in that order. So a new pair takes two frames, one for the lookup and one for the
 * local download. The last test checks the cutting and decoding of names by itself.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "online/np_ingame/scores_context.h"
#include "online/np_ingame/scores_table.h"
#include "online/tests/event_hub_fixture.h"
#include "platform/service/tests/service_fixture.h"

namespace {

using np_ingame::ScoresContext;
using np_ingame::ScoresTable;

constexpr int kOthers = 250;
constexpr std::int32_t kMyScore = 10050;  // ascending, so behind the 100 others below it: rank 101
const char kTwentyUnits[] = "ABCDEFGHIJKLMNOPQRST";
const char kSixteenUnits[] = "0123456789abcdef";

// A missing row gives a null name; the placeholder makes the comparison fail instead of reading
// through null.
std::u16string text(const char16_t* units) { return units ? std::u16string(units) : u"<none>"; }

// Board "LeaderBoard_2" with 250 other players (user i scores 100 i) and the
// local player, and the others' persona names.
class Leaderboards : public ::testing::Test {
 protected:
  void SetUp() override {
    // This first init gives the local user id that the files need; the second one, below, makes
    // the service read them.
    ASSERT_TRUE(service::init(folder.path().c_str()));
    me = service::userId();
    // Above 250, the local id cannot meet one of the ids 1 to 250 written below.
    ASSERT_GT(me, static_cast<service::UserId>(kOthers));
    std::string boards = "board 1 1 LeaderBoard_2\nscore " + std::to_string(me) + " " + std::to_string(kMyScore) + "\n";
    std::string personas = "1 " + std::string(kTwentyUnits) + "\n2 " + kSixteenUnits + "\n";
    for (int i = 1; i <= kOthers; ++i) {
      boards += "score " + std::to_string(i) + " " + std::to_string(100 * i) + "\n";
      if (i > 2) personas += std::to_string(i) + " Racer " + std::to_string(i) + "\n";
    }
    folder.write("leaderboards", boards);
    folder.write("personas", personas);
    ASSERT_TRUE(service::init(folder.path().c_str()));
  }
  void TearDown() override {
    if (context) context->deleteSelf();
  }

  // The game service's answers as the level update delivers them, then the hub's drain.
  std::vector<std::string> frame() {
    service::runCallbacks();
    return hub.drain();
  }
  // A context with boards 2 and 3 looked up and their local entry downloaded.
  void openPair() {
    context = ScoresContext::createContext(&timers);
    ASSERT_NE(context, nullptr);
    context->createBoard(2);
    context->createBoard(3);
    frame();
    frame();
  }

  service_testing::ServiceFolder folder;
  online_testing::EventHub hub;
  ornp::HDL_TIMER_COLLECTION timers;
  service::UserId me = 0;
  ScoresContext* context = nullptr;
};

TEST_F(Leaderboards, AContextNeedsALoggedOnUser) {
  context = ScoresContext::createContext(&timers);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(hub.drain(), (std::vector<std::string>{"contextInit(0,1)"}));
  EXPECT_EQ(context->getUniqueID(), 0u);

  // With the user logged off no context is made and no event is queued. The earlier context
  // remains for TearDown().
  service::shutdown();
  EXPECT_EQ(ScoresContext::createContext(&timers), nullptr);
  EXPECT_TRUE(hub.drain().empty());
}

TEST_F(Leaderboards, TheEvenBoardsLookupGivesThePairItsHandleAndLocalEntry) {
  context = ScoresContext::createContext(&timers);
  hub.drain();
  context->createBoard(2);
  context->createBoard(3);
  ScoresTable* board = context->board(2);
  ScoresTable* view = context->board(3);
  ASSERT_TRUE(board && view);
  EXPECT_EQ(board->getLocalRank(), 1);
  EXPECT_EQ(view->getIndex(), 3);

  EXPECT_TRUE(frame().empty());  // found: the local download goes out
  EXPECT_NE(board->getLeaderboardHandle(), 0u);
  EXPECT_EQ(view->getLeaderboardHandle(), board->getLeaderboardHandle());

  EXPECT_EQ(frame(), (std::vector<std::string>{"localUpdated(0,1,2)", "init(0,0)", "init(0,0)"}));
  EXPECT_EQ(hub.log.tables, (std::vector<ScoresTable*>{view, board}));
  for (ScoresTable* t : {board, view}) {
    EXPECT_EQ(t->getLocalScore(), kMyScore);
    EXPECT_EQ(t->getLocalRank(), 101);
  }
  // The view's own local requests finish at once.
  view->startUpdateLocal();
  view->startSubmitLocal();
  // Draining alone is enough, as no service answer is involved.
  EXPECT_EQ(hub.drain(), (std::vector<std::string>{"localUpdated(0,1,3)", "localSubmitted(0,1,3)"}));
}

TEST_F(Leaderboards, AViewBoardAloneNeverGetsAHandle) {
  context = ScoresContext::createContext(&timers);
  context->createBoard(3);
  context->createBoard(-1);
  context->createBoard(256);
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(context->board(3)->getLeaderboardHandle(), 0u);
  EXPECT_EQ(context->board(256), nullptr);

  // An even board without its view reports itself alone.
  context->createBoard(4);
  frame();
  // One init event this time, as board 5 does not exist.
  EXPECT_EQ(frame(), (std::vector<std::string>{"localUpdated(0,1,4)", "init(0,0)"}));
  EXPECT_EQ(hub.log.tables, (std::vector<ScoresTable*>{context->board(4)}));
  EXPECT_NE(context->board(4)->getLeaderboardHandle(), 0u);
  EXPECT_EQ(context->board(3)->getLeaderboardHandle(), 0u);
}

TEST_F(Leaderboards, ABoardTheServiceCannotMakeReportsNothing) {
  // The prepared file holds just LeaderBoard_2, so the lookup of board 4 has to create one. A
  // directory in the place of the temporary file makes that fail, and no init event follows.
  ASSERT_EQ(::mkdir(folder.service("leaderboards.tmp").c_str(), 0700), 0);
  context = ScoresContext::createContext(&timers);
  hub.drain();
  context->createBoard(4);
  context->createBoard(5);
  EXPECT_TRUE(frame().empty());
  EXPECT_TRUE(frame().empty());
  EXPECT_EQ(context->board(4)->getLeaderboardHandle(), 0u);
}

TEST_F(Leaderboards, DownloadsKeepTheTopHundredAndTheRowsAroundThePlayer) {
  openPair();
  ScoresTable* board = context->board(2);
  ScoresTable* view = context->board(3);
  EXPECT_EQ(board->getEntryName(0), nullptr);
  board->startUpdate();
  view->startUpdate();
  EXPECT_EQ(frame(), (std::vector<std::string>{"tableUpdated(0,1,2)", "tableUpdated(0,1,3)"}));

  ASSERT_NE(board->getEntryName(99), nullptr);
  // Rows run from 0 to 99; past them the name is null and rank and score are 0.
  EXPECT_EQ(board->getEntryName(100), nullptr);
  EXPECT_EQ(board->getEntryRank(100), 0);
  EXPECT_EQ(board->getEntryScore(100), 0);
  EXPECT_EQ(board->getEntryRank(99), 100);
  EXPECT_EQ(board->getEntryScore(99), 10000);
  // Twenty letters become the first fifteen and a semicolon, sixteen units in all. The next name
  // has exactly sixteen and stays whole.
  EXPECT_EQ(text(board->getEntryName(0)), u"ABCDEFGHIJKLMNO;");
  EXPECT_EQ(text(board->getEntryName(1)), u"0123456789abcdef");
  EXPECT_EQ(text(board->getEntryName(2)), u"Racer 3");

  // Ranks 97 to 105, the player in the middle under its own name.
  for (std::uint32_t i = 0; i < 9; ++i) EXPECT_EQ(view->getEntryRank(i), static_cast<std::int32_t>(97 + i)) << i;
  // Nine rows: four on each side of rank 101, which is therefore at index 4.
  EXPECT_EQ(view->getEntryName(9), nullptr);
  EXPECT_EQ(view->getEntryScore(4), kMyScore);
  char16_t mine[np_ingame::ScoreEntry::kNameUnits];
  // The player's own name is not fixed by the test, so the expected text goes through the same
  // shortening.
  np_ingame::shownEntryName(service::personaName(), mine);
  EXPECT_EQ(text(view->getEntryName(4)), text(mine));

  // A later local download replaces a pending range one: only the last is reported.
  board->startUpdate();
  board->startUpdateLocal();
  // The pair's init events come again with a later local download, not just with the first.
  EXPECT_EQ(frame(), (std::vector<std::string>{"localUpdated(0,1,2)", "init(0,0)", "init(0,0)"}));
}

TEST_F(Leaderboards, SubmitKeepsTheBestAndReportsAFailedWrite) {
  openPair();
  ScoresTable* board = context->board(2);
  // Lower is better here: 20000 loses to the stored 10050, yet the submit reports success and the
  // next download brings 10050 back.
  board->setLocalScore(20000);
  board->startSubmitLocal();
  EXPECT_EQ(frame(), (std::vector<std::string>{"localSubmitted(0,1,2)"}));
  board->startUpdateLocal();
  frame();
  EXPECT_EQ(board->getLocalScore(), kMyScore);
  EXPECT_EQ(board->getLocalRank(), 101);

  // 50 beats user 1's 100, so the player moves to rank 1, and the view board follows.
  board->setLocalScore(50);
  board->startSubmitLocal();
  frame();
  board->startUpdateLocal();
  frame();
  EXPECT_EQ(board->getLocalScore(), 50);
  EXPECT_EQ(board->getLocalRank(), 1);
  EXPECT_EQ(context->board(3)->getLocalRank(), 1);

  ASSERT_EQ(::mkdir(folder.service("leaderboards.tmp").c_str(), 0700), 0);
  board->setLocalScore(10);
  board->startSubmitLocal();
  EXPECT_EQ(frame(), (std::vector<std::string>{"localSubmitted(0,0,2)"}));
  // The failed write leaves 10 as the local value until the next download restores the stored 50.
  EXPECT_EQ(board->getLocalScore(), 10);
  board->startUpdateLocal();
  frame();
  EXPECT_EQ(board->getLocalScore(), 50);
}

TEST_F(Leaderboards, APlayerWithoutAnEntryKeepsTheLocalScoreAtRankZero) {
  folder.write("leaderboards", "board 1 1 LeaderBoard_2\nscore 1 100\n");
  // Init again, so the service reads the board that lacks the local player.
  ASSERT_TRUE(service::init(folder.path().c_str()));
  context = ScoresContext::createContext(&timers);
  context->createBoard(2);
  context->board(2)->setLocalScore(777);
  // The context's event shows up here because nothing has drained the hub since its creation.
  EXPECT_EQ(frame(), (std::vector<std::string>{"contextInit(0,1)"}));
  EXPECT_EQ(frame(), (std::vector<std::string>{"localUpdated(0,1,2)", "init(0,0)"}));
  // Having no stored entry still counts as success: the local score stays, and the rank goes from
  // its initial 1 to 0.
  EXPECT_EQ(context->board(2)->getLocalScore(), 777);
  EXPECT_EQ(context->board(2)->getLocalRank(), 0);
}

// Global because onInit is a plain function pointer, so the lambda given to it cannot capture.
std::vector<int> gDeliveredIndexes;

TEST_F(Leaderboards, AnInitEventQueuedPastDeleteSelfDeliversALiveBoard) {
  context = ScoresContext::createContext(&timers);
  context->createBoard(2);
  context->createBoard(3);
  frame();
  service::runCallbacks();  // the init events are queued, not yet delivered
  cstl::RefPtr<ScoresTable> watch(context->board(2));
  EXPECT_EQ(watch->refCount(), 3);  // its slot, its queued event, the watch
  context->deleteSelf();
  context = nullptr;
  // deleteSelf() gave up the slot's reference: 3 - 1 = 2.
  EXPECT_EQ(watch->refCount(), 2);

  gDeliveredIndexes.clear();
  hub.log.onInit = [](ScoresTable* table) { gDeliveredIndexes.push_back(table->getIndex()); };
  hub.drain();
  EXPECT_EQ(gDeliveredIndexes, (std::vector<int>{3, 2}));
  EXPECT_EQ(watch->refCount(), 1);  // the view board is gone with its event
}

struct NameCase {
  const char* utf8;
  std::u16string shown;
};

TEST(ScoreEntryNames, LongNamesAreCutAndMalformedBytesReplaced) {
  // The flag character takes two UTF-16 units. A malformed sequence does not give one U+FFFD per
  // byte: the last case turns five bytes into two. "a\xFF" is a separate literal because the b
  // after it would otherwise join the hex escape.
  const NameCase cases[] = {
      {"", u""},
      {kSixteenUnits, u"0123456789abcdef"},
      {"0123456789abcdefg", u"0123456789abcde;"},
      {kTwentyUnits, u"ABCDEFGHIJKLMNO;"},
      {"Zo\xC3\xAB \xE2\x82\xAC", u"Zo\u00EB \u20AC"},
      {"\xF0\x9F\x8F\x81 flag", u"\U0001F3C1 flag"},
      {"a\xFF" "b\xC3", u"a\uFFFDb\uFFFD"},
      {"\xC0\xAF\xED\xA0\x80", u"\uFFFD\uFFFD"},
  };
  for (const NameCase& c : cases) {
    char16_t out[np_ingame::ScoreEntry::kNameUnits];
    np_ingame::shownEntryName(c.utf8, out);
    // The string ends at the terminating zero, which shownEntryName() must write, as `out` starts
    // uninitialised.
    EXPECT_EQ(std::u16string(out), c.shown) << c.utf8;
  }
}

}  // namespace
