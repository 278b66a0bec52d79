/*
 * Keeps the tables of living clients and servers and makes their implementations, all behind one
 * holder. initSystem must run before clients or servers are constructed, because they register
 * themselves through getSystemImp. shutdownSystem deletes the objects still registered, so these
 * must come from new and their owners must not delete them again. lock_ covers single reads and
 * writes of the tables.
 */
#include "net/console_network/system.h"

#include <new>

#include "core/net/core/network_modules.h"
#include "net/console_network/client.h"
#include "net/console_network/client_tcp.h"
#include "net/console_network/server.h"
#include "net/console_network/server_tcp.h"

namespace con {

namespace {

SystemHolder* holder = nullptr;

template <typename T>
std::int32_t take(std::mutex& lock, T* (&table)[_SystemImp::kTableSize], T* object) {
  std::lock_guard guard(lock);
  // The lowest free entry is taken: with 0 and 2 in use, the next index is 1.
  for (std::int32_t i = 0; i < _SystemImp::kTableSize; ++i) {
    if (!table[i]) {
      table[i] = object;
      return i;
    }
  }
  return -1;
}

template <typename T>
void clear(std::mutex& lock, T* (&table)[_SystemImp::kTableSize], std::int32_t index) {
  if (index < 0 || index >= _SystemImp::kTableSize) return;
  std::lock_guard guard(lock);
  table[index] = nullptr;
}

}  // namespace

std::int32_t _SystemImp::registerClient(CLIENT* client) { return take(lock_, clients_, client); }
std::int32_t _SystemImp::registerServer(SERVER* server) { return take(lock_, servers_, server); }
void _SystemImp::unregisterClient(std::int32_t index) { clear(lock_, clients_, index); }
void _SystemImp::unregisterServer(std::int32_t index) { clear(lock_, servers_, index); }

void _SystemImp::deleteRegistered() {
  // One at a time outside the lock: each destructor unregisters itself.
  for (std::int32_t i = 0; i < kTableSize; ++i) {
    CLIENT* client;
    {
      std::lock_guard guard(lock_);
      client = clients_[i];
    }
    delete client;
  }
  for (std::int32_t i = 0; i < kTableSize; ++i) {
    SERVER* server;
    {
      std::lock_guard guard(lock_);
      server = servers_[i];
    }
    delete server;
  }
}

_SystemImpLinked::_SystemImpLinked() {
  if (!net::core::detail::NetworkModules::acquire()) return;
  ready_ = true;
  version_ = kSocketsVersion;
  highVersion_ = kSocketsVersion;
}

_SystemImpLinked::~_SystemImpLinked() {
  // Comes before the modules are released, since clients and servers may still hold sockets.
  deleteRegistered();
  if (ready_) net::core::detail::NetworkModules::release();
}

CLIENT_IMP* _SystemImpLinked::createClientImp(CLIENT* owner, const SETTINGS* settings) {
  return new (std::nothrow) _ClientImpLinked(owner, *settings);
}

SERVER_IMP* _SystemImpLinked::createServerImp(SERVER* owner, const SETTINGS* settings) {
  return new (std::nothrow) SERVER_TCPIP_IMP_LINKED(owner, *settings);
}

bool initSystem() {
  if (holder) return true;
  holder = new (std::nothrow) SystemHolder;
  if (!holder) return false;
  auto* imp = new (std::nothrow) _SystemImpLinked;
  if (imp && !imp->isReady()) {
    delete imp;
    imp = nullptr;
  }
  // A null imp is kept too: getSystemImp then answers null, and clients and servers made later get
  // index -1.
  holder->imp = imp;
  return true;
}

void shutdownSystem() {
  if (!holder) return;
  // The pointer stays set during the delete, because the destructors of registered objects find
  // the system through it to unregister.
  delete holder->imp;
  holder->imp = nullptr;
  delete holder;
  holder = nullptr;
}

SystemHolder* getSystem() { return holder; }

_SystemImp* getSystemImp() { return holder ? holder->imp : nullptr; }

}  // namespace con
