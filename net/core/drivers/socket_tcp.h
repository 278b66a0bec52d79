#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/net/core/socket_set.h"
#include "core/net/core/sockets.h"
#include "core/thread/semaphore.h"
#include "net/core/detail/generic_incoming_links_source.h"
#include "net/core/detail/generic_link.h"
#include "net/core/detail/wake_event.h"
#include "net/core/driver.h"
#include "net/core/drivers/async_task_performer.h"
#include "net/core/ext/driver_interfaces.h"

// The stream transports on POSIX TCP sockets: content intact and in order,
// but received in whatever pieces recv returns.
namespace net::core::drivers {

class SocketTcpBase : public Driver {
 public:
  static constexpr std::uint32_t kMaxLinks = sockets::SocketSet::kCapacity;
  static constexpr std::uint32_t kDefaultReadSize = 0xFFFF;
  static constexpr std::uint32_t kMaxBufferSize = 0x100000;

  struct Options {
    bool noDelay = false;
    std::uint32_t socketReceiveBuffer = 0;  // 0 leaves the system's
    std::uint32_t socketSendBuffer = 0;
    std::uint32_t readSize = kDefaultReadSize;  // the most one recv takes

    // 0 leaves the socket buffers alone and reads 64 KiB at a time; above
    // 1 MiB everything is 1 MiB; else everything is the size.
    static Options fromBufferSize(std::uint32_t bufferSize, bool noDelay);
  };

  class MyLink : public detail::ContainedGenericLink {
   public:
    using ContainedGenericLink::ContainedGenericLink;
    // Open to closed once: the socket is closed and the processors told.
    void close() override;
    // The peer's "a.b.c.d:port"; -1 when it cannot be read or does not fit.
    int describeAddress(char* buffer, unsigned capacity) override;

   protected:
    void recycle() override;

   private:
    friend class SocketTcpBase;
    friend class SocketTcpClient;
    friend class SocketTcpServer;
    SocketTcpBase& owner() const { return *static_cast<SocketTcpBase*>(driver()); }

    std::atomic<sockets::Socket> socket_{sockets::kInvalidSocket};
    // Keeps the bytes of two senders from interleaving in the stream.
    std::mutex sendLock_;
    // Held across a read, so a break never closes the socket under it: the
    // number could be reused at once and the read would take another's bytes.
    std::mutex readLock_;
  };

  ~SocketTcpBase() override;
  void deleteThis() override;

  bool ok() const { return ok_; }
  const Options& options() const { return options_; }
  std::uint32_t linkCount() const { return linkCount_; }
  MyLink& link(std::uint32_t index) const { return links_[index]; }

  // Without a read thread: reads what is waiting now. One thread at a time;
  // a second caller returns at once.
  void poll() override;
  // The packet to every open link of the list; a failed send breaks the link.
  void send(LinkList* targets, const Fragment* packet) override;
  int describeLinkAddress(MyLink& link, char* buffer, unsigned capacity);

 protected:
  using ReadThread = AsyncTaskPerfomer<SocketTcpBase>;

  SocketTcpBase(bool threaded, std::uint32_t linkCount, const Options& options, const mem::PoolRef& pool);

  MyLink* claimFreeLink();
  // Refused options close the socket.
  bool applyOptions(sockets::Socket s) const;
  // Opens a claimed link on a connected socket and lets the read loop see it.
  void openLink(MyLink& link, sockets::Socket s);
  // Open to `state` (closed or broken) once.
  void breakLink(MyLink& link, std::int32_t state);
  bool destroying() const { return destroying_.load(std::memory_order_acquire); }

  std::recursive_mutex setLock_;  // the socket set
  detail::WakeEvent wake_;     // signalled when the driver goes
  bool ok_ = false;

 private:
  void readLoop(const ReadThread& self);
  void readStep(MyLink& link);
  void addToSet(MyLink& link, sockets::Socket s);
  void removeFromSet(sockets::Socket s);

  std::uint32_t linkCount_;
  MyLink* links_ = nullptr;
  std::unique_ptr<ReadThread> readThread_;
  bool haveModules_ = false;
  Options options_;
  sockets::SocketSet socketSet_;
  std::uint8_t* readBuffer_ = nullptr;
  std::atomic<std::uint32_t> pollOwner_{0};
  // Holds a count while the set has sockets, so the read thread sleeps while it is empty.
  thread::Semaphore setGate_{2, 0};
  std::atomic<bool> destroying_{false};
};

// Connects links to servers by IPv4 address or by "host[:port]".
class SocketTcpClient : public SocketTcpBase {
 public:
  static constexpr std::uint32_t kDefaultConnectTimeoutMs = 10000;

  ~SocketTcpClient() override;
  ext::StringAddressableDriver* asStringAddressableDriver() override { return &byName_; }
  ext::IPv4Driver* asIPv4Driver() override { return &ipv4_; }

  // Port 0 is the default port. Null on a full table, a refused or timed-out
  // connection, or when the driver is being destroyed or its connects are
  // aborted meanwhile.
  void createLink(LinkRef& out, std::uint32_t address, std::uint16_t port);
  // Ends the connects under way and refuses every later one at once, for an
  // owner that is going away while another thread may be connecting.
  void abortConnects();

 protected:
  SocketTcpClient(bool threaded, std::uint32_t linkCount, std::uint16_t defaultPort, const Options& options,
                  std::uint32_t connectTimeoutMs, const mem::PoolRef& pool);

 private:
  struct IPv4 final : ext::IPv4Driver {
    explicit IPv4(SocketTcpClient& owner) : owner(owner) {}
    void createLink(LinkRef& out, std::uint32_t address, std::uint16_t port) override {
      owner.createLink(out, address, port);
    }
    std::uint32_t getLocalAddress(const LinkRef& link) override;
    SocketTcpClient& owner;
  };
  struct ByName final : ext::StringAddressableDriver {
    explicit ByName(SocketTcpClient& owner) : owner(owner) {}
    void createLinkByName(LinkRef& out, const char* address) override;
    SocketTcpClient& owner;
  };

  // Connected within the time-out and before the driver goes.
  bool connectSocket(sockets::Socket s, std::uint32_t address, std::uint16_t port);

  IPv4 ipv4_{*this};
  ByName byName_{*this};
  std::uint16_t defaultPort_;
  std::uint32_t connectTimeoutMs_;
  // Connects still running: the destruction waits for them to give up.
  std::mutex connectsLock_;
  std::condition_variable connectsDone_;
  std::uint32_t connects_ = 0;
  detail::WakeEvent abort_;
  std::atomic<bool> aborted_{false};
};

// Listens on a port and announces every accepted connection as a new link.
class SocketTcpServer : public SocketTcpBase, public detail::GenericIncomingLinksSource {
 public:
  ~SocketTcpServer() override;
  ext::LinksEmittingDriver* asLinksEmittingDriver() override { return &emitting_; }
  // Without an accept thread: every connection waiting now.
  void pollIncomingLinks() override;
  // The port listened on, 0 when none.
  std::uint16_t localPort() const;

 protected:
  SocketTcpServer(bool threaded, std::uint32_t linkCount, const Options& options, const mem::PoolRef& pool);
  bool listen(std::uint16_t port, std::uint32_t bindAddress, bool threaded);

 private:
  using AcceptThread = AsyncTaskPerfomer<SocketTcpServer>;
  struct Emitting final : ext::LinksEmittingDriver {
    explicit Emitting(SocketTcpServer& owner) : owner(owner) {}
    IncomingLinksSource* getIncomingLinksSource() override { return &owner; }
    SocketTcpServer& owner;
  };

  void acceptLoop(const AcceptThread& self);
  // False when nothing could be accepted.
  bool acceptStep();

  Emitting emitting_{*this};
  sockets::Socket listening_ = sockets::kInvalidSocket;
  std::unique_ptr<AcceptThread> acceptThread_;
  // One accept at a time, so that a link nobody was offered is told from one refused.
  std::mutex acceptLock_;
};

class Win32TcpClient : public SocketTcpClient {
 public:
  // Null with more than 64 links, or when the pool gives no memory or the read thread cannot start.
  static cstl::RefPtr<Win32TcpClient> create(bool threaded, std::uint32_t linkCount, std::uint16_t defaultPort,
                                             std::uint32_t bufferSize, bool noDelay, const mem::PoolRef& pool,
                                             std::uint32_t connectTimeoutMs = kDefaultConnectTimeoutMs);

  Win32TcpClient(bool threaded, std::uint32_t linkCount, std::uint16_t defaultPort, std::uint32_t bufferSize,
                 bool noDelay, std::uint32_t connectTimeoutMs, const mem::PoolRef& pool);
};

class Win32TcpServer : public SocketTcpServer {
 public:
  // Null with more than 64 links, when the socket cannot listen on the address
  // and port (host byte order; port 0 takes a free one), a thread cannot start
  // or the pool gives no memory.
  static cstl::RefPtr<Win32TcpServer> create(bool threaded, std::uint32_t linkCount, std::uint16_t localPort,
                                             std::uint32_t bufferSize, bool noDelay, const mem::PoolRef& pool,
                                             std::uint32_t bindAddress = sockets::kAnyAddress);

  Win32TcpServer(bool threaded, std::uint32_t linkCount, std::uint16_t localPort, std::uint32_t bufferSize,
                 bool noDelay, std::uint32_t bindAddress, const mem::PoolRef& pool);
};

}  // namespace net::core::drivers
