#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "net/console_network/settings.h"

namespace con {

class SERVER_IMP;

// A message server. The user derives from it; the events come on the
// drivers' threads. Without a registration or an implementation it is not
// ok and its operations answer kNoLink (or false, or null).
class SERVER {
 public:
  explicit SERVER(const SETTINGS& settings);
  virtual ~SERVER();
  SERVER(const SERVER&) = delete;
  SERVER& operator=(const SERVER&) = delete;

  // `info` holds the peer's address and port in the settings layout.
  virtual void onClientConnected(const SETTINGS& info, std::int32_t client) = 0;
  virtual void onReceive(const void* data, std::uint32_t size, std::int32_t client) = 0;
  virtual void onNotify(std::int32_t value);
  virtual void update();

  const SETTINGS* getClientInfo(std::int32_t client) const;
  void setAccepting(bool accepting);
  std::int32_t broadcast(const void* data, std::uint32_t size);
  std::int32_t sendTo(std::int32_t client, const void* data, std::uint32_t size);
  std::int32_t disconnect(std::int32_t client);
  bool hasClients() const;
  // The implementation's copy of the settings, or null.
  const SETTINGS* settings() const;
  // Ends the events: the implementation goes with its threads, and later
  // operations answer as without one. The events come on other threads, so a
  // derived class calls this first in its own destructor.
  void stopEvents();

  bool ok() const { return ok_; }
  std::int32_t index() const { return index_; }
  SERVER_IMP* imp() const { return imp_; }

 private:
  bool ok_ = false;
  std::int32_t index_ = -1;
  SERVER_IMP* imp_ = nullptr;
};

// What a server's transport does for it.
class SERVER_IMP {
 public:
  SERVER_IMP(SERVER* owner, const SETTINGS& settings) : owner_(owner), settings_(settings) {}
  virtual ~SERVER_IMP() = default;
  SERVER_IMP(const SERVER_IMP&) = delete;
  SERVER_IMP& operator=(const SERVER_IMP&) = delete;

  // Null for an index outside the clients.
  virtual const SETTINGS* getClientInfo(std::int32_t client) = 0;
  virtual void control(std::int32_t) {}
  virtual void setAccepting(bool accepting) = 0;
  virtual std::int32_t broadcast(const void* data, std::uint32_t size) = 0;
  virtual std::int32_t sendTo(std::int32_t client, const void* data, std::uint32_t size) = 0;
  virtual std::int32_t disconnect(std::int32_t) { return kDone; }
  virtual bool hasClients() { return false; }
  virtual void update() {}

  SERVER* owner() const { return owner_; }
  const SETTINGS& settings() const { return settings_; }
  bool ok() const { return ok_; }

 protected:
  SERVER* owner_;
  SETTINGS settings_;
  bool ok_ = false;
};

}  // namespace con
