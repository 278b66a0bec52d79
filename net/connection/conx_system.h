#pragma once

#include <atomic>
#include <cstdint>

#include "core/mem/pool.h"
#include "net/connection/conx_ui.h"
#include "net/connection/instance_table.h"
#include "net/connection/system_lock.h"
#include "net/core/link.h"
#include "net/crypto/rsa/keyed_cipher.h"

// What the connection system and its worker share. Only the worker and the
// system's own operations use it.
namespace net::conx {
class ConxWorker;
}

namespace net::conx::detail {

struct System {
  static constexpr std::uint32_t kKeyFileCapacity = 4096;
  static constexpr std::uint32_t kTicketCapacity = 32768;
  static constexpr std::uint32_t kTitleLength = 1023;
  static constexpr std::uint32_t kAddressCapacity = 1024;

  // Guards onlineLink, the key, the pool and the initialised flag.
  SystemLock systemLock;
  bool initialised = false;
  std::atomic<ConxUI*> ui{nullptr};
  core::LinkRef onlineLink;
  crypto::rsa::KeyedCipher rsaKey;
  std::uint8_t keyFile[kKeyFileCapacity] = {};
  std::uint32_t keyBits = 0;
  mem::PoolRef pool;
  // The worker's alone, between its steps.
  std::uint8_t ticket[kTicketCapacity] = {};
  std::uint8_t record[kTicketCapacity] = {};
  char title[kTitleLength + 1] = {};
  char address[kAddressCapacity] = {};
};

System& system();
ConxUI& ui();
// Null until the first start and after a shutdown.
ConxWorker* worker();

}  // namespace net::conx::detail

namespace net::conx {

// True with the lock held while the system is up; false, not held, once it
// is going down.
bool lockSystem();
void unlockSystem();
// This process's slot in the computer's table of game processes.
std::int32_t acquireInstanceSlot();

}  // namespace net::conx
