#pragma once

#include <cstdint>
#include <mutex>

#include "net/console_network/client.h"
#include "net/core/driver.h"
#include "net/core/processors.h"

namespace con {

// A client on a TCP connection with message boundaries. One lock guards the
// link and the settings; the owner's events are called outside it.
class _ClientImpLinked : public CLIENT_IMP, public net::core::IncomingPacketsProcessor {
 public:
  _ClientImpLinked(CLIENT* owner, const SETTINGS& settings);
  ~_ClientImpLinked() override;

  using CLIENT_IMP::connect;
  bool connect(const SETTINGS* settings) override;
  bool connect(const SETTINGS*, std::uint32_t, std::uint32_t) override { return false; }
  std::int32_t send(const void* data, std::uint32_t size) override;
  std::int32_t disconnect() override;

  void onPacket(const net::core::LinkRef& link, const void* data, unsigned size) override;
  void onLinkStateChanged(const net::core::LinkRef& link) override;

 private:
  // disconnect, when the link held is `only` (any for null).
  std::int32_t disconnectLink(const net::core::Link* only);

  std::mutex lock_;
  net::core::DriverRef driver_;
  net::core::LinkRef link_;
  bool toldBroken_ = false;  // the owner heard that link_ failed
};

}  // namespace con
