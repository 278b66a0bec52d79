#include "online/np_ingame/scores_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/orn/game_event_manager.h"
#include "core/net/rpc/buffer.h"
#include "online/np_ingame/scores_context.h"

namespace np_ingame {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

net::rpc::Buffer& callBuffer() { return net::rpc::ManagerBuffer::instance(); }

// The deferred call holds a reference on the board until the hub has handed
// it on, so a context deleted before the drain cannot hand the scripts a freed board.
void postInitFinished(ScoresTable* board, int failure) {
  orn::GameEventManager* hub = orn::GameEventManager::get();
  if (!hub || !board) return;
  board->addRef();
  if (!hub->rpcOnNpScoreInitFinished.call(0, {board}, failure, {static_cast<cstl::RefObject*>(board)}, callBuffer()))
    board->release();
}

void postLocalUpdated(bool ok, std::int32_t index) {
  if (orn::GameEventManager* hub = orn::GameEventManager::get())
    hub->rpcOnNpScoreLocalUpdated.call(0, ok, index, callBuffer());
}

void postLocalSubmitted(bool ok, std::int32_t index) {
  if (orn::GameEventManager* hub = orn::GameEventManager::get())
    hub->rpcOnNpScoreLocalSubmitted.call(0, ok, index, callBuffer());
}

void postTableUpdated(bool ok, std::int32_t index) {
  if (orn::GameEventManager* hub = orn::GameEventManager::get())
    hub->rpcOnNpScoreTableUpdated.call(0, ok, index, callBuffer());
}

// One code point from the text, which it steps over; a malformed or cut
// sequence gives U+FFFD and steps over the bytes that belonged to it.
char32_t decodeUtf8(const unsigned char*& p, const unsigned char* end) {
  unsigned char lead = *p++;
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t code = 0, least = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, code = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, code = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, code = lead & 0x07, least = 0x10000;
  } else {
    return kReplacement;
  }
  for (int i = 0; i < extra; ++i, ++p) {
    if (p == end || (*p & 0xC0) != 0x80) return kReplacement;
    code = (code << 6) | (*p & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return kReplacement;
  return code;
}

}  // namespace

void shownEntryName(const char* utf8, char16_t (&out)[ScoreEntry::kNameUnits]) {
  char16_t units[ScoresTable::kMaxNameUnits];
  std::uint32_t n = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8 ? utf8 : "");
  const unsigned char* end = p + std::strlen(reinterpret_cast<const char*>(p));
  while (p < end) {
    char32_t code = decodeUtf8(p, end);
    std::uint32_t need = code > 0xFFFF ? 2 : 1;
    if (n + need > ScoresTable::kMaxNameUnits) break;
    if (need == 2) {
      code -= 0x10000;
      units[n++] = static_cast<char16_t>(0xD800 + (code >> 10));
      units[n++] = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      units[n++] = static_cast<char16_t>(code);
    }
  }
  std::uint32_t shown = n;
  if (n > ScoresTable::kShownUnits) {
    shown = ScoresTable::kShownUnits;
    n = ScoresTable::kShownUnits - 1;
    units[n] = u';';
  }
  std::copy(units, units + shown, out);
  out[shown] = 0;
}

ScoresTable::ScoresTable(ScoresContext* context, std::int32_t index) : context_(context), index_(index) {
  std::memset(entries_, 0, sizeof entries_);
  if (isView()) return;  // its even board gives it a handle
  char name[16];
  std::snprintf(name, sizeof name, "LeaderBoard_%d", index);
  find_.set(service::findOrCreateLeaderboard(name, service::SortMethod::kAscending, service::DisplayType::kNumeric));
}

// The pending answers are let go by the call-result members.
ScoresTable::~ScoresTable() = default;

ScoresTable* ScoresTable::viewBoard() const { return context_ ? context_->board(index_ + 1) : nullptr; }

void ScoresTable::detach() {
  context_ = nullptr;
  find_.cancel();
  upload_.cancel();
  download_.cancel();
  pending_ = Download::kNone;
}

const char16_t* ScoresTable::getEntryName(std::uint32_t i) const {
  return i < entryCount_ ? entries_[i].name : nullptr;
}

std::int32_t ScoresTable::getEntryScore(std::uint32_t i) const { return i < entryCount_ ? entries_[i].score : 0; }

std::int32_t ScoresTable::getEntryRank(std::uint32_t i) const { return i < entryCount_ ? entries_[i].rank : 0; }

void ScoresTable::onFound(const service::LeaderboardFindResult& result, bool ioFailure) {
  cstl::RefPtr<ScoresTable> keep(this);  // a handler the events reach may delete the context
  ScoresTable* view = viewBoard();
  if (ioFailure) {
    postInitFinished(this, 1);
    postInitFinished(view, 1);
    return;
  }
  if (!result.found) return;
  handle_ = result.board;
  if (view) view->handle_ = handle_;
  startUpdateLocal();
}

void ScoresTable::startUpdateLocal() {
  if (isView()) {
    postLocalUpdated(true, index_);
    return;
  }
  service::UserId me = service::userId();
  pending_ = Download::kLocal;
  download_.set(service::downloadLeaderboardEntriesForUsers(handle_, &me, 1));
}

void ScoresTable::startUpdate() {
  pending_ = Download::kRange;
  if (isView())
    download_.set(service::downloadLeaderboardEntries(handle_, service::DataRequest::kGlobalAroundUser, -4, 4));
  else
    download_.set(service::downloadLeaderboardEntries(handle_, service::DataRequest::kGlobal, 0, kMaxEntries));
}

void ScoresTable::startSubmitLocal() {
  if (isView()) {
    postLocalSubmitted(true, index_);
    return;
  }
  upload_.set(service::uploadLeaderboardScore(handle_, service::UploadMethod::kKeepBest, localScore_));
}

// A refused upload leaves the local score and is reported as the failure it is.
void ScoresTable::onUploaded(const service::LeaderboardScoreUploaded& result, bool ioFailure) {
  cstl::RefPtr<ScoresTable> keep(this);
  if (!result.success) {
    postLocalSubmitted(false, index_);
    return;
  }
  localScore_ = result.score;
  postLocalSubmitted(!ioFailure, index_);
}

void ScoresTable::onDownloaded(const service::LeaderboardScoresDownloaded& result, bool ioFailure) {
  cstl::RefPtr<ScoresTable> keep(this);
  Download kind = pending_;
  pending_ = Download::kNone;
  if (kind == Download::kLocal)
    takeLocalEntry(result, ioFailure);
  else if (kind == Download::kRange)
    takeRange(result, ioFailure);
}

// A player without an entry keeps the local score and has rank 0.
void ScoresTable::takeLocalEntry(const service::LeaderboardScoresDownloaded& result, bool ioFailure) {
  service::LeaderboardEntry entry{};
  if (result.count > 0 && service::getDownloadedLeaderboardEntry(result.entries, 0, &entry)) {
    localScore_ = entry.score;
    localRank_ = entry.globalRank;
  } else {
    localRank_ = 0;
  }
  ScoresTable* view = viewBoard();
  if (view) {
    view->localRank_ = localRank_;
    view->localScore_ = localScore_;
  }
  int failure = ioFailure ? 1 : 0;
  postLocalUpdated(!ioFailure, index_);
  postInitFinished(view, failure);
  postInitFinished(this, failure);
}

void ScoresTable::takeRange(const service::LeaderboardScoresDownloaded& result, bool ioFailure) {
  std::uint32_t n = static_cast<std::uint32_t>(std::clamp<int>(result.count, 0, kMaxEntries));
  for (std::uint32_t i = 0; i < n; ++i) {
    service::LeaderboardEntry entry{};
    ScoreEntry& row = entries_[i];
    if (!service::getDownloadedLeaderboardEntry(result.entries, static_cast<int>(i), &entry)) entry = {};
    row.score = entry.score;
    row.rank = entry.globalRank;
    shownEntryName(entry.user != 0 ? service::friendPersonaName(entry.user) : "", row.name);
  }
  entryCount_ = n;
  postTableUpdated(!ioFailure, index_);
}

}  // namespace np_ingame
