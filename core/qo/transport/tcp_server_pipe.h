#pragma once

#include <cstddef>
#include <cstdint>

#include "core/net/core/sockets.h"
#include "core/qo/transport/pipe.h"

namespace net::core::detail {
class NetworkModules;
}

namespace qo::transport {

// Who may connect to the stream: "-qo.listen=local" (the default) listens and
// announces on the loopback address only; "lan" listens on every address and
// broadcasts the announce to the local network.
enum Listen : std::uint32_t { kListenLocal = 0, kListenLan = 1 };

// The stream to one TCP client. Construction listens on the first free port
// from kFirstPort, announces it by UDP to kAnnouncePort and waits for the
// analysis tool to connect; without one within the wait, and after a failed
// send, writes are dropped.
class TcpServerPipe final : public Pipe {
 public:
  static constexpr std::uint16_t kFirstPort = 31313;
  static constexpr std::uint16_t kPortsTried = 100;
  static constexpr std::uint16_t kAnnouncePort = 30303;
  static constexpr std::uint32_t kDefaultWaitMs = 30000;

  explicit TcpServerPipe(Listen listen = kListenLocal, std::uint32_t waitMs = kDefaultWaitMs);
  ~TcpServerPipe() override;

  void write(const void* data, std::size_t size) override;
  void flush() override {}

  bool hasClient() const { return client_ != net::core::sockets::kInvalidSocket; }

 private:
  bool bindFreePort(std::uint32_t address, std::uint16_t& port);
  void closeListener(net::core::sockets::Socket announce);
  void waitForClient(net::core::sockets::Socket announce, Listen listen, std::uint16_t port, std::uint32_t waitMs);

  net::core::detail::NetworkModules* modules_ = nullptr;
  net::core::sockets::Socket listen_ = net::core::sockets::kInvalidSocket;
  net::core::sockets::Socket client_ = net::core::sockets::kInvalidSocket;
};

namespace detail {

inline constexpr std::size_t kAnnounceCapacity = 2048;

// "qo-raw-srv", the port (2 bytes, low first) and four strings: the
// executable's file name, the platform, and the computer and user names,
// which stay empty. Answers the datagram's length.
std::size_t composeAnnounce(std::uint8_t* out, std::uint16_t port, const char* executable);

}  // namespace detail

}  // namespace qo::transport
