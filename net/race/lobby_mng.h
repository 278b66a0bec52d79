#pragma once

#include <cstdint>

#include "app/ornp/hdl_timer.h"
#include "core/cstl/singleton.h"
#include "core/mem/pool.h"

namespace net::lobby {

class SimplePagingLobby;

// What the scripts drive online play through: it pumps the active lobby every
// frame, turns the joined room's connexions into the race's links and opens
// the race on them, and closes the race when the lobby is deactivated.
// Main thread only.
class LobbyMng : public cstl::Singleton<LobbyMng>, public ornp::HDL_TIMER {
 public:
  static constexpr std::uint32_t kTimerOrder = 1234;
  static constexpr std::size_t kPoolSize = 1048576;
  static constexpr std::size_t kTextCapacity = 1024;
  // The race's link stack over each connexion.
  static constexpr std::uint32_t kShaperLinks = 6;
  static constexpr std::uint32_t kShaperRate = 262144;
  static constexpr std::uint32_t kReliableBufferSize = 1200;
  static constexpr std::int32_t kTimeSyncSamples = 42;
  static constexpr std::uint32_t kMaxConnexions = 32;

  explicit LobbyMng(ornp::HDL_TIMER_COLLECTION* timers = ornp::getTimerCollection());
  // Closes an active lobby, waits for its thread and deletes it.
  ~LobbyMng() override;

  // The back end's way in: the lobby becomes the active one and the manager
  // owns it. Returns the lobby active before, which is the caller's again.
  SimplePagingLobby* attachLobby(SimplePagingLobby* lobby);

  // Forgets the active lobby without deleting it: whoever attached it owns it again.
  void activate();
  // Closes the race; the hub hears onLobbyDeactivated at the next tick.
  void deactivate();
  bool psnIsOnline() const;
  // Tells the hub, deferred, whether the console network is online.
  void psnStartConnect();
  // Opens the race over the joined room's connexions: as the server when
  // the local user owns the room, else as a client. Null names no one.
  void passConnexionsToManager(const char* localPlayerName);
  SimplePagingLobby* activeLobby() const { return lobby_; }
  // The language text of a key, else the text itself, in UTF-8 in one
  // buffer that the next call overwrites; at most 1023 bytes.
  const char* translateToUtf8(const char* text);

  // Voice chat does not exist here.
  void enableVoiceChat(bool) {}
  void setVoiceChatVolume(float) {}
  void setVoiceChatBitrate(float) {}
  // The console network's account answers: unknown.
  std::int32_t sceNpManagerGetContentRatingFlag_isRestricted() const { return -1; }
  std::int32_t sceNpManagerGetContentRatingFlag_userAge() const { return -1; }
  std::int32_t sceNpManagerGetAccountAge() const { return -1; }
  std::int32_t sceNpManagerGetChatRestrictionFlag() const { return -1; }
  const char* sceNpManagerGetAccountRegion() const { return nullptr; }

  // Lets the lobby run its completions while the level runs, polls its
  // drivers, then tells the hub of a deactivation.
  void OnTimer(float step) override;

  bool deactivationPending() const { return deactivationPending_; }
  const mem::PoolRef& lobbyPool() const { return lobbyPool_; }

 private:
  bool connecting_ = false;
  SimplePagingLobby* lobby_ = nullptr;
  // The receive queues of the race's game-data channels.
  mem::PoolRef lobbyPool_;
  bool deactivationPending_ = false;
  char text_[kTextCapacity] = {};
};

}  // namespace net::lobby
