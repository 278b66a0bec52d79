#pragma once

#include <cstdint>
#include <mutex>

#include "net/console_network/settings.h"

namespace con {

class CLIENT;
class CLIENT_IMP;
class SERVER;
class SERVER_IMP;

// The tables of registered servers and clients and the factory of their
// implementations. One lock guards the tables: servers and clients come and
// go on any thread.
class _SystemImp {
 public:
  static constexpr std::int32_t kTableSize = 500;

  _SystemImp() = default;
  virtual ~_SystemImp() = default;
  _SystemImp(const _SystemImp&) = delete;
  _SystemImp& operator=(const _SystemImp&) = delete;

  virtual bool isReady() = 0;
  // Null when no implementation can be made; one that is not ok is the caller's to delete.
  virtual CLIENT_IMP* createClientImp(CLIENT* owner, const SETTINGS* settings) = 0;
  virtual SERVER_IMP* createServerImp(SERVER* owner, const SETTINGS* settings) = 0;

  // The first free entry, -1 when the table is full.
  std::int32_t registerClient(CLIENT* client);
  std::int32_t registerServer(SERVER* server);
  // Clears the entry when the index lies in the table.
  void unregisterClient(std::int32_t index);
  void unregisterServer(std::int32_t index);

 protected:
  // Deletes every client and server still registered (each unregisters itself).
  void deleteRegistered();

 private:
  std::mutex lock_;
  CLIENT* clients_[kTableSize] = {};
  SERVER* servers_[kTableSize] = {};
};

// The system over the TCP drivers; it holds the socket library while it lives.
class _SystemImpLinked : public _SystemImp {
 public:
  static constexpr std::uint32_t kSocketsVersion = 0x0202;

  _SystemImpLinked();
  ~_SystemImpLinked() override;

  bool isReady() override { return ready_; }
  CLIENT_IMP* createClientImp(CLIENT* owner, const SETTINGS* settings) override;
  SERVER_IMP* createServerImp(SERVER* owner, const SETTINGS* settings) override;

  std::uint32_t version() const { return version_; }
  std::uint32_t highVersion() const { return highVersion_; }

 private:
  bool ready_ = false;
  std::uint32_t version_ = 0;
  std::uint32_t highVersion_ = 0;
};

// The one holder of the system; imp is null when the sockets could not start.
struct SystemHolder {
  _SystemImp* imp = nullptr;
};

// Makes the holder and its system unless the holder exists; true once it does.
bool initSystem();
// Deletes the system (and with it every registered server and client) and the holder.
void shutdownSystem();
// The holder, or null.
SystemHolder* getSystem();
// The holder's system, or null.
_SystemImp* getSystemImp();

}  // namespace con
