#pragma once

#include <cstdint>

#include "core/cstl/ref_object.h"
#include "online/service_client.h"

namespace np_ingame {

class ScoresContext;

// One downloaded leaderboard row.
struct ScoreEntry {
  static constexpr std::uint32_t kNameUnits = 64;

  std::int32_t score;
  std::int32_t rank;
  char16_t name[kNameUnits];  // zero-terminated
};

// One board of a context. An even index n is the game service's board
// "LeaderBoard_<n>", sorted ascending and shown as numbers: it holds the
// player's score and rank and the global top 100. Board n + 1, its view,
// shows the same service board around the player and takes its handle,
// score and rank from board n. Every request finishes as a game event on the
// hub; main thread only.
class ScoresTable : public cstl::RefObject {
 public:
  static constexpr std::uint32_t kMaxEntries = 100;
  // Names longer than this show their first kShownUnits - 1 units and ";".
  static constexpr std::uint32_t kShownUnits = 16;
  static constexpr std::uint32_t kMaxNameUnits = 128;

  // An even board starts looking up its service board.
  ScoresTable(ScoresContext* context, std::int32_t index);
  ~ScoresTable() override;

  // The player's own entry, reported by onNpScoreLocalUpdated.
  void startUpdateLocal();
  // Keeps the better of the local score and the stored one, reported by onNpScoreLocalSubmitted.
  void startSubmitLocal();
  // The top 100, or the rows around the player on a view board, reported by onNpScoreTableUpdated.
  void startUpdate();

  std::int32_t getLocalScore() const { return localScore_; }
  void setLocalScore(std::int32_t score) { localScore_ = score; }
  std::int32_t getLocalRank() const { return localRank_; }
  // Null, 0 and 0 from the entry count on.
  const char16_t* getEntryName(std::uint32_t i) const;
  std::int32_t getEntryScore(std::uint32_t i) const;
  std::int32_t getEntryRank(std::uint32_t i) const;
  std::int32_t getIndex() const { return index_; }
  void lock() {}
  void unlock() {}

  // 0 until the lookup found it.
  service::BoardHandle getLeaderboardHandle() const { return handle_; }

 private:
  friend class ScoresContext;
  enum class Download { kNone, kLocal, kRange };

  bool isView() const { return (index_ & 1) != 0; }
  ScoresTable* viewBoard() const;
  // Out of its context: its answers would reach nobody.
  void detach();

  void onFound(const service::LeaderboardFindResult& result, bool ioFailure);
  void onUploaded(const service::LeaderboardScoreUploaded& result, bool ioFailure);
  void onDownloaded(const service::LeaderboardScoresDownloaded& result, bool ioFailure);
  void takeLocalEntry(const service::LeaderboardScoresDownloaded& result, bool ioFailure);
  void takeRange(const service::LeaderboardScoresDownloaded& result, bool ioFailure);

  ScoresContext* context_;
  std::int32_t index_;
  online::CallResult<ScoresTable, service::LeaderboardFindResult> find_{this, &ScoresTable::onFound};
  online::CallResult<ScoresTable, service::LeaderboardScoreUploaded> upload_{this, &ScoresTable::onUploaded};
  online::CallResult<ScoresTable, service::LeaderboardScoresDownloaded> download_{this, &ScoresTable::onDownloaded};
  Download pending_ = Download::kNone;
  service::BoardHandle handle_ = 0;
  std::int32_t localScore_ = 0;
  std::int32_t localRank_ = 1;
  std::uint32_t entryCount_ = 0;
  ScoreEntry entries_[kMaxEntries];
};

// The shown form of a player's UTF-8 name: converted to UTF-16 (at most
// kMaxNameUnits units, a malformed sequence as U+FFFD), and a name of more
// than kShownUnits units cut to kShownUnits - 1 and ";".
void shownEntryName(const char* utf8, char16_t (&out)[ScoreEntry::kNameUnits]);

}  // namespace np_ingame
