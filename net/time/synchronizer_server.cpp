/*
 * Answers a request of 8 bytes or more on the link it came from, ignoring bytes past the eighth.
 * The table records where this processor is registered, so that removal and destruction can undo
 * it; a null entry is a free slot. The reply path uses neither the table nor its lock.
 */
#include "net/time/synchronizer_server.h"

#include <cstring>

#include "net/core/time_source.h"

namespace net::time {

SynchronizerServer::SynchronizerServer(std::uint32_t capacity)
    : links_(new core::LinkRef[capacity]), capacity_(capacity) {}

// Left registered, a link would hand its next request to a destroyed server.
SynchronizerServer::~SynchronizerServer() { removeAllLinks(); }

bool SynchronizerServer::addLink(const core::LinkRef& link) {
  if (!link) return false;
  std::lock_guard guard(lock_);
  for (std::uint32_t i = 0; i < capacity_; ++i) {
    if (links_[i]) continue;
    // Registered before the slot is taken, so a refusing link leaves the table as it was.
    if (!link->addPacketsProcessor(this)) return false;
    links_[i] = link;
    return true;
  }
  return false;
}

void SynchronizerServer::removeLink(const core::LinkRef& link) {
  std::lock_guard guard(lock_);
  for (std::uint32_t i = 0; i < capacity_; ++i) {
    if (!links_[i] || !(links_[i] == link)) continue;
    links_[i]->removePacketsProcessor(this);
    links_[i].reset();
    return;
  }
}

void SynchronizerServer::removeAllLinks() {
  std::lock_guard guard(lock_);
  for (std::uint32_t i = 0; i < capacity_; ++i) {
    if (!links_[i]) continue;
    links_[i]->removePacketsProcessor(this);
    links_[i].reset();
  }
}

void SynchronizerServer::onPacket(const core::LinkRef& link, const void* data, unsigned size) {
  if (size < kRequestSize) return;
  std::uint8_t reply[kReplySize];
  std::memcpy(reply, data, kRequestSize);
  const std::uint64_t now = core::timeUs();
  // Most significant byte first, whatever this machine's byte order: i = 0 shifts by 56, i = 7 by
  // 0.
  for (unsigned i = 0; i < 8; ++i) reply[kRequestSize + i] = static_cast<std::uint8_t>(now >> (56 - 8 * i));
  link->send(reply, kReplySize);
}

}  // namespace net::time
