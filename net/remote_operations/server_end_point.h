#pragma once

#include <cstdint>
#include <list>

#include "net/core/driver.h"
#include "net/core/processors.h"
#include "net/remote_operations/end_point.h"
#include "net/remote_operations/session.h"

namespace remop {

// Makes a session for every link its driver announces, up to a bound: closed
// sessions are dropped when a link arrives, and a link beyond the bound is
// refused.
class ServerEndPoint : public EndPoint, public net::core::IncomingLinksProcessor {
 public:
  static constexpr std::uint32_t kDefaultMaxSessions = 64;

  // Null when the pool gives no memory or the driver announces no links.
  static void create(cstl::RefPtr<ServerEndPoint>& out, const mem::PoolRef& pool, const net::core::DriverRef& driver,
                     std::uint32_t maxSessions = kDefaultMaxSessions);

  // Runs on the driver's announcing thread.
  void onIncomingLink(net::core::IncomingLinksSource* source, net::core::LinkRef& link) override;

 private:
  ServerEndPoint(const mem::PoolRef& pool, const net::core::DriverRef& driver, std::uint32_t maxSessions);
  ~ServerEndPoint() override;

  net::core::DriverRef driver_;
  net::core::IncomingLinksSource* source_ = nullptr;
  // Changed only on the announcing thread and in the destructor.
  std::list<SessionRef, detail::PoolAllocator<SessionRef>> sessions_;
  std::uint32_t maxSessions_;
};

}  // namespace remop
