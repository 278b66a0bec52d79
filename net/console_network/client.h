#pragma once

#include <cstdint>

#include "net/console_network/settings.h"

namespace con {

class CLIENT_IMP;

// A message client. The user derives from it; onReceive and a failed link's
// onDisconnected come on the driver's thread. Without a registration or an
// implementation its operations answer kNoLink (or false, or 0).
class CLIENT {
 public:
  explicit CLIENT(const SETTINGS& settings);
  virtual ~CLIENT();
  CLIENT(const CLIENT&) = delete;
  CLIENT& operator=(const CLIENT&) = delete;

  virtual void onReceive(const void* data, std::uint32_t size) = 0;
  virtual void onConnected(bool connected);
  virtual void onDisconnected();

  // The given settings, or the initial ones for null.
  bool connect(const SETTINGS* settings = nullptr);
  std::int32_t send(const void* data, std::uint32_t size);
  std::int32_t disconnect();
  std::uint32_t getUserValue1() const;
  void setUserValue1(std::uint32_t value);
  std::uint32_t getUserValue2() const;
  void setUserValue2(std::uint32_t value);
  // The settings of the current connection, or null.
  const SETTINGS* settings() const;
  // Ends the events: the implementation goes with its thread, and later
  // operations answer as without one. The events come on another thread, so a
  // derived class calls this first in its own destructor.
  void stopEvents();

  bool ok() const { return imp_ != nullptr; }
  std::int32_t index() const { return index_; }
  CLIENT_IMP* imp() const { return imp_; }

 private:
  std::int32_t index_ = -1;
  CLIENT_IMP* imp_ = nullptr;
};

// What a client's transport does for it.
class CLIENT_IMP {
 public:
  CLIENT_IMP(CLIENT* owner, const SETTINGS& settings)
      : owner_(owner), initialSettings_(settings), settings_(settings) {}
  virtual ~CLIENT_IMP() = default;
  CLIENT_IMP(const CLIENT_IMP&) = delete;
  CLIENT_IMP& operator=(const CLIENT_IMP&) = delete;

  virtual bool connect(const SETTINGS* settings) = 0;
  // A connect with two more arguments; this base ignores them.
  virtual bool connect(const SETTINGS* settings, std::uint32_t, std::uint32_t) { return connect(settings); }
  virtual std::int32_t send(const void* data, std::uint32_t size) = 0;
  virtual std::int32_t disconnect() { return kDone; }
  virtual std::uint32_t getUserValue1() const { return userValue1_; }
  virtual void setUserValue1(std::uint32_t value) { userValue1_ = value; }
  virtual std::uint32_t getUserValue2() const { return userValue2_; }
  virtual void setUserValue2(std::uint32_t value) { userValue2_ = value; }

  CLIENT* owner() const { return owner_; }
  bool ok() const { return ok_; }
  const SETTINGS& initialSettings() const { return initialSettings_; }
  const SETTINGS& settings() const { return settings_; }

 protected:
  CLIENT* owner_;
  bool ok_ = false;
  SETTINGS initialSettings_;
  SETTINGS settings_;
  std::uint32_t userValue2_ = 0;
  std::uint32_t userValue1_ = 0;
};

}  // namespace con
