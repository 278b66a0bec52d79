// The POSIX form of the TCP transports.
#include "net/core/drivers/socket_tcp.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <new>

#include "core/mem/allocation.h"
#include "core/net/core/network_modules.h"
#include "net/core/detail/new_driver.h"
#include "net/core/drivers/address_text.h"
#include "net/core/drivers/socket_gather.h"

namespace net::core::drivers {

namespace {

// The longest a read or accept thread sleeps in poll before it looks at its stop flag again. The
// read thread polls a copy of the set, so this also bounds how long a socket added during a wait
// goes unwatched.
constexpr std::uint32_t kWaitMs = 1000;

// The last driver destroyed on this thread. A driver's own thread may drop
// its last reference inside a step (through a link it was telling); its loop
// then touches nothing more.
thread_local const void* tDestroyedHere = nullptr;

// The set's readable sockets (or those closed or failed) in set order, within
// the time; none when `wake` turns readable first. A socket closed while the
// wait runs does not end it, so the driver's going must.
std::uint32_t waitReadable(const sockets::SocketSet& set, int wake, std::uint32_t ms, void** out) {
  // One place more than the set can hold, for the wake descriptor, which sits right behind the
  // last socket.
  pollfd waits[sockets::SocketSet::kCapacity + 1];
  for (std::uint32_t i = 0; i < set.count(); ++i) waits[i] = {set.socket(i), POLLIN, 0};
  waits[set.count()] = {wake, POLLIN, 0};
  // A time-out, a failed or interrupted poll and a wake all give 0; the caller then just goes
  // round its loop and tests for the stop.
  if (::poll(waits, set.count() + 1, static_cast<int>(ms)) <= 0 || waits[set.count()].revents) return 0;
  std::uint32_t readable = 0;
  // POLLNVAL is not in the mask, so a descriptor closed since the set was copied is not reported
  // as readable.
  for (std::uint32_t i = 0; i < set.count(); ++i)
    if (waits[i].revents & (POLLIN | POLLHUP | POLLERR)) out[readable++] = set.userData(i);
  return readable;
}

}  // namespace

SocketTcpBase::Options SocketTcpBase::Options::fromBufferSize(std::uint32_t bufferSize, bool noDelay) {
  Options o;
  o.noDelay = noDelay;
  if (bufferSize == 0) return o;
  // 0x200000 is cut to 0x100000 for both socket buffers and the read size; 4096 stays 4096 for all
  // three.
  std::uint32_t size = bufferSize > kMaxBufferSize ? kMaxBufferSize : bufferSize;
  o.socketReceiveBuffer = o.socketSendBuffer = o.readSize = size;
  return o;
}

// Goes through breakLink's state change, so closing a link that is already closed or broken does
// nothing.
void SocketTcpBase::MyLink::close() { owner().breakLink(*this, LINK_CLOSED); }

int SocketTcpBase::MyLink::describeAddress(char* buffer, unsigned capacity) {
  return owner().describeLinkAddress(*this, buffer, capacity);
}

// A link given up while still open is closed first; otherwise its slot could be claimed anew with
// the old socket still in the set.
void SocketTcpBase::MyLink::recycle() {
  close();
  ContainedGenericLink::recycle();
}

// Each early return leaves ok_ false and the later members null, which is what the destructor
// tests to undo only the steps that were reached.
SocketTcpBase::SocketTcpBase(bool threaded, std::uint32_t linkCount, const Options& options,
                             const mem::PoolRef& pool)
    : Driver(threaded ? CAP_INTACT | CAP_ORDERED | CAP_LOSSLESS : CAP_INTACT | CAP_ORDERED | CAP_LOSSLESS | CAP_POLLED,
             pool),
      linkCount_(linkCount),
      options_(options) {
  haveModules_ = detail::NetworkModules::acquire() != nullptr;
  if (linkCount > kMaxLinks || !haveModules_ || !wake_.ok()) return;
  void* table = mem::allocateArray(mem::arrayBytes(linkCount, sizeof(MyLink)), mem::kPool, mem::ownCodeAddress(),
                                   pool, alignof(MyLink));
  // An empty table may come back as null; that is a failure only when links were asked for.
  if (!table && linkCount) return;
  links_ = static_cast<MyLink*>(table);
  for (std::uint32_t i = 0; i < linkCount; ++i) new (&links_[i]) MyLink(this);
  readBuffer_ = static_cast<std::uint8_t*>(
      mem::allocate(options_.readSize, mem::kPool, mem::ownCodeAddress(), pool, 1));
  if (!readBuffer_) return;
  if (threaded) {
    // Started after the links and the read buffer exist, since readLoop uses both. It sleeps at
    // setGate_ until the first link opens.
    readThread_.reset(new (std::nothrow) ReadThread(this, &SocketTcpBase::readLoop, "sock-read"));
    if (!readThread_ || !readThread_->start()) return;
  }
  ok_ = true;
}

SocketTcpBase::~SocketTcpBase() {
  // Tells a loop further up this thread's stack that its driver is gone, for the case that the
  // last reference was dropped inside a read or accept step.
  tDestroyedHere = this;
  destroying_.store(true, std::memory_order_release);
  if (readThread_) {
    // The stop is requested before the two wake-ups, so that the thread finds it set whether it
    // was in poll (wake_) or asleep with an empty set (setGate_). The buffer and the links are
    // freed only after the thread object is gone.
    readThread_->requestStop();
    wake_.signal();
    setGate_.release();
    readThread_.reset();
  }
  if (readBuffer_) mem::deallocate(readBuffer_, pool(), mem::ownCodeAddress(), mem::kKindObject);
  if (links_) {
    // The links were built in raw pool memory with placement new, so their destructors are run by
    // hand before the memory goes back.
    for (std::uint32_t i = linkCount_; i-- > 0;) links_[i].~MyLink();
    mem::deallocate(links_, pool(), mem::ownCodeAddress(), mem::kKindArray);
  }
  if (haveModules_) detail::NetworkModules::release();
}

void SocketTcpBase::deleteThis() {
  // A thread that pinned the driver through a link while the last owner let
  // go releases it again during the destruction.
  if (destroying_.exchange(true, std::memory_order_acq_rel)) return;
  Driver::deleteThis();
}

// A claimed link belongs to the caller, who must open it or set it back to LINK_FREE; otherwise
// its slot stays taken. Null when no link can be claimed.
SocketTcpBase::MyLink* SocketTcpBase::claimFreeLink() {
  for (std::uint32_t i = 0; i < linkCount_; ++i)
    if (links_[i].claim()) return &links_[i];
  return nullptr;
}

// An option left at false or 0 counts as applied without a system call. After a false result the
// caller must not close the socket again.
bool SocketTcpBase::applyOptions(sockets::Socket s) const {
  bool applied = (!options_.noDelay || sockets::setNoDelay(s, true)) &&
                 (!options_.socketReceiveBuffer ||
                  sockets::setReceiveBufferSize(s, static_cast<int>(options_.socketReceiveBuffer))) &&
                 (!options_.socketSendBuffer ||
                  sockets::setSendBufferSize(s, static_cast<int>(options_.socketSendBuffer)));
  if (!applied) sockets::close(s);
  return applied;
}

// The socket is stored before the state turns open, because send and readStep take an open state
// as the sign that there is a socket to load. acceptStep calls this with setLock_ already held,
// which the recursive mutex allows.
void SocketTcpBase::openLink(MyLink& link, sockets::Socket s) {
  std::lock_guard guard(setLock_);
  link.socket_.store(s, std::memory_order_release);
  link.setState(LINK_OPEN);
  addToSet(link, s);
}

// Call with setLock_ held: the count must not change between the add and the test. Only the step
// from 0 to 1 sockets puts a count into the gate.
void SocketTcpBase::addToSet(MyLink& link, sockets::Socket s) {
  socketSet_.add(s, &link);
  if (socketSet_.count() == 1) setGate_.release();
}

void SocketTcpBase::removeFromSet(sockets::Socket s) {
  std::lock_guard guard(setLock_);
  // Compared with the count afterwards, so that removing a socket the set does not hold never
  // waits for a gate count that was not put there. The wait runs under setLock_ but is short:
  // readLoop gives its count back before it asks for that lock.
  std::uint32_t before = socketSet_.count();
  socketSet_.remove(s);
  // The last one out takes the read thread's count back.
  if (socketSet_.count() < before && socketSet_.count() == 0) setGate_.wait();
}

// Only the caller that moves the state away from LINK_OPEN goes on, so the socket is closed and
// the processors are told once, even when a sender, the reader and an owner get here together.
void SocketTcpBase::breakLink(MyLink& link, std::int32_t state) {
  if (!link.changeState(LINK_OPEN, state)) return;
  sockets::Socket s = link.socket_.load(std::memory_order_acquire);
  // Out of the set before the close, so that no later copy of the set holds a number the system
  // may hand out again.
  removeFromSet(s);
  {
    // Not while a sender is still writing to it, nor a reader reading it.
    std::scoped_lock using_(link.sendLock_, link.readLock_);
    // Senders and the reader load the socket under their own lock. Once both locks have been held
    // for this store, none of them still uses the old number, and it can be closed without the
    // locks.
    link.socket_.store(sockets::kInvalidSocket, std::memory_order_release);
  }
  // The peer learns of the end now, not once the read thread's poll lets go
  // of the socket.
  ::shutdown(s, SHUT_RDWR);
  sockets::close(s);
  // Comes last and with neither link lock held by this call, since a processor told here may call
  // back into the link.
  link.notifyStateChanged();
}

// The ranges are gathered once and the same pieces go to every target. Each link in the list must
// belong to this driver, because the loop casts it to MyLink unchecked.
void SocketTcpBase::send(LinkList* targets, const Fragment* packet) {
  GatheredFragments gathered;
  if (!gathered.gather(packet, "TCP driver")) return;
  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i < gathered.count; ++i) total += gathered.buffers[i].length;
  for (LinkList* node = targets; node; node = node->next) {
    auto& link = *static_cast<MyLink*>(node->link);
    // Only a quick way out: the link may still break after this test, which is why the socket is
    // loaded again under sendLock_.
    if (link.getState() != LINK_OPEN) continue;
    bool sent;
    {
      std::lock_guard sending(link.sendLock_);
      sockets::Socket s = link.socket_.load(std::memory_order_acquire);
      // A short write counts as a failure. With 100 bytes to send and 60 taken, the next packet
      // would follow a cut one in the stream, so the link is broken instead.
      sent = s != sockets::kInvalidSocket &&
             sockets::send(s, gathered.buffers, gathered.count) == static_cast<long long>(total);
    }
    // After sendLock_ is released, because breakLink takes that lock itself and a std::mutex
    // cannot be locked twice by one thread.
    if (!sent) breakLink(link, LINK_BROKEN);
  }
}

int SocketTcpBase::describeLinkAddress(MyLink& link, char* buffer, unsigned capacity) {
  sockets::Socket s = link.socket_.load(std::memory_order_acquire);
  if (s == sockets::kInvalidSocket) return -1;
  return sockets::getPeerAddressText(s, buffer, capacity);
}

void SocketTcpBase::readLoop(const ReadThread& self) {
  // A local copy of the address, so that the test after a step reads no member of a driver that
  // may be gone.
  const void* const me = this;
  void* readable[sockets::SocketSet::kCapacity];
  while (!self.stopping()) {
    // Sleeps here while no link is open.
    setGate_.wait();
    // Takes the count and gives it straight back: the gate stays open for the next pass as long as
    // the set holds a socket.
    setGate_.release();
    // The destructor opens the gate too, so passing it does not mean that there is a socket to
    // wait for.
    if (self.stopping()) break;
    sockets::SocketSet copy;
    {
      std::lock_guard guard(setLock_);
      // Waiting on a copy leaves setLock_ free, so links can open and close during the wait. A
      // link broken in the meantime is caught by the checks in readStep.
      copy = socketSet_;
    }
    std::uint32_t n = waitReadable(copy, wake_.fd(), kWaitMs, readable);
    for (std::uint32_t i = 0; i < n; ++i) {
      // Cleared before each step, so that a value left by an earlier destruction on this thread is
      // not taken for this driver's.
      tDestroyedHere = nullptr;
      readStep(*static_cast<MyLink*>(readable[i]));
      if (tDestroyedHere == me) return;
    }
  }
}

void SocketTcpBase::poll() {
  if (readThread_) return;
  std::uint32_t none = 0;
  // Moves the owner from 0 to this thread's id. A second thread fails here, and so does a
  // processor that calls poll again from within a delivery; both would otherwise share readBuffer_
  // with the running read.
  if (!pollOwner_.compare_exchange_strong(none, thread::ThreadObject::getCurrentThreadId(),
                                          std::memory_order_acq_rel))
    return;
  sockets::SocketSet copy;
  {
    std::lock_guard guard(setLock_);
    copy = socketSet_;
  }
  void* readable[sockets::SocketSet::kCapacity];
  // A time of 0 only asks what is readable now and does not sleep.
  std::uint32_t n = copy.count() ? copy.waitReadable(0, readable) : 0;
  const void* const me = this;
  for (std::uint32_t i = 0; i < n; ++i) {
    tDestroyedHere = nullptr;
    readStep(*static_cast<MyLink*>(readable[i]));
    // pollOwner_ is not reset on this way out, since it went with the driver.
    if (tDestroyedHere == me) return;
  }
  pollOwner_.store(0, std::memory_order_release);
}

// All links share readBuffer_, so only the read thread or the one poll owner may be here. The next
// step overwrites the delivered bytes.
void SocketTcpBase::readStep(MyLink& link) {
  std::size_t received = 0;
  bool alive;
  {
    // A read follows a wait that found the socket readable: it returns at once.
    std::lock_guard reading(link.readLock_);
    sockets::Socket s = link.socket_.load(std::memory_order_acquire);
    if (s == sockets::kInvalidSocket) return;
    alive = sockets::receive(s, readBuffer_, options_.readSize, received);
  }
  // The link was closed or broken during the read; whatever came in is dropped rather than
  // delivered after the end.
  if (link.getState() != LINK_OPEN) return;
  if (received) {
    // Delivered with readLock_ released, because a processor may close the link from here and
    // breakLink needs that lock.
    link.deliver(readBuffer_, static_cast<unsigned>(received));
    return;
  }
  // Nothing because it would block is nothing; nothing else is the end.
  if (!alive) breakLink(link, LINK_BROKEN);
}

SocketTcpClient::SocketTcpClient(bool threaded, std::uint32_t linkCount, std::uint16_t defaultPort,
                                 const Options& options, std::uint32_t connectTimeoutMs, const mem::PoolRef& pool)
    : SocketTcpBase(threaded, linkCount, options, pool), defaultPort_(defaultPort), connectTimeoutMs_(connectTimeoutMs) {}

// Runs before the base destructor, while the link table and the locks still exist. The signal ends
// the polls in connectSocket, and the wait lasts until each counted createLink is done with the
// driver.
SocketTcpClient::~SocketTcpClient() {
  wake_.signal();
  std::unique_lock lock(connectsLock_);
  connectsDone_.wait(lock, [this] { return connects_ == 0; });
}

// The socket is non-blocking only for the connect, so that the time-out, wake_ and abort_ can end
// the wait. On false the socket is still open and the caller closes it.
bool SocketTcpClient::connectSocket(sockets::Socket s, std::uint32_t address, std::uint16_t port) {
  if (!sockets::setNonBlocking(s, true)) return false;
  if (!sockets::connect(s, address, port)) {
    if (errno != EINPROGRESS) return false;
    pollfd waits[3] = {{s, POLLOUT, 0}, {wake_.fd(), POLLIN, 0}, {abort_.fd(), POLLIN, 0}};
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(connectTimeoutMs_);
    for (;;) {
      // Worked out anew on each pass, so interruptions do not stretch the time-out: with 10000 ms
      // and a signal after 3000, the next poll gets about 7000.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      int n = ::poll(waits, 3, static_cast<int>(left.count()));
      if (n < 0 && errno == EINTR) continue;
      // A wake or an abort wins even when the connection became ready in the same poll.
      if (n <= 0 || waits[1].revents || waits[2].revents) return false;
      if (waits[0].revents) break;
    }
    // Ready for writing means only that the attempt has ended; SO_ERROR tells whether it
    // succeeded.
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return false;
  }
  // Back to blocking: send treats a partial write as the end of the link, and a non-blocking
  // socket would give one whenever its buffer is full.
  return sockets::setNonBlocking(s, false);
}

void SocketTcpClient::abortConnects() {
  // The flag goes up before the signal. A connect in its poll is ended by the signal, and one that
  // never polled meets the flag in createLink's second test.
  aborted_.store(true, std::memory_order_release);
  abort_.signal();
}

void SocketTcpClient::createLink(LinkRef& out, std::uint32_t address, std::uint16_t port) {
  out.reset();
  if (aborted_.load(std::memory_order_acquire)) return;
  MyLink* link = claimFreeLink();
  if (!link) return;
  {
    std::lock_guard guard(connectsLock_);
    ++connects_;
  }
  sockets::Socket s = sockets::create(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  // The options go on before the connect because TCP settles its window scaling, which depends on
  // the receive buffer, during the handshake.
  bool connected = s != sockets::kInvalidSocket && applyOptions(s);
  // The flags are looked at again because a connect that succeeds at once never polls the wake
  // events.
  if (connected && (!connectSocket(s, address, port ? port : defaultPort_) || destroying() ||
                    aborted_.load(std::memory_order_acquire))) {
    sockets::close(s);
    connected = false;
  }
  if (connected) {
    openLink(*link, s);
    out = link;
  } else {
    link->setState(LINK_FREE);
  }
  std::lock_guard guard(connectsLock_);
  // Notified with the lock held: the destructor cannot leave its wait before this call lets go, so
  // the condition variable outlives the notification.
  if (--connects_ == 0) connectsDone_.notify_all();
}

std::uint32_t SocketTcpClient::IPv4::getLocalAddress(const LinkRef& link) {
  // The driver is compared before the cast, since a link of another driver need not be a MyLink.
  if (!link || link->driver() != &owner) return kNoAddress;
  sockets::Socket s = static_cast<MyLink*>(link.get())->socket_.load(std::memory_order_acquire);
  std::uint32_t address;
  std::uint16_t port;
  return s != sockets::kInvalidSocket && sockets::getLocalAddress(s, address, port) ? address : kNoAddress;
}

void SocketTcpClient::ByName::createLinkByName(LinkRef& out, const char* text) {
  // Cleared first, so that text which does not parse leaves a null link, just as a failed connect
  // does.
  out.reset();
  std::uint32_t address;
  std::uint16_t port;
  if (parseAddressText(text, owner.defaultPort_, address, port)) owner.createLink(out, address, port);
}

SocketTcpServer::SocketTcpServer(bool threaded, std::uint32_t linkCount, const Options& options,
                                 const mem::PoolRef& pool)
    : SocketTcpBase(threaded, linkCount, options, pool), GenericIncomingLinksSource(threaded ? 0 : 1) {}

SocketTcpServer::~SocketTcpServer() {
  // The accept thread polls the listening socket and claims links, so it must be gone before the
  // socket is closed and the base frees the table.
  if (acceptThread_) {
    acceptThread_->requestStop();
    wake_.signal();
    acceptThread_.reset();
  }
  if (listening_ != sockets::kInvalidSocket) sockets::close(listening_);
}

bool SocketTcpServer::listen(std::uint16_t port, std::uint32_t bindAddress, bool threaded) {
  listening_ = sockets::create(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listening_ == sockets::kInvalidSocket) return false;
  // A restarted server takes its port back while old connections linger.
  if (!sockets::setReuseAddress(listening_, true) || !sockets::bind(listening_, port, bindAddress) ||
      !sockets::listen(listening_, SOMAXCONN))
    return false;
  // pollIncomingLinks accepts until nothing is waiting, which a blocking accept would never
  // report. The threaded form accepts only after poll has shown a connection.
  if (!threaded) return sockets::setNonBlocking(listening_, true);
  acceptThread_.reset(new (std::nothrow) AcceptThread(this, &SocketTcpServer::acceptLoop, "sock-listen"));
  return acceptThread_ && acceptThread_->start();
}

// Asked of the socket itself, so after a listen on port 0 it gives the port the system picked.
std::uint16_t SocketTcpServer::localPort() const {
  std::uint32_t address;
  std::uint16_t port;
  return sockets::getLocalAddress(listening_, address, port) ? port : 0;
}

void SocketTcpServer::acceptLoop(const AcceptThread& self) {
  // The base destructor records its own SocketTcpBase pointer. This class has two bases, so the
  // cast makes sure that the same address is compared.
  const void* const me = static_cast<const SocketTcpBase*>(this);
  pollfd waits[2] = {{listening_, POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
  while (!self.stopping()) {
    // Time-outs, errors and a wake all lead back to the stopping test; only a waiting connection
    // goes on.
    if (::poll(waits, 2, static_cast<int>(kWaitMs)) <= 0 || waits[1].revents || !waits[0].revents) continue;
    tDestroyedHere = nullptr;
    {
      // The link offered may carry the driver's last reference once its
      // processors let go of the driver: it goes here, after the step's locks.
      DriverRef pin(this);
      acceptStep();
    }
    if (tDestroyedHere == me) return;
  }
}

void SocketTcpServer::pollIncomingLinks() {
  if (acceptThread_) return;
  // A connection that was turned away also counts as a step, so one failure does not keep the rest
  // from being accepted.
  while (acceptStep()) {
  }
}

bool SocketTcpServer::acceptStep() {
  std::lock_guard accepting(acceptLock_);
  sockets::Socket s = sockets::accept(listening_);
  if (s == sockets::kInvalidSocket) return false;
  if (!applyOptions(s)) return true;
  // Some systems let an accepted socket inherit the listener's non-blocking mode, while send
  // relies on blocking writes.
  if (!sockets::setNonBlocking(s, false)) {
    sockets::close(s);
    return true;
  }
  MyLink* link = claimFreeLink();
  // With every link taken, the connection is accepted and closed at once, so it does not stay in
  // the listen queue.
  if (!link) {
    sockets::close(s);
    return true;
  }
  // Offered under the set's lock, so that nothing is read before a processor can hear it.
  std::lock_guard guard(setLock_);
  openLink(*link, s);
  LinkRef kept = emitLink(link);
  // Without links processors nobody was asked: a reference taken and dropped
  // closes and frees it, as a refusal did.
  if (!kept && link->getState() == LINK_OPEN && link->refCount() == 0) LinkRef drop(link);
  return true;
}

cstl::RefPtr<Win32TcpClient> Win32TcpClient::create(bool threaded, std::uint32_t linkCount, std::uint16_t defaultPort,
                                                    std::uint32_t bufferSize, bool noDelay, const mem::PoolRef& pool,
                                                    std::uint32_t connectTimeoutMs) {
  // The first pool is for the allocation, the rest are the constructor's arguments, where the
  // time-out comes before the pool.
  return detail::newDriver<Win32TcpClient>(pool, threaded, linkCount, defaultPort, bufferSize, noDelay,
                                           connectTimeoutMs, pool);
}

Win32TcpClient::Win32TcpClient(bool threaded, std::uint32_t linkCount, std::uint16_t defaultPort,
                               std::uint32_t bufferSize, bool noDelay, std::uint32_t connectTimeoutMs,
                               const mem::PoolRef& pool)
    : SocketTcpClient(threaded, linkCount, defaultPort, Options::fromBufferSize(bufferSize, noDelay),
                      connectTimeoutMs, pool) {}

cstl::RefPtr<Win32TcpServer> Win32TcpServer::create(bool threaded, std::uint32_t linkCount, std::uint16_t localPort,
                                                    std::uint32_t bufferSize, bool noDelay, const mem::PoolRef& pool,
                                                    std::uint32_t bindAddress) {
  return detail::newDriver<Win32TcpServer>(pool, threaded, linkCount, localPort, bufferSize, noDelay, bindAddress,
                                           pool);
}

Win32TcpServer::Win32TcpServer(bool threaded, std::uint32_t linkCount, std::uint16_t localPort,
                               std::uint32_t bufferSize, bool noDelay, std::uint32_t bindAddress,
                               const mem::PoolRef& pool)
    : SocketTcpServer(threaded, linkCount, Options::fromBufferSize(bufferSize, noDelay), pool) {
  // Listens only once the base is ready, because the accept thread started in there may claim and
  // open links immediately.
  ok_ = ok_ && listen(localPort, bindAddress, threaded);
}

}  // namespace net::core::drivers
