/*
 * Keeps achievements, leaderboards and remote files for one local user in a single process-wide
 * state backed by files. init loads that state and turns requests on; shutdown drops it.
 * Asynchronous requests do their work at once and push the answer onto one queue, which
 * runCallbacks empties. An answer with a call handle goes to the listener bound to that handle,
 * one without goes to the listeners registered for its kind. Achievements can be read or changed
 * only once runCallbacks has reached the answer to requestCurrentStats.
 */
#include "platform/service/service.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/cstl/strings.h"
#include "core/log/log_sink.h"
#include "core/sys/identity.h"
#include "platform/service/atomic_file.h"
#include "platform/service/state_files.h"

namespace service {

namespace {

constexpr char kLogChannel[] = "GameService";
constexpr char kServiceFolder[] = "/service";
constexpr char kRemoteFolder[] = "/remote";
constexpr char kAchievementsFile[] = "/achievements";
constexpr char kLeaderboardsFile[] = "/leaderboards";
constexpr char kPersonasFile[] = "/personas";
constexpr std::size_t kMaxStateFileSize = 1 << 20;
// The limit is 104857600 bytes in both directions: fileWrite refuses more, and fileRead returns 0
// for a larger file instead of a part of it.
constexpr std::size_t kMaxRemoteFileSize = 100 << 20;
constexpr std::uint64_t kGameId = 0;
// Downloads kept readable; the oldest is let go first.
constexpr std::size_t kKeptDownloads = 16;
constexpr int kMaxDownloadedEntries = 100;

using Answer = std::variant<UserStatsReceived, UserStatsStored, UserAchievementStored, LeaderboardFindResult,
                            LeaderboardScoresDownloaded, LeaderboardScoreUploaded>;

// The variant must hold the struct that belongs to kind, because the listener gets an untyped
// pointer and has only the kind or its own call to tell what it points at.
struct Pending {
  CallbackKind kind;
  CallHandle call;  // 0: a notification for every listener of the kind
  Answer answer;
};

// A result set that outlives its answer, so that the caller can fetch the entries one by one by
// index.
struct Download {
  EntriesHandle handle;
  std::vector<LeaderboardEntry> entries;
};

struct State {
  bool running = false;
  std::string folder;  // "<configuration folder>/service"
  // Turned on by runCallbacks, not by the request itself.
  bool statsKnown = false;
  std::vector<detail::AchievementState> achievements;
  std::vector<std::string> changed;  // set or cleared since the last store
  // A BoardHandle is the index here plus one, so boards may be added or removed only at the end,
  // or handles already given out would name other boards.
  std::vector<detail::BoardState> boards;
  std::vector<detail::PersonaState> personas;
  std::deque<Pending> queue;
  // Listeners are borrowed: one that is destroyed while still listed here leaves a dangling
  // pointer, so it must unregister first.
  std::vector<std::pair<CallbackKind, CallbackListener*>> callbacks;
  std::vector<std::pair<CallHandle, CallResultListener*>> results;
  // Starts at 1 because 0 means a refused request to callers and a notification in Pending.
  CallHandle nextCall = 1;
  std::deque<Download> downloads;
  EntriesHandle nextEntries = 1;
};

// shutdown assigns over this one object, so a reference to it stays good, while pointers into its
// containers do not.
State& state() {
  static State s;
  return s;
}

// Makes the last level only, so the parent must exist. A path that is already there passes only as
// a writable folder, and lstat makes a link to a folder fail as well.
bool makeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

// A state file that is missing is empty; one that cannot be read or parsed is
// reported and taken as empty.
template <typename Entries, typename Parser>
void loadStateFile(const std::string& path, Entries* entries, Parser parse) {
  entries->clear();
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return;
  std::string text, reason;
  if (!detail::readWholeFile(path, kMaxStateFileSize, &text)) {
    vel::logSinkf(vel::MSG_ERROR, kLogChannel, "%s cannot be read; taken as empty", path.c_str());
    return;
  }
  if (!parse(text, entries, &reason))
    vel::logSinkf(vel::MSG_ERROR, kLogChannel, "%s refused: %s; taken as empty", path.c_str(), reason.c_str());
}

bool saveStateFile(const char* name, const std::string& text) {
  std::string path = state().folder + name;
  if (detail::writeFileAtomically(path, text.data(), text.size())) return true;
  vel::logSinkf(vel::MSG_ERROR, kLogChannel, "%s could not be written", path.c_str());
  return false;
}

// The work is done by now, but the answer waits in the queue, which gives the caller time to bind
// a listener to the returned handle.
CallHandle queueResult(CallbackKind kind, Answer answer) {
  CallHandle call = state().nextCall++;
  state().queue.push_back({kind, call, std::move(answer)});
  return call;
}

void queueCallback(CallbackKind kind, Answer answer) { state().queue.push_back({kind, 0, std::move(answer)}); }

// The pointer goes into the achievements vector and may dangle once an entry is added.
detail::AchievementState* findAchievement(const char* name) {
  for (detail::AchievementState& a : state().achievements)
    if (a.name == name) return &a;
  return nullptr;
}

// Changes memory only; storeStats writes it. An unknown name is added as not achieved, so clearing
// a new name succeeds but records no change. A name set and then cleared before a store stays in
// the changed list and is still announced.
bool changeAchievement(const char* name, bool achieved) {
  State& s = state();
  if (!s.running || !s.statsKnown || !name || !detail::isValidName(name)) return false;
  detail::AchievementState* a = findAchievement(name);
  if (!a) {
    s.achievements.push_back({name, false});
    a = &s.achievements.back();
  }
  if (a->achieved == achieved) return true;
  a->achieved = achieved;
  if (std::find(s.changed.begin(), s.changed.end(), a->name) == s.changed.end()) s.changed.push_back(a->name);
  return true;
}

// Handle 1 is boards[0]; 0 or a handle past the end gives null. The pointer may dangle once a
// board is added.
detail::BoardState* findBoard(BoardHandle board) {
  State& s = state();
  if (!s.running || board == 0 || board > s.boards.size()) return nullptr;
  return &s.boards[board - 1];
}

// Strict, so an equal score is not better. Ascending, 90 beats 100; descending, 100 beats 90.
bool isBetter(SortMethod sort, std::int32_t score, std::int32_t than) {
  return sort == SortMethod::kAscending ? score < than : score > than;
}

// The board's entries best first (equal scores by user id), each with its rank.
std::vector<LeaderboardEntry> rankedEntries(const detail::BoardState& board) {
  // Sorting a copy leaves the stored order, and with it the order in the file, untouched.
  std::vector<detail::BoardScore> scores = board.scores;
  // Equal scores still get ranks of their own: descending, user 3 with 80 and users 7 and 9 with
  // 50 each get ranks 1, 2 and 3.
  std::stable_sort(scores.begin(), scores.end(), [&](const detail::BoardScore& a, const detail::BoardScore& b) {
    if (a.score != b.score) return isBetter(board.sort, a.score, b.score);
    return a.user < b.user;
  });
  std::vector<LeaderboardEntry> ranked;
  for (std::size_t i = 0; i < scores.size(); ++i)
    ranked.push_back({scores[i].user, static_cast<int>(i + 1), scores[i].score});
  return ranked;
}

// Ranks start at 1, so 0 means the user has no score on this board. Each call sorts the whole
// board again.
int rankOf(const detail::BoardState& board, UserId user) {
  for (const LeaderboardEntry& e : rankedEntries(board))
    if (e.user == user) return e.globalRank;
  return 0;
}

// Keeps the entries under a new handle and queues the answer that names it. A longer list is cut
// to its first 100 entries; an empty one still gets a handle and is answered with count 0.
CallHandle queueDownload(BoardHandle board, std::vector<LeaderboardEntry> entries) {
  State& s = state();
  if (entries.size() > kMaxDownloadedEntries) entries.resize(kMaxDownloadedEntries);
  EntriesHandle handle = s.nextEntries++;
  // Taken before the move below gives the entries away.
  int count = static_cast<int>(entries.size());
  s.downloads.push_back({handle, std::move(entries)});
  // The limit counts from the request, not the delivery: the 17th download lets the first go, and
  // its handle then finds nothing.
  if (s.downloads.size() > kKeptDownloads) s.downloads.pop_front();
  return queueResult(CallbackKind::kLeaderboardScoresDownloaded, LeaderboardScoresDownloaded{board, handle, count});
}

// Plain names only: nothing that leaves the remote folder or hides in it.
bool remotePath(const char* name, std::string* path) {
  // "save.dat" becomes "<configuration folder>/service/remote/save.dat", while "a/b", "." and ".."
  // are refused.
  if (!state().running || !name || !detail::isValidName(name)) return false;
  if (std::strchr(name, '/') || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  *path = state().folder + kRemoteFolder + "/" + name;
  return true;
}

}  // namespace

// Drops the earlier session first, including its listeners, queue and unstored changes, even when
// this call then fails. Listeners therefore have to be registered after init.
bool init(const char* configFolder) {
  shutdown();
  if (!configFolder || !*configFolder) return false;
  std::string folder = std::string(configFolder) + kServiceFolder;
  if (!makeFolder(folder) || !makeFolder(folder + kRemoteFolder)) {
    vel::logSinkf(vel::MSG_ERROR, kLogChannel, "%s cannot be made or written; the user stays logged off",
                  folder.c_str());
    return false;
  }
  State& s = state();
  s.folder = folder;
  loadStateFile(folder + kAchievementsFile, &s.achievements, detail::parseAchievements);
  loadStateFile(folder + kLeaderboardsFile, &s.boards, detail::parseLeaderboards);
  loadStateFile(folder + kPersonasFile, &s.personas, detail::parsePersonas);
  s.running = true;
  return true;
}

// Saves nothing: achievement changes not yet stored are lost, while leaderboard changes were
// written when they were made.
void shutdown() { state() = State(); }

bool isRunning() { return state().running; }

void runCallbacks() {
  State& s = state();
  std::deque<Pending> due;
  // After the swap, listeners push onto an empty queue of their own, so the loop below walks a
  // deque that does not change.
  due.swap(s.queue);
  for (Pending& p : due) {
    // An earlier listener may have called shutdown; the rest of the round is then dropped.
    if (!s.running) return;
    // Points into the variant held by this round's deque, so a listener must copy whatever it
    // wants to keep.
    const void* data = std::visit([](const auto& answer) -> const void* { return &answer; }, p.answer);
    // Set before the delivery, so a listener told of this answer can already call getAchievement.
    if (p.kind == CallbackKind::kUserStatsReceived) s.statsKnown = true;
    if (p.call != 0) {
      auto bound = std::find_if(s.results.begin(), s.results.end(), [&](const auto& r) { return r.first == p.call; });
      // Nobody bound the call in time; the answer is dropped and cannot be claimed later.
      if (bound == s.results.end()) continue;
      CallResultListener* listener = bound->second;
      // Erased before the call, because the listener may bind or unbind results itself, which
      // could invalidate the iterator.
      s.results.erase(bound);
      listener->onCallResult(data, false);
      continue;
    }
    // A listener unregistered by an earlier one in this round is not told.
    auto listeners = s.callbacks;
    // Walking the copy lets listeners register and unregister during their own call. One added
    // here first hears the next notification.
    for (const auto& entry : listeners) {
      if (entry.first != p.kind) continue;
      if (std::find(s.callbacks.begin(), s.callbacks.end(), entry) == s.callbacks.end()) continue;
      entry.second->onCallback(data);
    }
  }
}

// A pair registered twice is kept once, so the listener is not told twice; one listener may
// register for several kinds.
void registerCallback(CallbackListener* listener, CallbackKind kind) {
  auto& list = state().callbacks;
  if (listener && std::find(list.begin(), list.end(), std::make_pair(kind, listener)) == list.end())
    list.emplace_back(kind, listener);
}

void unregisterCallback(CallbackListener* listener, CallbackKind kind) {
  auto& list = state().callbacks;
  list.erase(std::remove(list.begin(), list.end(), std::make_pair(kind, listener)), list.end());
}

void registerCallResult(CallResultListener* listener, CallHandle call) {
  if (listener && call != 0) state().results.emplace_back(call, listener);
}

void unregisterCallResult(CallResultListener* listener, CallHandle call) {
  auto& list = state().results;
  list.erase(std::remove(list.begin(), list.end(), std::make_pair(call, listener)), list.end());
}

bool loggedOn() { return state().running; }

UserId userId() {
  // Worked out at the first call made while running, then kept for the life of the process.
  if (!state().running) return 0;
  // FNV-1a of the user name: the same user keeps the same id from run to run.
  static const UserId id = [] {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (const char* c = sys::getUserName(); *c; ++c) hash = (hash ^ static_cast<unsigned char>(*c)) * 0x100000001B3ull;
    // 0 stands for nobody, so a hash of 0 becomes 1.
    return hash ? hash : 1;
  }();
  return id;
}

const char* personaName() { return state().running ? sys::getUserName() : ""; }

// A name from the personas list belongs to the state, so the pointer ends with shutdown or the
// next init.
const char* friendPersonaName(UserId user) {
  if (user == 0 || !state().running) return "";
  if (user == userId()) return personaName();
  for (const detail::PersonaState& p : state().personas)
    if (p.user == user) return p.name.c_str();
  return "";
}

// Reads nothing from disk, since init has loaded the achievements already; the queued answer is
// what opens them to the caller.
bool requestCurrentStats() {
  if (!state().running) return false;
  queueCallback(CallbackKind::kUserStatsReceived, UserStatsReceived{kGameId, kResultOk, userId()});
  return true;
}

// An unknown name gives true with *achieved false and adds no entry. A false return means that the
// statistics are not known yet or the arguments are refused.
bool getAchievement(const char* name, bool* achieved) {
  if (achieved) *achieved = false;
  if (!state().running || !state().statsKnown || !name || !achieved || !detail::isValidName(name)) return false;
  if (const detail::AchievementState* a = findAchievement(name)) *achieved = a->achieved;
  return true;
}

bool setAchievement(const char* name) { return changeAchievement(name, true); }

bool clearAchievement(const char* name) { return changeAchievement(name, false); }

// True means that an answer was queued, not that the write worked: a failed write is answered with
// kResultFail. With nothing changed, no file is written and the answer is kResultOk.
bool storeStats() {
  State& s = state();
  if (!s.running || !s.statsKnown) return false;
  if (!s.changed.empty() && !saveStateFile(kAchievementsFile, detail::formatAchievements(s.achievements))) {
    // The changes stay pending for the next store.
    queueCallback(CallbackKind::kUserStatsStored, UserStatsStored{kGameId, kResultFail});
    return true;
  }
  queueCallback(CallbackKind::kUserStatsStored, UserStatsStored{kGameId, kResultOk});
  // Two changed achievements make three notifications: the store result first, then one for each
  // name.
  for (const std::string& name : s.changed) {
    UserAchievementStored stored{kGameId, {}};
    // Names got into the list through isValidName, so at most 127 bytes and the terminator fit the
    // 128 of the array.
    cstl::copyStringBounded(stored.name, name.c_str(), sizeof stored.name);
    queueCallback(CallbackKind::kUserAchievementStored, stored);
  }
  s.changed.clear();
  return true;
}

// A board that exists keeps its stored sort and display; the arguments count only for a new one.
CallHandle findOrCreateLeaderboard(const char* name, SortMethod sort, DisplayType display) {
  State& s = state();
  if (!s.running || !name || !detail::isValidName(name)) return 0;
  for (std::size_t i = 0; i < s.boards.size(); ++i)
    if (s.boards[i].name == name) return queueResult(CallbackKind::kLeaderboardFindResult, LeaderboardFindResult{i + 1, true});
  s.boards.push_back({name, sort, display, {}});
  if (!saveStateFile(kLeaderboardsFile, detail::formatLeaderboards(s.boards))) {
    // Taken back so that memory matches the file and the next new board gets this handle.
    s.boards.pop_back();
    return queueResult(CallbackKind::kLeaderboardFindResult, LeaderboardFindResult{0, false});
  }
  return queueResult(CallbackKind::kLeaderboardFindResult, LeaderboardFindResult{s.boards.size(), true});
}

CallHandle uploadLeaderboardScore(BoardHandle board, UploadMethod method, std::int32_t score) {
  detail::BoardState* b = findBoard(board);
  if (!b) return 0;
  UserId user = userId();
  // Must be read before the score changes below.
  int previousRank = rankOf(*b, user);
  auto mine = std::find_if(b->scores.begin(), b->scores.end(), [&](const detail::BoardScore& e) { return e.user == user; });
  // A first score always counts. Descending with 50 stored, kKeepBest ignores 40 and takes 60,
  // while kForceUpdate takes both; another 50 changes nothing.
  bool changed = mine == b->scores.end() || (mine->score != score && (method == UploadMethod::kForceUpdate ||
                                                                      isBetter(b->sort, score, mine->score)));
  bool success = true;
  if (changed) {
    // Restores the list after a failed write, whether the score was added or replaced. mine cannot
    // serve for that, as push_back may invalidate it.
    std::vector<detail::BoardScore> before = b->scores;
    if (mine == b->scores.end())
      b->scores.push_back({user, score});
    else
      mine->score = score;
    if (!saveStateFile(kLeaderboardsFile, detail::formatLeaderboards(state().boards))) {
      b->scores = std::move(before);
      // A failed write reports both as false; a score that was merely not better reports success
      // without a change.
      success = changed = false;
    }
  }
  return queueResult(CallbackKind::kLeaderboardScoreUploaded,
                     LeaderboardScoreUploaded{success, board, score, changed, rankOf(*b, user), previousRank});
}

CallHandle downloadLeaderboardEntries(BoardHandle board, DataRequest request, int first, int last) {
  detail::BoardState* b = findBoard(board);
  if (!b) return 0;
  std::vector<LeaderboardEntry> ranked = rankedEntries(*b);
  // Wider than int, so adding the rank to an extreme first or last cannot overflow.
  std::int64_t from = first, to = last;
  if (request == DataRequest::kGlobalAroundUser) {
    int rank = rankOf(*b, userId());
    // A user without a score gets an empty download, not a refusal.
    if (rank == 0) return queueDownload(board, {});
    // At rank 5, first -2 and last 2 select ranks 3 to 7. At rank 1 they give -1 to 3, and ranks 1
    // to 3 are what can match.
    from += rank;
    to += rank;
  }
  std::vector<LeaderboardEntry> chosen;
  for (const LeaderboardEntry& e : ranked)
    if (e.globalRank >= from && e.globalRank <= to) chosen.push_back(e);
  return queueDownload(board, std::move(chosen));
}

// Entries come in rank order, not in the order of users. A user listed twice appears once, and one
// without a score is left out.
CallHandle downloadLeaderboardEntriesForUsers(BoardHandle board, const UserId* users, int count) {
  detail::BoardState* b = findBoard(board);
  if (!b || count < 0 || (count > 0 && !users)) return 0;
  std::vector<LeaderboardEntry> chosen;
  for (const LeaderboardEntry& e : rankedEntries(*b))
    if (std::find(users, users + count, e.user) != users + count) chosen.push_back(e);
  return queueDownload(board, std::move(chosen));
}

// Fails for a handle that is unknown or already let go and for an index out of range, and leaves
// *entry untouched.
bool getDownloadedLeaderboardEntry(EntriesHandle entries, int index, LeaderboardEntry* entry) {
  if (!state().running || !entry) return false;
  for (const Download& d : state().downloads) {
    if (d.handle != entries) continue;
    if (index < 0 || static_cast<std::size_t>(index) >= d.entries.size()) return false;
    *entry = d.entries[static_cast<std::size_t>(index)];
    return true;
  }
  return false;
}

// A link does not count as a file, in line with readWholeFile, which will not open one.
bool fileExists(const char* name) {
  std::string path;
  struct stat st;
  return remotePath(name, &path) && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A smaller buffer gets the beginning of the file, though the whole file is read each time. An
// empty file gives 0 just as a failure does.
std::int32_t fileRead(const char* name, void* buffer, std::int32_t size) {
  std::string path, bytes;
  if (!buffer || size <= 0 || !remotePath(name, &path)) return 0;
  if (!detail::readWholeFile(path, kMaxRemoteFileSize, &bytes)) return 0;
  std::size_t n = std::min(bytes.size(), static_cast<std::size_t>(size));
  std::memcpy(buffer, bytes.data(), n);
  return static_cast<std::int32_t>(n);
}

bool fileWrite(const char* name, const void* data, std::int32_t size) {
  std::string path;
  // The sign is checked before the cast, which would turn -1 into a huge size. Null data is
  // accepted with size 0 and writes an empty file.
  if ((!data && size != 0) || size < 0 || static_cast<std::size_t>(size) > kMaxRemoteFileSize) return false;
  if (!remotePath(name, &path)) return false;
  if (detail::writeFileAtomically(path, data, static_cast<std::size_t>(size))) return true;
  vel::logSinkf(vel::MSG_ERROR, kLogChannel, "%s could not be written", path.c_str());
  return false;
}

}  // namespace service
