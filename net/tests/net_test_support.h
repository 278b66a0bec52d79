/*
 * Stores packets, state changes and offered links so that a test can check them after the calls
 * that caused them. Entry i of packets, addresses and links describes the same arrival. The bytes
 * are copied, but the address and the link are bare pointers, good for comparing and not for
 * keeping anything alive.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/core/link.h"
#include "net/core/processors.h"

namespace nettest {

// Records what reaches it; optionally keeps every link it is offered.
class Recorder : public net::core::IncomingPacketsProcessor, public net::core::IncomingLinksProcessor {
 public:
  void onPacket(const net::core::LinkRef& link, const void* data, unsigned size) override {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    packets.emplace_back(bytes, bytes + size);
    addresses.push_back(data);
    links.push_back(link.get());
  }
  void onLinkStateChanged(const net::core::LinkRef& link) override {
    stateChanges.push_back({link.get(), link->getState()});
  }
  void onIncomingLink(net::core::IncomingLinksSource*, net::core::LinkRef& link) override {
    offered.push_back(link.get());
    // The reference keeps the offered link alive after the callback returns.
    if (keepLinks) kept.push_back(link);
  }

  std::string text(std::size_t i) const { return {packets[i].begin(), packets[i].end()}; }

  struct StateChange {
    net::core::Link* link;
    std::int32_t state;
  };
  std::vector<std::vector<std::uint8_t>> packets;
  std::vector<const void*> addresses;
  std::vector<net::core::Link*> links;
  std::vector<StateChange> stateChanges;
  std::vector<net::core::Link*> offered;
  std::vector<net::core::LinkRef> kept;
  bool keepLinks = false;
};

}  // namespace nettest
