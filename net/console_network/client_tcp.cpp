/*
 * Keeps one message connection to a server: connect closes an open link, makes a new one by name
 * or by address and watches it, and its packets go straight to the owner. Another thread may take
 * the link away at any time, so methods copy or move it out under the lock and use it after
 * letting go. A link that failed by itself stays held until the next connect or the destructor.
 */
#include "net/console_network/client_tcp.h"

#include <arpa/inet.h>

#include <cstring>

#include "core/mem/pool.h"
#include "net/console_network/quiet_driver.h"
#include "net/core/drivers/socket_tcp.h"
#include "net/core/drivers/wrap_for_reliability.h"
#include "net/core/ext/driver_interfaces.h"

namespace con {

using net::core::LINK_OPEN;
using net::core::LinkRef;

namespace {

constexpr std::uint32_t kLinkSlots = 4;

bool isOpen(const LinkRef& link) { return link && link->getState() == LINK_OPEN; }

}  // namespace

_ClientImpLinked::_ClientImpLinked(CLIENT* owner, const SETTINGS& settings) : CLIENT_IMP(owner, settings) {
  if (!(settings.flags & kFlagValid) || settings.transport != kTransportTcpIp) return;
  mem::PoolRef pool = mem::getSystemDefaultPool();
  auto tcp = net::core::drivers::Win32TcpClient::create(true, kLinkSlots, static_cast<std::uint16_t>(settings.port), 0,
                                                        false, pool);
  if (tcp) driver_ = net::core::drivers::wrapForReliability(tcp.get(), net::core::CAP_BOUNDARIES, kLinkSlots, pool);
  ok_ = static_cast<bool>(driver_);
}

_ClientImpLinked::~_ClientImpLinked() {
  LinkRef link;
  {
    std::lock_guard guard(lock_);
    link = std::move(link_);
  }
  if (link) {
    link->removePacketsProcessor(this);
    link->close();
  }
  // A link still held here would keep the driver's count above one and make the wait below run to
  // its limit.
  link.reset();
  // The driver goes with its read thread before this object does.
  waitUntilOnlyHolder(driver_);
  driver_ = nullptr;
}

bool _ClientImpLinked::connect(const SETTINGS* settings) {
  if (!ok_) return false;
  SETTINGS wanted;
  {
    std::lock_guard guard(lock_);
    std::uint32_t flags = settings_.flags;
    if (!(flags & kFlagMayConnect) || !(flags & (kFlagByName | kFlagByAddress))) return false;
  }
  bool open;
  {
    std::lock_guard guard(lock_);
    open = isOpen(link_);
  }
  if (open) disconnect();
  LinkRef old, link;
  {
    std::lock_guard guard(lock_);
    settings_ = settings ? *settings : initialSettings_;
    wanted = settings_;
    // With link_ empty, a late notice about the old link no longer matches in onLinkStateChanged
    // and is dropped.
    old = std::move(link_);
  }
  // A failed link held until now goes.
  if (old) old->removePacketsProcessor(this);
  old.reset();
  if (wanted.flags & kFlagByName) {
    char host[sizeof wanted.hostName];
    std::memcpy(host, wanted.hostName, sizeof host);
    // A name that fills all 256 bytes has no terminator of its own; it is cut to 255 characters.
    host[sizeof host - 1] = '\0';
    if (auto* byName = driver_->asStringAddressableDriver()) byName->createLinkByName(link, host);
  } else if (auto* byAddress = driver_->asIPv4Driver()) {
    // The address is stored in network order and passed in host order: the bytes 127, 0, 0, 1
    // become 0x7F000001. Only the low 16 bits of the port count, so 65616 means 80.
    byAddress->createLink(link, ntohl(wanted.address), static_cast<std::uint16_t>(wanted.port));
  }
  bool connected = static_cast<bool>(link);
  if (link) {
    {
      std::lock_guard guard(lock_);
      link_ = link;
      toldBroken_ = false;
    }
    link->addPacketsProcessor(this);
  }
  owner_->onConnected(connected);
  // A link that broke before it was watched is told as its notification would have.
  if (link && link->getState() != LINK_OPEN) onLinkStateChanged(link);
  return connected;
}

std::int32_t _ClientImpLinked::send(const void* data, std::uint32_t size) {
  LinkRef link;
  {
    std::lock_guard guard(lock_);
    link = link_;
  }
  if (!isOpen(link)) return kNoLink;
  link->send(data, size);
  return isOpen(link) ? kDone : kNoLink;
}

std::int32_t _ClientImpLinked::disconnect() { return disconnectLink(nullptr); }

std::int32_t _ClientImpLinked::disconnectLink(const net::core::Link* only) {
  LinkRef link;
  {
    std::lock_guard guard(lock_);
    if (!isOpen(link_) || (only && link_.get() != only)) return kDone;
    // Moved out under the lock, so that of two callers at once only one tells the owner and closes
    // the link.
    link = std::move(link_);
  }
  owner_->onDisconnected();
  link->removePacketsProcessor(this);
  link->close();
  return kDone;
}

void _ClientImpLinked::onPacket(const LinkRef&, const void* data, unsigned size) { owner_->onReceive(data, size); }

void _ClientImpLinked::onLinkStateChanged(const LinkRef& link) {
  {
    std::lock_guard guard(lock_);
    // connect may call this for a failure that the driver reports too; toldBroken_ lets the first
    // call through and stops the second, so the owner hears of it once.
    if (!(link_ == link) || toldBroken_) return;
    toldBroken_ = true;
  }
  owner_->onDisconnected();
  // Only that link: a new one may have come meanwhile.
  disconnectLink(link.get());
}

}  // namespace con
