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

  // Runs on the driver's announcing thread.
  void onIncomingLink(net::core::IncomingLinksSource* source, net::core::LinkRef& link) override;

 private:
  friend void createServerEndPoint(cstl::RefPtr<ServerEndPoint>&, const mem::PoolRef&, const net::core::DriverRef&,
                                   std::uint32_t);
  ServerEndPoint(const mem::PoolRef& pool, const net::core::DriverRef& driver, std::uint32_t maxSessions);
  ~ServerEndPoint() override;

  net::core::DriverRef driver_;
  net::core::IncomingLinksSource* source_ = nullptr;
  // Changed only on the announcing thread and in the destructor.
  std::list<SessionRef, detail::PoolAllocator<SessionRef>> sessions_;
  std::uint32_t maxSessions_;
};

// Null when the pool gives no memory or the driver announces no links.
void createServerEndPoint(cstl::RefPtr<ServerEndPoint>& out, const mem::PoolRef& pool,
                          const net::core::DriverRef& driver,
                          std::uint32_t maxSessions = ServerEndPoint::kDefaultMaxSessions);

}  // namespace remop
