/*
 * Drives the local service through its public calls over temporary folders and checks what it
 * answers, logs and leaves on disk. A request only queues its answer: a test asks, registers a
 * listener for the returned call, lets runCallbacks deliver and then looks at the copied data. The
 * service is one state shared by the whole process, so a test that starts it declares a
 * ServiceFolder first, whose destructor shuts it down again. State files are planted before init,
 * because init is what reads them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/tests/log_capture.h"
#include "platform/service/service.h"
#include "platform/service/tests/service_fixture.h"

namespace {

using service_testing::ServiceFolder;

constexpr char kLogChannel[] = "GameService";

// Writes down each delivery as "<kind>" for notifications and "<kind>:<call>" for answers.
struct Recorder : service::CallbackListener, service::CallResultListener {
  explicit Recorder(service::CallbackKind kind = service::CallbackKind::kUserStatsReceived, service::CallHandle call = 0)
      : kind(kind), call(call) {}
  void onCallback(const void*) override { log->push_back(std::to_string(static_cast<int>(kind))); }
  void onCallResult(const void*, bool ioFailure) override {
    EXPECT_FALSE(ioFailure);
    log->push_back(std::to_string(static_cast<int>(kind)) + ":" + std::to_string(call));
  }
  service::CallbackKind kind;
  service::CallHandle call;
  // Must point at a log before the first delivery. Several recorders can share one, which is how
  // the order between them becomes visible.
  std::vector<std::string>* log = nullptr;
};

// Runs the callbacks once; the copy of the call's answer (data is only valid during the call).
template <typename Data>
Data answerOf(service::CallHandle call, service::CallbackKind) {
  // The caller names Data, and the cast from the untyped pointer relies on it being the type that
  // this call answers with.
  struct Copy : service::CallResultListener {
    void onCallResult(const void* answer, bool ioFailure) override {
      EXPECT_FALSE(ioFailure);
      data = *static_cast<const Data*>(answer);
      ++count;
    }
    Data data{};
    int count = 0;
  } copy;
  // The request was made while the argument was evaluated, so its answer is already queued; the
  // listener has to be in place before the round that delivers it.
  service::registerCallResult(&copy, call);
  service::runCallbacks();
  EXPECT_EQ(copy.count, 1);
  // The listener lives on this function's stack, so its pointer is taken back before the return.
  service::unregisterCallResult(&copy, call);
  return copy.data;
}

// ASSERT_TRUE leaves only this helper, so after a failed request the calling test still goes on.
// Achievements can be read and set once this round has run.
void loadStats() {
  ASSERT_TRUE(service::requestCurrentStats());
  service::runCallbacks();
}

TEST(GameService, AnswersArriveOnlyInsideRunCallbacksInRequestOrder) {
  ServiceFolder folder;
  ASSERT_TRUE(service::init(folder.path().c_str()));
  std::vector<std::string> log;
  Recorder received(service::CallbackKind::kUserStatsReceived), stored(service::CallbackKind::kUserStatsStored);
  received.log = stored.log = &log;
  service::registerCallback(&received, received.kind);
  service::registerCallback(&stored, stored.kind);

  ASSERT_TRUE(service::requestCurrentStats());
  service::CallHandle find = service::findOrCreateLeaderboard("LeaderBoard_0", service::SortMethod::kAscending,
                                                              service::DisplayType::kNumeric);
  ASSERT_NE(find, 0u);
  Recorder found(service::CallbackKind::kLeaderboardFindResult, find);
  found.log = &log;
  service::registerCallResult(&found, find);
  EXPECT_TRUE(log.empty());

  service::runCallbacks();
  // 1101 is the number of kUserStatsReceived and 1104 that of kLeaderboardFindResult. The stats
  // were requested first, so their line comes first, although one is a notification and the other
  // the answer to a call.
  EXPECT_EQ(log, (std::vector<std::string>{"1101", "1104:" + std::to_string(find)}));

  // A store queued now waits for the next round, and an answer comes once.
  ASSERT_TRUE(service::storeStats());
  EXPECT_EQ(log.size(), 2u);
  service::runCallbacks();
  // The second round has nothing left to deliver: the log grows from 2 lines to 3 in the first and
  // stays there.
  service::runCallbacks();
  EXPECT_EQ(log.back(), "1102");
  EXPECT_EQ(log.size(), 3u);

  // An unregistered listener hears nothing more.
  service::unregisterCallback(&received, received.kind);
  ASSERT_TRUE(service::requestCurrentStats());
  service::runCallbacks();
  EXPECT_EQ(log.size(), 3u);
  // stored is destroyed before folder shuts the service down, so it is unregistered while it still
  // exists.
  service::unregisterCallback(&stored, stored.kind);
}

TEST(GameService, StateSurvivesShutdownAndInit) {
  ServiceFolder folder;
  ASSERT_TRUE(service::init(folder.path().c_str()));
  loadStats();
  ASSERT_TRUE(service::setAchievement("Star Collector"));
  ASSERT_TRUE(service::storeStats());
  auto board = answerOf<service::LeaderboardFindResult>(
      service::findOrCreateLeaderboard("LeaderBoard_2", service::SortMethod::kAscending, service::DisplayType::kNumeric),
      service::CallbackKind::kLeaderboardFindResult);
  ASSERT_TRUE(board.found);
  answerOf<service::LeaderboardScoreUploaded>(
      service::uploadLeaderboardScore(board.board, service::UploadMethod::kKeepBest, 4200),
      service::CallbackKind::kLeaderboardScoreUploaded);
  ASSERT_TRUE(service::fileWrite("MainData.dat", "progress", 8));

  service::shutdown();
  EXPECT_FALSE(service::loggedOn());
  // The second run has only the folder to go by, so the values checked from here on must have come
  // from its files.
  ASSERT_TRUE(service::init(folder.path().c_str()));
  loadStats();
  bool achieved = false;
  ASSERT_TRUE(service::getAchievement("Star Collector", &achieved));
  EXPECT_TRUE(achieved);
  // Once the stats are loaded, an achievement that was not set is still a known one: the call
  // succeeds and reports false.
  ASSERT_TRUE(service::getAchievement("Race Ace", &achieved));
  EXPECT_FALSE(achieved);
  // The board is looked up by name again, since the earlier handle belongs to the run that was
  // shut down.
  board = answerOf<service::LeaderboardFindResult>(
      service::findOrCreateLeaderboard("LeaderBoard_2", service::SortMethod::kAscending, service::DisplayType::kNumeric),
      service::CallbackKind::kLeaderboardFindResult);
  // The score is sought under the id asked for after the restart, so the entry is found only if
  // both runs give the user the same id.
  service::UserId me = service::userId();
  auto download = answerOf<service::LeaderboardScoresDownloaded>(
      service::downloadLeaderboardEntriesForUsers(board.board, &me, 1), service::CallbackKind::kLeaderboardScoresDownloaded);
  ASSERT_EQ(download.count, 1);
  service::LeaderboardEntry entry{};
  ASSERT_TRUE(service::getDownloadedLeaderboardEntry(download.entries, 0, &entry));
  EXPECT_EQ(entry.score, 4200);
  EXPECT_EQ(entry.globalRank, 1);
  // The file holds 8 bytes without a terminator; the zeroed 16 byte buffer supplies it for the
  // string comparison.
  char buffer[16] = {};
  EXPECT_EQ(service::fileRead("MainData.dat", buffer, sizeof buffer), 8);
  EXPECT_STREQ(buffer, "progress");
}

TEST(GameService, LeaderboardsKeepTheBestAndRankAroundTheUser) {
  ServiceFolder folder;
  // Two other players, ascending: lower is better.
  folder.write("leaderboards", "board 1 1 LeaderBoard_4\nscore 7 100\nscore 8 300\n");
  ASSERT_TRUE(service::init(folder.path().c_str()));
  auto board = answerOf<service::LeaderboardFindResult>(
      service::findOrCreateLeaderboard("LeaderBoard_4", service::SortMethod::kAscending, service::DisplayType::kNumeric),
      service::CallbackKind::kLeaderboardFindResult);
  // Handle 1 shows that the find took the planted board and did not add a second one.
  ASSERT_EQ(board.board, 1u);
  auto up = answerOf<service::LeaderboardScoreUploaded>(
      service::uploadLeaderboardScore(board.board, service::UploadMethod::kKeepBest, 200),
      service::CallbackKind::kLeaderboardScoreUploaded);
  EXPECT_TRUE(up.success);
  EXPECT_TRUE(up.changed);
  // 200 falls between 100 and 300, hence rank 2. A previous rank of 0 says that the user had no
  // entry before.
  EXPECT_EQ(up.globalRankNew, 2);
  EXPECT_EQ(up.globalRankPrevious, 0);
  // 250 is worse than 200 on an ascending board, so kKeepBest accepts the upload but changes
  // nothing. The rank alone would not show it, since 250 would be second too; the score of 200
  // read below does.
  up = answerOf<service::LeaderboardScoreUploaded>(
      service::uploadLeaderboardScore(board.board, service::UploadMethod::kKeepBest, 250),
      service::CallbackKind::kLeaderboardScoreUploaded);
  EXPECT_TRUE(up.success);
  EXPECT_FALSE(up.changed);
  EXPECT_EQ(up.globalRankNew, 2);

  // Here the range counts from the user's own place: 0 to 1 is the user at rank 2 and the next
  // player at rank 3, so user 7 at rank 1 is left out.
  auto around = answerOf<service::LeaderboardScoresDownloaded>(
      service::downloadLeaderboardEntries(board.board, service::DataRequest::kGlobalAroundUser, 0, 1),
      service::CallbackKind::kLeaderboardScoresDownloaded);
  ASSERT_EQ(around.count, 2);
  service::LeaderboardEntry entry{};
  ASSERT_TRUE(service::getDownloadedLeaderboardEntry(around.entries, 0, &entry));
  EXPECT_EQ(entry.user, service::userId());
  EXPECT_EQ(entry.score, 200);
  ASSERT_TRUE(service::getDownloadedLeaderboardEntry(around.entries, 1, &entry));
  EXPECT_EQ(entry.user, 8u);
  // With 2 entries the valid indices are 0 and 1; the one past the end is refused.
  EXPECT_FALSE(service::getDownloadedLeaderboardEntry(around.entries, 2, &entry));

  // The range reaches past the 3 entries there are, and the answer holds just those, best first:
  // user 7 with 100 leads.
  auto top = answerOf<service::LeaderboardScoresDownloaded>(
      service::downloadLeaderboardEntries(board.board, service::DataRequest::kGlobal, 0, 100),
      service::CallbackKind::kLeaderboardScoresDownloaded);
  ASSERT_EQ(top.count, 3);
  ASSERT_TRUE(service::getDownloadedLeaderboardEntry(top.entries, 0, &entry));
  EXPECT_EQ(entry.user, 7u);
  EXPECT_EQ(entry.globalRank, 1);

  EXPECT_STREQ(service::friendPersonaName(service::userId()), service::personaName());
  // A user can have a score and no name: this folder has no personas file.
  EXPECT_STREQ(service::friendPersonaName(7), "");
  // No board has handle 99, so no call is queued and the returned handle is 0.
  EXPECT_EQ(service::uploadLeaderboardScore(99, service::UploadMethod::kKeepBest, 1), 0u);
}

TEST(GameService, OtherUsersAreNamedByThePersonasFile) {
  ServiceFolder folder;
  // The literal is split because a hex escape takes in every hex digit that follows: unsplit, the
  // d and e of the name would become part of the \x96 escape.
  folder.write("personas", "7 Kim \xC3\x96" "degaard\n8 Lee\n");
  EXPECT_STREQ(service::friendPersonaName(7), "");
  ASSERT_TRUE(service::init(folder.path().c_str()));
  EXPECT_STREQ(service::friendPersonaName(7), "Kim \xC3\x96" "degaard");
  EXPECT_STREQ(service::friendPersonaName(8), "Lee");
  // An id that is not in the file, and the id 0, give an empty string and not a null pointer,
  // which EXPECT_STREQ would tell apart.
  EXPECT_STREQ(service::friendPersonaName(9), "");
  EXPECT_STREQ(service::friendPersonaName(0), "");
  EXPECT_STREQ(service::friendPersonaName(service::userId()), service::personaName());
  // The service only reads it.
  ASSERT_TRUE(service::requestCurrentStats());
  service::runCallbacks();
  ASSERT_TRUE(service::setAchievement("Race Ace"));
  ASSERT_TRUE(service::storeStats());
  EXPECT_EQ(folder.read("personas"), "7 Kim \xC3\x96" "degaard\n8 Lee\n");
  service::shutdown();
  EXPECT_STREQ(service::friendPersonaName(7), "");
}

TEST(GameService, AWriteWhoseTemporaryNameIsAFolderFailsAndKeepsTheOldFile) {
  ServiceFolder folder;
  ASSERT_TRUE(service::init(folder.path().c_str()));
  ASSERT_TRUE(service::fileWrite("MainData.dat", "old", 3));
  // A folder under the temporary name keeps the service from opening a file there, so the write
  // fails before the old file is replaced. Unlike removed permissions, this also stops a test run
  // as root.
  ASSERT_EQ(::mkdir(folder.service("remote/MainData.dat.tmp").c_str(), 0700), 0);
  testing_output::LogCapture log(kLogChannel);
  EXPECT_FALSE(service::fileWrite("MainData.dat", "new!", 4));
  EXPECT_EQ(folder.read("remote/MainData.dat"), "old");
  EXPECT_NE(log.text().find("could not be written"), std::string::npos);

  // The achievements too: a failed store is reported and keeps its changes for the next one.
  ASSERT_EQ(::mkdir(folder.service("achievements.tmp").c_str(), 0700), 0);
  loadStats();
  ASSERT_TRUE(service::setAchievement("Lap Champ"));
  struct Stored : service::CallbackListener {
    void onCallback(const void* data) override { result = static_cast<const service::UserStatsStored*>(data)->result; }
    int result = 0;
  } stored;
  service::registerCallback(&stored, service::CallbackKind::kUserStatsStored);
  ASSERT_TRUE(service::storeStats());
  service::runCallbacks();
  EXPECT_EQ(stored.result, service::kResultFail);
  // With the folder gone the temporary name is free again. Lap Champ is not set a second time, so
  // its line in the file has to come from the change that the failed store kept.
  ASSERT_EQ(::rmdir(folder.service("achievements.tmp").c_str()), 0);
  ASSERT_TRUE(service::storeStats());
  service::runCallbacks();
  EXPECT_EQ(stored.result, service::kResultOk);
  EXPECT_EQ(folder.read("achievements"), "1 Lap Champ\n");
  service::unregisterCallback(&stored, service::CallbackKind::kUserStatsStored);
}

TEST(GameService, RemoteNamesStayInTheRemoteFolder) {
  ServiceFolder folder;
  ASSERT_TRUE(service::init(folder.path().c_str()));
  // A remote name must be a single plain path component. The empty name, the two dot names, names
  // with a slash and names with a control character are refused by all three calls;
  // "../achievements" would otherwise lead from the remote folder to the service's own state file.
  for (const char* name : {"", ".", "..", "../achievements", "a/b", "/etc/passwd", "tab\there"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(service::fileWrite(name, "x", 1));
    EXPECT_FALSE(service::fileExists(name));
    char byte;
    EXPECT_EQ(service::fileRead(name, &byte, 1), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(folder.path() + "/service/a"));
}

struct MalformedCase {
  const char* file;
  std::string content;
  // A part of the expected log text, not the whole message.
  const char* why;
};

TEST(GameService, MalformedStateFilesAreReportedAndTakenAsEmpty) {
  const std::string overlong(service::kMaxNameLength + 1, 'n');
  // The "cut short" rows lack the last line feed. 99999999999 is above the 32 bit maximum of
  // 2147483647, and "+1" is refused although negative scores are valid. The overlong name is one
  // byte past the limit. The split in the name with \x01 keeps the A, c and e of Ace out of the
  // escape.
  const MalformedCase cases[] = {
      {"achievements", "1 Star Collector", "cut short"},
      {"achievements", "1 Race Ace\n0 Lap", "cut short"},
      {"achievements", "2 Race Ace\n", "expected"},
      {"achievements", "1Race Ace\n", "expected"},
      {"achievements", "1 \n", "bad achievement name"},
      {"achievements", "1 " + overlong + "\n", "bad achievement name"},
      {"achievements", "1 Race\x01" "Ace\n", "bad achievement name"},
      {"achievements", "1 Race Ace\n0 Race Ace\n", "named twice"},
      {"leaderboards", "board 1 1 LeaderBoard_0\nscore 5 1", "cut short"},
      {"leaderboards", "board 3 1 LeaderBoard_0\n", "bad sort"},
      {"leaderboards", "board 1 x LeaderBoard_0\n", "bad display"},
      {"leaderboards", "board 1 1 " + overlong + "\n", "bad board name"},
      {"leaderboards", "board 1 1 LeaderBoard_0\nscore 5 1x\n", "bad score"},
      {"leaderboards", "board 1 1 LeaderBoard_0\nscore 5 99999999999\n", "bad score"},
      {"leaderboards", "board 1 1 LeaderBoard_0\nscore 5 +1\n", "bad score"},
      {"leaderboards", "board 1 1 LeaderBoard_0\nscore 0 1\n", "bad user"},
      {"leaderboards", "board 1 1 LeaderBoard_0\nscore -5 1\n", "bad user"},
      {"leaderboards", "board 1 1 LeaderBoard_0\nscore 5 1\nscore 5 2\n", "twice"},
      {"leaderboards", "score 5 1\n", "before any board"},
      {"leaderboards", "board 1 1 A\nboard 2 1 A\n", "named twice"},
      {"leaderboards", "boards 1 1 A\n", "unknown keyword"},
      {"personas", "7 Kim", "cut short"},
      {"personas", "7\n", "needs a user and a name"},
      {"personas", "0 Kim\n", "bad user"},
      {"personas", "7 \n", "bad persona name"},
      {"personas", "7 " + overlong + "\n", "bad persona name"},
      {"personas", "7 Kim\n7 Lee\n", "named twice"},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.content);
    // Each case gets its own folder, and the destructor shuts the service down at the end of the
    // round, so the next init sees nothing of this case.
    ServiceFolder folder;
    folder.write(c.file, c.content);
    // The capture has to begin before init, which reads the files and logs why one is refused.
    testing_output::LogCapture log(kLogChannel);
    ASSERT_TRUE(service::init(folder.path().c_str()));
    EXPECT_NE(log.text().find(c.why), std::string::npos) << log.text();
    loadStats();
    // Starting from true shows that the call writes the false. In the row "1 Race Ace", "0 Lap"
    // the first line is sound, so a false there means that the whole file was dropped and not just
    // its bad line.
    bool achieved = true;
    ASSERT_TRUE(service::getAchievement("Race Ace", &achieved));
    EXPECT_FALSE(achieved);
    // A board of the refused file is made afresh, as the only one.
    auto board = answerOf<service::LeaderboardFindResult>(
        service::findOrCreateLeaderboard("LeaderBoard_0", service::SortMethod::kAscending, service::DisplayType::kNumeric),
        service::CallbackKind::kLeaderboardFindResult);
    EXPECT_EQ(board.board, 1u);
    auto top = answerOf<service::LeaderboardScoresDownloaded>(
        service::downloadLeaderboardEntries(board.board, service::DataRequest::kGlobal, 0, 100),
        service::CallbackKind::kLeaderboardScoresDownloaded);
    // In the row with user 5 listed twice, keeping the first score would make this 1.
    EXPECT_EQ(top.count, 0);
    // Likewise a kept first line of "7 Kim", "7 Lee" would give Kim here.
    EXPECT_STREQ(service::friendPersonaName(7), "");
  }
}

TEST(GameService, AFailedInitLeavesTheUserLoggedOff) {
  ServiceFolder folder;
  // The configuration folder is a plain file: nothing can be made in it.
  std::string notAFolder = folder.path() + "/file";
  std::ofstream(notAFolder) << "x";
  testing_output::LogCapture log(kLogChannel);
  // None of the three calls starts the service, so the requests below run against a stopped one:
  // they return false, or 0 where a handle or user id is expected.
  EXPECT_FALSE(service::init(notAFolder.c_str()));
  EXPECT_FALSE(service::init(nullptr));
  EXPECT_FALSE(service::init(""));
  EXPECT_FALSE(service::isRunning());
  EXPECT_FALSE(service::loggedOn());
  EXPECT_EQ(service::userId(), 0u);
  EXPECT_FALSE(service::requestCurrentStats());
  EXPECT_FALSE(service::setAchievement("Race Ace"));
  EXPECT_FALSE(service::storeStats());
  EXPECT_EQ(service::findOrCreateLeaderboard("LeaderBoard_0", service::SortMethod::kAscending,
                                             service::DisplayType::kNumeric),
            0u);
  EXPECT_FALSE(service::fileExists("MainData.dat"));
  EXPECT_FALSE(service::fileWrite("MainData.dat", "x", 1));
  EXPECT_NE(log.text().find("logged off"), std::string::npos);
}

TEST(GameService, AchievementsAreUnknownUntilTheStatsArrive) {
  ServiceFolder folder;
  ASSERT_TRUE(service::init(folder.path().c_str()));
  // Starts as true because even a refused getAchievement is expected to set it to false.
  bool achieved = true;
  EXPECT_FALSE(service::getAchievement("Race Ace", &achieved));
  EXPECT_FALSE(achieved);
  EXPECT_FALSE(service::setAchievement("Race Ace"));
  ASSERT_TRUE(service::requestCurrentStats());
  // Asking is not enough: the stats count as loaded after runCallbacks has run, even with no
  // listener registered for them.
  EXPECT_FALSE(service::getAchievement("Race Ace", &achieved));
  service::runCallbacks();
  EXPECT_TRUE(service::getAchievement("Race Ace", &achieved));
}

struct LanguageCase {
  // In these three fields null stands for a variable that is not set, as opposed to one set to an
  // empty string.
  const char* all;
  const char* messages;
  const char* lang;
  const char* expected;
};

void setOrUnset(const char* variable, const char* value) {
  if (value)
    ::setenv(variable, value, 1);
  else
    ::unsetenv(variable);
}

TEST(GameService, TheLanguageComesFromTheFirstLocaleVariableSet) {
  // The first variable that is set and not empty decides alone: "C" before "fr_FR" gives english,
  // not french. The part before "_" or "@" is compared without regard to case and must be a known
  // two letter code, so "french" and "f" both fall back to english.
  const LanguageCase cases[] = {
      {"fr_FR.UTF-8", "de_DE", "it_IT", "french"},
      {nullptr, "es_ES.UTF-8", "ru_RU", "spanish"},
      {"", "", "de_DE.UTF-8", "german"},
      {nullptr, nullptr, "it", "italian"},
      {nullptr, nullptr, "RU_ru", "russian"},
      {"de@euro", nullptr, nullptr, "german"},
      {"C", "fr_FR", nullptr, "english"},
      {"en_GB.UTF-8", nullptr, nullptr, "english"},
      {"french", nullptr, nullptr, "english"},
      {"f", nullptr, nullptr, "english"},
      {nullptr, nullptr, nullptr, "english"},
  };
  std::string saved[3];
  const char* names[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    // The value is copied because later setenv calls may invalidate the pointer from getenv; had
    // tells an unset variable from an empty one when they are put back.
    const char* v = std::getenv(names[i]);
    had[i] = v != nullptr;
    if (v) saved[i] = v;
  }
  for (const LanguageCase& c : cases) {
    setOrUnset("LC_ALL", c.all);
    setOrUnset("LC_MESSAGES", c.messages);
    setOrUnset("LANG", c.lang);
    // EXPECT and not ASSERT, so that a mismatch does not skip the restoring of the environment
    // below, which later tests share. No init is needed for this call.
    EXPECT_STREQ(service::currentLanguage(), c.expected)
        << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " " << (c.lang ? c.lang : "-");
  }
  for (int i = 0; i < 3; ++i) setOrUnset(names[i], had[i] ? saved[i].c_str() : nullptr);
}

}  // namespace
