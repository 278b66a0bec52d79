/*
 * Serves a scanned folder over TCP on the loopback address, with one thread accepting and one more
 * for each connection. A client is first sent the directory image, then sends requests of 20 bytes
 * and gets file data back in one or more frames. Every message in either direction is preceded by
 * its length as a varint. The mutex guards the lists of sockets and threads, which the accepting
 * thread fills and the shutdown empties; some options make the server misbehave on purpose.
 */
#include "tools/netfs/turbo_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "net/core/varint.h"

namespace netfs {

namespace {

// Requests and answer heads are big-endian, unlike the directory image.
std::uint32_t readBe32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void putBe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

// send may take only part of the data, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns a closed peer into an error return instead of a SIGPIPE that would end the process.
bool sendAll(int socket, const void* data, std::size_t size) {
  auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    ssize_t n = ::send(socket, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The prefix counts head and body but not itself: a head of 16 and a body of 100 give 116. A null
// body is fine with size 0, as nothing is then read from it.
bool sendFrame(int socket, const void* head, std::size_t headSize, const void* body, std::size_t bodySize) {
  std::uint8_t prefix[net::core::varint::kMaxBytes];
  unsigned n = net::core::varint::encode(static_cast<std::uint32_t>(headSize + bodySize), prefix);
  return sendAll(socket, prefix, n) && sendAll(socket, head, headSize) && sendAll(socket, body, bodySize);
}

// A result of 0 means the peer has closed, which is a failure even in the middle of a message.
bool receiveAll(int socket, void* data, std::size_t size) {
  auto* p = static_cast<std::uint8_t*>(data);
  while (size > 0) {
    ssize_t n = ::recv(socket, p, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// The image is built from the member, not from the moved-from parameter, so folder_ must be
// declared before image_. At least one chunk is needed because answer() divides by the count.
TurboServer::TurboServer(ServedFolder folder, const Options& options)
    : folder_(std::move(folder)), options_(options),
      image_(writeDirectoryImage(folder_.root, fs::async::networking::ImageFormat::kTurbo)) {
  if (options_.chunks == 0) options_.chunks = 1;
}

TurboServer::~TurboServer() { stop(); }

bool TurboServer::start() {
  listening_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  ::setsockopt(listening_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(options_.port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listening_ < 0 || ::bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listening_, 16) != 0 || ::getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::fprintf(stderr, "turboserve: cannot listen on 127.0.0.1:%u: %s\n", options_.port, std::strerror(errno));
    if (listening_ >= 0) ::close(listening_);
    listening_ = -1;
    return false;
  }
  // Read back from the socket, so that with port 0 this is the port the system picked.
  port_ = ntohs(address.sin_port);
  acceptThread_ = std::thread([this] { acceptLoop(); });
  return true;
}

// Also called from a connection's own thread, so it must not join anything. It shuts sockets down,
// which wakes blocked reads, but leaves closing to stop(): a closed descriptor's number could be
// reused while a thread still holds it.
void TurboServer::shutDownAll() {
  stopping_.store(true);
  std::lock_guard<std::mutex> guard(lock_);
  for (int s : sockets_) ::shutdown(s, SHUT_RDWR);
  if (listening_ >= 0) ::shutdown(listening_, SHUT_RDWR);
}

// The accepting thread is joined first, so no connection can be added afterwards. The others are
// joined without the lock, since one of them may be waiting for it in shutDownAll(). A second
// call, as from the destructor, finds nothing left to do.
void TurboServer::stop() {
  shutDownAll();
  if (acceptThread_.joinable()) acceptThread_.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard<std::mutex> guard(lock_);
    connections.swap(connections_);
  }
  for (std::thread& t : connections) t.join();
  std::lock_guard<std::mutex> guard(lock_);
  for (int s : sockets_) ::close(s);
  sockets_.clear();
  if (listening_ >= 0) ::close(listening_);
  listening_ = -1;
}

void TurboServer::acceptLoop() {
  while (!stopping_.load()) {
    pollfd wait{listening_, POLLIN, 0};
    // Waits at most 100 ms, so the stop flag is looked at regularly.
    int ready = ::poll(&wait, 1, 100);
    if (ready <= 0) continue;
    int s = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
    if (s < 0) continue;
    std::lock_guard<std::mutex> guard(lock_);
    // The flag is set before shutDownAll() takes the lock. A new socket is thus either in the list
    // in time to be shut down or closed here.
    if (stopping_.load()) {
      ::close(s);
      return;
    }
    sockets_.push_back(s);
    connections_.emplace_back([this, s] { serve(s); });
  }
}

void TurboServer::serve(int socket) {
  if (!sendFrame(socket, image_.data(), image_.size(), nullptr, 0)) return;
  for (;;) {
    std::uint8_t byte = 0;
    std::uint32_t length = 0;
    unsigned shift = 0;
    // Seven bits per byte, lowest first, with the top bit set while more follow: AC 02 gives 44 +
    // (2 << 7) = 300. A sixth byte ends the connection.
    do {
      if (shift > 28 || !receiveAll(socket, &byte, 1)) return;
      length |= std::uint32_t{byte & 0x7Fu} << shift;
      shift += 7;
    } while (byte & 0x80);
    std::vector<std::uint8_t> message(length);
    if (!receiveAll(socket, message.data(), length)) return;
    if (length != 20) {
      std::fprintf(stderr, "turboserve: a request of %u bytes closes its connection\n", length);
      return;
    }
    if (options_.stopMidRead) {
      shutDownAll();
      return;
    }
    answer(socket, message.data());
  }
}

void TurboServer::answer(int socket, const std::uint8_t* request) {
  std::uint32_t id = readBe32(request);
  std::uint64_t offset = readBe32(request + 4);
  std::uint64_t wanted = readBe32(request + 8);
  std::uint64_t bufferSize = readBe32(request + 12);
  std::uint32_t cookie = readBe32(request + 16);
  if (id >= folder_.hostPaths.size()) {
    std::fprintf(stderr, "turboserve: request for an unknown file id %u\n", id);
    return;
  }
  int fd = ::open(folder_.hostPaths[id].c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  std::vector<std::uint8_t> bytes(wanted);
  ssize_t got = ::pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
  ::close(fd);
  if (got < 0) return;
  // Near the end of the file fewer bytes arrive than were wanted, and past it none.
  bytes.resize(static_cast<std::size_t>(got));
  requests_.fetch_add(1);
  std::uint64_t total = bytes.size();
  // Rounds up: 10 bytes in 3 chunks give pieces of 4, 4 and 2. The client's buffer size can make
  // them smaller and so more numerous. The minimum of 1 keeps the step above 0 for an empty read.
  std::uint64_t piece = std::max<std::uint64_t>(1, (total + options_.chunks - 1) / options_.chunks);
  if (bufferSize > 0) piece = std::min(piece, bufferSize);
  if (options_.foreignCookie) cookie ^= 0x5A5A5A5Au;
  // An empty read still sends one frame of size 0, so the client gets its answer.
  for (std::uint64_t at = 0; at < total || (total == 0 && at == 0); at += piece) {
    std::uint64_t size = std::min(piece, total - at);
    bool last = at + size >= total;
    if (options_.tailOnly && !last) continue;
    std::uint8_t head[16] = {};
    putBe32(head + 4, static_cast<std::uint32_t>(offset + at));
    putBe32(head + 8, static_cast<std::uint32_t>(size));
    putBe32(head + 12, cookie);
    if (!sendFrame(socket, head, sizeof head, bytes.data() + at, size)) return;
    if (total == 0) break;
  }
}

}  // namespace netfs
