#pragma once

#include <cstdint>

#include "core/mem/pool.h"
#include "net/core/link.h"

namespace net::conx {

class ConxUI;

// Worker states; the box shows progress as (state, kStateCount).
enum State : std::int32_t {
  SLEEPING = -1,
  GENERATING_ORIGINALS = 0,
  VENDOR_CONNECTING = 1,
  VENDOR_SIGNING = 2,
  DRIVERS_INITING = 3,
  VEL_CONNECTING = 4,
  VEL_HANDSHAKING = 5,
  ONLINE = 6,
};
inline constexpr std::int32_t kStateCount = 6;

enum Event : std::int32_t {
  EVENT_SHUTTING_DOWN = 0,
  EVENT_ENABLE_CONNEXION = 1,
  EVENT_VENDOR_CONNECTED = 2,
  EVENT_VENDOR_SIGNED_OK = 3,
  EVENT_VENDOR_SIGNED_FAIL = 4,
  EVENT_TRY_TCP_DRIVER = 5,
  EVENT_TRY_TCP_TO_VEL = 6,
  EVENT_GOT_VEL_HANDSHAKE = 7,
  EVENT_LINK_FAILURE = 8,
  EVENT_ONLINE_KEEPALIVE = 9,
};

// "" for a value that is none.
const char* stateName(std::int32_t state);
const char* eventName(std::int32_t event);

inline constexpr std::uint16_t kServerPort = 40506;
inline constexpr const char* kDefaultServerAddress = "127.0.0.1";
inline constexpr const char* kTitleIdentifier = "brakkon2";
inline constexpr const char* kKeyOption = "HandshakeKey";
inline constexpr const char* kDefaultKeyPath = "/handshake.public_key";
inline constexpr std::uint8_t kKeepAliveChannel = 255;
inline constexpr const char* kLinkBroken = "link broken";

// One authenticated, enciphered, compressed TCP connection to the connection
// server, kept by the "remop-conx" worker thread. Every operation is safe
// from any thread.
class Conx {
 public:
  class Listener {
   public:
    // A listener that goes while the system runs calls forgetListener.
    virtual ~Listener() = default;
    virtual void onConnexion(bool success) = 0;
    virtual void onDisconnexion(const char* reason) = 0;
  };

  // Brings the system up, SLEEPING: nothing connects before requireConnexion
  // or allowBackgroundConnexion. The server's public key is the file at the
  // option "HandshakeKey" in the mounted tree; the address comes from
  // "-velserver", then the option "VELServer", then `defaultAddress`.
  static void start(const char* defaultAddress, const char* titleIdentifier, ConxUI* ui, const mem::PoolRef& pool);
  // Takes it down and joins the worker.
  static void shutdown();
};

void requireConnexion(Conx::Listener* listener);
void allowBackgroundConnexion();
void cancelConnexionRequest();
void forgetListener();
// The compressed, enciphered link while online, with a reference; else null.
void getConnexion(core::LinkRef& out);
bool hasConnexion();
// A channel of the connection; null when offline. 255 is the worker's own.
void openChannel(core::LinkRef& out, std::uint8_t channel);

// The worker's waits; tests shorten them.
struct Timings {
  std::uint32_t keepAliveMs = 60000;
  std::uint32_t firstRetryMs = 1000;
  std::uint32_t longestRetryMs = 30000;
  std::uint32_t connectIntervalMs = 1000;
};
void setTimings(const Timings& timings);
const Timings& getTimings();

// The worker's state, SLEEPING without a worker.
std::int32_t getState();

}  // namespace net::conx
