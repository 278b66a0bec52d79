#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "net/console_network/server.h"
#include "net/core/driver.h"
#include "net/core/drivers/socket_tcp.h"
#include "net/core/processors.h"

namespace con {

class SERVER_TCPIP_IMP_LINKED;

// One client slot of a TCP server: its link (null when free) and who it is.
class CLNT_INFO : public net::core::IncomingPacketsProcessor {
 public:
  void onPacket(const net::core::LinkRef& link, const void* data, unsigned size) override;
  void onLinkStateChanged(const net::core::LinkRef& link) override;

  net::core::LinkRef link;  // under the server's lock
  SETTINGS info;
  std::int32_t index = 0;
  SERVER_TCPIP_IMP_LINKED* server = nullptr;
};

// A server on a TCP listener of 127.0.0.1 with message boundaries, for up to
// kMaxClients clients. The slots are guarded by one lock; the owner's events
// are called outside it.
class SERVER_TCPIP_IMP_LINKED : public SERVER_IMP, public net::core::IncomingLinksProcessor {
 public:
  static constexpr std::int32_t kMaxClients = 10;

  SERVER_TCPIP_IMP_LINKED(SERVER* owner, const SETTINGS& settings);
  ~SERVER_TCPIP_IMP_LINKED() override;

  const SETTINGS* getClientInfo(std::int32_t client) override;
  void setAccepting(bool accepting) override { accepting_.store(accepting, std::memory_order_release); }
  std::int32_t broadcast(const void* data, std::uint32_t size) override;
  std::int32_t sendTo(std::int32_t client, const void* data, std::uint32_t size) override;
  std::int32_t disconnect(std::int32_t client) override;
  bool hasClients() override;

  void onIncomingLink(net::core::IncomingLinksSource* source, net::core::LinkRef& link) override;

  // The port listened on (a free one for port 0), 0 without a listener.
  std::uint16_t localPort() const { return listener_ ? listener_->localPort() : 0; }

 private:
  friend class CLNT_INFO;
  // Frees the slot when it still holds `only` (any link for null).
  std::int32_t release(std::int32_t client, const net::core::Link* only);

  std::atomic<bool> accepting_{false};
  bool closing_ = false;  // under lock_
  std::mutex lock_;
  CLNT_INFO clientInfos_[kMaxClients];
  cstl::RefPtr<net::core::drivers::Win32TcpServer> listener_;
  net::core::DriverRef driver_;
};

}  // namespace con
