#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/net/core/sockets.h"
#include "net/core/link.h"
#include "net/core/processors.h"

// Loopback peers and bounded waits for the socket drivers' tests.
namespace nettest {

using Clock = std::chrono::steady_clock;
inline constexpr std::chrono::milliseconds kPatience{3000};

// Runs `step` until `done` answers true or the patience runs out.
template <typename Step, typename Done>
bool waitFor(Step step, Done done, std::chrono::milliseconds patience = kPatience) {
  for (auto end = Clock::now() + patience; Clock::now() < end;) {
    step();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

template <typename Done>
bool waitFor(Done done, std::chrono::milliseconds patience = kPatience) {
  return waitFor([] {}, done, patience);
}

// A plain UDP socket on 127.0.0.1 with a port of its own.
class UdpPeer {
 public:
  UdpPeer() : socket_(net::core::sockets::create(AF_INET, SOCK_DGRAM, IPPROTO_UDP)) {
    net::core::sockets::bind(socket_, 0, net::core::sockets::kLoopbackAddress);
    std::uint32_t address;
    net::core::sockets::getLocalAddress(socket_, address, port_);
  }
  ~UdpPeer() { net::core::sockets::close(socket_); }
  UdpPeer(const UdpPeer&) = delete;
  UdpPeer& operator=(const UdpPeer&) = delete;

  void sendTo(std::uint16_t port, const std::string& bytes) const {
    net::core::sockets::Buffer piece{bytes.size(), bytes.data()};
    net::core::sockets::sendBroadcast(socket_, &piece, 1, port, net::core::sockets::kLoopbackAddress);
  }
  // One datagram, or "" when none comes within the patience.
  std::string receive(std::chrono::milliseconds patience = kPatience) const {
    pollfd wait{socket_, POLLIN, 0};
    if (::poll(&wait, 1, static_cast<int>(patience.count())) != 1) return {};
    char buffer[65536];
    ssize_t n = recv(socket_, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  }
  std::uint16_t port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  net::core::sockets::Socket socket_;
  std::uint16_t port_ = 0;
};

// A recorder for links that deliver on their drivers' threads.
class LockedRecorder : public net::core::IncomingPacketsProcessor, public net::core::IncomingLinksProcessor {
 public:
  void onPacket(const net::core::LinkRef& link, const void* data, unsigned size) override {
    std::lock_guard guard(lock_);
    packets_.emplace_back(static_cast<const char*>(data), size);
    links_.push_back(link.get());
    changed_.notify_all();
  }
  void onLinkStateChanged(const net::core::LinkRef& link) override {
    std::lock_guard guard(lock_);
    states_.push_back(link->getState());
    changed_.notify_all();
  }
  void onIncomingLink(net::core::IncomingLinksSource*, net::core::LinkRef& link) override {
    // Outside the lock: the link's own lock is held around onPacket.
    if (addOnOffer) link->addPacketsProcessor(this);
    std::lock_guard guard(lock_);
    kept_.push_back(link);
    changed_.notify_all();
  }

  // Waits until `ready` holds of the recorder, at most the patience.
  template <typename Ready>
  bool waitUntil(Ready ready, std::chrono::milliseconds patience = kPatience) {
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, patience, [&] { return ready(*this); });
  }
  std::vector<std::string> packets() {
    std::lock_guard guard(lock_);
    return packets_;
  }
  std::vector<std::int32_t> states() {
    std::lock_guard guard(lock_);
    return states_;
  }
  std::vector<net::core::LinkRef> takeKept() {
    std::lock_guard guard(lock_);
    return std::move(kept_);
  }

  // Read under the lock by waitUntil's predicates.
  std::vector<std::string> packets_;
  std::vector<net::core::Link*> links_;
  std::vector<std::int32_t> states_;
  std::vector<net::core::LinkRef> kept_;
  bool addOnOffer = true;

 private:
  std::mutex lock_;
  std::condition_variable changed_;
};

}  // namespace nettest

namespace nettest {

// A plain TCP socket: a connection to 127.0.0.1, or a listener there.
class TcpPeer {
 public:
  TcpPeer() : socket_(net::core::sockets::create(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {}
  ~TcpPeer() { closeNow(); }
  TcpPeer(const TcpPeer&) = delete;
  TcpPeer& operator=(const TcpPeer&) = delete;

  bool connect(std::uint16_t port) {
    return net::core::sockets::connect(socket_, net::core::sockets::kLoopbackAddress, port);
  }
  // Listens with the backlog as given to the system (0 there admits one waiting connection).
  std::uint16_t listen(int backlog = 16) {
    net::core::sockets::bind(socket_, 0, net::core::sockets::kLoopbackAddress);
    ::listen(socket_, backlog);
    std::uint32_t address;
    std::uint16_t port = 0;
    net::core::sockets::getLocalAddress(socket_, address, port);
    return port;
  }
  bool send(const std::string& bytes) const {
    net::core::sockets::Buffer piece{bytes.size(), bytes.data()};
    return net::core::sockets::send(socket_, &piece, 1) == static_cast<long long>(bytes.size());
  }
  // Whether the other end closed within the patience: a read of 0 bytes.
  bool seesEnd(std::chrono::milliseconds patience = kPatience) const {
    for (auto end = Clock::now() + patience; Clock::now() < end;) {
      pollfd wait{socket_, POLLIN, 0};
      if (::poll(&wait, 1, 10) != 1) continue;
      char buffer[4096];
      ssize_t n = recv(socket_, buffer, sizeof buffer, 0);
      if (n <= 0) return true;
    }
    return false;
  }
  // Reads until `size` bytes came or the patience ran out.
  std::string receive(std::size_t size, std::chrono::milliseconds patience = kPatience) const {
    std::string got;
    for (auto end = Clock::now() + patience; got.size() < size && Clock::now() < end;) {
      pollfd wait{socket_, POLLIN, 0};
      if (::poll(&wait, 1, 10) != 1) continue;
      char buffer[65536];
      ssize_t n = recv(socket_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
  void closeNow() {
    if (socket_ != net::core::sockets::kInvalidSocket) net::core::sockets::close(socket_);
    socket_ = net::core::sockets::kInvalidSocket;
  }
  net::core::sockets::Socket socket() const { return socket_; }

 private:
  net::core::sockets::Socket socket_;
};

}  // namespace nettest
