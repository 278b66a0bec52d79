#pragma once

#include <cstddef>
#include <cstdint>

// The game service, kept locally: the user is always logged on under the
// system user's name, and the achievements, leaderboards and remote storage
// live in files under "<configuration folder>/service/", each written whole;
// the names of other users come from its "personas" file.
// Everything runs on the main thread; answers to asynchronous requests and
// notifications are queued and delivered, in request order, only inside
// runCallbacks. Before init succeeds (and after shutdown) the user is logged
// off and every request fails.
namespace service {

using UserId = std::uint64_t;       // 0: nobody
using CallHandle = std::uint64_t;   // 0: the request was refused
using BoardHandle = std::uint64_t;  // 0: no board
using EntriesHandle = std::uint64_t;

// Kinds of queued answers, numbered as the game's callers know them.
enum class CallbackKind : int {
  kUserStatsReceived = 1101,
  kUserStatsStored = 1102,
  kUserAchievementStored = 1103,
  kLeaderboardFindResult = 1104,
  kLeaderboardScoresDownloaded = 1105,
  kLeaderboardScoreUploaded = 1106,
};

inline constexpr int kResultOk = 1;
inline constexpr int kResultFail = 2;
inline constexpr std::size_t kMaxNameLength = 127;  // achievement, board and remote file names

enum class SortMethod : int { kAscending = 1, kDescending = 2 };
enum class DisplayType : int { kNumeric = 1, kTimeSeconds = 2, kTimeMilliSeconds = 3 };
enum class UploadMethod : int { kKeepBest = 1, kForceUpdate = 2 };
enum class DataRequest : int { kGlobal = 0, kGlobalAroundUser = 1 };

struct UserStatsReceived {
  std::uint64_t gameId;
  int result;
  UserId user;
};
struct UserStatsStored {
  std::uint64_t gameId;
  int result;
};
struct UserAchievementStored {
  std::uint64_t gameId;
  char name[kMaxNameLength + 1];
};
struct LeaderboardFindResult {
  BoardHandle board;
  bool found;
};
struct LeaderboardScoresDownloaded {
  BoardHandle board;
  EntriesHandle entries;
  int count;
};
struct LeaderboardScoreUploaded {
  bool success;
  BoardHandle board;
  std::int32_t score;
  bool changed;
  int globalRankNew;
  int globalRankPrevious;
};
struct LeaderboardEntry {
  UserId user;
  int globalRank;
  std::int32_t score;
};

// Told of every queued notification of the kind it registered for.
class CallbackListener {
 public:
  virtual void onCallback(const void* data) = 0;

 protected:
  ~CallbackListener() = default;
};

// Told once of the answer to the request it was bound to.
class CallResultListener {
 public:
  virtual void onCallResult(const void* data, bool ioFailure) = 0;

 protected:
  ~CallResultListener() = default;
};

// Opens the state under the folder; false, with the user logged off, when
// the folder is not given or its "service" folder cannot be made or written.
bool init(const char* configFolder);
void shutdown();
bool isRunning();
// Delivers what was queued before the call; what those deliveries queue waits for the next one.
void runCallbacks();

void registerCallback(CallbackListener* listener, CallbackKind kind);
void unregisterCallback(CallbackListener* listener, CallbackKind kind);
void registerCallResult(CallResultListener* listener, CallHandle call);
void unregisterCallResult(CallResultListener* listener, CallHandle call);

// The user.
bool loggedOn();
UserId userId();
const char* personaName();
// The name of the local user or of a user the personas file names; "" for anyone else.
const char* friendPersonaName(UserId user);

// User statistics. The achievements are known after the answer to requestCurrentStats.
bool requestCurrentStats();
bool getAchievement(const char* name, bool* achieved);
bool setAchievement(const char* name);
bool clearAchievement(const char* name);
// Writes the changed achievements; answered by kUserStatsStored and one
// kUserAchievementStored per achievement that changed.
bool storeStats();

// Leaderboards; each request answers with a call handle, 0 when refused.
CallHandle findOrCreateLeaderboard(const char* name, SortMethod sort, DisplayType display);
CallHandle uploadLeaderboardScore(BoardHandle board, UploadMethod method, std::int32_t score);
// Ranks first..last, or around the user's rank (first and last relative, the user at 0).
CallHandle downloadLeaderboardEntries(BoardHandle board, DataRequest request, int first, int last);
CallHandle downloadLeaderboardEntriesForUsers(BoardHandle board, const UserId* users, int count);
bool getDownloadedLeaderboardEntry(EntriesHandle entries, int index, LeaderboardEntry* entry);

// Remote storage: plain names only (no folders).
bool fileExists(const char* name);
// The bytes read, at most size; 0 when there is no such file.
std::int32_t fileRead(const char* name, void* buffer, std::int32_t size);
bool fileWrite(const char* name, const void* data, std::int32_t size);

// "english", "french", "spanish", "german", "italian" or "russian", from
// LC_ALL, LC_MESSAGES and LANG, the first one set.
const char* currentLanguage();

}  // namespace service
