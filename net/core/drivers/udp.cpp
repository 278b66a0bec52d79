// The POSIX form of the UDP transport.
#include "net/core/drivers/udp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <new>
#include <system_error>
#include <thread>

#include "core/log/log_sink.h"
#include "core/mem/allocation.h"
#include "core/net/core/network_modules.h"
#include "net/core/detail/new_driver.h"
#include "net/core/drivers/address_text.h"
#include "net/core/drivers/socket_gather.h"
#include "net/core/format_ipv4.h"

namespace net::core::drivers {

namespace {

// Upper bound on one sleep of the receive thread. The stop flag is looked at again after each
// sleep, and the wake event normally cuts the sleep short.
constexpr int kWaitMs = 1000;

}  // namespace

// The fields hold network byte order while the formatter takes host order, hence both conversions:
// stored bytes 127, 0, 0, 1 become 0x7F000001 and print as 127.0.0.1.
int Win32Udp::MyLink::describeAddress(char* buffer, unsigned capacity) {
  return formatIPv4WithPort(ntohl(address_.load(std::memory_order_relaxed)),
                            ntohs(port_.load(std::memory_order_relaxed)), buffer, capacity);
}

void Win32Udp::MyLink::recycle() {
  // The endpoint is cleared before the base class recycles the slot: after that the slot may be
  // claimed again, and a late store would wipe the new endpoint.
  port_.store(0, std::memory_order_relaxed);
  address_.store(0, std::memory_order_relaxed);
  ContainedGenericLink::recycle();
}

cstl::RefPtr<Win32Udp> Win32Udp::create(bool threaded, std::uint32_t linkCount, std::uint16_t localPort,
                                        std::uint16_t defaultPeerPort, const mem::PoolRef& pool,
                                        std::uint32_t bindAddress) {
  Win32Udp* made = detail::newDriver<Win32Udp>(pool, threaded, linkCount, localPort, defaultPeerPort, bindAddress, pool);
  if (!made) return nullptr;
  // Takes its reference before the constructor's hold is dropped; the other order would bring the
  // count to zero and destroy the driver.
  cstl::RefPtr<Win32Udp> ref(made);
  made->release();  // the constructor's hold
  return ref;
}

Win32Udp::Win32Udp(bool threaded, std::uint32_t linkCount, std::uint16_t localPort, std::uint16_t defaultPeerPort,
                   std::uint32_t bindAddress, const mem::PoolRef& pool)
    : Driver(threaded ? CAP_BOUNDARIES : CAP_BOUNDARIES | CAP_POLLED, pool),
      GenericIncomingLinksSource(threaded ? 0 : 2),
      linkCount_(linkCount),
      threaded_(threaded),
      defaultPeerPort_(defaultPeerPort) {
  haveModules_ = detail::NetworkModules::acquire() != nullptr;
  void* table = mem::allocateArray(mem::arrayBytes(linkCount, sizeof(MyLink)), mem::kPool, mem::ownCodeAddress(),
                                   pool, alignof(MyLink));
  if (table) {
    links_ = static_cast<MyLink*>(table);
    for (std::uint32_t i = 0; i < linkCount; ++i) new (&links_[i]) MyLink(this);
  }
  // Held while the creator has no reference yet: a datagram from a new
  // endpoint, received at once, pins the driver through a link and lets go.
  addRef();
  // open() comes last because it may start the receive thread, which walks links_ at once. A null
  // table is accepted only for a driver with no links.
  ok_ = haveModules_ && (links_ || linkCount == 0) && open(localPort, bindAddress);
}

// On failure the socket stays in socket_ for the destructor to close. Options are set before the
// bind, so no datagram arrives at a half-configured socket; without the broadcast option the
// system refuses sends to the broadcast address.
bool Win32Udp::open(std::uint16_t localPort, std::uint32_t bindAddress) {
  socket_ = sockets::create(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (socket_ == sockets::kInvalidSocket) return false;
  if (!sockets::setReceiveBufferSize(socket_, kSocketBufferSize) ||
      !sockets::setSendBufferSize(socket_, kSocketBufferSize) || !sockets::setBroadcast(socket_, true))
    return false;
  // Only a polled driver's socket is non-blocking. With a receive thread a send may wait, while
  // receiving passes MSG_DONTWAIT by itself.
  if (!threaded_ && !sockets::setNonBlocking(socket_, true)) return false;
  if (!sockets::bind(socket_, localPort, bindAddress)) return false;
  if (!threaded_) return true;
  if (!wake_.ok()) return false;
  thread_.reset(new (std::nothrow) ReceiveThread(this, &Win32Udp::receiveLoop, "udp-receive"));
  return thread_ && thread_->start();
}

Win32Udp::~Win32Udp() {
  // Set here too, so that a reference dropped by the receive thread during the destruction makes
  // deleteThis() return at once.
  destroying_.store(true, std::memory_order_release);
  if (thread_) {
    // The stop request precedes the signal, so the woken loop finds it set. The thread must be
    // gone before the socket is closed and the links are destroyed, since it uses both.
    thread_->requestStop();
    wake_.signal();
    thread_.reset();
  }
  if (socket_ != sockets::kInvalidSocket) sockets::close(socket_);
  if (links_) {
    // Counts down without passing below zero: for three links i is 2, 1, 0, and for none the body
    // does not run.
    for (std::uint32_t i = linkCount_; i-- > 0;) links_[i].~MyLink();
    mem::deallocate(links_, pool(), mem::ownCodeAddress(), mem::kKindArray);
  }
  if (haveModules_) detail::NetworkModules::release();
}

void Win32Udp::deleteThis() {
  // A receive thread that pinned the driver through a new link while the
  // last owner let go releases it again during the destruction.
  if (destroying_.exchange(true, std::memory_order_acq_rel)) return;
  // The receive thread let go of the last reference (a link it delivered to
  // outlived its owners): it cannot wait for its own end, so another thread
  // destroys the driver.
  if (thread_ && thread_->getThreadId() == thread::ThreadObject::getCurrentThreadId()) {
    try {
      // The new thread can wait for the receive thread, which is free to return from here and
      // leave its loop.
      std::thread([this] { Driver::deleteThis(); }).detach();
    } catch (const std::system_error&) {
      vel::logSinkf(vel::MSG_WARNING, "net", "UDP driver: no thread to destroy the driver, it is left");
    }
    return;
  }
  Driver::deleteThis();
}

// Asks the socket rather than keeping the requested port, so a driver created with port 0 reports
// the one the system chose.
std::uint16_t Win32Udp::localPort() const {
  std::uint32_t address;
  std::uint16_t port;
  return sockets::getLocalAddress(socket_, address, port) ? port : 0;
}

// Creators and the receiving side both come here, so claim() itself decides who gets a slot. Null
// when every slot is taken.
Win32Udp::MyLink* Win32Udp::claimFreeLink() {
  for (std::uint32_t i = 0; i < linkCount_; ++i)
    if (links_[i].claim()) return &links_[i];
  return nullptr;
}

void Win32Udp::createLink(LinkRef& out, std::uint32_t address, std::uint16_t port) {
  out.reset();
  MyLink* link = claimFreeLink();
  if (!link) return;
  link->address_.store(htonl(address), std::memory_order_relaxed);
  // Port 0 stands for the default peer port: with a default of 5000, a request for port 0 stores
  // htons(5000).
  link->port_.store(htons(port ? port : defaultPeerPort_), std::memory_order_relaxed);
  // Counted before it opens: an open link without a count is the dispatcher's own.
  out = link;
  // Opened last, because dispatch() matches only open links and the endpoint must be in place by
  // then.
  link->setState(LINK_OPEN);
}

void Win32Udp::IPv4::createLink(LinkRef& out, std::uint32_t address, std::uint16_t port) {
  owner.createLink(out, address, port);
}

// The link is ignored: all links share the one socket, so they have the same local address.
std::uint32_t Win32Udp::IPv4::getLocalAddress(const LinkRef&) {
  std::uint32_t address;
  std::uint16_t port;
  return sockets::getLocalAddress(owner.socket_, address, port) ? address : kNoAddress;
}

// Answers carry their sender's own address, so dispatch() gives them links of their own instead of
// matching this one.
void Win32Udp::Broadcast::createBroadcastLink(LinkRef& out) {
  owner.createLink(out, sockets::kBroadcastAddress, owner.defaultPeerPort_);
}

void Win32Udp::ByName::createLinkByName(LinkRef& out, const char* text) {
  out.reset();
  std::uint32_t address;
  std::uint16_t port;
  if (parseAddressText(text, owner.defaultPeerPort_, address, port)) owner.createLink(out, address, port);
}

// The fragments are gathered once and the same buffers go to each target; if gathering fails,
// nobody gets the packet. The targets must be this driver's links, as the cast is unchecked.
void Win32Udp::send(LinkList* targets, const Fragment* packet) {
  GatheredFragments gathered;
  if (!gathered.gather(packet, "UDP driver")) return;
  for (LinkList* node = targets; node; node = node->next) {
    auto* link = static_cast<MyLink*>(node->link);
    // Results are not examined: a datagram may be lost anyway.
    sockets::sendBroadcast(socket_, gathered.buffers, gathered.count, ntohs(link->port_.load(std::memory_order_relaxed)),
                           ntohl(link->address_.load(std::memory_order_relaxed)));
  }
}

void Win32Udp::poll() {
  if (threaded_) return;
  std::uint32_t idle = 0;
  // The flag guards receiveBuffer_. Being no lock, it also lets a processor call poll() from
  // inside a delivery: the inner call returns instead of overwriting the data being delivered.
  if (!pollBusy_.compare_exchange_strong(idle, 1, std::memory_order_acq_rel)) return;
  while (receiveOne()) {
  }
  pollBusy_.store(0, std::memory_order_release);
}

void Win32Udp::receiveLoop(const ReceiveThread& self) {
  pollfd waits[2] = {{socket_, POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
  while (!self.stopping()) {
    // A timeout, a failed wait or a wake signal alone leads back to the stop check. POLLERR counts
    // as readable so that recvmsg() can collect the pending error.
    if (::poll(waits, 2, kWaitMs) <= 0 || !(waits[0].revents & (POLLIN | POLLERR))) continue;
    // Empties the socket before waiting again; testing for a stop between datagrams keeps steady
    // traffic from holding up the destruction.
    while (!self.stopping() && receiveOne()) {
    }
  }
}

bool Win32Udp::receiveOne() {
  sockaddr_in from{};
  iovec piece{receiveBuffer_, kReceiveSize};
  msghdr message{};
  message.msg_name = &from;
  message.msg_namelen = sizeof from;
  message.msg_iov = &piece;
  message.msg_iovlen = 1;
  ssize_t n;
  // MSG_DONTWAIT matters with a receive thread, whose socket blocks: once the socket was empty,
  // the thread would sleep here, where the wake event cannot reach it.
  do n = recvmsg(socket_, &message, MSG_DONTWAIT);
  while (n < 0 && errno == EINTR);
  if (n < 0) return false;
  // A datagram of exactly 8192 bytes passes; one of 8193 sets the flag. Dropped datagrams still
  // return true, so the caller goes on to the next.
  if (message.msg_flags & MSG_TRUNC) {
    // Cut to the buffer by the system: what is left of it is not the datagram.
    if (!truncationReported_.exchange(true, std::memory_order_relaxed))
      vel::logSinkf(vel::MSG_WARNING, "net", "UDP driver: a datagram over %u bytes is dropped", kReceiveSize);
    return true;
  }
  if (from.sin_family != AF_INET) return true;
  // Address and port stay in network order, the form the links store and dispatch() compares.
  dispatch(receiveBuffer_, static_cast<std::uint32_t>(n), from.sin_addr.s_addr, from.sin_port);
  return true;
}

void Win32Udp::dispatch(const std::uint8_t* data, std::uint32_t size, std::uint32_t address, std::uint16_t port) {
  for (std::uint32_t i = 0; i < linkCount_; ++i) {
    MyLink& link = links_[i];
    if (link.getState() != LINK_OPEN || link.address_.load(std::memory_order_relaxed) != address ||
        link.port_.load(std::memory_order_relaxed) != port)
      continue;
    // The data lies in receiveBuffer_ and is overwritten by the next receive, so it is valid only
    // during the delivery.
    link.deliver(data, size);
    return;
  }
  // An unknown sender needs a free slot; when there is none, its datagram is dropped.
  MyLink* link = claimFreeLink();
  if (!link) return;
  link->address_.store(address, std::memory_order_relaxed);
  link->port_.store(port, std::memory_order_relaxed);
  link->setState(LINK_OPEN);
  // The link is announced before its first datagram is delivered, so whoever accepts it can also
  // receive that datagram. A null result means nobody kept it.
  LinkRef kept = emitLink(link);
  if (kept) {
    link->deliver(data, size);
    return;
  }
  // Without links processors nobody was asked: a reference taken and dropped
  // recycles the slot, as a refusal did.
  if (link->getState() == LINK_OPEN && link->refCount() == 0) LinkRef drop(link);
}

}  // namespace net::core::drivers
