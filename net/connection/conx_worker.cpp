/*
 * Runs the connection as a state machine on its own thread. run takes one event at a time and
 * hands it to step, which picks the work for the current state; that work usually moves the state
 * on and posts the event that drives the next step. The path goes from random originals and a
 * ticket through driver, TCP link and handshake to the finished layers. Failures on the way mostly
 * pass through sleepAndRetry, which clears up, waits and asks for a new attempt. A step returning
 * false means the system is going down and ends the thread.
 */
#include "net/connection/conx_worker.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/log/log_sink.h"
#include "core/timer/clock.h"
#include "net/connection/conx_cypher.h"
#include "net/connection/conx_system.h"
#include "net/connection/one_byte_channel_link.h"
#include "net/core/drivers/wrap_for_reliability.h"
#include "net/core/drivers/zlib_stream.h"
#include "net/core/ext/driver_interfaces.h"

namespace net::conx {

namespace {

constexpr const char* kChannel = "conx";
constexpr const char* kThreadName = "remop-conx";

thread::ThreadSettings workerSettings() {
  // Halfway between the creating thread's priority and the highest.
  return {thread::Priority::midpoint(thread::Priority::current(), thread::Priority::highest()),
          thread::StackSize::systemDefault()};
}

}  // namespace

ConxWorker::ConxWorker(const char* serverAddress)
    : ThreadObject(workerSettings(), kThreadName),
      serverAddress_(serverAddress),
      retryMs_(getTimings().firstRetryMs) {}

ConxWorker::~ConxWorker() {
  // The thread must be gone before the buffers it works on are wiped.
  join();
  wipeSecrets();
}

void ConxWorker::setState(std::int32_t state) {
  std::lock_guard guard(stateLock);
  // Progress is counted from 0, so SLEEPING, at -1, is not shown.
  if (state != SLEEPING) detail::ui().setProgress(state, kStateCount);
  state_.store(state, std::memory_order_release);
}

void ConxWorker::abortConnects() {
  std::lock_guard guard(driverLock_);
  // The flag stays set for a driver that does not exist yet: makeDriver looks at it and aborts the
  // new driver at once.
  aborted_ = true;
  if (tcp_) tcp_->abortConnects();
}

void ConxWorker::onPacket(const core::LinkRef&, const void* data, unsigned size) {
  if (getState() != VEL_HANDSHAKING) return;
  {
    std::lock_guard guard(replyLock_);
    // Keeps the true size even when the copy is cut to the buffer, so checkReply can tell an
    // oversized reply from a good one.
    replyLength_ = size;
    std::memcpy(reply_, data, std::min<unsigned>(size, sizeof reply_));
  }
  postEvent(EVENT_GOT_VEL_HANDSHAKE);
}

void ConxWorker::onLinkStateChanged(const core::LinkRef& link) {
  {
    std::lock_guard guard(stateLock);
    // Whoever clears the flag first does the removal, so one failure posts one event and a link
    // already detached posts none.
    if (!processorAttached_) return;
    processorAttached_ = false;
  }
  // Outside the state lock: the removal waits for a call of the worker under
  // way on another thread, which may be waiting for that lock.
  link->removePacketsProcessor(this);
  postEvent(EVENT_LINK_FAILURE);
}

void ConxWorker::run() {
  for (;;) {
    std::int32_t event = waitEvent();
    std::int32_t state;
    {
      std::lock_guard guard(stateLock);
      state = getState();
    }
    detail::ui().setProgress(state, kStateCount);
    if (event == EVENT_SHUTTING_DOWN || !step(state, event)) break;
  }
  // Detaching needs serverLink_, so it comes before the reset; the driver goes after the link made
  // from it.
  detachFromLink();
  serverLink_.reset();
  dropDriver();
  wipeSecrets();
}

// An event that does not fit the state is dropped and the thread goes on. A keep-alive still
// queued when the link is lost, for instance, arrives in SLEEPING and does nothing.
bool ConxWorker::step(std::int32_t state, std::int32_t event) {
  switch (state) {
    case SLEEPING:
      if (event == EVENT_ENABLE_CONNEXION) return makeOriginals();
      break;
    case VENDOR_CONNECTING:
      if (event == EVENT_VENDOR_CONNECTED) return makeTicket();
      break;
    case VENDOR_SIGNING:
      if (event == EVENT_VENDOR_SIGNED_OK) {
        // The ticket was written to the shared system record; the worker takes its own copy, which
        // connect sends later.
        std::memcpy(handshakeBuffer_, detail::system().ticket, handshakeLength_);
        setState(DRIVERS_INITING);
        postEvent(EVENT_TRY_TCP_DRIVER);
      } else if (event == EVENT_VENDOR_SIGNED_FAIL) {
        sleepAndRetry(0);
      }
      break;
    case DRIVERS_INITING:
      if (event == EVENT_TRY_TCP_DRIVER) return makeDriver();
      break;
    case VEL_CONNECTING:
      if (event == EVENT_TRY_TCP_TO_VEL) return connect();
      if (event == EVENT_VENDOR_SIGNED_FAIL) sleepAndRetry(0);
      break;
    case VEL_HANDSHAKING:
      if (event == EVENT_GOT_VEL_HANDSHAKE) return checkReply();
      if (event == EVENT_LINK_FAILURE) {
        serverLink_.reset();
        vel::logSinkf(vel::MSG_WARNING, kChannel, "the server link failed during the handshake");
        sleepAndRetry(0);
      }
      break;
    case ONLINE:
      if (event == EVENT_LINK_FAILURE) return loseLink();
      if (event == EVENT_ONLINE_KEEPALIVE) return keepAlive();
      break;
    default:
      break;
  }
  return true;
}

bool ConxWorker::makeOriginals() {
  setState(GENERATING_ORIGINALS);
  if (!handshake::fillRandom(originals_, sizeof originals_)) {
    refuse("no secure random bytes");
    return true;
  }
  // The lock keeps shutdown from clearing the key in the middle of the encryption.
  if (!lockSystem()) return false;
  int length = detail::system().rsaKey.encrypt(originals_, sizeof originals_, c1_, sizeof c1_);
  unlockSystem();
  l1_ = length > 0 ? static_cast<std::uint32_t>(length) : 0;
  if (l1_ == 0) {
    refuse("the server key cannot encrypt");
    return true;
  }
  setState(VENDOR_CONNECTING);
  postEvent(EVENT_VENDOR_CONNECTED);
  return true;
}

// Takes the system lock and leaves it to makeSignInTicket to release on success and failure alike.
// The refusal therefore runs unlocked, which matters because it waits before the next attempt.
bool ConxWorker::makeTicket() {
  setState(VENDOR_SIGNING);
  std::uint8_t r[handshake::kRandomSize];
  std::uint8_t sha[handshake::kDigestSize];
  std::uint8_t whirlpool[handshake::kDigestSize];
  bool made = handshake::fillRandom(r, sizeof r);
  if (made) handshake::digestTicketFields(c1_, l1_, r, sha, whirlpool);
  bool alive = true;
  if (!made) {
    refuse("no secure random bytes");
  } else if (!lockSystem()) {
    alive = false;
  } else if (!makeSignInTicket(sha, whirlpool, r)) {
    refuse("the sign-in ticket cannot be encrypted");
  }
  handshake::wipe(r, sizeof r);
  return alive;
}

// Builds the record as a length byte, the text "computer+slot", the two digests and the random
// bytes, then encrypts it into the ticket. With the text "PC+3" the length byte is 4 and the
// digests start at offset 5. Called with the system lock held; returns with it released.
bool ConxWorker::makeSignInTicket(const std::uint8_t* sha, const std::uint8_t* whirlpool, const std::uint8_t* r) {
  detail::System& s = detail::system();
  std::int32_t slot = acquireInstanceSlot();
  int n = std::snprintf(reinterpret_cast<char*>(s.record + 1), sizeof s.record - 1, "%s+%d",
                        InstanceTable::computerName(), slot);
  // snprintf reports the length it wanted, which can exceed the buffer, or a negative value on
  // error; the clamp keeps the tail pointer inside the record.
  std::uint32_t length = static_cast<std::uint32_t>(std::clamp(n, 0, static_cast<int>(sizeof s.record) - 1));
  s.record[0] = static_cast<std::uint8_t>(length);
  std::uint8_t* tail = s.record + 1 + length;
  bool fits = 1 + length + handshake::kRecordTail <= sizeof s.record;
  int written = 0;
  if (fits) {
    std::memcpy(tail, sha, handshake::kDigestSize);
    std::memcpy(tail + handshake::kDigestSize, whirlpool, handshake::kDigestSize);
    std::memcpy(tail + 2 * handshake::kDigestSize, r, handshake::kRandomSize);
    written = s.rsaKey.encrypt(s.record, 1 + length + handshake::kRecordTail, s.ticket, sizeof s.ticket);
  }
  handshake::wipe(s.record, sizeof s.record);
  if (written > 0) {
    handshakeLength_ = static_cast<std::uint32_t>(written);
    postEvent(EVENT_VENDOR_SIGNED_OK);
  }
  unlockSystem();
  return written > 0;
}

bool ConxWorker::makeDriver() {
  if (!lockSystem()) return false;
  mem::PoolRef pool = detail::system().pool;
  unlockSystem();
  auto tcp = core::drivers::Win32TcpClient::create(true, kTcpLinks, kServerPort, 0, false, pool);
  core::DriverRef outer = tcp ? core::drivers::wrapForReliability(tcp.get(), core::CAP_BOUNDARIES, 1, pool)
                              : core::DriverRef();
  if (!outer) {
    vel::logSinkf(vel::MSG_WARNING, kChannel, "the TCP driver cannot be made");
    sleepAndRetry(kDriverRetryMs);
    return true;
  }
  {
    std::lock_guard guard(driverLock_);
    tcp_ = tcp;
    // An abort that came before this driver existed is made good here, under the same lock that
    // abortConnects takes.
    if (aborted_) tcp_->abortConnects();
  }
  serverDriver_ = outer;
  setState(VEL_CONNECTING);
  postEvent(EVENT_TRY_TCP_TO_VEL);
  return true;
}

bool ConxWorker::connect() {
  const Timings& timings = getTimings();
  std::uint32_t t0 = static_cast<std::uint32_t>(timer::getTimeMs());
  core::LinkRef link;
  if (core::ext::StringAddressableDriver* byName = serverDriver_->asStringAddressableDriver())
    byName->createLinkByName(link, serverAddress_);
  std::uint32_t t1 = static_cast<std::uint32_t>(timer::getTimeMs());
  if (!link) {
    // Spaces the attempts out when they fail quickly: after one of 300 ms, with an interval of
    // 1000, the pause is 700 ms. The unsigned difference stays right when the 32-bit clock wraps.
    // The state does not change, so the same driver is tried again.
    std::uint32_t spent = t1 - t0;
    if (spent < timings.connectIntervalMs) pause(timings.connectIntervalMs - spent);
    postEvent(EVENT_TRY_TCP_TO_VEL);
    return true;
  }
  // Set before the worker listens, because onPacket ignores packets in other states.
  setState(VEL_HANDSHAKING);
  {
    std::lock_guard guard(stateLock);
    // Set before the processor is added; otherwise a failure reported straight away would be taken
    // for one already handled.
    processorAttached_ = true;
  }
  serverLink_ = link;
  link->addPacketsProcessor(this);
  // The length of c1_ goes first, high byte first, so the receiver can tell where c1_ ends and the
  // ticket begins: 256 is sent as 0, 0, 1, 0.
  std::uint8_t l1[4] = {static_cast<std::uint8_t>(l1_ >> 24), static_cast<std::uint8_t>(l1_ >> 16),
                        static_cast<std::uint8_t>(l1_ >> 8), static_cast<std::uint8_t>(l1_)};
  link->sendTriple(l1, 4, c1_, l1_, handshakeBuffer_, handshakeLength_);
  // A link that failed before the worker was listening reports it now; one
  // already reported reports nothing.
  if (link->getState() != core::LINK_OPEN) onLinkStateChanged(link);
  return true;
}

bool ConxWorker::checkReply() {
  std::uint8_t reply[handshake::kReplySize];
  std::uint32_t length;
  {
    std::lock_guard guard(replyLock_);
    length = replyLength_;
    // Copied under the lock, since onPacket may write the buffer from another thread.
    if (length == handshake::kReplySize) std::memcpy(reply, reply_, sizeof reply);
  }
  if (length != handshake::kReplySize) {
    vel::logSinkf(vel::MSG_WARNING, kChannel, "the server's reply has %u bytes, not %u", length,
                  static_cast<unsigned>(handshake::kReplySize));
    refuse(nullptr);
    return true;
  }
  if (!handshake::proofMatches(reply, originals_)) {
    vel::logSinkf(vel::MSG_WARNING, kChannel, "the server's proof is wrong");
    refuse(nullptr);
    return true;
  }
  std::uint32_t receive[handshake::kKeyWords];
  std::uint32_t send[handshake::kKeyWords];
  handshake::makeKeyBlocks(reply, originals_, receive, send);
  handshake::wipe(reply, sizeof reply);
  // The key blocks are made, so the originals and the ticket are no longer needed.
  wipeSecrets();
  mem::PoolRef pool;
  bool alive = lockSystem();
  if (alive) {
    pool = detail::system().pool;
    unlockSystem();
  }
  core::LinkRef compressed;
  if (alive) {
    core::LinkRef cypher = LightweightConxCypher::create(pool, serverLink_, receive, handshake::kKeyWords, send,
                                                         handshake::kKeyWords);
    // The compression sits on top of the cipher, so outgoing data is compressed first and
    // enciphered second.
    if (cypher) compressed = core::drivers::LightweightZlibStream::create(cypher, pool);
  }
  handshake::wipe(receive, sizeof receive);
  handshake::wipe(send, sizeof send);
  // Tested only now so that the key words are wiped on a shutdown as well.
  if (!alive) return false;
  if (!compressed) {
    refuse("the connection's layers cannot be made");
    return true;
  }
  return goOnline(compressed);
}

// Holds the state lock from making the channel to telling the listener, so requireConnexion sees
// the state either before or after the whole change. setState takes that lock again, so it has to
// be one its holder can re-enter. The system lock is taken inside the state lock, the same order
// as in loseLink.
bool ConxWorker::goOnline(const core::LinkRef& compressed) {
  bool online;
  {
    std::lock_guard guard(stateLock);
    if (!lockSystem()) return false;
    detail::System& s = detail::system();
    OneByteChannelLink::create(s.onlineLink, compressed, kKeepAliveChannel, s.pool);
    online = static_cast<bool>(s.onlineLink);
    unlockSystem();
    if (online) {
      // onlineLink is in place before this, so a listener that asks for the connection from its
      // callback finds it.
      setState(ONLINE);
      retryMs_ = getTimings().firstRetryMs;
      if (Conx::Listener* waiting = listener) {
        detail::ui().hide();
        waiting->onConnexion(true);
      }
      postEvent(EVENT_ONLINE_KEEPALIVE);
    }
  }
  // Left until the locks are released, because refuse waits.
  if (!online) refuse("the keep-alive channel cannot be made");
  return true;
}

// Posts no event for a new attempt: the worker stays in SLEEPING until requireConnexion or
// allowBackgroundConnexion asks for one.
bool ConxWorker::loseLink() {
  core::LinkRef online;
  {
    std::lock_guard guard(stateLock);
    state_.store(SLEEPING, std::memory_order_release);
    if (Conx::Listener* waiting = listener) {
      // State and listener are cleared before the call, so a listener may call requireConnexion
      // from it: the new registration is kept and the attempt is queued.
      listener = nullptr;
      waiting->onDisconnexion(kLinkBroken);
    }
    if (!lockSystem()) return false;
    online = std::move(detail::system().onlineLink);
    unlockSystem();
  }
  vel::logSinkf(vel::MSG_WARNING, kChannel, "the server connection is lost");
  // Outside the locks: the layers' going waits for the read thread to leave
  // them, and the driver's going joins that thread, which may be waiting for
  // either lock.
  online.reset();
  serverLink_.reset();
  dropDriver();
  return true;
}

bool ConxWorker::keepAlive() {
  // Any event ends the cycle; it is handled next.
  if (pause(getTimings().keepAliveMs)) return true;
  // Posted before the send, so the failure event of a broken link queues behind it. The next
  // keepAlive then finds that event pending and returns at once.
  postEvent(EVENT_ONLINE_KEEPALIVE);
  if (!lockSystem()) return false;
  // The reference keeps the link alive while it is used without the lock.
  core::LinkRef online = detail::system().onlineLink;
  unlockSystem();
  // A failed send tells the link's processors at once, on this thread.
  if (online) online->send(nullptr, 0);
  return true;
}

void ConxWorker::refuse(const char* why) {
  if (why) vel::logSinkf(vel::MSG_WARNING, kChannel, "the server connection is refused: %s", why);
  if (serverLink_) {
    // Detached before closing, so the worker's own close is not reported back to it as a link
    // failure.
    detachFromLink();
    serverLink_->close();
    serverLink_.reset();
  }
  sleepAndRetry(0);
}

void ConxWorker::sleepAndRetry(std::uint32_t ms) {
  core::LinkRef online;
  if (lockSystem()) {
    online = std::move(detail::system().onlineLink);
    unlockSystem();
  }
  online.reset();
  serverLink_.reset();
  dropDriver();
  wipeSecrets();
  {
    std::lock_guard guard(stateLock);
    state_.store(SLEEPING, std::memory_order_release);
  }
  // Each failure before going online waits longer, up to a limit; any event
  // cuts the wait short, and an attempt already asked for is not asked twice.
  const Timings& timings = getTimings();
  // The state is already SLEEPING, so a request made during this wait queues its event and ends it
  // early. ms only sets a lower bound for this one wait.
  pause(std::max(ms, retryMs_));
  // With the default timings the waits run 1000, 2000, 4000, 8000, 16000 and then 30000 ms.
  // Raising 0 to 1 lets the doubling work from a first wait of zero.
  retryMs_ = std::min(std::max(retryMs_, 1u) * 2, timings.longestRetryMs);
  postEventOnce(EVENT_ENABLE_CONNEXION);
}

void ConxWorker::detachFromLink() {
  {
    std::lock_guard guard(stateLock);
    if (!processorAttached_) return;
    processorAttached_ = false;
  }
  if (serverLink_) serverLink_->removePacketsProcessor(this);
}

void ConxWorker::dropDriver() {
  // Declared outside the locked block so that the last reference goes at the end of the function,
  // when driverLock_ is free again.
  cstl::RefPtr<core::drivers::Win32TcpClient> tcp;
  {
    std::lock_guard guard(driverLock_);
    tcp = std::move(tcp_);
    tcp_ = nullptr;
  }
  serverDriver_ = nullptr;
}

void ConxWorker::wipeSecrets() {
  handshake::wipe(originals_, sizeof originals_);
  handshake::wipe(handshakeBuffer_, sizeof handshakeBuffer_);
  std::lock_guard guard(replyLock_);
  handshake::wipe(reply_, sizeof reply_);
  // A length of zero fails the size test in checkReply, so a wiped reply cannot pass for a
  // received one.
  replyLength_ = 0;
}

}  // namespace net::conx
