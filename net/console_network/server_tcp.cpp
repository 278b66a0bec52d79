/*
 * Serves several clients from one loopback listener, each in a numbered slot. onIncomingLink puts
 * a new link in the lowest free slot, watches it through that slot and announces it; the slot then
 * turns the link's packets into owner events that carry its index. A slot becomes free through
 * release, whether for a disconnect, a failed link or the destructor. lock_ guards the links in
 * the slots and is let go before a link sends or closes and before the owner is called.
 */
#include "net/console_network/server_tcp.h"

#include <arpa/inet.h>

#include "core/mem/pool.h"
#include "core/net/core/sockets.h"
#include "net/console_network/quiet_driver.h"
#include "net/core/drivers/address_text.h"
#include "net/core/drivers/wrap_for_reliability.h"
#include "net/core/ext/driver_interfaces.h"

namespace con {

using net::core::LINK_OPEN;
using net::core::LinkRef;

namespace {

// The peer of a link as a client's settings: address and port, or zeros.
SETTINGS peerInfo(net::core::Link& link) {
  SETTINGS info;
  info.flags = kFlagValid | kFlagByAddress;
  info.role = kRoleClient;
  char text[64];
  std::uint32_t address = 0;
  std::uint16_t port = 0;
  if (link.describeAddress(text, sizeof text) > 0 && net::core::drivers::parseAddressText(text, 0, address, port)) {
    // SETTINGS keeps network order while the parsed address is in host order: 0x7F000001 is stored
    // as the bytes 127, 0, 0, 1.
    info.address = htonl(address);
    info.port = port;
  }
  return info;
}

bool isOpen(const LinkRef& link) { return link && link->getState() == LINK_OPEN; }

}  // namespace

void CLNT_INFO::onPacket(const LinkRef&, const void* data, unsigned size) {
  server->owner()->onReceive(data, size, index);
}

// Names the link, so a late notice from an earlier client cannot free the slot for the one now in
// it.
void CLNT_INFO::onLinkStateChanged(const LinkRef& link) { server->release(index, link.get()); }

SERVER_TCPIP_IMP_LINKED::SERVER_TCPIP_IMP_LINKED(SERVER* owner, const SETTINGS& settings) : SERVER_IMP(owner, settings) {
  // A limit of 0 counts as not given: flags 0x01 become 0x21 and maxMessage becomes 1024.
  if (!(settings_.flags & kFlagMaxMessage) || settings_.maxMessage == 0) {
    settings_.flags |= kFlagMaxMessage;
    settings_.maxMessage = kDefaultMaxMessage;
  }
  for (std::int32_t i = 0; i < kMaxClients; ++i) {
    clientInfos_[i].index = i;
    clientInfos_[i].server = this;
  }
  mem::PoolRef pool = mem::getSystemDefaultPool();
  // Loopback only: a client is trusted with whatever the server does with its messages.
  listener_ = net::core::drivers::Win32TcpServer::create(true, kMaxClients, static_cast<std::uint16_t>(settings_.port),
                                                         0, false, pool, net::core::sockets::kLoopbackAddress);
  if (!listener_) return;
  driver_ = net::core::drivers::wrapForReliability(listener_.get(), net::core::CAP_BOUNDARIES, kMaxClients, pool);
  if (!driver_) return;
  net::core::ext::LinksEmittingDriver* emitting = driver_->asLinksEmittingDriver();
  // Comes last because links may arrive on another thread from here on, and they need the slots
  // set up.
  ok_ = emitting && emitting->getIncomingLinksSource()->addLinksProcessor(this);
}

SERVER_TCPIP_IMP_LINKED::~SERVER_TCPIP_IMP_LINKED() {
  {
    std::lock_guard guard(lock_);
    // Keeps a link that is just arriving from taking a slot that the loop below has already
    // emptied.
    closing_ = true;
  }
  if (driver_) {
    if (net::core::ext::LinksEmittingDriver* emitting = driver_->asLinksEmittingDriver())
      emitting->getIncomingLinksSource()->removeLinksProcessor(this);
  }
  for (std::int32_t i = 0; i < kMaxClients; ++i) release(i, nullptr);
  // The drivers go with their threads before the slots do.
  waitUntilOnlyHolder(driver_);
  driver_ = nullptr;
  listener_ = nullptr;
}

const SETTINGS* SERVER_TCPIP_IMP_LINKED::getClientInfo(std::int32_t client) {
  if (client < 0 || client >= kMaxClients) return nullptr;
  return &clientInfos_[client].info;
}

void SERVER_TCPIP_IMP_LINKED::onIncomingLink(net::core::IncomingLinksSource*, LinkRef& link) {
  // accepting_ starts false, so no client is taken before setAccepting(true).
  if (!accepting_.load(std::memory_order_acquire) || !link) return;
  CLNT_INFO* slot = nullptr;
  {
    std::lock_guard guard(lock_);
    if (closing_) return;
    for (CLNT_INFO& entry : clientInfos_) {
      if (!entry.link) {
        slot = &entry;
        break;
      }
    }
    // With all ten slots taken, an eleventh link gets no slot and no event.
    if (!slot) return;
    slot->link = link;
    slot->info = peerInfo(*link.get());
  }
  link->addPacketsProcessor(slot);
  SETTINGS info = slot->info;
  owner_->onClientConnected(info, slot->index);
  // A link that broke before it was watched frees its slot here.
  if (!isOpen(link)) release(slot->index, link.get());
}

std::int32_t SERVER_TCPIP_IMP_LINKED::release(std::int32_t client, const net::core::Link* only) {
  if (client < 0 || client >= kMaxClients) return kBadClientIndex;
  CLNT_INFO& entry = clientInfos_[client];
  LinkRef link;
  {
    std::lock_guard guard(lock_);
    if (!entry.link || (only && entry.link.get() != only)) return kDone;
    // Copied, not moved: the slot stays taken until the old link is unhooked, or a new client
    // could get it while old packets still arrive under its index.
    link = entry.link;
  }
  // Outside the lock: the link's own lock is held around its deliveries.
  link->removePacketsProcessor(&entry);
  link->close();
  std::lock_guard guard(lock_);
  // Another release may have freed the slot meanwhile and a new client moved in; that one is kept.
  if (entry.link == link) entry.link.reset();
  return kDone;
}

std::int32_t SERVER_TCPIP_IMP_LINKED::disconnect(std::int32_t client) { return release(client, nullptr); }

std::int32_t SERVER_TCPIP_IMP_LINKED::sendTo(std::int32_t client, const void* data, std::uint32_t size) {
  if (client < 0 || client >= kMaxClients) return kBadClientIndex;
  LinkRef link;
  {
    std::lock_guard guard(lock_);
    link = clientInfos_[client].link;
  }
  if (!link) return kNoLink;
  link->send(data, size);
  return isOpen(link) ? kDone : kNoLink;
}

std::int32_t SERVER_TCPIP_IMP_LINKED::broadcast(const void* data, std::uint32_t size) {
  LinkRef links[kMaxClients];
  {
    std::lock_guard guard(lock_);
    for (std::int32_t i = 0; i < kMaxClients; ++i) links[i] = clientInfos_[i].link;
  }
  bool sent = false;
  for (const LinkRef& link : links) {
    if (!isOpen(link)) continue;
    link->send(data, size);
    sent = true;
  }
  // kDone means that at least one open link was sent to: with three clients, one of them closed,
  // two are sent to and the result is kDone.
  return sent ? kDone : kNoClient;
}

bool SERVER_TCPIP_IMP_LINKED::hasClients() {
  std::lock_guard guard(lock_);
  for (const CLNT_INFO& entry : clientInfos_)
    if (isOpen(entry.link)) return true;
  return false;
}

}  // namespace con
