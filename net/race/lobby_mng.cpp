/*
 * Hands a lobby's connections over to the race and serves the lobby from a timer. A lobby is given
 * with attachLobby; passConnexionsToManager then builds a stack of drivers on its links, opens the
 * race session with them and sets up time synchronisation. OnTimer polls the lobby's drivers and
 * sends the event that deactivate only marks as pending. A lobby still attached at destruction is
 * closed and deleted.
 */
#include "net/race/lobby_mng.h"

#include <cstring>

#include "app/game/gprj/language_io.h"
#include "app/orn/game_event_manager.h"
#include "core/mem/allocation.h"
#include "core/mem/pool_factory.h"
#include "core/net/rpc/buffer.h"
#include "game/level/level.h"
#include "net/core/drivers/lightweight_signature.h"
#include "net/core/drivers/lightweight_sync_rcv.h"
#include "net/core/drivers/out_traffic_shaper.h"
#include "net/core/drivers/slave_reliable_delivery.h"
#include "net/lobby/simple_paging_lobby.h"
#include "net/race/manager.h"
#include "online/np/manager/manager.h"

namespace net::lobby {

namespace {

// Two channels share a link and are told apart by these names, so both ends must use the same
// ones.
constexpr char kGameDataChannel[] = "gameData";
constexpr char kTimeSyncChannel[] = "timeSync";

rpc::ManagerBuffer& callBuffer() { return rpc::ManagerBuffer::instance(); }

std::int32_t consoleNetworkState() {
  return np::manager::Manager::exists() ? np::manager::Manager::get()->state()
                                        : np::manager::NP_MANAGER_STATUS_OFFLINE;
}

// UTF-16 to UTF-8 into `out`, never cutting a character; a unit that is half
// of no pair becomes U+FFFD.
void toUtf8(const char16_t* text, char* out, std::size_t capacity) {
  std::size_t at = 0;
  for (const char16_t* p = text; *p; ++p) {
    char32_t c = *p;
    if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      // The pair 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    char bytes[4];
    std::size_t n;
    if (c < 0x80) {
      bytes[0] = static_cast<char>(c);
      n = 1;
    } else if (c < 0x800) {
      bytes[0] = static_cast<char>(0xC0 | (c >> 6));
      bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
      n = 2;
    } else if (c < 0x10000) {
      bytes[0] = static_cast<char>(0xE0 | (c >> 12));
      bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
      n = 3;
    } else {
      bytes[0] = static_cast<char>(0xF0 | (c >> 18));
      bytes[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      bytes[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes[3] = static_cast<char>(0x80 | (c & 0x3F));
      n = 4;
    }
    // The >= keeps a byte for the terminator, so capacity must be at least 1. The first character
    // that does not fit whole ends the text.
    if (at + n >= capacity) break;
    std::memcpy(out + at, bytes, n);
    at += n;
  }
  out[at] = '\0';
}

// The lobby's thread uses the back end's members: it ends before they go.
void closeAndDelete(SimplePagingLobby* lobby) {
  lobby->requestClose();
  lobby->join();
  mem::DeleteCaptureScope scope;
  delete lobby;
  scope.releaseTo(mem::ownCodeAddress(), mem::systemDefaultPool());
}

}  // namespace

LobbyMng::LobbyMng(ornp::HDL_TIMER_COLLECTION* timers)
    : ornp::HDL_TIMER(kTimerOrder, timers),
      lobbyPool_(mem::createBufferPool("lobby pool", kPoolSize, mem::getSystemDefaultPool(), true)) {}

LobbyMng::~LobbyMng() {
  if (lobby_) closeAndDelete(lobby_);
  lobby_ = nullptr;
}

// The lobby attached before is neither closed nor deleted but goes back to the caller; passing
// null takes the lobby out.
SimplePagingLobby* LobbyMng::attachLobby(SimplePagingLobby* lobby) {
  SimplePagingLobby* before = lobby_;
  lobby_ = lobby;
  return before;
}

void LobbyMng::activate() {
  deactivationPending_ = false;
  lobby_ = nullptr;
}

void LobbyMng::deactivate() {
  // The race closes at once, while the event waits for the next OnTimer; activate before then
  // withdraws it.
  deactivationPending_ = true;
  if (rk7net::Manager::exists()) rk7net::Manager::get()->close();
}

bool LobbyMng::psnIsOnline() const { return consoleNetworkState() == np::manager::NP_MANAGER_STATUS_ONLINE; }

void LobbyMng::psnStartConnect() {
  // Turns away a call that arrives while the event below is still being sent. No connection is
  // started here; only the current state is reported.
  if (connecting_) return;
  connecting_ = true;
  bool online = consoleNetworkState() == np::manager::NP_MANAGER_STATUS_ONLINE;
  if (orn::GameEventManager::exists()) orn::GameEventManager::get()->rpcOnPSNConnect.call(online, callBuffer());
  connecting_ = false;
}

void LobbyMng::passConnexionsToManager(const char* localPlayerName) {
  if (!lobby_ || !rk7net::Manager::exists()) return;
  rk7net::Manager& race = *rk7net::Manager::get();
  const mem::PoolRef& pool = mem::getSystemDefaultPool();
  Room* room = lobby_->room();
  std::int32_t mode = room && room->extIsLocalUserOwner() ? rk7net::Manager::kServer : rk7net::Manager::kClient;

  rk7net::LinkPair pairs[kMaxConnexions];
  rk7net::PlayerId ids[kMaxConnexions];
  std::uint32_t count = lobby_->getConnexionsCount();
  if (count > kMaxConnexions) count = kMaxConnexions;

  cstl::RefPtr<core::drivers::OutTrafficShaper> shaper;
  {
    // One shaper, created on the first link's driver, wraps all the links; if that link is null
    // there is no shaper and the loop below does nothing.
    ConnexionInfo first = lobby_->getConnexion(0);
    if (first.second) shaper = core::drivers::OutTrafficShaper::create(first.second->driver(), kShaperLinks, kShaperRate, pool);
  }
  for (std::uint32_t i = 0; i < count && shaper; ++i) {
    ConnexionInfo connexion = lobby_->getConnexion(i);
    // A skipped connexion keeps its empty slot, so index i means the same peer in pairs, in ids
    // and in the lobby.
    if (!connexion.second) continue;
    core::LinkRef shaped;
    shaper->wrapLink(shaped, connexion.second);
    // Each driver is laid over the one before: shaper, channel signature, receive queue, reliable
    // delivery. The race gets only the outermost, as a master and a slave end.
    core::LinkRef channel = core::drivers::LightweightSignature::create(shaped, kGameDataChannel, pool);
    core::LinkRef queue = core::drivers::LightweightSyncRcv::create(channel, lobbyPool_);
    core::drivers::SlaveReliableDelivery::create(pairs[i].master, pairs[i].slave, queue, kReliableBufferSize, pool);
    ids[i] = rk7net::PlayerId::fromText(connexion.peerId);
  }

  // This platform's console network has nobody signed in: the room's name for
  // the local user is what the other members' back ends call this machine.
  const char* own = np::manager::Manager::currentUser().onlineId();
  if ((!own || !*own) && room) own = room->intLocalUserName();
  rk7net::PlayerId local = rk7net::PlayerId::fromText(own);
  race.open(mode, count, localPlayerName ? localPlayerName : "", pairs, ids, local);

  if (mode == rk7net::Manager::kClient && count > 0) {
    // A client takes connexion 0 as the server. The time channel is laid on the bare link, so its
    // messages bypass the shaper and the reliable delivery used for game data.
    ConnexionInfo server = lobby_->getConnexion(0);
    if (server.second)
      race.startTimeSyncClient(core::drivers::LightweightSignature::create(server.second, kTimeSyncChannel, pool),
                               kTimeSyncSamples);
  }
  if (mode == rk7net::Manager::kServer) {
    for (std::uint32_t i = 0; i < count; ++i) {
      ConnexionInfo client = lobby_->getConnexion(i);
      if (client.second)
        race.timeSyncServer().addLink(core::drivers::LightweightSignature::create(client.second, kTimeSyncChannel, pool));
    }
  }
}

// The result lives in text_ and is overwritten by the next call. A key with no translation comes
// back as itself, cut to kTextCapacity - 1 bytes, and null gives an empty string.
const char* LobbyMng::translateToUtf8(const char* text) {
  const char16_t* found = nullptr;
  if (text && gprj::LANGUAGE_IO::isCreated() && gprj::LANGUAGE_IO::currentTable())
    found = gprj::LANGUAGE_IO::findText(text);
  if (found) {
    toUtf8(found, text_, kTextCapacity);
  } else {
    std::size_t n = text ? std::strlen(text) : 0;
    if (n > kTextCapacity - 1) n = kTextCapacity - 1;
    if (n) std::memcpy(text_, text, n);
    text_[n] = '\0';
  }
  return text_;
}

void LobbyMng::OnTimer(float) {
  if (lobby_) {
    // Replies wait until a level is running; the drivers are polled on each tick regardless.
    if (game::Level::exists() && game::Level::get()->isRunning()) lobby_->dispatchReplies();
    lobby_->pollDrivers();
  }
  if (deactivationPending_) {
    if (orn::GameEventManager::exists()) orn::GameEventManager::get()->rpcOnLobbyDeactivated.call(callBuffer());
    // Cleared even without an event manager, so a missed report is not retried.
    deactivationPending_ = false;
  }
}

}  // namespace net::lobby
