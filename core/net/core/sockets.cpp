/*
 * Wraps the system's socket calls so that callers see plain results and host byte order, with the
 * conversion done here at the edge. Both kinds of send go through sendAll, which lets sendRun hand
 * one batch of pieces to the system and then works out where the next batch must start. The
 * functions keep no state between calls; what lasts is held by the descriptor.
 */
#include "core/net/core/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace net::core::sockets {

namespace {

// sendmsg takes at most this many pieces a call; longer lists go in runs.
constexpr std::size_t kPiecesPerCall = 64;

// Both values go to network order, high byte first: 0x7F000001 with port 80 is stored as the bytes
// 7F 00 00 01 and 00 50.
sockaddr_in makeAddress(std::uint32_t address, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(address);
  return a;
}

bool setFlag(Socket s, int level, int name, bool on) {
  int value = on ? 1 : 0;
  return setsockopt(s, level, name, &value, sizeof value) == 0;
}

bool setInt(Socket s, int level, int name, int value) { return setsockopt(s, level, name, &value, sizeof value) == 0; }

// Sends the pieces from `first` on, skipping `skip` bytes of it, as one call.
ssize_t sendRun(Socket s, const Buffer* buffers, std::size_t count, std::size_t first, std::size_t skip,
                const sockaddr_in* to) {
  iovec pieces[kPiecesPerCall];
  std::size_t n = 0;
  for (std::size_t i = first; i < count && n < kPiecesPerCall; ++i) {
    // Only the first piece can be partly sent already; the later ones go from their start.
    std::size_t offset = i == first ? skip : 0;
    pieces[n].iov_base = const_cast<char*>(static_cast<const char*>(buffers[i].data) + offset);
    pieces[n].iov_len = buffers[i].length - offset;
    ++n;
  }
  msghdr message{};
  message.msg_iov = pieces;
  message.msg_iovlen = n;
  if (to) {
    message.msg_name = const_cast<sockaddr_in*>(to);
    message.msg_namelen = sizeof *to;
  }
  ssize_t sent;
  do sent = sendmsg(s, &message, MSG_NOSIGNAL);
  while (sent < 0 && errno == EINTR);
  return sent;
}

long long sendAll(Socket s, const Buffer* buffers, std::size_t count, const sockaddr_in* to) {
  long long total = 0;
  std::size_t first = 0;
  std::size_t skip = 0;
  while (first < count) {
    ssize_t sent = sendRun(s, buffers, count, first, skip, to);
    if (sent < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? total : -1;
    total += sent;
    // Step over what went out: whole pieces, then a part of the next one.
    std::size_t left = static_cast<std::size_t>(sent);
    // With pieces of 10 and 20 bytes and 15 sent, the first piece is used up, leaving 5, which
    // becomes the skip into the second. If the next call sends 8 more, the skip grows to 13, which
    // is why it is added to and not set. Empty pieces are stepped over as well.
    while (first < count && left >= buffers[first].length - skip) {
      left -= buffers[first].length - skip;
      skip = 0;
      ++first;
    }
    skip += left;
    if (to || sent == 0) break;  // a datagram goes whole or not at all
  }
  return total;
}

}  // namespace

Socket create(int family, int type, int protocol) {
  // Setting the flag in the call itself leaves no moment in which another thread could fork and
  // exec with the descriptor still inheritable.
  Socket s = ::socket(family, type | SOCK_CLOEXEC, protocol);
  return s < 0 ? kInvalidSocket : s;
}

Socket accept(Socket listening) {
  Socket s;
  // On Linux the new socket takes no flags from the listening one, so close-on-exec is asked for
  // again here, and non-blocking mode must be set by the caller.
  do s = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
  while (s < 0 && errno == EINTR);
  return s < 0 ? kInvalidSocket : s;
}

// Not repeated after a signal: Linux has released the descriptor by then, and a second close could
// hit one that another thread has just opened.
bool close(Socket s) { return ::close(s) == 0; }

bool setNonBlocking(Socket s, bool on) {
  // F_SETFL replaces the whole set of status flags, so the current ones are read first and only
  // the one bit is changed.
  int flags = fcntl(s, F_GETFL);
  if (flags < 0) return false;
  flags = on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
  return fcntl(s, F_SETFL, flags) == 0;
}

bool setBroadcast(Socket s, bool on) { return setFlag(s, SOL_SOCKET, SO_BROADCAST, on); }
bool setNoDelay(Socket s, bool on) { return setFlag(s, IPPROTO_TCP, TCP_NODELAY, on); }
bool setReuseAddress(Socket s, bool on) { return setFlag(s, SOL_SOCKET, SO_REUSEADDR, on); }
bool setReceiveBufferSize(Socket s, int bytes) { return setInt(s, SOL_SOCKET, SO_RCVBUF, bytes); }
bool setSendBufferSize(Socket s, int bytes) { return setInt(s, SOL_SOCKET, SO_SNDBUF, bytes); }

bool bind(Socket s, std::uint16_t port, std::uint32_t address) {
  sockaddr_in a = makeAddress(address, port);
  return ::bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

bool listen(Socket s, int backlog) { return ::listen(s, backlog == 0 ? SOMAXCONN : backlog) == 0; }

bool connect(Socket s, std::uint32_t address, std::uint16_t port) {
  sockaddr_in a = makeAddress(address, port);
  int rc;
  do rc = ::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  while (rc < 0 && errno == EINTR);
  return rc == 0;
}

long long send(Socket s, const Buffer* buffers, std::size_t count) { return sendAll(s, buffers, count, nullptr); }

long long sendBroadcast(Socket s, const Buffer* buffers, std::size_t count, std::uint16_t port,
                        std::uint32_t address) {
  // The system refuses a broadcast address until setBroadcast has turned the option on for this
  // socket.
  sockaddr_in to = makeAddress(address, port);
  return sendAll(s, buffers, count, &to);
}

bool receive(Socket s, void* buffer, std::size_t size, std::size_t& received) {
  received = 0;
  ssize_t n;
  do n = ::recv(s, buffer, size, 0);
  while (n < 0 && errno == EINTR);
  if (n > 0) {
    received = static_cast<std::size_t>(n);
    return true;
  }
  // errno means something only when n is negative; an n of 0 is the peer's orderly close. A stream
  // read with a size of 0 gives 0 too and would look the same, so pass room for at least one byte.
  return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

bool getLocalAddress(Socket s, std::uint32_t& address, std::uint16_t& port) {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  // The call also succeeds for a socket of another family, with its address cut to fit; the family
  // check keeps those bytes from being read as IPv4.
  if (getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0 || a.sin_family != AF_INET) {
    address = 0xFFFFFFFF;
    port = 0xFFFF;
    return false;
  }
  address = ntohl(a.sin_addr.s_addr);
  port = ntohs(a.sin_port);
  return true;
}

int getPeerAddressText(Socket s, char* text, std::size_t size) {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  if (getpeername(s, reinterpret_cast<sockaddr*>(&a), &length) != 0 || a.sin_family != AF_INET) return -1;
  char dotted[INET_ADDRSTRLEN];
  if (!inet_ntop(AF_INET, &a.sin_addr, dotted, sizeof dotted)) return -1;
  // Measured first, so that a short buffer is never written past.
  int n = std::snprintf(nullptr, 0, "%s:%u", dotted, static_cast<unsigned>(ntohs(a.sin_port)));
  if (n < 0 || static_cast<std::size_t>(n) >= size) return -1;
  std::snprintf(text, size, "%s:%u", dotted, static_cast<unsigned>(ntohs(a.sin_port)));
  return n;
}

std::uint32_t resolveIPv4(const char* host) {
  if (!host) return kNoAddress;
  in_addr dotted{};
  if (inet_pton(AF_INET, host, &dotted) == 1) return ntohl(dotted.s_addr);
  // A minimal system has no hosts file, and no name server is asked for it.
  if (strcasecmp(host, "localhost") == 0) return kLoopbackAddress;
  addrinfo hints{};
  // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid.
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return kNoAddress;
  // Copied out before the list is freed, since the entry belongs to it.
  std::uint32_t address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
  freeaddrinfo(found);
  return address;
}

}  // namespace net::core::sockets
