#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/net/core/sockets.h"
#include "net/core/detail/generic_incoming_links_source.h"
#include "net/core/detail/generic_link.h"
#include "net/core/detail/wake_event.h"
#include "net/core/driver.h"
#include "net/core/drivers/async_task_performer.h"
#include "net/core/ext/driver_interfaces.h"

namespace net::core::drivers {

// The datagram transport on a POSIX UDP socket. Its links are remote IPv4
// endpoints; a datagram from an endpoint without a link makes one and
// announces it, so one driver serves as server and client. Every datagram is
// one message; content is not protected. A datagram over 8192 bytes is dropped.
class Win32Udp : public Driver, public detail::GenericIncomingLinksSource {
 public:
  static constexpr std::uint32_t kReceiveSize = 8192;
  static constexpr std::uint32_t kSocketBufferSize = 16384;

  class MyLink : public detail::ContainedGenericLink {
   public:
    using ContainedGenericLink::ContainedGenericLink;
    // "a.b.c.d:port"; -1 when it does not fit with its terminator.
    int describeAddress(char* buffer, unsigned capacity) override;

   protected:
    void recycle() override;

   private:
    friend class Win32Udp;
    // Network byte order, as the socket calls take them.
    std::atomic<std::uint32_t> address_{0};
    std::atomic<std::uint16_t> port_{0};
  };

  // Null when the socket cannot be made, set up or bound to the address and
  // port (host byte order; port 0 takes a free one), the thread cannot start
  // or the pool gives no memory.
  static cstl::RefPtr<Win32Udp> create(bool threaded, std::uint32_t linkCount, std::uint16_t localPort,
                                       std::uint16_t defaultPeerPort, const mem::PoolRef& pool,
                                       std::uint32_t bindAddress = sockets::kAnyAddress);

  Win32Udp(bool threaded, std::uint32_t linkCount, std::uint16_t localPort, std::uint16_t defaultPeerPort,
           std::uint32_t bindAddress, const mem::PoolRef& pool);
  ~Win32Udp() override;
  void deleteThis() override;

  bool ok() const { return ok_; }
  // The port the socket is bound to, 0 when it cannot be read.
  std::uint16_t localPort() const;
  std::uint32_t linkCount() const { return linkCount_; }
  MyLink& link(std::uint32_t index) const { return links_[index]; }

  // Without a receive thread: every datagram waiting now. One thread at a time;
  // a second caller returns at once.
  void poll() override;
  // One datagram to every link of the list; more than 64 ranges are refused.
  void send(LinkList* targets, const Fragment* packet) override;
  ext::BroadcastDriver* asBroadcastDriver() override { return &broadcast_; }
  ext::StringAddressableDriver* asStringAddressableDriver() override { return &byName_; }
  ext::IPv4Driver* asIPv4Driver() override { return &ipv4_; }
  ext::LinksEmittingDriver* asLinksEmittingDriver() override { return &emitting_; }
  // New links appear as datagrams arrive.
  void pollIncomingLinks() override {}

 private:
  using ReceiveThread = AsyncTaskPerfomer<Win32Udp>;

  struct Broadcast final : ext::BroadcastDriver {
    explicit Broadcast(Win32Udp& owner) : owner(owner) {}
    void createBroadcastLink(LinkRef& out) override;
    Win32Udp& owner;
  };
  struct IPv4 final : ext::IPv4Driver {
    explicit IPv4(Win32Udp& owner) : owner(owner) {}
    void createLink(LinkRef& out, std::uint32_t address, std::uint16_t port) override;
    std::uint32_t getLocalAddress(const LinkRef& link) override;
    Win32Udp& owner;
  };
  struct ByName final : ext::StringAddressableDriver {
    explicit ByName(Win32Udp& owner) : owner(owner) {}
    void createLinkByName(LinkRef& out, const char* address) override;
    Win32Udp& owner;
  };
  struct Emitting final : ext::LinksEmittingDriver {
    explicit Emitting(Win32Udp& owner) : owner(owner) {}
    IncomingLinksSource* getIncomingLinksSource() override { return &owner; }
    Win32Udp& owner;
  };

  bool open(std::uint16_t localPort, std::uint32_t bindAddress);
  MyLink* claimFreeLink();
  void createLink(LinkRef& out, std::uint32_t address, std::uint16_t port);
  void receiveLoop(const ReceiveThread& self);
  // Reads one datagram and dispatches it; false when none could be read.
  bool receiveOne();
  void dispatch(const std::uint8_t* data, std::uint32_t size, std::uint32_t address, std::uint16_t port);

  Broadcast broadcast_{*this};
  IPv4 ipv4_{*this};
  ByName byName_{*this};
  Emitting emitting_{*this};
  bool haveModules_ = false;
  std::uint32_t linkCount_;
  MyLink* links_ = nullptr;
  bool threaded_;
  std::atomic<std::uint32_t> pollBusy_{0};
  sockets::Socket socket_ = sockets::kInvalidSocket;
  bool ok_ = false;
  std::uint16_t defaultPeerPort_;
  detail::WakeEvent wake_;
  std::unique_ptr<ReceiveThread> thread_;
  std::atomic<bool> destroying_{false};
  std::atomic<bool> truncationReported_{false};
  std::uint8_t receiveBuffer_[kReceiveSize];
};

}  // namespace net::core::drivers
