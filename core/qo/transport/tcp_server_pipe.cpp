/*
 * Opens a listening TCP socket, calls for a client by UDP and then sends the stream to the one
 * client it accepts. The whole connection phase runs inside the constructor, which blocks until a
 * client comes or the wait runs out. A failed step logs a message and returns early, leaving an
 * object whose client_ is invalid. That one field decides whether write sends or drops, and the
 * destructor undoes whatever steps were reached.
 */
#include "core/qo/transport/tcp_server_pipe.h"

#include <sys/socket.h>

#include <chrono>
#include <cstring>

#include "core/crt/log_message.h"
#include "core/net/core/network_modules.h"
#include "core/net/core/socket_set.h"
#include "core/sys/identity.h"
#include "core/vel/process_arguments.h"

namespace qo::transport {

namespace sockets = net::core::sockets;

namespace {

constexpr char kAnnounceMagic[] = "qo-raw-srv";
constexpr char kUnknownExecutable[] = "unknown executable";
constexpr std::uint32_t kPassMs = 10;
constexpr std::uint32_t kPassesPerAnnounce = 100;

// Writes a varint-counted string, cut to what the datagram still holds.
std::size_t putString(std::uint8_t* out, std::size_t at, const char* s) {
  std::size_t n = std::strlen(s);
  std::size_t room = detail::kAnnounceCapacity - at;
  std::size_t limit = room > 3 ? room - 3 : 0;  // a count below 2^21 takes 3 bytes at most
  if (n > limit) n = limit;
  std::size_t v = n;
  for (; v >= 0x80; v >>= 7) out[at++] = static_cast<std::uint8_t>(0x80 | (v & 0x7F));
  out[at++] = static_cast<std::uint8_t>(v);
  std::memcpy(out + at, s, n);
  return at + n;
}

const char* fileNameOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

}  // namespace

std::size_t detail::composeAnnounce(std::uint8_t* out, std::uint16_t port, const char* executable) {
  // Leaves out the literal's terminating zero, so the magic takes 10 bytes and the port starts at
  // offset 10.
  std::size_t at = sizeof kAnnounceMagic - 1;
  std::memcpy(out, kAnnounceMagic, at);
  out[at++] = static_cast<std::uint8_t>(port);
  out[at++] = static_cast<std::uint8_t>(port >> 8);
  at = putString(out, at, executable ? fileNameOf(executable) : kUnknownExecutable);
  at = putString(out, at, sys::getPlatformName());
  at = putString(out, at, "");
  return putString(out, at, "");
}

TcpServerPipe::TcpServerPipe(Listen listen, std::uint32_t waitMs) {
  modules_ = net::core::detail::NetworkModules::acquire();
  if (!modules_) {
    crt::detail::logMessage("qo.transport.netserver: failed to init network modules\n");
    // No exception is thrown; modules_ stays null, so the destructor skips the release.
    return;
  }
  sockets::Socket announce = sockets::create(AF_INET, SOCK_DGRAM, 0);
  if (announce == sockets::kInvalidSocket) {
    crt::detail::logMessage("qo.transport.netserver: failed to create udp announce socket\n");
    return;
  }
  // The system refuses to send to a broadcast address unless the socket has this option set.
  if (listen == kListenLan) sockets::setBroadcast(announce, true);
  listen_ = sockets::create(AF_INET, SOCK_STREAM, 0);
  if (listen_ == sockets::kInvalidSocket) {
    crt::detail::logMessage("qo.transport.netserver: failed to create tcp listen socket\n");
    sockets::close(announce);
    return;
  }
  std::uint16_t port = 0;
  if (!bindFreePort(listen == kListenLan ? sockets::kAnyAddress : sockets::kLoopbackAddress, port)) {
    crt::detail::logMessage("qo.transport.netserver: no free tcp port from %d to %d\n", kFirstPort,
                            kFirstPort + kPortsTried - 1);
    closeListener(announce);
    return;
  }
  // The listener stays blocking, because waitForClient calls accept once the socket set has
  // reported a connection.
  if (!sockets::listen(listen_, 0) || !sockets::setNonBlocking(listen_, false)) {
    crt::detail::logMessage("qo.transport.netserver: failed to listen on port %d\n", port);
    closeListener(announce);
    return;
  }
  crt::detail::logMessage("qo.transport.netserver: waiting for tcp client on port %d\n", port);
  waitForClient(announce, listen, port, waitMs);
  sockets::close(announce);
}

// Tries the ports upward and leaves the bound one in port: with 31313 and 31314 taken it answers
// 31315. After a failure port holds the last one tried, 31412.
bool TcpServerPipe::bindFreePort(std::uint32_t address, std::uint16_t& port) {
  // Connections of an earlier run in TIME_WAIT must not move the port.
  sockets::setReuseAddress(listen_, true);
  for (std::uint16_t i = 0; i < kPortsTried; ++i) {
    port = static_cast<std::uint16_t>(kFirstPort + i);
    if (sockets::bind(listen_, port, address)) return true;
  }
  return false;
}

// Used when construction fails after both sockets exist. Marking listen_ invalid keeps the
// destructor from closing it a second time.
void TcpServerPipe::closeListener(sockets::Socket announce) {
  sockets::close(announce);
  sockets::close(listen_);
  listen_ = sockets::kInvalidSocket;
}

void TcpServerPipe::waitForClient(sockets::Socket announce, Listen listen, std::uint16_t port, std::uint32_t waitMs) {
  std::uint8_t datagram[detail::kAnnounceCapacity];
  sockets::Buffer piece{detail::composeAnnounce(datagram, port, vel::getArg(0)), datagram};
  std::uint32_t target = listen == kListenLan ? sockets::kBroadcastAddress : sockets::kLoopbackAddress;
  sockets::SocketSet set;
  set.add(listen_, nullptr);
  void* ready[1];
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (std::uint32_t pass = 0; client_ == sockets::kInvalidSocket; ++pass) {
    // Checked before the first announce, so a wait of 0 gives up without sending one.
    if (std::chrono::steady_clock::now() >= deadline) {
      crt::detail::logMessage("qo.transport.netserver: no client, profiling stream dropped\n");
      return;
    }
    // Pass 0 announces at once, then pass 100, 200 and so on. A pass without a connection waits up
    // to 10 ms, which makes it about one announce a second.
    if (pass % kPassesPerAnnounce == 0) sockets::sendBroadcast(announce, &piece, 1, kAnnouncePort, target);
    if (set.waitReadable(kPassMs, ready) == 0) continue;
    // A failed accept leaves client_ invalid, and the loop goes on until the deadline.
    client_ = sockets::accept(listen_);
    // A blocking socket lets send wait for buffer space; write would take a short send for a lost
    // client.
    if (client_ != sockets::kInvalidSocket) sockets::setNonBlocking(client_, false);
  }
  char peer[64];
  if (sockets::getPeerAddressText(client_, peer, sizeof peer) < 0) std::strcpy(peer, "?");
  crt::detail::logMessage("qo.transport.netserver: client gained - %s\n", peer);
}

TcpServerPipe::~TcpServerPipe() {
  if (client_ != sockets::kInvalidSocket) sockets::close(client_);
  if (listen_ != sockets::kInvalidSocket) sockets::close(listen_);
  // Released after the sockets are closed, and only to balance an acquire that succeeded.
  if (modules_) net::core::detail::NetworkModules::release();
}

void TcpServerPipe::write(const void* data, std::size_t size) {
  if (client_ == sockets::kInvalidSocket) return;
  sockets::Buffer piece{size, data};
  // A partial send also ends the stream, as the client would lose its place in the records. Later
  // calls then return at the first check.
  if (sockets::send(client_, &piece, 1) == static_cast<long long>(size)) return;
  sockets::close(client_);
  client_ = sockets::kInvalidSocket;
}

}  // namespace qo::transport
